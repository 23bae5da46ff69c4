/*
 * Edits a list of databases in a grid and tests the connection of the chosen one. The rows live in
 * the data module's cdsParamKavo, which bancos() returns; ModeloBancosKavo shows them with an
 * extra column and, during an insert, an extra row. ligaCursor keeps the grid's cell and the
 * dataset's record in step, so the buttons act on the current record. Changes gather in the
 * dataset until BtnOkClick applies them in a transaction or BtnCancelClick drops them. Closing
 * goes through done, which asks first when something is pending.
 */
#include "app/parametros/ParamKavo.h"

#include "app/shell/Aplicacao.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "data/EventosPendentes.h"
#include "toolkit/UConecta.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvo {

namespace {


QPointer<TfrmParamKavo>& telaParamKavo()
{
    static QPointer<TfrmParamKavo> p;
    return p;
}

// The list belongs to the data module, not to the screen. dm() has to exist at this point;
// FormClose tests it before calling.
ClientDataSet& bancos()
{
    return dm()->cdsParamKavo;
}

bool editando(const DataSet& ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

void desfazAberta()
{
    if (dm() && dm()->Conexao.inTransaction())
        dm()->Conexao.rollback();
}

// The list's columns: field and title.
constexpr std::pair<const char*, const char*> kColunas[] = {
    {"DESCRICAO", " Entidade"},
    {"DATASOURCEFIREBIRDKAVO", " Servidor "},
    {"PORTAFIREBIRDKAVO", " Porta "},
    {"PASTABASEKAVO", " Caminho do Banco de Dados"},
};

} // namespace

// ------------------------------------------------------------------ model

bool ModeloBancosKavo::colunaDll(const QModelIndex& index) const
{
    // The base's count is the index just past its own columns: with four shown fields it is 4, the
    // place of the added column. Calling the override instead would give 5 and match nothing.
    return index.isValid() && index.column() == DataSetModel::columnCount();
}

void ModeloBancosKavo::setDataSet(DataSet* ds)
{
    mostraNova_ = false;
    DataSetModel::setDataSet(ds);
    if (ds)
        connect(ds, &DataSet::stateChanged, this, &ModeloBancosKavo::acompanhaEstado);
}

// The row count changes only inside a reset of the model.
void ModeloBancosKavo::acompanhaEstado()
{
    const bool nova = dataSet() && dataSet()->state() == DataSetState::Insert;
    if (nova == mostraNova_)
        return;
    // The flag changes between begin and end so that the views ask for the row count again. A
    // reset also clears the view's current cell, which is why BtnIncluirClick sets it afterwards.
    beginResetModel();
    mostraNova_ = nova;
    endResetModel();
}

bool ModeloBancosKavo::linhaNova(int linha) const
{
    return mostraNova_ && linha == DataSetModel::rowCount();
}

int ModeloBancosKavo::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return DataSetModel::rowCount() + (mostraNova_ ? 1 : 0);
}

int ModeloBancosKavo::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DataSetModel::columnCount() + 1;
}

QVariant ModeloBancosKavo::data(const QModelIndex& index, int role) const
{
    if (colunaDll(index))
        return {};
    // The new row is not among the base's rows, so its text and edit value come straight from the
    // fields of the record being inserted: raw for editing, formatted for display. Other roles go
    // to the base.
    if (linhaNova(index.row()) && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const Field* f = fieldAt(index.column());
        if (!f)
            return {};
        return role == Qt::EditRole ? f->value() : QVariant(fieldDisplayText(f->def(), f->value()));
    }
    return DataSetModel::data(index, role);
}

QVariant ModeloBancosKavo::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == DataSetModel::columnCount())
        return QStringLiteral("Caminho DLL");
    return DataSetModel::headerData(section, orientation, role);
}

Qt::ItemFlags ModeloBancosKavo::flags(const QModelIndex& index) const
{
    if (colunaDll(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return DataSetModel::flags(index);
}

// The row being inserted is the dataset's current one: its cells are its
// fields.
bool ModeloBancosKavo::escreveNaLinhaNova(const QModelIndex& index, const QVariant& value)
{
    Field* f = fieldAt(index.column());
    if (!f || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        f->setValue(value);
    } catch (const std::exception&) {
        return false;
    }
    // The value went to the field without passing through DataSetModel::setData, so the views are
    // told here.
    emit dataChanged(index, index);
    return true;
}

// A value the field refuses (a port that is not a number) is reported; the
// cell keeps its value.
bool ModeloBancosKavo::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (colunaDll(index))
        return false;
    // The new row takes only EditRole. Both paths report a refused value by returning false, which
    // leads to the single message below. The two-argument arg fills both places in one pass, so a
    // typed "%2" is not replaced.
    const bool ok = linhaNova(index.row()) ? role == Qt::EditRole && escreveNaLinhaNova(index, value)
                                           : DataSetModel::setData(index, value, role);
    if (!ok && role == Qt::EditRole && fieldAt(index.column()))
        dialogos().mensagemPadrao(QStringLiteral("\"%1\" não é um valor válido para o campo %2.")
                                      .arg(value.toString(), fieldAt(index.column())->label().trimmed()),
                                  mtError, mbOK, QStringLiteral("Erro"));
    return ok;
}

// ------------------------------------------------------------------ screen

TfrmParamKavo* frmParamKavo()
{
    return telaParamKavo();
}

TfrmParamKavo::TfrmParamKavo(QWidget* parent) : TFormBaseCompras(parent)
{
    setObjectName(QStringLiteral("frmParamKavo"));
    setTitulo(QStringLiteral(" Parâmetros Kavo - Entidades em Bases de Dados Separadas"));
    resize(900, 480);
    pnlBtnImprimir->hide();
    pnlBtnLocalizar->hide();
    pnlBtnSair->show();

    auto* corpo = new QVBoxLayout(PnCorpo);
    corpo->setContentsMargins(4, 4, 4, 4);
    Panel1 = new QLabel(QStringLiteral("   Entidades e configurações de Conexão ao Banco de Dados"), PnCorpo);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    corpo->addWidget(Panel1);
    DBGrid1 = new QTableView(PnCorpo);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DataSource1 = new ModeloBancosKavo(nullptr, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DBGrid1->setModel(DataSource1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    corpo->addWidget(DBGrid1, 1);
    // Called after setModel, because the view gets a new selection model with it and the
    // connection is made to that one.
    ligaCursor();

    BtnTestarConexao = new QPushButton(QStringLiteral("Testar Conexão"), PnConf);
    BtnTestarConexao->setObjectName(QStringLiteral("BtnTestarConexao"));
    BtnTestarConexao->setAutoDefault(false);
    lblConexao = new QLabel(PnConf);
    lblConexao->setObjectName(QStringLiteral("lblConexao"));
    QFont negrito = lblConexao->font();
    negrito.setBold(true);
    lblConexao->setFont(negrito);
    lblConexao->hide();
    barraInferior()->insertWidget(1, BtnTestarConexao);
    barraInferior()->insertWidget(2, lblConexao);

    ligaAoManipulador(BtnIncluir, &QToolButton::clicked, this, &TfrmParamKavo::BtnIncluirClick);
    ligaAoManipulador(BtnAlterar, &QToolButton::clicked, this, &TfrmParamKavo::BtnAlterarClick);
    ligaAoManipulador(BtnExcluir, &QToolButton::clicked, this, &TfrmParamKavo::BtnExcluirClick);
    ligaAoManipulador(BtnOk, &QPushButton::clicked, this, &TfrmParamKavo::BtnOkClick);
    ligaAoManipulador(BtnCancel, &QPushButton::clicked, this, &TfrmParamKavo::BtnCancelClick);
    ligaAoManipulador(BtnTestarConexao, &QPushButton::clicked, this, &TfrmParamKavo::BtnTestarConexaoClick);
}

TfrmParamKavo::~TfrmParamKavo()
{
    // done normally runs FormClose; this covers a screen destroyed without it. The model is a
    // child object that is destroyed later than this body, so it is detached from the dataset
    // first.
    if (!fechado_)
        FormClose();
    DataSource1->setDataSet(nullptr);
}

void TfrmParamKavo::showEvent(QShowEvent* e)
{
    TFormBaseCompras::showEvent(e);
    // A show event can come again, for instance after the window was hidden. FormShow reopens the
    // list and would lose pending changes, so it runs on the first one only.
    if (!mostrado_) {
        mostrado_ = true;
        FormShow();
    }
}

// The grid's current cell and the list's current row follow each other, so
// that Alterar, Excluir and the connection test act on the row shown.
void TfrmParamKavo::ligaCursor()
{
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                ClientDataSet& ds = bancos();
                // A model reset can leave no valid index, a closed list has no records, and the
                // new row is already the dataset's current one: in these cases there is nothing to
                // move to.
                if (!atual.isValid() || !ds.active() || DataSource1->linhaNova(atual.row()))
                    return;
                // Leaving a new row for any listed one posts it, or drops it untouched.
                if (atual.row() == ds.currentRow() && ds.state() != DataSetState::Insert)
                    return;
                try {
                    // Rows count from 0 and records from 1, so grid row 2 is record 3. The move
                    // ends the edit of the row being left, and so it may throw.
                    ds.setRecNo(atual.row() + 1);
                } catch (...) {
                    trataExcecao(std::current_exception()); // a row the field refuses stays current
                    acompanhaLista(ds.currentRow());
                }
            });
    // The opposite direction. The two do not chase each other: acompanhaLista stops when the grid
    // is already on the row, and the slot above stops when the dataset is.
    connect(DataSource1, &DataSetModel::currentRowChanged, this, &TfrmParamKavo::acompanhaLista);
}

void TfrmParamKavo::acompanhaLista(int linha)
{
    if (linha < 0 || linha >= DataSource1->rowCount() || DBGrid1->currentIndex().row() == linha)
        return;
    DBGrid1->setCurrentIndex(DataSource1->index(linha, std::max(0, DBGrid1->currentIndex().column())));
}

void TfrmParamKavo::mostraColunas()
{
    ClientDataSet& ds = bancos();
    // Hides the dataset's fields before the four of kColunas are shown, so a field the table gains
    // does not turn up in the grid. Visibility and titles are set before the model rereads its
    // columns.
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.field(i).visible = false;
    for (const auto& [campo, titulo] : kColunas)
        if (Field* f = ds.findField(QString::fromLatin1(campo))) {
            f->visible = true;
            f->displayLabel = QString::fromUtf8(titulo);
        }
    DataSource1->setDataSet(&ds);
    DataSource1->refreshColumns();
    const int larguras[] = {230, 170, 60, 260};
    for (int c = 0; c < 4 && c < DataSource1->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, larguras[c]);
    acompanhaLista(ds.currentRow());
}

void TfrmParamKavo::FormShow()
{
    bancos().close();
    bancos().open();
    mostraColunas();
}

bool TfrmParamKavo::FormCloseQuery()
{
    const ClientDataSet& ds = bancos();
    if (!ds.active() || (!editando(ds) && ds.changeCount() == 0))
        return true;
    // The program is ending: nobody is asked, the changes go.
    if (paradaPedida())
        return true;
    return dialogos().mensagemPadrao(QStringLiteral("Deseja fechar a tela sem salvar as alterações realizadas?"),
                                     mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, kAtencao)
        == mbYes;
}

void TfrmParamKavo::FormClose()
{
    fechado_ = true;
    // The model lets go of the list before it closes, and the flag above keeps done and the
    // destructor from running this twice.
    DataSource1->setDataSet(nullptr);
    if (dm())
        bancos().close();
}

void TfrmParamKavo::done(int r)
{
    // QDialog sends accept, reject and the window's close button through here. Returning without
    // the base's done leaves the dialog open, which is how a "No" keeps the changes.
    if (!fechado_) {
        if (!FormCloseQuery())
            return;
        FormClose();
    }
    TFormBaseCompras::done(r);
}

// The new row is filled in place in the grid; it is posted when another
// row is chosen or by Confirmar, and dropped when nothing was typed into it.
void TfrmParamKavo::BtnIncluirClick()
{
    // Entering Insert makes the model add its extra row through stateChanged, so the last row
    // below is the new one.
    bancos().append();
    // The new row is current before the grid takes the focus, which would
    // otherwise choose the first row and drop the new one.
    DBGrid1->setCurrentIndex(DataSource1->index(DataSource1->rowCount() - 1, 0));
    DBGrid1->setFocus();
}

void TfrmParamKavo::BtnAlterarClick()
{
    if (bancos().isEmpty())
        return;
    bancos().edit();
    DBGrid1->setFocus();
}

void TfrmParamKavo::BtnExcluirClick()
{
    if (bancos().isEmpty())
        return;
    if (dialogos().mensagemPadrao(QStringLiteral("Confirma Exclusão da Entidade selecionada?"), mtConfirmation,
                                  TMsgDlgButtons(mbYes) | mbNo, kAtencao)
        != mbYes)
        return;
    bancos().deleteRecord();
    DBGrid1->setFocus();
}

void TfrmParamKavo::BtnOkClick()
{
    ClientDataSet& ds = bancos();
    try {
        // Ending the open edit first puts that row into changeCount; otherwise a change still
        // being typed would be left out.
        ds.checkBrowseMode(); // a new row nothing was typed into is dropped
        if (ds.changeCount() > 0) {
            if (!dm()->Conexao.inTransaction())
                dm()->Conexao.startTransaction();
            ds.applyUpdates(-1);
            dm()->Conexao.commit();
        }
        dialogos().mensagemPadrao(QStringLiteral("Registros Salvos com Sucesso!"), mtInformation, mbOK, kAtencao);
    } catch (const std::exception& e) {
        // Rolled back before the box opens, so no transaction stays open while the operator reads
        // the message.
        desfazAberta();
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    }
}

void TfrmParamKavo::BtnCancelClick()
{
    ClientDataSet& ds = bancos();
    // First the row being edited, then the posted changes not yet applied; reopening then reads
    // what the database holds.
    if (editando(ds))
        ds.cancel();
    ds.cancelUpdates();
    ds.close();
    ds.open();
    mostraColunas();
}

void TfrmParamKavo::BtnTestarConexaoClick()
{
    processaEventosPendentes();
    const ClientDataSet& ds = bancos();
    auto texto = [&ds](const char* campo) {
        const Field* f = ds.active() && !ds.isEmpty() ? ds.findField(QString::fromLatin1(campo)) : nullptr;
        return f ? f->asString().trimmed() : QString();
    };
    // The test window gets only its parent as argument; the connection data go through these three
    // variables, so they are set before it is made.
    vServidorConexao = texto("DATASOURCEFIREBIRDKAVO");
    vPastaBaseConexao = texto("PASTABASEKAVO");
    vPortaConexao = texto("PORTAFIREBIRDKAVO");
    TFConecta teste(this);
    const bool ok = teste.exec() == QDialog::Accepted;
    QPalette p = lblConexao->palette();
    p.setColor(QPalette::WindowText, ok ? QColor(0, 128, 0) : QColor(Qt::red));
    lblConexao->setPalette(p);
    lblConexao->setText(ok ? QStringLiteral("CONEXÃO ESTABELECIDA COM SUCESSO.") : QStringLiteral("CONEXÃO FALHOU."));
    lblConexao->show();
    processaEventosPendentes();
}

void abreParamKavo(QWidget* dono)
{
    auto* tela = new TfrmParamKavo(dono);
    telaParamKavo() = tela;
    tela->exec();
    delete tela;
    telaParamKavo() = nullptr;
}

} // namespace orvo
