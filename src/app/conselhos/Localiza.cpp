/*
 * Lets the operator choose one row from a list in a modal window. TFrmLocaliza shows its own
 * query, provider and dataset chain, or a dataset handed in by the caller, and the choice is the
 * row left current when mostra returns Accepted. The simple lists expect their dataset to be open
 * before mostra, while TFrmPesquisarLeis opens its own from VarPesqSQL in prepara and filters it
 * as the operator types. How the window is run can be replaced for the whole program through
 * definirExecutaLocaliza.
 */
#include "app/conselhos/Localiza.h"

#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/Dialogos.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvo {

namespace {

int executaPadrao(TFrmLocaliza& janela)
{
    return janela.exec();
}

// A static inside the function is ready at its first use, whatever the start-up order of other
// files. The reference lets definirExecutaLocaliza swap the stored function in place.
ExecutaLocaliza& executaAtual()
{
    static ExecutaLocaliza executa = executaPadrao;
    return executa;
}

QPushButton* botao(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the grid or
    // the filter edit would then press one.
    b->setAutoDefault(false);
    return b;
}

// Doubling the inner quotes keeps the text one literal: D'OESTE becomes 'D''OESTE'.
QString entreAspas(QString texto)
{
    texto.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + texto + QLatin1Char('\'');
}

// Columns of any other type, dates and decimals included, are searched as text.
bool campoInteiro(const Field& f)
{
    const FieldType t = f.dataType();
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt;
}

} // namespace

// Hands back the previous function so that the caller can restore it later; an empty one puts the
// default exec back.
ExecutaLocaliza definirExecutaLocaliza(ExecutaLocaliza executa)
{
    return std::exchange(executaAtual(), executa ? std::move(executa) : ExecutaLocaliza(executaPadrao));
}

// ------------------------------------------------------------------ the window

TFrmLocaliza::TFrmLocaliza(const Regras& regras, QWidget* parent) : TForm(parent), regras_(regras)
{
    setObjectName(regras_.nome);
    setWindowTitle(regras_.titulo);
    resize(640, 420);

    if (!regras_.cadeia.isEmpty()) {
        qr.setObjectName(QStringLiteral("Qr") + regras_.cadeia);
        dsp.setObjectName(QStringLiteral("Dsp") + regras_.cadeia);
        cds.setObjectName(QStringLiteral("Cds") + regras_.cadeia);
    }
    // Without a data module the window can still be built, but its query has no connection.
    if (Tdm* d = dm())
        qr.connection = &d->Conexao;
    dsp.dataSet = &qr;
    cds.provider = &dsp;
    cds.readOnly = true;

    cabecalho = new QLabel(regras_.cabecalho, this);
    cabecalho->setObjectName(regras_.nomeCabecalho);
    QFont f = cabecalho->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    cabecalho->setFont(f);

    grade = new TOrvoDBGridConsulta(this);
    grade->setObjectName(QStringLiteral("DBGrid1"));

    BtnConfirmar = botao(this, "BtnConfirmar", QStringLiteral("Confirmar"));
    BtnSair = botao(this, regras_.escSai ? "BtnCancelar" : "BtnFechar", regras_.textoSair);
    connect(BtnConfirmar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnSair, &QPushButton::clicked, this, &QDialog::reject);
    // Going through the button makes a double click obey its enabled state, since click does
    // nothing on a disabled button.
    connect(grade, &QAbstractItemView::doubleClicked, BtnConfirmar, &QPushButton::click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cabecalho);
    layout->addWidget(grade, 1);
    auto* botoes = new QHBoxLayout;
    botoes->setObjectName(QStringLiteral("botoes"));
    botoes->addStretch(1);
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnSair);
    layout->addLayout(botoes);

    // The window's own dataset is the starting choice; a derived constructor may replace it, as
    // TfrmLocInterno does.
    defineDados(&cds);
}

// Child widgets are deleted by the QObject base, after this class's members are gone.
TFrmLocaliza::~TFrmLocaliza()
{
    // The grid must not outlive the dataset it shows.
    grade->setDataSet(nullptr);
}

// The dataset is not owned: one that comes from outside must stay alive as long as the window.
void TFrmLocaliza::defineDados(DataSet* ds)
{
    dados_ = ds;
    grade->setDataSet(ds);
}

// Without a column list the fields keep their own visibility, titles and order. Otherwise all are
// hidden first and only the listed ones shown; a listed name the dataset lacks is passed over.
void TFrmLocaliza::configuraColunas()
{
    if (!dados_ || !dados_->active() || regras_.colunas.empty())
        return;
    for (int i = 0; i < dados_->fieldCount(); ++i)
        dados_->field(i).visible = false;
    for (const Coluna& c : regras_.colunas)
        if (Field* f = dados_->findField(c.campo)) {
            f->visible = true;
            f->displayLabel = c.titulo;
        }
    grade->dataSetModel()->refreshColumns();
    QHeaderView* h = grade->horizontalHeader();
    // Each move shifts the other sections, so the visual position is asked again every time. If
    // the query gives NOME, EMPRESA and the list says EMPRESA, NOME, step 0 moves EMPRESA from 1
    // to 0 and step 1 finds NOME already at 1.
    for (int i = 0; i < int(regras_.colunas.size()); ++i) {
        const int logica = grade->dataSetModel()->columnOf(regras_.colunas[size_t(i)].campo);
        if (logica >= 0)
            h->moveSection(h->visualIndex(logica), i);
    }
}

void TFrmLocaliza::prepara()
{
    configuraColunas();
}

int TFrmLocaliza::mostra()
{
    using Padrao = int (*)(TFrmLocaliza&);
    // target gives a pointer only when the stored callable is a plain function of exactly this
    // type, so a lambda yields null and counts as a replacement. A replacement need not show the
    // window, so the preparation setVisible would do is done beforehand.
    const Padrao* executa = executaAtual().target<Padrao>();
    if (!executa || *executa != &executaPadrao) {
        preparado_ = true;
        prepara();
    }
    const int r = executaAtual()(*this);
    // A replacement may return without passing through done; result() then still agrees with the
    // returned value.
    setResult(r);
    return r;
}

void TFrmLocaliza::setVisible(bool visible)
{
    // The window is shown first and prepared afterwards, so it is on screen while prepara reads.
    TForm::setVisible(visible);
    if (!visible || preparado_ || !isVisible())
        return;
    // Set before the work starts, so that a further show event during the reading cannot prepare
    // the window twice.
    preparado_ = true;
    pintaELe(this, [this] { prepara(); });
}

// QDialog rejects on Esc. Where escSai is false the key is consumed here and the base class never
// sees it.
void TFrmLocaliza::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && !regras_.escSai) {
        e->accept(); // "Fechar" is not the window's cancel button
        return;
    }
    TForm::keyPressEvent(e);
}

// ------------------------------------------------------------------ the four lists

TfrmLocEmpresa::TfrmLocEmpresa(QWidget* parent)
    : TFrmLocaliza({QStringLiteral("frmLocEmpresa"),
                    QStringLiteral("Pesquisa Entidades"),
                    QStringLiteral("lblTitulo"),
                    QStringLiteral("Pesquisa Entidades"),
                    QStringLiteral("LocEmpresa"),
                    {{QStringLiteral("EMPRESA"), QStringLiteral("Entidade")}, {QStringLiteral("NOME"), QStringLiteral("Nome")}}},
                   parent),
      CdsLocEmpresa(cds)
{
}

// Shows a dataset of the caller's with no column list, so its own field settings hold. The heading
// starts blank and can be filled through LTitulo.
TfrmLocInterno::TfrmLocInterno(DataSet& tipos, QWidget* parent)
    : TFrmLocaliza({QStringLiteral("frmLocInterno"),
                    QStringLiteral("Tipo Conselho"),
                    QStringLiteral("LTitulo"),
                    QString(),
                    QString(),
                    {},
                    QStringLiteral("Fechar"),
                    false},
                   parent)
{
    LTitulo = cabecalho;
    defineDados(&tipos);
}

// The grid follows the order of this list, whatever order the columns have in the query's result.
TfrmLocConselho::TfrmLocConselho(QWidget* parent)
    : TFrmLocaliza({QStringLiteral("frmLocConselho"),
                    QStringLiteral("Pesquisa Conselhos Municipais"),
                    QStringLiteral("lblTitulo"),
                    QStringLiteral("Pesquisa Conselhos Municipais Cadastrados"),
                    QStringLiteral("LocCons"),
                    {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                     {QStringLiteral("TIPO_CONSELHO"), QStringLiteral("Tipo de Conselho")},
                     {QStringLiteral("NOME_CONSELHO"), QStringLiteral("Nome do Conselho")},
                     {QStringLiteral("NATUREZA"), QStringLiteral("Natureza")},
                     {QStringLiteral("DATAINICIO"), QStringLiteral("Data Inicio")},
                     {QStringLiteral("LEI_NUMERO"), QStringLiteral("Lei Número")},
                     {QStringLiteral("ANOLEI"), QStringLiteral("Ano Lei")},
                     {QStringLiteral("EMPRESA"), QStringLiteral("Entidade")}}},
                   parent),
      CdsLocCons(cds)
{
}

// ------------------------------------------------------------------ the filtered search

QString TFrmPesquisarLeis::VarTipoFiltro;

TFrmPesquisarLeis::TFrmPesquisarLeis(QWidget* parent)
    : TFrmLocaliza({QStringLiteral("FrmPesquisarLeis"),
                    QStringLiteral("FrmPesquisarLeis"),
                    QStringLiteral("LabTitulo"),
                    QStringLiteral("Pesquisar "),
                    QStringLiteral("Pesquisa"),
                    {},
                    QStringLiteral("Cancelar"),
                    true,
                    true},
                   parent),
      CdsPesquisa(cds)
{
    LabTitulo = cabecalho;
    cds.setFilterText(QString(), FilterOptions{true});

    lblDica = new QLabel(
        QStringLiteral("Digite abaixo para Filtrar... (Para pesquisar outras colunas basta clicar na coluna desejada e digitar)"),
        this);
    lblDica->setObjectName(QStringLiteral("lblDica"));
    edFiltro = new QLineEdit(this);
    edFiltro->setObjectName(QStringLiteral("edFiltro"));
    lblPesquisando = new QLabel(this);
    lblPesquisando->setObjectName(QStringLiteral("lblPesquisando"));

    // The base constructor has just installed a QVBoxLayout, which makes the cast valid. The three
    // widgets go between the grid and the buttons.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const int depoisDaGrade = layout->indexOf(grade) + 1;
    layout->insertWidget(depoisDaGrade, lblPesquisando);
    layout->insertWidget(depoisDaGrade + 1, lblDica);
    layout->insertWidget(depoisDaGrade + 2, edFiltro);

    // setText does not emit textEdited, so the handler does not call itself. It moves the cursor
    // to the end, hence the restored position: "AbC" with the cursor at 2 becomes "ABC", still at
    // 2.
    connect(edFiltro, &QLineEdit::textEdited, this, [this](const QString& texto) {
        const QString maiusculo = texto.toUpper();
        if (maiusculo != texto) {
            const int pos = edFiltro->cursorPosition();
            edFiltro->setText(maiusculo);
            edFiltro->setCursorPosition(pos);
        }
    });
    connect(edFiltro, &QLineEdit::textChanged, this, [this](const QString& texto) {
        // Filter errors end in a message box here, because an exception must not travel through
        // Qt's signal delivery.
        try {
            filtra(texto);
        } catch (const std::exception& e) {
            dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
        }
    });
    // Moving to another column only changes what the next search uses; text already typed is
    // applied to it when the text next changes.
    connect(grade->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& atual) {
                if (atual.isValid())
                    escolheColuna(atual.column());
            });
}

void TFrmPesquisarLeis::prepara()
{
    // VarPesqSQL has to be set before mostra. The dataset is opened ahead of the column choice
    // because escolheColuna needs its fields.
    CdsPesquisa.close();
    CdsPesquisa.setCommandText(VarPesqSQL);
    CdsPesquisa.open();
    TFrmLocaliza::prepara();
    // Before the operator clicks a column, the filter applies to the
    // current cell's (the first column at the start).
    const QModelIndex atual = grade->currentIndex();
    escolheColuna(atual.isValid() ? atual.column() : 0);
}

void TFrmPesquisarLeis::escolheColuna(int coluna)
{
    const Field* f = grade->dataSetModel()->fieldAt(coluna);
    if (!f)
        return;
    VarCampoFiltro = f->fieldName();
    // VarTipoFiltro is static and so shared by all windows of this class; it is written together
    // with the column name at each choice.
    VarTipoFiltro = campoInteiro(*f) ? QStringLiteral("I") : QStringLiteral("S");
    lblPesquisando->setText(QStringLiteral("Pesquisando por ") + VarCampoFiltro);
}

void TFrmPesquisarLeis::filtra(const QString& texto)
{
    DataSet* ds = dados();
    if (!ds || !ds->active())
        return;
    // Turning the old filter off first means a blank text, or no chosen column, shows all rows
    // again.
    ds->setFiltered(false);
    if (StringVazia(texto) || VarCampoFiltro.isEmpty())
        return;
    const Field* coluna = ds->findField(VarCampoFiltro);
    if (!coluna)
        return;
    if (VarTipoFiltro == QLatin1String("S")) {
        // Typing LEI with the column NOME gives NOME LIKE '%LEI%', a match anywhere in the value.
        ds->setFilterText(VarCampoFiltro + QStringLiteral(" LIKE ") + entreAspas(QLatin1Char('%') + texto + QLatin1Char('%')),
                          FilterOptions{true});
        ds->setFiltered(true);
        return;
    }
    // No integer equals a text that is not one, nor a number the column
    // cannot hold.
    auto nenhuma = [ds] {
        ds->filter = [](DataSet&) { return false; };
        ds->setFiltered(true);
    };
    // Blanks around a number are dropped, so " 12 " searches for 12; in a text they belong to the
    // value and stay.
    const QString valor = campoInteiro(*coluna) ? texto.trimmed() : texto;
    bool numero = false;
    valor.toLongLong(&numero);
    // Something like 12A would make no valid comparison with an integer column, so the list goes
    // empty instead of raising an error.
    if (campoInteiro(*coluna) && !numero) {
        nenhuma();
        return;
    }
    try {
        ds->setFilterText(VarCampoFiltro + QStringLiteral(" = ") + entreAspas(valor), FilterOptions{true});
        ds->setFiltered(true);
    } catch (const std::exception&) {
        // On an integer column a refused comparison, such as 99999 against a small integer that
        // ends at 32767, means no match. On other columns the error goes on to the edit's handler,
        // which shows it.
        if (!campoInteiro(*coluna))
            throw;
        nenhuma();
    }
}

} // namespace orvo
