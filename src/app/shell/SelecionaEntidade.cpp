/*
 * Lets the signed-in operator pick the entity to work on, from those the permission tables grant.
 * The free function at the end builds the window and loads the list before showing it, so a list
 * of none or one is settled without opening anything; with several, a modal loop runs. The client
 * data set holds the list, and its cursor is the choice, kept in step with the grid's current row.
 * Loading borrows the data module's shared query objects, and lista_ keeps the outcome so that the
 * later show event doesn't load again.
 */
#include "app/shell/SelecionaEntidade.h"

#include "toolkit/DataSetModel.h"
#include "toolkit/Dialogos.h"
#include "toolkit/JanelaFixa.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

namespace orvo {
namespace {

// Only the existence of a row matters, so each branch stops at its first. The joins make a
// SENHA_DESTINO or SENHA_CENTROCUSTO row count only while the record it points to exists.
const QString kSqlRestrito = QStringLiteral(
    "select first 1 SE.codigo from SENHA_EMPRESA SE WHERE SE.CODIGO = :CODIGO "
    " union "
    "select first 1 SD.codigo from SENHA_DESTINO SD INNER JOIN DESTINO D ON D.COD = SD.COD WHERE SD.CODIGO = :CODIGO "
    " union "
    "select first 1 SC.codigo from SENHA_CENTROCUSTO SC INNER JOIN CENTROCUSTO C ON C.CODCCUSTO = SC.CODCCUSTO "
    "WHERE SC.CODIGO = :CODIGO");

// Ends inside the join's ON clause, without a WHERE, so the pieces added later must bring their
// own or extend the join. DISTINCT folds an entity matched by several PERMISSAO rows into one
// line.
const QString kSqlBase = QStringLiteral(
    "SELECT distinct A.EMPRESA, A.NOME FROM TABEMPRESA A INNER JOIN PERMISSAO B ON B.OPCAO = "
    "CAST(A.EMPRESA AS VARCHAR(40)) AND B.DB = A.DB ");

// Brings the WHERE itself and wraps its ORs in one pair of parentheses, so a following AND applies
// to the whole group.
const QString kSqlComMovimento = QStringLiteral(
    "WHERE (   (EXISTS (SELECT FIRST 1 CADORC.ID_CADORC FROM CADORC WHERE CADORC.EMPRESA = A.EMPRESA)) "
    "       OR (EXISTS (SELECT FIRST 1 CADPED.ID_CADPED FROM CADPED WHERE CADPED.EMPRESA = A.EMPRESA)) "
    "       OR (EXISTS (SELECT FIRST 1 REQUI.ID_REQUI FROM REQUI WHERE REQUI.EMPRESA = A.EMPRESA)) )");

// Starts with neither WHERE nor AND, because the word needed depends on whether kSqlComMovimento
// came before it. The outer parentheses keep the three ORs together.
const QString kSqlDoOperador = QStringLiteral(
    "     ((EXISTS (select 1 from SENHA_EMPRESA SE WHERE SE.CODIGO = :CODIGO AND SE.EMPRESA = A.EMPRESA)) "
    "       or (EXISTS (select 1 from SENHA_DESTINO SD INNER JOIN DESTINO D ON D.COD = SD.COD WHERE SD.CODIGO = "
    ":CODIGO AND D.EMPRESA = A.EMPRESA)) "
    "       or (EXISTS (select 1 from SENHA_CENTROCUSTO SC INNER JOIN CENTROCUSTO C ON C.CODCCUSTO = SC.CODCCUSTO "
    "WHERE SC.CODIGO = :CODIGO AND C.EMPRESA = A.EMPRESA)) "
    "      ) ");

// The signed-in operator's code as the SENHA column holds it.
QString codigoDoOperador()
{
    // No value means the code can't be written in the column's form; going on would query with a
    // code that matches nobody, so the load stops with an exception.
    const std::optional<QString> c = TEvCriptografa::formaArmazenada(vUsuarioCodigoCifrado);
    if (!c)
        throw std::runtime_error("O código do usuário tem caractere que a tabela SENHA não guarda.");
    return *c;
}

// Striped rows, the selected or focused row highlighted, black text.
class PinturaDasLinhas : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The highlight is read from the state before the flags are cleared. Clearing them stops the
    // base class from painting its own selection over the fill, and makes it use the Text colour
    // set here instead of the highlighted one.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const bool destacada = o.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        p->fillRect(o.rect, TFrmSelecionaEntidade::corDaLinha(index.row() + 1, destacada));
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        o.backgroundBrush = Qt::NoBrush;
        o.palette.setColor(QPalette::Text, Qt::black);
        QStyledItemDelegate::paint(p, o, index);
    }
};

const QString kMensagemSemEntidade = QStringLiteral(
    "Nenhuma entidade está liberada para o usuário %1.\n"
    "Solicite ao administrador do sistema a permissão de acesso a uma entidade.\n"
    "O módulo será finalizado!");

} // namespace

TFrmSelecionaEntidade::TFrmSelecionaEntidade(Tdm& dados, QWidget* parent)
    : TForm(parent, flagsJanelaFixa(Qt::WindowStaysOnTopHint)), dm_(dados)
{
    setObjectName(QStringLiteral("FrmSelecionaEntidade"));
    setWindowTitle(QStringLiteral("Selecione a Entidade..."));
    SQlLocEmpresa.setObjectName(QStringLiteral("SQlLocEmpresa"));
    SQlLocEmpresa.connection = &dados.Conexao;
    // A starting text only: CarregaEntidades replaces it before the list is opened.
    SQlLocEmpresa.setSQL(QStringLiteral("select A.EMPRESA, A.NOME from TABEMPRESA A order by A.NOME"));
    dspLocEmpresa.setObjectName(QStringLiteral("dspLocEmpresa"));
    dspLocEmpresa.dataSet = &SQlLocEmpresa;
    cdsLocEmpresa.setObjectName(QStringLiteral("cdsLocEmpresa"));
    cdsLocEmpresa.provider = &dspLocEmpresa;
    montaTela();
}

TFrmSelecionaEntidade::~TFrmSelecionaEntidade()
{
    // The grid is a child widget, deleted after this body has run, so it lets go of the model
    // before the list behind it closes.
    gridpesquisa->setModel(nullptr);
    cdsLocEmpresa.close();
}

void TFrmSelecionaEntidade::montaTela()
{
    dsLocEmpresa = new DataSetModel(&cdsLocEmpresa, this);
    dsLocEmpresa->setObjectName(QStringLiteral("dsLocEmpresa"));
    gridpesquisa = new QTableView(this);
    gridpesquisa->setObjectName(QStringLiteral("gridpesquisa"));
    gridpesquisa->setModel(dsLocEmpresa);
    gridpesquisa->setItemDelegate(new PinturaDasLinhas(gridpesquisa));
    gridpesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridpesquisa->setSelectionMode(QAbstractItemView::SingleSelection);
    gridpesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridpesquisa->horizontalHeader()->setStretchLastSection(true);
    gridpesquisa->verticalHeader()->hide();
    gridpesquisa->installEventFilter(this);
    BtnOk = new QPushButton(QStringLiteral("&Confirmar"));
    connect(gridpesquisa, &QAbstractItemView::doubleClicked, BtnOk, &QPushButton::click);
    // Must follow setModel, which gives the grid the selection model that is connected to here.
    acompanhaCursor();

    ckTodas = new QCheckBox(QStringLiteral("Mostrar Todas"), this);
    ckTodas->setObjectName(QStringLiteral("ckTodas"));
    // clicked fires on the operator's action and not on setChecked, so changing the box from code
    // wouldn't reload the list.
    connect(ckTodas, &QCheckBox::clicked, this, &TFrmSelecionaEntidade::ckTodasClick);

    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    connect(BtnOk, &QPushButton::clicked, this, &TFrmSelecionaEntidade::BtnOkClick);
    pnlBtnOk = new QWidget(this);
    pnlBtnOk->setObjectName(QStringLiteral("pnlBtnOk"));
    (new QHBoxLayout(pnlBtnOk))->addWidget(BtnOk);
    BtnCancel = new QPushButton(QStringLiteral("Cancela&r"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    pnlBtnCancel = new QWidget(this);
    pnlBtnCancel->setObjectName(QStringLiteral("pnlBtnCancel"));
    (new QHBoxLayout(pnlBtnCancel))->addWidget(BtnCancel);

    auto* rodape = new QHBoxLayout;
    rodape->addWidget(ckTodas);
    rodape->addStretch();
    rodape->addWidget(pnlBtnOk);
    rodape->addWidget(pnlBtnCancel);
    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(gridpesquisa);
    tudo->addLayout(rodape);
    resize(520, 360);
    fixaJanela(this); // centred, no title-bar buttons
}

// The grid's current row and the list's cursor follow each other.
void TFrmSelecionaEntidade::acompanhaCursor()
{
    connect(gridpesquisa->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                // Records count from 1 and grid rows from 0: row 2 is record 3. The comparison
                // stops the two handlers from calling each other endlessly.
                if (atual.isValid() && cdsLocEmpresa.active() && cdsLocEmpresa.recNo() != atual.row() + 1)
                    cdsLocEmpresa.setRecNo(atual.row() + 1);
            });
    auto mostraLinha = [this] {
        const int linha = cdsLocEmpresa.currentRow();
        if (linha >= 0 && gridpesquisa->currentIndex().row() != linha)
            gridpesquisa->setCurrentIndex(dsLocEmpresa->index(linha, 0));
    };
    connect(&cdsLocEmpresa, &DataSet::currentChanged, this, mostraLinha);
    // Queued, so the row is set after the code that raised the reset has returned to the event
    // loop, not in the middle of the reset.
    connect(&cdsLocEmpresa, &DataSet::dataReset, this, mostraLinha, Qt::QueuedConnection);
}

bool TFrmSelecionaEntidade::operadorRestrito(const QString& codigo)
{
    Query& q = dm_.qrAux;
    q.close();
    q.setSQL(kSqlRestrito);
    q.paramByName(QStringLiteral("CODIGO")).setValue(codigo);
    q.open();
    const bool restrito = !q.isEmpty();
    q.close();
    return restrito;
}

// The operator's SENHA row: its code as read, and the permission string
// loaded into the data module's scrambler, where the rest of the program
// reads it.
QString TFrmSelecionaEntidade::leCodigoEPermissao(const QString& codigo)
{
    // Without a row the result is an empty string and the scrambler keeps what it held.
    Query& q = dm_.qrAtualiza;
    q.close();
    q.setSQL(QStringLiteral("SELECT CODIGO, PERMISSAO FROM SENHA WHERE CODIGO = :CODIGO"));
    q.paramByName(QStringLiteral("CODIGO")).setValue(codigo);
    q.open();
    QString lido;
    if (!q.isEmpty()) {
        lido = q.fieldByName(QStringLiteral("CODIGO")).asString();
        dm_.EvCrip.setCriptoBin(TEvCriptografa::formaLida(q.fieldByName(QStringLiteral("PERMISSAO")).asString()));
    }
    q.close();
    return lido;
}

// Builds the query from the pieces above. With all false and a filtered operator it reads base,
// WHERE movement, AND operator, AND B.CODIGO. With all true and no filter there is no WHERE, and
// the last AND extends the join's ON clause, which for an inner join selects the same rows.
void TFrmSelecionaEntidade::CarregaEntidades(bool all)
{
    const QString codigo = codigoDoOperador();
    const bool restrito = operadorRestrito(codigo);
    const QString codigoSenha = leCodigoEPermissao(codigo);

    QString sql = kSqlBase;
    if (!all)
        sql += kSqlComMovimento;
    // An operator without rows in the three tables isn't filtered by them, nor is MASTER; the
    // PERMISSAO join still applies to both.
    const bool filtraOperador = vUsuarioNome != QLatin1String("MASTER") && restrito;
    if (filtraOperador)
        sql += (all ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + kSqlDoOperador;
    sql += QStringLiteral(" AND B.CODIGO = :CODIGO_SENHA order by A.NOME");

    cdsLocEmpresa.close();
    SQlLocEmpresa.setSQL(sql);
    // Cleared on each load, so the list holds just the parameters that the new text names.
    cdsLocEmpresa.params().clear();
    if (filtraOperador)
        cdsLocEmpresa.params().add(QStringLiteral("CODIGO")).setValue(codigo);
    cdsLocEmpresa.params().add(QStringLiteral("CODIGO_SENHA")).setValue(codigoSenha);
    cdsLocEmpresa.open();
}

TFrmSelecionaEntidade::Lista TFrmSelecionaEntidade::FormShow()
{
    if (lista_)
        return *lista_;
    CarregaEntidades(ckTodas->isChecked());
    // The first load may leave out entities without movement. If nothing remains, all permitted
    // ones are tried, while the check box stays as it was.
    if (cdsLocEmpresa.isEmpty())
        CarregaEntidades(true);
    // Showing every entity of TABEMPRESA to an operator who may use none of
    // them would hand him an entity the suite refuses him: start-up ends.
    if (cdsLocEmpresa.isEmpty()) {
        lista_ = Lista::Nenhuma;
        dialogos().mensagemPadrao(kMensagemSemEntidade.arg(vUsuarioLogin), mtWarning, mbOK,
                                  QStringLiteral("Atenção"));
        return *lista_;
    }
    if (cdsLocEmpresa.recordCount() == 1) {
        lista_ = Lista::Uma;
        return *lista_;
    }
    lista_ = Lista::Varias;
    selecionaEntidadePrincipal();
    BtnOk->setFocus();
    return *lista_;
}

// Puts the cursor on the entity of the first CADCLI row, or on the first record if the list lacks
// it. With no row, or a null EMPRESA, the cursor stays where the load left it.
void TFrmSelecionaEntidade::selecionaEntidadePrincipal()
{
    Query& q = dm_.qrAux;
    q.close();
    q.setSQL(QStringLiteral("SELECT A.EMPRESA FROM CADCLI A"));
    q.open();
    if (!q.isEmpty() && !q.fieldByName(QStringLiteral("EMPRESA")).isNull()) {
        const int principal = q.fieldByName(QStringLiteral("EMPRESA")).asInteger();
        if (!cdsLocEmpresa.locate(QStringLiteral("EMPRESA"), principal))
            cdsLocEmpresa.first();
    }
    q.close();
}

void TFrmSelecionaEntidade::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    // Already set when selecionaEntidade ran FormShow before exec.
    if (lista_)
        return;
    try {
        FormShow();
    } catch (const std::exception& ex) {
        dialogos().mensagemPadrao(QString::fromUtf8(ex.what()), mtError, mbOK, QStringLiteral("Erro na Base de Dados"));
        // A failed load counts as no entity, so the window closes itself below; the exception must
        // not leave a Qt event handler.
        lista_ = Lista::Nenhuma;
    }
    // Closing from inside the show step would leave a modal loop waiting.
    if (lista_ == Lista::Uma)
        QMetaObject::invokeMethod(BtnOk, &QPushButton::click, Qt::QueuedConnection);
    else if (lista_ == Lista::Nenhuma)
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

// Enter and Esc in the grid confirm the highlighted entity.
bool TFrmSelecionaEntidade::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == gridpesquisa && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Escape) {
            BtnOk->click();
            // Consuming the key keeps Esc from reaching the dialog, which would reject.
            return true;
        }
    }
    return TForm::eventFilter(obj, e);
}

void TFrmSelecionaEntidade::BtnOkClick()
{
    // With an empty or closed list the button does nothing and the window stays open.
    if (cdsLocEmpresa.active() && !cdsLocEmpresa.isEmpty())
        accept();
}

void TFrmSelecionaEntidade::ckTodasClick()
{
    try {
        // Unlike FormShow, this neither falls back to all entities nor looks for the main one, so
        // unticking can leave the list empty.
        CarregaEntidades(ckTodas->isChecked());
    } catch (const std::exception& ex) {
        dialogos().mensagemPadrao(QString::fromUtf8(ex.what()), mtError, mbOK, QStringLiteral("Erro na Base de Dados"));
    }
}

std::optional<EntidadeEscolhida> TFrmSelecionaEntidade::entidadeAtual() const
{
    if (!cdsLocEmpresa.active() || cdsLocEmpresa.isEmpty())
        return std::nullopt;
    return EntidadeEscolhida{cdsLocEmpresa.fieldByName(QStringLiteral("EMPRESA")).asString(),
                             cdsLocEmpresa.fieldByName(QStringLiteral("NOME")).asString()};
}

QColor TFrmSelecionaEntidade::corDaLinha(int recNo, bool destacada)
{
    // The trailing values give the same colours in blue, green, red order: $9CDEF7 is red F7,
    // green DE, blue 9C. Record 1 is odd and takes the first stripe.
    if (destacada)
        return QColor(0xF7, 0xDE, 0x9C); // $9CDEF7
    return recNo % 2 ? QColor(0xEF, 0xEF, 0xE6) : QColor(0xF7, 0xF7, 0xEF); // $E6EFEF, $EFF7F7
}

std::optional<EntidadeEscolhida> selecionaEntidade(Tdm& dados, QWidget* dono)
{
    TFrmSelecionaEntidade frm(dados, dono);
    // Hidden because closing the window doesn't cancel here: the current row is taken anyway.
    frm.pnlBtnCancel->hide();
    switch (frm.FormShow()) {
    case TFrmSelecionaEntidade::Lista::Nenhuma:
        return std::nullopt;
    case TFrmSelecionaEntidade::Lista::Uma:
        return frm.entidadeAtual();
    case TFrmSelecionaEntidade::Lista::Varias:
        break;
    }
    frm.exec();
    // The current row is the choice however the window was closed.
    if (auto e = frm.entidadeAtual())
        return e;
    // Reached when the last reload left no record, for example when FormShow fell back to all
    // entities and the operator then ticked and unticked the box.
    dialogos().mensagemPadrao(kMensagemSemEntidade.arg(vUsuarioLogin), mtWarning, mbOK, QStringLiteral("Atenção"));
    return std::nullopt;
}

} // namespace orvo
