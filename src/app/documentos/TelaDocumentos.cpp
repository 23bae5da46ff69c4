/*
 * Runs the two-page window shared by the document screens: a list of records with the current
 * one's header, documents and PDF preview, and a detail page where documents are added and
 * removed. Moving in cdsLista drives the rest: its scroll event refreshes the header and reopens
 * the documents, which both document grids show from one dataset. A derived form supplies the
 * list's parameters and the documents' query, and has to call ligaDocumentos before documents can
 * appear. Pending changes reach the database through BtnOkClick, while BtnCancelClick drops them.
 */
#include "app/documentos/TelaDocumentos.h"

#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "data/EventosPendentes.h"
#include "toolkit/Dialogos.h"
#include "toolkit/Mensagem.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace orvo {

namespace {

// The button that F2 presses in an edit, by component name.
const char* const kBotaoF2 = "botaoF2";

// One registry for the whole program, keyed by report name; being a local static, it exists by the
// time of the first registration.
QMap<QString, AbreListaDocumentos>& relatorios()
{
    static QMap<QString, AbreListaDocumentos> abertos;
    return abertos;
}

} // namespace

// ------------------------------------------------------------------ helpers

void marcaColunas(DataSet& ds, const std::vector<ColunaGrade>& colunas, bool detalhe)
{
    // All fields are hidden first, so a field that colunas does not name stays out of the grid; a
    // named column the dataset lacks is skipped.
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.field(i).visible = false;
    for (const ColunaGrade& c : colunas)
        if (Field* f = ds.findField(QString::fromUtf8(c.campo))) {
            f->visible = true;
            // The detail page falls back to the common title when a column has no title of its own
            // there.
            f->displayLabel = QString::fromUtf8(detalhe && c.tituloDetalhe ? c.tituloDetalhe : c.titulo);
        }
}

void mostraColunas(TOrvoDBGridConsulta* grade, const std::vector<ColunaGrade>& colunas, bool detalhe)
{
    DataSet* ds = grade->dataSet();
    if (!ds || !ds->active())
        return;
    marcaColunas(*ds, colunas, detalhe);
    grade->dataSetModel()->refreshColumns();
    QHeaderView* h = grade->horizontalHeader();
    for (int i = 0; i < int(colunas.size()); ++i) {
        const int logica = grade->dataSetModel()->columnOf(QString::fromUtf8(colunas[size_t(i)].campo));
        if (logica < 0)
            continue;
        // moveSection works on visual positions, so the logical index is translated first. With
        // every column found, going from left to right leaves the columns already placed where
        // they are.
        h->moveSection(h->visualIndex(logica), i);
        // A width of zero leaves the grid's current width alone.
        if (colunas[size_t(i)].largura > 0)
            grade->setColumnWidth(logica, colunas[size_t(i)].largura);
    }
}

void criaPaginas(QWidget* corpo, QStackedWidget*& controle, QWidget*& lista, QWidget*& detalhe)
{
    controle = new QStackedWidget(corpo);
    controle->setObjectName(QStringLiteral("RzPageControl1"));
    auto* layout = new QVBoxLayout(corpo);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(controle);
    // Created without a parent: addWidget hands each page to the stack, which then owns it. The
    // first one added becomes the current page.
    lista = new QWidget;
    lista->setObjectName(QStringLiteral("tsLista"));
    detalhe = new QWidget;
    detalhe->setObjectName(QStringLiteral("tsDetalhe"));
    controle->addWidget(lista);
    controle->addWidget(detalhe);
}

// Links query, provider and client dataset, naming them by suffix: "Lista" gives sqlLista,
// dspLista and cdsLista. Only addresses are stored, so the three objects have to live equally
// long. Without a data module the query is left with no connection.
void ligaCadeia(Query& sql, Provider& dsp, ClientDataSet& cds, const QString& sufixo, const QString& texto)
{
    sql.setObjectName(QStringLiteral("sql") + sufixo);
    dsp.setObjectName(QStringLiteral("dsp") + sufixo);
    cds.setObjectName(QStringLiteral("cds") + sufixo);
    if (Tdm* d = dm())
        sql.connection = &d->Conexao;
    sql.setSQL(texto);
    dsp.dataSet = &sql;
    cds.provider = &dsp;
}

// An empty function removes the report's entry, which also makes temListaDocumentos false for it.
// The earlier entry is returned so that the caller can put it back.
AbreListaDocumentos definirAbreListaDocumentos(const QString& relatorio, AbreListaDocumentos abre)
{
    AbreListaDocumentos anterior = relatorios().value(relatorio);
    if (abre)
        relatorios().insert(relatorio, std::move(abre));
    else
        relatorios().remove(relatorio);
    return anterior;
}

bool temListaDocumentos(const QString& relatorio)
{
    return bool(relatorios().value(relatorio));
}

void abreListaDocumentos(const QString& relatorio, QWidget* dono)
{
    if (const AbreListaDocumentos abre = relatorios().value(relatorio))
        abre(dono);
}

// The returned function copies prefix and field name, so it may outlive the call. A null record
// gives the prefix alone, which is how the header looks with no row; campoData and campoValor keep
// the same rule and extend it to null fields.
TextoCabecalho campoTexto(const QString& prefixo, const QString& campo)
{
    return [prefixo, campo](const DataSet* r) {
        return prefixo + (r ? r->fieldByName(campo).asString() : QString());
    };
}

TextoCabecalho campoData(const QString& prefixo, const QString& campo)
{
    return [prefixo, campo](const DataSet* r) {
        const Field* f = r ? &r->fieldByName(campo) : nullptr;
        return prefixo + (f && !f->isNull() ? QLocale().toString(f->asDate(), QStringLiteral("dd/MM/yyyy")) : QString());
    };
}

// Uses the default locale: under pt_BR, 1234.5 is shown as 1.234,50.
TextoCabecalho campoValor(const QString& prefixo, const QString& campo)
{
    return [prefixo, campo](const DataSet* r) {
        const Field* f = r ? &r->fieldByName(campo) : nullptr;
        return prefixo + (f && !f->isNull() ? QLocale().toString(f->asFloat(), 'f', 2) : QString());
    };
}

// Surrounding blanks are dropped, so " 12 " gives 12. An empty text, "12a" or a number too large
// for the type throws, with the trimmed text quoted in the message.
qlonglong numeroDaPesquisa(const QString& texto)
{
    bool ok = false;
    const qlonglong n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument(("'" + texto.trimmed() + "' não é um valor inteiro válido").toStdString());
    return n;
}

void defineBotaoF2(QWidget* edit, const QString& botao)
{
    edit->setProperty(kBotaoF2, botao);
}

// Finds the button through the property that defineBotaoF2 left on the focused edit. False means
// the key was not used, so teclaPrevia can pass it on.
bool teclaF2(QWidget* form, QKeyEvent* e)
{
    QWidget* foco = QApplication::focusWidget();
    if (e->key() != Qt::Key_F2 || !foco)
        return false;
    const QString nome = foco->property(kBotaoF2).toString();
    if (nome.isEmpty())
        return false;
    // Names are compared without regard to case: edArquivo registers "button5" and the button is
    // called "Button5". A disabled button is not pressed.
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->objectName().compare(nome, Qt::CaseInsensitive) == 0 && b->isEnabled()) {
            b->click();
            return true;
        }
    return false;
}

QLabel* rotulo(const QString& nome, const QString& texto, QWidget* pai)
{
    auto* l = new QLabel(texto, pai);
    l->setObjectName(nome);
    return l;
}

QPushButton* botao(const QString& nome, const QString& texto, QWidget* pai)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    return b;
}

QLineEdit* edicao(const QString& nome, QWidget* pai)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    return e;
}

TOrvoDBGridConsulta* grade(const QString& nome, QWidget* pai)
{
    auto* g = new TOrvoDBGridConsulta(pai);
    g->setObjectName(nome);
    return g;
}

// ------------------------------------------------------------------ window

TFrmDocumentosBase::TFrmDocumentosBase(QWidget* parent, const DescricaoDocumentos& descricao, Textos textos)
    : TFormBaseCompras(parent), documentos_(descricao), textos_(std::move(textos)), pdf_(new QPdfDocument(this))
{
    resize(1000, 640);
    pnlBtnIncluir->hide();
    pnlBtnExcluir->hide();
    pnlBtnLocalizar->hide();
    pnlBtnSair->show();

    ligaCadeia(sqlLista, dspLista, cdsLista, QStringLiteral("Lista"), QString());
    criaPaginas(PnCorpo, RzPageControl1, tsLista, tsDetalhe);
    montaPaginaLista();
    montaPaginaDetalhe();
    // Comes last because it connects widgets that the two page builders create.
    ligaEventos();
}

TFrmDocumentosBase::~TFrmDocumentosBase()
{
    desliga();
}

// Runs its steps once, however often it is called. lista_ and edicao_ point to datasets handed in
// through ligaDocumentos, so this has to run while they still exist. A derived form that holds
// them as members must call it from its own destructor, since its members are gone when the base
// destructor starts.
void TFrmDocumentosBase::desliga()
{
    if (desligado_)
        return;
    desligado_ = true;
    FormClose();
    if (lista_)
        disconnect(lista_, nullptr, this, nullptr);
    // The view lets go of the document, and the document of its pages,
    // before the members go.
    verdoc->setDocument(nullptr);
    fechaPdf(*pdf_);
    // The grids must not outlive the lists they show.
    DBGrid1->setDataSet(nullptr);
    DBGrid2->setDataSet(nullptr);
    DBGrid3->setDataSet(nullptr);
}

void TFrmDocumentosBase::montaPaginaLista()
{
    auto* v = new QVBoxLayout(tsLista);
    // Kept as a member, like cabecalho_ below, because adicionaPesquisa and rotuloCabecalho append
    // to these layouts after the page is built.
    barraPesquisa_ = new QHBoxLayout;
    barraPesquisa_->addWidget(rotulo(QStringLiteral("lblExercicio"), QStringLiteral("Exercício:"), tsLista));
    edExercicio = edicao(QStringLiteral("edExercicio"), tsLista);
    edExercicio->setMaximumWidth(60);
    barraPesquisa_->addWidget(edExercicio);
    btnListar = botao(QStringLiteral("btnListar"), QStringLiteral("&Listar"), tsLista);
    barraPesquisa_->addWidget(btnListar);
    v->addLayout(barraPesquisa_);

    auto* meio = new QHBoxLayout;
    Panel9 = new QWidget(tsLista);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    Panel9->setFixedWidth(300);
    auto* p9 = new QVBoxLayout(Panel9);
    p9->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = grade(QStringLiteral("DBGrid1"), Panel9);
    DBGrid1->setDataSet(&cdsLista);
    p9->addWidget(DBGrid1);
    meio->addWidget(Panel9);

    auto* direita = new QVBoxLayout;
    cabecalho_ = new QVBoxLayout;
    direita->addLayout(cabecalho_);
    DBGrid3 = grade(QStringLiteral("DBGrid3"), tsLista);
    direita->addWidget(DBGrid3, 1);
    verdoc = new QPdfView(tsLista);
    verdoc->setObjectName(QStringLiteral("verdoc"));
    verdoc->setDocument(pdf_);
    verdoc->setPageMode(QPdfView::PageMode::MultiPage);
    verdoc->hide();
    // While shown, the preview gets twice the grid's share of the height; hidden, it takes no room
    // and the grid fills the column.
    direita->addWidget(verdoc, 2);
    meio->addLayout(direita, 1);
    v->addLayout(meio, 1);

    pnStatus = rotulo(QStringLiteral("pnStatus"), QString(), tsLista);
    v->addWidget(pnStatus);
}

void TFrmDocumentosBase::montaPaginaDetalhe()
{
    auto* v = new QVBoxLayout(tsDetalhe);
    lblDetalhe = rotulo(QStringLiteral("lblDetalhe"), QString(), tsDetalhe);
    v->addWidget(lblDetalhe);

    gbDocumento = new QGroupBox(QStringLiteral("Documento"), tsDetalhe);
    gbDocumento->setObjectName(QStringLiteral("gbDocumento"));
    auto* g = new QVBoxLayout(gbDocumento);
    entrada_ = new QGridLayout;
    g->addLayout(entrada_);
    lblArquivo = rotulo(QStringLiteral("lblArquivo"), QStringLiteral("Arquivo:"), gbDocumento);
    entrada_->addWidget(lblArquivo, 0, 0);
    edArquivo = edicao(QStringLiteral("edArquivo"), gbDocumento);
    defineBotaoF2(edArquivo, QStringLiteral("button5"));
    entrada_->addWidget(edArquivo, 0, 1, 1, 3);
    Button5 = botao(QStringLiteral("Button5"), QStringLiteral("..."), gbDocumento);
    entrada_->addWidget(Button5, 0, 4);
    lblDescricao = rotulo(QStringLiteral("lblDescricao"), QStringLiteral("Descrição do Arquivo:"), gbDocumento);
    entrada_->addWidget(lblDescricao, 1, 0);
    edDescricao = edicao(QStringLiteral("edDescricao"), gbDocumento);
    edDescricao->setMaxLength(50);
    entrada_->addWidget(edDescricao, 1, 1, 1, 3);

    auto* botoes = new QHBoxLayout;
    RzBitBtn1 = botao(QStringLiteral("RzBitBtn1"), QStringLiteral("&Incluir Documento"), gbDocumento);
    btnCancelarCota = botao(QStringLiteral("btnCancelarCota"), QStringLiteral("&Excluir Documento"), gbDocumento);
    botoes->addStretch();
    botoes->addWidget(RzBitBtn1);
    botoes->addWidget(btnCancelarCota);
    g->addLayout(botoes);
    v->addWidget(gbDocumento);

    DBGrid2 = grade(QStringLiteral("DBGrid2"), tsDetalhe);
    v->addWidget(DBGrid2, 1);
}

QLineEdit* TFrmDocumentosBase::adicionaPesquisa(const QString& texto, const QString& nomeBotao, QPushButton*& b,
                                                bool comEnter)
{
    if (!texto.isEmpty())
        barraPesquisa_->addWidget(rotulo(QStringLiteral("lblPesquisa"), texto, tsLista));
    QLineEdit* e = edicao(QStringLiteral("edPesquisa"), tsLista);
    barraPesquisa_->addWidget(e);
    b = botao(nomeBotao, QStringLiteral("..."), tsLista);
    barraPesquisa_->addWidget(b);
    barraPesquisa_->addStretch();
    // The latest edit added wins: with several search fields, the last one gets the focus after a
    // listing. pesquisaComEnter changes only when comEnter is set.
    focoAposListar = e;
    if (comEnter)
        pesquisaComEnter = e;
    connect(b, &QPushButton::clicked, this, [this] { executaManipulador([this] { pesquisa(); }); });
    return e;
}

int TFrmDocumentosBase::proximaLinhaEntrada() const
{
    // The base fields occupy rows 0 and 1, so the first extra field goes to row 2.
    return entrada_->rowCount();
}

void TFrmDocumentosBase::ligaEventos()
{
    // A failure an action does not report goes to the application's
    // handler, never across Qt's frames.
    ligaAoManipulador(btnListar, &QPushButton::clicked, this, &TFrmDocumentosBase::btnListarClick);
    // textEdited fires for the user's typing and not for setText, so filling in the year from code
    // does not close the list.
    ligaAoManipulador(edExercicio, &QLineEdit::textEdited, this, &TFrmDocumentosBase::edExercicioChange);
    ligaAoManipulador(BtnAlterar, &QToolButton::clicked, this, &TFrmDocumentosBase::BtnAlterarClick);
    ligaAoManipulador(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFrmDocumentosBase::BtnAlterarClick);
    ligaAoManipulador(BtnImprimir, &QToolButton::clicked, this, &TFrmDocumentosBase::BtnImprimirClick);
    ligaAoManipulador(BtnOk, &QPushButton::clicked, this, &TFrmDocumentosBase::BtnOkClick);
    ligaAoManipulador(BtnCancel, &QPushButton::clicked, this, &TFrmDocumentosBase::BtnCancelClick);
    if (textos_.relatorioTls)
        ligaAoManipulador(spHelpForm, &QToolButton::clicked, this, &TFrmDocumentosBase::spHelpFormClick);
    ligaAoManipulador(Button5, &QPushButton::clicked, this, &TFrmDocumentosBase::Button5Click);
    ligaAoManipulador(RzBitBtn1, &QPushButton::clicked, this, &TFrmDocumentosBase::RzBitBtn1Click);
    ligaAoManipulador(btnCancelarCota, &QPushButton::clicked, this, &TFrmDocumentosBase::btnCancelarCotaClick);
    ligaAoManipulador(DBGrid3, &QAbstractItemView::clicked, this, &TFrmDocumentosBase::DBGrid3CellClick);
    connect(pdf_, &QPdfDocument::statusChanged, this, &TFrmDocumentosBase::pdfMudou);
    connect(this, &QDialog::finished, this, &TFrmDocumentosBase::FormClose);

    // The list's grid takes only its columns, from the open's first reset:
    // the others are never laid out nor sized.
    DBGrid1->dataSetModel()->preparaCampos = [this](DataSet& ds) { marcaColunas(ds, colunasLista); };
    // The open's move to its first row has shown that row (afterScroll).
    cdsLista.afterOpen = [this](DataSet&) {
        mostraColunas(DBGrid1, colunasLista);
        pnStatus->setText(QString::number(cdsLista.recordCount()) + QStringLiteral(" Processos encontrados..."));
    };
    cdsLista.afterScroll = [this](DataSet&) {
        mostraCabecalho();
        AbreArquivos();
    };
    // The documents belong to the list's current row, so they and the preview go before the list
    // does.
    cdsLista.beforeClose = [this](DataSet&) {
        limpaPrevia();
        if (lista_)
            lista_->close();
    };
    // The header and the status describe the list: a closed one (a read
    // that failed, say) has no row and no count.
    cdsLista.afterClose = [this](DataSet&) {
        mostraCabecalho();
        pnStatus->clear();
    };
}

// Without a separate editing dataset, the listed one is also the one edited. Only addresses are
// kept, so both have to live until desliga has run.
void TFrmDocumentosBase::ligaDocumentos(ClientDataSet& lista, ClientDataSet* edicao)
{
    lista_ = &lista;
    edicao_ = edicao ? edicao : &lista;
    DBGrid3->setDataSet(lista_);
    DBGrid2->setDataSet(lista_);
    // A move within the rows and a reload can both change the document under the preview, so both
    // signals lead to the same check.
    connect(lista_, &DataSet::currentChanged, this, &TFrmDocumentosBase::acompanhaDocumentoAtual);
    connect(lista_, &DataSet::dataReset, this, &TFrmDocumentosBase::acompanhaDocumentoAtual);
}

void TFrmDocumentosBase::setVisible(bool visible)
{
    if (visible && !mostrado_) {
        antesDePintar();
        adiantaLista(); // read while the window is shown and painted
    }
    TFormBaseCompras::setVisible(visible);
    // FormShow belongs to the first time the window is really on the screen; hiding and showing it
    // again keeps the list as it was.
    if (!visible || mostrado_ || !isVisible())
        return;
    // Set before events are processed, so that a further show arriving meanwhile does not run
    // FormShow a second time.
    mostrado_ = true;
    processaEventosPendentes(); // the window paints before the list is read
    FormShow();
}

// The listing of FormShow takes these rows: the year and the parameters
// are those it lists with.
void TFrmDocumentosBase::adiantaLista()
{
    try {
        edExercicio->setText(vExercicio);
        cdsLista.close();
        parametrosDaLista();
        cdsLista.adiantaLeitura();
    } catch (const std::exception&) {
        // The listing reads again and reports it.
    }
}

QString TFrmDocumentosBase::estadoEntidade()
{
    // Borrows the shared query, so whatever was open on it is closed. An empty table gives an
    // empty text; otherwise " sp " comes back as "SP".
    Query& aux = dm()->sqlAux;
    aux.close();
    aux.setSQL(QStringLiteral("Select first 1 EST from cadCli"));
    aux.open();
    const QString estado = aux.isEmpty() ? QString() : aux.field(0).asString().trimmed().toUpper();
    aux.close();
    return estado;
}

void TFrmDocumentosBase::informa(const QString& texto)
{
    dialogos().mensagemPadrao(texto, mtInformation, mbOK, kAtencao);
}

void TFrmDocumentosBase::mostraErro(const std::exception& e)
{
    dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
}

void TFrmDocumentosBase::rollbackAberto()
{
    // Does nothing without a data module or an open transaction, so the error paths can call it at
    // any point.
    if (dm() && dm()->Conexao.inTransaction())
        dm()->Conexao.rollback();
}

bool TFrmDocumentosBase::exigeRegistro()
{
    if (temRegistro())
        return true;
    informa(textos_.nenhumSelecionado);
    return false;
}

void TFrmDocumentosBase::FormShow()
{
    mostraPagina(tsLista);
    FModoAnexo = dm()->ModoAnexo();
    AtivarBotoes();
    edExercicio->setText(vExercicio);
    btnListarClick();
    // The form owns the service and documentos_ gets a bare pointer, so _dmSincAnexos must not be
    // replaced without calling setServico again.
    _dmSincAnexos = criaServicoAnexos(this);
    documentos_.setServico(_dmSincAnexos.get());
}

void TFrmDocumentosBase::FormClose()
{
    // Reached both from the dialog's finished signal and from desliga; the flag lets the first one
    // do the work.
    if (fechado_)
        return;
    fechado_ = true;
    if (edicao_)
        edicao_->close();
    if (lista_)
        lista_->close();
    if (textos_.removePastaAoFechar)
        removePastaPreviaVazia(documentos_.descricao().pastaPrevia);
}

void TFrmDocumentosBase::mostraPagina(QWidget* pagina)
{
    RzPageControl1->setCurrentWidget(pagina);
    // Both pages share one dataset and its field titles, so the titles are set again after the
    // switch, once the new page is current.
    if (lista_ && lista_->active())
        configuraGrades(); // a title may differ between the pages
    AtivarBotoes();
}

void TFrmDocumentosBase::AtivarBotoes()
{
    // Editing takes both the detail page and an open editing dataset. While it lasts, confirm and
    // cancel are enabled and the buttons that would change the record or the list are not.
    const bool editando = RzPageControl1->currentWidget() == tsDetalhe && edicao_ && edicao_->active();
    BtnOk->setEnabled(editando);
    BtnCancel->setEnabled(editando);
    for (QWidget* w : std::initializer_list<QWidget*>{BtnIncluir, BtnAlterar, BtnExcluir, btnListar})
        w->setEnabled(!editando);
    // Printing needs a function registered for the report; with imprimirSegueEdicao set it is also
    // blocked during editing.
    BtnImprimir->setEnabled(temListaDocumentos(textos_.relatorio) && (!textos_.imprimirSegueEdicao || !editando));
}

void TFrmDocumentosBase::btnListarClick()
{
    try {
        dm()->ShowCarregando(true, QStringLiteral("Aguarde..."), 0, 0);
        // Closing first clears documents, preview, header and count through the close events, so a
        // failed read does not leave the earlier list's data on the screen.
        cdsLista.close();
        parametrosDaLista();
        cdsLista.open();
        aposListar();
        if (focoAposListar)
            focoAposListar->setFocus();
        // The wait window goes before the message about an empty list, which waits for the user.
        dm()->ShowCarregando(false, QString(), 0, 0);
        if (cdsLista.isEmpty())
            informa(textos_.listaVazia);
    } catch (...) {
        // The listing has no message of its own: its failure is the
        // application handler's, once the wait window is gone.
        dm()->ShowCarregando(false, QString(), 0, 0);
        trataExcecao(std::current_exception());
    }
}

// The header keeps its height whatever the record shows: a line for a
// label (a longer text is cut, never widening the page, and shown whole as
// its tip), a few for a longer text, which wraps and scrolls when it needs
// more.
QLabel* TFrmDocumentosBase::rotuloCabecalho(const QString& nome, TextoCabecalho texto, int linhas)
{
    // Called with no record, the function gives the text without data, from which the fixed height
    // of a single line is measured.
    QLabel* l = rotulo(nome, texto(nullptr), tsLista);
    if (linhas <= 1) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        l->setFixedHeight(l->sizeHint().height());
        cabecalho_->addWidget(l);
    } else {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* area = new QScrollArea(tsLista);
        area->setObjectName(nome + QStringLiteral("Area"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(l);
        // Room for the given number of text lines plus the frame and two pixels: with a line
        // spacing of 16 and no frame, 3 lines give 50.
        area->setFixedHeight(l->fontMetrics().lineSpacing() * linhas + 2 * area->frameWidth() + 2);
        cabecalho_->addWidget(area);
    }
    // mostraCabecalho calls the stored function again for each record; the label and its text
    // travel as a pair.
    rotulos_.emplace_back(l, std::move(texto));
    return l;
}

void TFrmDocumentosBase::mostraCabecalho()
{
    // An empty or closed list passes null, so the labels show only their fixed part and lblDetalhe
    // is cleared.
    const DataSet* r = temRegistro() ? &cdsLista : nullptr;
    for (const auto& [l, texto] : rotulos_) {
        const QString t = texto(r);
        l->setText(t);
        l->setToolTip(t);
    }
    lblDetalhe->setText(r ? textoDetalhe() : QString());
}

void TFrmDocumentosBase::edExercicioChange()
{
    // The rows are those of the year typed before, so the list closes at the first edit and stays
    // closed until it is listed again.
    cdsLista.close();
}

void TFrmDocumentosBase::AbreArquivos()
{
    // Without a record nothing is reopened; the documents of an earlier list were already closed
    // by cdsLista.beforeClose.
    if (!temRegistro() || !lista_)
        return;
    limpaPrevia();
    // Closed before the derived form sets the new record's query. If it does not open the dataset
    // again, configuraGrades leaves the grids alone.
    lista_->close();
    abreDocumentosDoRegistro(*lista_);
    configuraGrades();
}

void TFrmDocumentosBase::configuraGrades()
{
    // One dataset behind both grids: the titles are the current page's.
    const bool detalhe = RzPageControl1->currentWidget() == tsDetalhe;
    mostraColunas(DBGrid3, colunasDocumentos, detalhe);
    mostraColunas(DBGrid2, colunasDocumentos, detalhe);
}

void TFrmDocumentosBase::BtnAlterarClick()
{
    if (!exigeRegistro())
        return;
    try {
        AbreArquivos();
        // Has to leave the editing dataset open before the page changes: mostraPagina updates the
        // buttons, and BtnOk and BtnCancel stay disabled while that dataset is closed.
        preparaDetalhe();
        mostraPagina(tsDetalhe);
    } catch (...) {
        trataExcecao(std::current_exception());
    }
}

bool TFrmDocumentosBase::incluiDocumento(std::function<ClientDataSet&()> novaLinha,
                                         std::function<void(DataSet&)> preenche, std::function<void()> apos)
{
    if (!exigeRegistro())
        return false;
    // The form only gathers the request: the two edits, how to get a new row, how to fill it and
    // what to do afterwards. documentos_ does the work and its result is returned as it is.
    DocumentosAnexos::Inclusao i;
    i.caminho = edArquivo->text();
    i.descricao = edDescricao->text();
    i.edArquivo = edArquivo;
    i.edDescricao = edDescricao;
    i.novaLinha = std::move(novaLinha);
    i.preencheLinha = std::move(preenche);
    // The default reloads the documents and empties the edits. A caller's own function replaces
    // both steps, so it has to do whatever refresh it needs.
    i.aposIncluir = apos ? std::move(apos) : std::function<void()>([this] {
        AbreArquivos();
        limpaEntrada();
    });
    return documentos_.inclui(i);
}

void TFrmDocumentosBase::copiaDoRegistro(DataSet& linha, std::initializer_list<const char*> campos) const
{
    // Each name is looked up in both datasets, so the document row and the list must call the
    // field the same.
    for (const char* c : campos)
        linha.fieldByName(QString::fromLatin1(c)).setValue(cdsLista.fieldByName(QString::fromLatin1(c)).value());
}

void TFrmDocumentosBase::limpaEntrada()
{
    edArquivo->clear();
    edDescricao->clear();
}

void TFrmDocumentosBase::btnCancelarCotaClick()
{
    documentos_.exclui(documentosDaLista());
}

void TFrmDocumentosBase::DBGrid3CellClick()
{
    ClientDataSet& docs = documentosDaLista();
    if (!docs.active() || docs.isEmpty())
        return;
    // Runs before the checks below, so clicking a row without a preview also takes the earlier one
    // away.
    limpaPrevia();
    if (!temPrevia(docs))
        return;
    const qlonglong id = docs.fieldByName(documentos_.descricao().chave).asLargeInt();
    ultimaPrevia_ = documentos_.previsualiza(id, *pdf_);
    idPrevia_ = id;
    if (!ultimaPrevia_.pdf) {
        verdoc->hide();
        return;
    }
    verdoc->show();
    // The load may have ended inside previsualiza, when pdfMudou ignored its signals because
    // nothing was awaited yet. That outcome is handled here, and only a load still running is left
    // to pdfMudou.
    switch (pdf_->status()) {
    case QPdfDocument::Status::Ready: verdocDocumentLoaded(); break;
    case QPdfDocument::Status::Error: mostraFalhaPdf(); break;
    default: aguardandoPdf_ = true; break;
    }
}

void TFrmDocumentosBase::pdfMudou()
{
    // Lets through only a load that DBGrid3CellClick left waiting. States other than ready and
    // error keep the flag set, so the wait goes on until one of those two arrives.
    if (!aguardandoPdf_)
        return;
    if (pdf_->status() == QPdfDocument::Status::Ready) {
        aguardandoPdf_ = false;
        verdocDocumentLoaded();
    } else if (pdf_->status() == QPdfDocument::Status::Error) {
        aguardandoPdf_ = false;
        mostraFalhaPdf();
    }
}

// The preview belongs to one document row: another row, another record or
// another list takes it away.
void TFrmDocumentosBase::limpaPrevia()
{
    // The state is cleared before the document closes, so a status signal raised by closing finds
    // no preview awaited. An idPrevia_ of 0 means that there is none.
    aguardandoPdf_ = false;
    idPrevia_ = 0;
    ultimaPrevia_ = {};
    fechaPdf(*pdf_);
    verdoc->hide();
}

void TFrmDocumentosBase::acompanhaDocumentoAtual()
{
    if (idPrevia_ == 0 || !lista_)
        return;
    // Compares keys, not positions: with document 15 on view, a reload that stays on 15 keeps the
    // preview, and a move to 16 removes it. A closed or empty dataset counts as having no
    // document.
    const Field* id = lista_->active() && !lista_->isEmpty() ? lista_->findField(documentos_.descricao().chave) : nullptr;
    if (!id || id->isNull() || id->asLargeInt() != idPrevia_)
        limpaPrevia();
}

void TFrmDocumentosBase::mostraFalhaPdf()
{
    verdoc->hide();
    Mensagem(textoExterno(documentos_.textoFalhaPdf(ultimaPrevia_)), mtInformation, mbOK);
}

void TFrmDocumentosBase::verdocDocumentLoaded()
{
    verdoc->show();
}

void TFrmDocumentosBase::BtnOkClick()
{
    ClientDataSet& docs = documentosEmEdicao();
    try {
        // A row still being edited is posted first, so that it counts among the changes tested
        // next.
        if (docs.state() == DataSetState::Edit || docs.state() == DataSetState::Insert)
            docs.post();
        if (docs.active() && docs.changeCount() > 0) {
            // A transaction already open is joined, so work done earlier in it is committed or
            // undone together with these changes.
            if (!dm()->Conexao.inTransaction())
                dm()->Conexao.startTransaction();
            docs.applyUpdates(-1);
        }
        // Outside the test for changes: an open transaction is committed even when the dataset has
        // nothing pending.
        if (dm()->Conexao.inTransaction())
            dm()->Conexao.commit();
        informa(QStringLiteral("Registro Salvo com Sucesso!"));
        // Closed before the page changes, so the buttons leave the editing state. AbreArquivos
        // then reads the documents again, which is needed when the listed dataset is the one just
        // closed.
        docs.close();
        mostraPagina(tsLista);
        AbreArquivos();
    } catch (const std::exception& e) {
        // The transaction is undone before the message waits for the user. If the failure came
        // before the close above, the detail page stays open.
        rollbackAberto();
        mostraErro(e);
    }
}

void TFrmDocumentosBase::BtnCancelClick()
{
    ClientDataSet& docs = documentosEmEdicao();
    try {
        if (docs.state() == DataSetState::Edit || docs.state() == DataSetState::Insert)
            docs.cancel();
        docs.close();
        // Dropping the dataset's changes is not enough: work already sent within an open
        // transaction has to be undone too, before the documents are read again.
        rollbackAberto();
        mostraPagina(tsLista);
        AbreArquivos();
    } catch (const std::exception& e) {
        rollbackAberto();
        mostraErro(e);
    }
}

void TFrmDocumentosBase::BtnImprimirClick()
{
    abreListaDocumentos(textos_.relatorio, this);
}

void TFrmDocumentosBase::Button5Click()
{
    escolheArquivoPara(edArquivo);
}

void TFrmDocumentosBase::spHelpFormClick()
{
    mostraInformacoesTls();
}

bool TFrmDocumentosBase::teclaPrevia(QKeyEvent* e)
{
    QWidget* foco = QApplication::focusWidget();
    // Enter with a modifier is not taken here and goes on like other keys.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier;
    if (enter && foco && foco == edExercicio) {
        btnListarClick();
        return true;
    }
    // pesquisaComEnter may be null when no search field asked for Enter; as foco is tested first,
    // the two cannot match as nulls.
    if (enter && foco && foco == pesquisaComEnter) {
        pesquisa();
        return true;
    }
    // F2 is tried before the base form, which gets the key only if no button was pressed for it.
    return teclaF2(this, e) || TFormBaseCompras::teclaPrevia(e);
}

} // namespace orvo
