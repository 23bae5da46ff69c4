#include "app/documentos/Contratos.h"

#include "app/shell/Funcoes.h"
#include "app/documentos/PesquisaApostilamentos.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/Mensagem.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvo {

namespace {

const QString kAtencao = QStringLiteral("Atenção");
const char* const kBotaoF2 = "botaoF2";

AbreListaDocumentos& abreListaAtual()
{
    static AbreListaDocumentos abre;
    return abre;
}

void informa(const QString& texto)
{
    dialogos().mensagemPadrao(texto, mtInformation, mbOK, kAtencao);
}

void mostraErro(const std::exception& e)
{
    dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
}

void rollbackAberto()
{
    if (dm() && dm()->Conexao.inTransaction())
        dm()->Conexao.rollback();
}

struct Coluna {
    const char* campo;
    const char* titulo;
    int largura; // 0: the grid's own
};

// The document grids: five columns, ten for RO entities.
constexpr Coluna kColunasDocumentos[] = {
    {"LOGDTAINCLUI", "Data Inclusão", 0},     {"LOGIN", "Usuário Responsável", 0},
    {"ARQUIVO_DESCRICAO", " Descrição ", 0}, {"ARQUIVO_TIPO", " Tipo", 0},
    {"SOBRE_COVID", "Sobre COVID", 0},
};
constexpr Coluna kColunasRo[] = {
    {"DT_REF_TCE", "Dt Referência", 80}, {"DTLAN", "Dt Assinatura", 80}, {"VALOR", "Valor", 90},
    {"DTLANAPOST", "Dt Apost", 80},      {"VALORAPOST", "Valor Apost", 90},
};

// Shows exactly these fields, in this order, with their titles and widths.
void mostraColunas(TOrvoDBGridConsulta* grade, const std::vector<Coluna>& colunas)
{
    DataSet* ds = grade->dataSet();
    if (!ds || !ds->active())
        return;
    for (int i = 0; i < ds->fieldCount(); ++i)
        ds->field(i).visible = false;
    for (const Coluna& c : colunas)
        if (Field* f = ds->findField(QString::fromUtf8(c.campo))) {
            f->visible = true;
            f->displayLabel = QString::fromUtf8(c.titulo);
        }
    grade->dataSetModel()->refreshColumns();
    QHeaderView* h = grade->horizontalHeader();
    for (int i = 0; i < int(colunas.size()); ++i) {
        const int logica = grade->dataSetModel()->columnOf(QString::fromUtf8(colunas[size_t(i)].campo));
        if (logica < 0)
            continue;
        h->moveSection(h->visualIndex(logica), i);
        if (colunas[size_t(i)].largura > 0)
            grade->setColumnWidth(logica, colunas[size_t(i)].largura);
    }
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

} // namespace

AbreListaDocumentos definirAbreListaDocContratos(AbreListaDocumentos abre)
{
    return std::exchange(abreListaAtual(), std::move(abre));
}

DescricaoDocumentos TFrmContratos::descricaoDocumentos()
{
    DescricaoDocumentos d;
    d.tabela = QStringLiteral("TRANSP_CONTRATOS");
    d.chave = QStringLiteral("ID_CONTRATO");
    d.tipoRegistro = QStringLiteral("CONTRATO");
    d.pastaPrevia = QStringLiteral("CONTRATOS");
    d.perguntaExclusao = QStringLiteral("Deseja realmente excluir o documento deste Contrato?");
    d.verificaPrimeiroDocumento = true;
    d.mostraFalhaDownload = true;
    return d;
}

TFrmContratos::TFrmContratos(QWidget* parent)
    : TFormBaseCompras(parent), documentos_(descricaoDocumentos()), pdf_(new QPdfDocument(this))
{
    setObjectName(QStringLiteral("FrmContratos"));
    setTitulo(QStringLiteral("  Cadastro de Contratos e Documentos :."));
    resize(1000, 640);
    pnlBtnIncluir->hide();
    pnlBtnExcluir->hide();
    pnlBtnLocalizar->hide();

    sqlLista.setObjectName(QStringLiteral("sqlLista"));
    dspLista.setObjectName(QStringLiteral("dspLista"));
    cdsLista.setObjectName(QStringLiteral("cdsLista"));
    if (Tdm* d = dm())
        sqlLista.connection = &d->Conexao;
    sqlLista.setSQL(QStringLiteral(
        "SELECT C.ANO, C.CODIGO, C.EMPRESA, C.DTASSI, C.MODALI, C.PROCLIC, C.NUMLIC, C.VALCON, C.OBJETO_COMPLETO, "
        "C.CODIF, F.NOME, F.INSMF, F.CEPCI, F.UF, C.CONTRATONUM FROM CONTRATOS C "
        "LEFT JOIN DESFOR F ON F.CODIF = C.CODIF "
        "WHERE C.EMPRESA = :EMPRESA AND C.ANO = :EXERCICIO ORDER BY C.ANO, C.CODIGO"));
    dspLista.dataSet = &sqlLista;
    cdsLista.provider = &dspLista;

    RzPageControl1 = new QStackedWidget(PnCorpo);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    auto* corpo = new QVBoxLayout(PnCorpo);
    corpo->setContentsMargins(4, 4, 4, 4);
    corpo->addWidget(RzPageControl1);
    montaPaginaLista();
    montaPaginaDetalhe();
    ligaEventos();
}

TFrmContratos::~TFrmContratos()
{
    FormClose();
    if (Tdm* d = dm())
        disconnect(&d->cdsContrato, nullptr, this, nullptr);
    // The view lets go of the document, and the document of its pages,
    // before the members go.
    verdoc->setDocument(nullptr);
    fechaPdf(*pdf_);
    // The grids must not outlive the list they show.
    DBGrid1->setDataSet(nullptr);
    DBGrid2->setDataSet(nullptr);
    DBGrid3->setDataSet(nullptr);
}

void TFrmContratos::montaPaginaLista()
{
    tsLista = new QWidget;
    tsLista->setObjectName(QStringLiteral("tsLista"));
    RzPageControl1->addWidget(tsLista);
    auto* v = new QVBoxLayout(tsLista);

    auto* topo = new QHBoxLayout;
    topo->addWidget(rotulo(QStringLiteral("lblExercicio"), QStringLiteral("Exercício:"), tsLista));
    edExercicio = edicao(QStringLiteral("edExercicio"), tsLista);
    edExercicio->setMaximumWidth(60);
    topo->addWidget(edExercicio);
    btnListar = botao(QStringLiteral("btnListar"), QStringLiteral("&Listar"), tsLista);
    topo->addWidget(btnListar);
    Panel10 = new QWidget(tsLista);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    auto* p10 = new QHBoxLayout(Panel10);
    p10->setContentsMargins(0, 0, 0, 0);
    RadioGroup1 = new QGroupBox(QStringLiteral("Filtro"), Panel10);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* rg = new QHBoxLayout(RadioGroup1);
    rbNumero = new QRadioButton(QStringLiteral("Nº Contrato"), RadioGroup1);
    rbNumero->setObjectName(QStringLiteral("rbNumero"));
    rbNumeroDetalhado = new QRadioButton(QStringLiteral("Nº Contrato Detalhado"), RadioGroup1);
    rbNumeroDetalhado->setObjectName(QStringLiteral("rbNumeroDetalhado"));
    rbNumero->setChecked(true);
    rg->addWidget(rbNumero);
    rg->addWidget(rbNumeroDetalhado);
    p10->addWidget(RadioGroup1);
    topo->addWidget(Panel10);
    topo->addWidget(rotulo(QStringLiteral("lblPesquisa"), QStringLiteral("Pesquisar:"), tsLista));
    edPesquisa = edicao(QStringLiteral("edPesquisa"), tsLista);
    edPesquisa->setInputMask(QStringLiteral("9999/99;_"));
    topo->addWidget(edPesquisa);
    Button1 = botao(QStringLiteral("Button1"), QStringLiteral("..."), tsLista);
    topo->addWidget(Button1);
    topo->addStretch();
    v->addLayout(topo);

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
    lblFornecedor = rotulo(QStringLiteral("lblFornecedor"), QString(), tsLista);
    lblCnpj = rotulo(QStringLiteral("lblCnpj"), QString(), tsLista);
    lblCidade = rotulo(QStringLiteral("lblCidade"), QString(), tsLista);
    lblAssinatura = rotulo(QStringLiteral("lblAssinatura"), QString(), tsLista);
    lblValor = rotulo(QStringLiteral("lblValor"), QString(), tsLista);
    lblProcesso = rotulo(QStringLiteral("lblProcesso"), QString(), tsLista);
    lblObjeto = rotulo(QStringLiteral("lblObjeto"), QString(), tsLista);
    lblObjeto->setWordWrap(true);
    for (QLabel* l : {lblFornecedor, lblCnpj, lblCidade, lblAssinatura, lblValor, lblProcesso, lblObjeto})
        direita->addWidget(l);
    DBGrid3 = grade(QStringLiteral("DBGrid3"), tsLista);
    DBGrid3->setDataSet(&dm()->cdsContrato);
    direita->addWidget(DBGrid3, 1);
    verdoc = new QPdfView(tsLista);
    verdoc->setObjectName(QStringLiteral("verdoc"));
    verdoc->setDocument(pdf_);
    verdoc->setPageMode(QPdfView::PageMode::MultiPage);
    verdoc->hide();
    direita->addWidget(verdoc, 2);
    meio->addLayout(direita, 1);
    v->addLayout(meio, 1);

    pnStatus = rotulo(QStringLiteral("pnStatus"), QString(), tsLista);
    v->addWidget(pnStatus);
}

void TFrmContratos::montaPaginaDetalhe()
{
    tsDetalhe = new QWidget;
    tsDetalhe->setObjectName(QStringLiteral("tsDetalhe"));
    RzPageControl1->addWidget(tsDetalhe);
    auto* v = new QVBoxLayout(tsDetalhe);
    lblContratoDetalhe = rotulo(QStringLiteral("lblContratoDetalhe"), QString(), tsDetalhe);
    v->addWidget(lblContratoDetalhe);

    gbDocumento = new QGroupBox(QStringLiteral("Documento"), tsDetalhe);
    gbDocumento->setObjectName(QStringLiteral("gbDocumento"));
    auto* g = new QGridLayout(gbDocumento);
    g->addWidget(rotulo(QStringLiteral("lblArquivo"), QStringLiteral("Arquivo:"), gbDocumento), 0, 0);
    edArquivo = edicao(QStringLiteral("edArquivo"), gbDocumento);
    edArquivo->setProperty(kBotaoF2, QStringLiteral("button5"));
    g->addWidget(edArquivo, 0, 1, 1, 3);
    Button5 = botao(QStringLiteral("Button5"), QStringLiteral("..."), gbDocumento);
    g->addWidget(Button5, 0, 4);
    g->addWidget(rotulo(QStringLiteral("lblDescricao"), QStringLiteral("Descrição do Arquivo:"), gbDocumento), 1, 0);
    edDescricao = edicao(QStringLiteral("edDescricao"), gbDocumento);
    edDescricao->setMaxLength(50);
    g->addWidget(edDescricao, 1, 1, 1, 3);
    cbCovid = new QCheckBox(QStringLiteral("É sobre COVID"), gbDocumento);
    cbCovid->setObjectName(QStringLiteral("cbCovid"));
    g->addWidget(cbCovid, 1, 4);

    lblDtRefTce = rotulo(QStringLiteral("lblDtRefTce"), QStringLiteral("Dt Referência:"), gbDocumento);
    edDtRefTce = new TEvDateEdit(gbDocumento);
    edDtRefTce->setObjectName(QStringLiteral("edDtRefTce"));
    g->addWidget(lblDtRefTce, 2, 0);
    g->addWidget(edDtRefTce, 2, 1);
    lblAditamento = rotulo(QStringLiteral("lblAditamento"), QStringLiteral("Aditamento:"), gbDocumento);
    dbContratoAditamento = edicao(QStringLiteral("dbContratoAditamento"), gbDocumento);
    dbContratoAditamento->setReadOnly(true);
    btnPesqAditamentos = botao(QStringLiteral("btnPesqAditamentos"), QStringLiteral("..."), gbDocumento);
    lblChaveContAditamento = rotulo(QStringLiteral("lblChaveContAditamento"), QString(), gbDocumento);
    lblChaveContAditamento->hide();
    g->addWidget(lblAditamento, 3, 0);
    g->addWidget(dbContratoAditamento, 3, 1, 1, 3);
    g->addWidget(btnPesqAditamentos, 3, 4);
    lblApostilamento = rotulo(QStringLiteral("lblApostilamento"), QStringLiteral("Apostilamento:"), gbDocumento);
    dbContratoApostilamento = edicao(QStringLiteral("dbContratoApostilamento"), gbDocumento);
    dbContratoApostilamento->setReadOnly(true);
    btnPesqApostilamento = botao(QStringLiteral("btnPesqApostilamento"), QStringLiteral("..."), gbDocumento);
    lblChaveContApostilamento = rotulo(QStringLiteral("lblChaveContApostilamento"), QString(), gbDocumento);
    lblChaveContApostilamento->hide();
    g->addWidget(lblApostilamento, 4, 0);
    g->addWidget(dbContratoApostilamento, 4, 1, 1, 3);
    g->addWidget(btnPesqApostilamento, 4, 4);

    auto* botoes = new QHBoxLayout;
    RzBitBtn1 = botao(QStringLiteral("RzBitBtn1"), QStringLiteral("&Incluir Documento"), gbDocumento);
    btnCancelarCota = botao(QStringLiteral("btnCancelarCota"), QStringLiteral("&Excluir Documento"), gbDocumento);
    botoes->addStretch();
    botoes->addWidget(RzBitBtn1);
    botoes->addWidget(btnCancelarCota);
    g->addLayout(botoes, 5, 0, 1, 5);
    v->addWidget(gbDocumento);

    DBGrid2 = grade(QStringLiteral("DBGrid2"), tsDetalhe);
    DBGrid2->setDataSet(&dm()->cdsContrato);
    v->addWidget(DBGrid2, 1);
}

void TFrmContratos::ligaEventos()
{
    connect(btnListar, &QPushButton::clicked, this, &TFrmContratos::btnListarClick);
    connect(edExercicio, &QLineEdit::textEdited, this, &TFrmContratos::edExercicioChange);
    connect(Button1, &QPushButton::clicked, this, &TFrmContratos::Button1Click);
    connect(rbNumero, &QRadioButton::clicked, this, &TFrmContratos::RadioGroup1Click);
    connect(rbNumeroDetalhado, &QRadioButton::clicked, this, &TFrmContratos::RadioGroup1Click);
    connect(BtnAlterar, &QToolButton::clicked, this, &TFrmContratos::BtnAlterarClick);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFrmContratos::BtnAlterarClick);
    connect(BtnImprimir, &QToolButton::clicked, this, &TFrmContratos::BtnImprimirClick);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmContratos::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmContratos::BtnCancelClick);
    connect(spHelpForm, &QToolButton::clicked, this, &TFrmContratos::spHelpFormClick);
    connect(Button5, &QPushButton::clicked, this, &TFrmContratos::Button5Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmContratos::RzBitBtn1Click);
    connect(btnCancelarCota, &QPushButton::clicked, this, &TFrmContratos::btnCancelarCotaClick);
    connect(DBGrid3, &QAbstractItemView::clicked, this, &TFrmContratos::DBGrid3CellClick);
    connect(btnPesqAditamentos, &QPushButton::clicked, this, &TFrmContratos::btnPesqAditamentosClick);
    connect(btnPesqApostilamento, &QPushButton::clicked, this, &TFrmContratos::btnPesqApostilamentoClick);
    connect(pdf_, &QPdfDocument::statusChanged, this, &TFrmContratos::pdfMudou);
    connect(this, &QDialog::finished, this, &TFrmContratos::FormClose);

    cdsLista.afterOpen = [this](DataSet&) {
        configuraListaContratos();
        pnStatus->setText(QString::number(cdsLista.recordCount()) + QStringLiteral(" Processos encontrados..."));
        mostraCabecalho();
        AbreArquivos();
    };
    cdsLista.afterScroll = [this](DataSet&) {
        mostraCabecalho();
        AbreArquivos();
    };
    cdsLista.beforeClose = [this](DataSet&) {
        limpaPrevia();
        if (dm())
            dm()->cdsContrato.close();
    };
    if (Tdm* d = dm()) {
        connect(&d->cdsContrato, &DataSet::currentChanged, this, &TFrmContratos::acompanhaDocumentoAtual);
        connect(&d->cdsContrato, &DataSet::dataReset, this, &TFrmContratos::acompanhaDocumentoAtual);
    }
}

void TFrmContratos::showEvent(QShowEvent* e)
{
    TFormBaseCompras::showEvent(e);
    if (!mostrado_) {
        mostrado_ = true;
        FormShow();
    }
}

QString TFrmContratos::estadoEntidade()
{
    Query& aux = dm()->sqlAux;
    aux.close();
    aux.setSQL(QStringLiteral("Select first 1 EST from cadCli"));
    aux.open();
    const QString estado = aux.isEmpty() ? QString() : aux.field(0).asString().trimmed().toUpper();
    aux.close();
    return estado;
}

bool TFrmContratos::numeroDetalhado(const QString& estado) const
{
    return estado == QStringLiteral("PE") || estado == QStringLiteral("RJ");
}

void TFrmContratos::FormShow()
{
    colunasRo_ = estadoEntidade() == QStringLiteral("RO");
    mostraPagina(tsLista);
    FModoAnexo = dm()->ModoAnexo();
    AtivarBotoes();
    edExercicio->setText(vExercicio);
    btnListarClick();
    _dmSincAnexos = criaServicoAnexos(this);
    documentos_.setServico(_dmSincAnexos.get());
}

void TFrmContratos::FormClose()
{
    if (fechado_)
        return;
    fechado_ = true;
    if (dm())
        dm()->cdsContrato.close();
    removePastaPreviaVazia(descricaoDocumentos().pastaPrevia);
}

void TFrmContratos::mostraPagina(QWidget* pagina)
{
    RzPageControl1->setCurrentWidget(pagina);
    AtivarBotoes();
}

void TFrmContratos::AtivarBotoes()
{
    const bool editando = RzPageControl1->currentWidget() == tsDetalhe && dm() && dm()->cdsContrato.active();
    BtnOk->setEnabled(editando);
    BtnCancel->setEnabled(editando);
    for (QWidget* w : std::initializer_list<QWidget*>{BtnIncluir, BtnAlterar, BtnExcluir, static_cast<QWidget*>(btnListar), BtnImprimir})
        w->setEnabled(!editando);
    // The document-list report is not part of the program yet: until it is,
    // the button offers nothing.
    if (!abreListaAtual())
        BtnImprimir->setEnabled(false);
}

void TFrmContratos::btnListarClick()
{
    try {
        dm()->ShowCarregando(true, QStringLiteral("Aguarde..."), 0, 0);
        cdsLista.close();
        cdsLista.params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
        cdsLista.params().add(QStringLiteral("EXERCICIO")).setValue(edExercicio->text().trimmed());
        cdsLista.open();
        if (!numeroDetalhado(estadoEntidade()) && !escondeNumeroDetalhado_) {
            escondeNumeroDetalhado_ = true;
            Panel10->hide();
            Panel9->setFixedWidth(151);
            configuraListaContratos();
        }
        edPesquisa->setFocus();
        dm()->ShowCarregando(false, QString(), 0, 0);
        if (cdsLista.isEmpty())
            informa(QStringLiteral("Nenhum Contrato encontrado para o Exercício informado!"));
    } catch (const std::exception& e) {
        dm()->ShowCarregando(false, QString(), 0, 0);
        mostraErro(e);
    }
}

void TFrmContratos::configuraListaContratos()
{
    std::vector<Coluna> colunas{{"CODIGO", "Nº Contrato", 70}};
    if (!escondeNumeroDetalhado_)
        colunas.push_back({"CONTRATONUM", "Nº Contrato Detalhado", 140});
    mostraColunas(DBGrid1, colunas);
}

void TFrmContratos::mostraCabecalho()
{
    const bool ha = cdsLista.active() && !cdsLista.isEmpty();
    auto texto = [&](const char* campo) {
        return ha ? cdsLista.fieldByName(QString::fromLatin1(campo)).asString() : QString();
    };
    lblFornecedor->setText(QStringLiteral("Fornecedor: ") + texto("NOME"));
    lblCnpj->setText(QStringLiteral("CNPJ/CPF: ") + texto("INSMF"));
    lblCidade->setText(QStringLiteral("Cidade: ") + texto("CEPCI") + (ha && !texto("UF").isEmpty() ? " / " + texto("UF") : QString()));
    const Field* dt = ha ? &cdsLista.fieldByName(QStringLiteral("DTASSI")) : nullptr;
    lblAssinatura->setText(QStringLiteral("Assinatura: ")
                           + (dt && !dt->isNull() ? QLocale().toString(dt->asDate(), QStringLiteral("dd/MM/yyyy")) : QString()));
    const Field* valor = ha ? &cdsLista.fieldByName(QStringLiteral("VALCON")) : nullptr;
    lblValor->setText(QStringLiteral("Valor: ")
                      + (valor && !valor->isNull() ? QLocale().toString(valor->asFloat(), 'f', 2) : QString()));
    lblProcesso->setText(QStringLiteral("Processo: ") + texto("PROCLIC") + QStringLiteral("  Modalidade: ") + texto("MODALI"));
    lblObjeto->setText(texto("OBJETO_COMPLETO"));
    lblContratoDetalhe->setText(ha ? QStringLiteral("Contrato %1 - %2").arg(texto("CODIGO"), texto("NOME")) : QString());
}

void TFrmContratos::edExercicioChange()
{
    cdsLista.close();
}

void TFrmContratos::AbreArquivos()
{
    if (!cdsLista.active() || cdsLista.isEmpty())
        return;
    ClientDataSet& docs = dm()->cdsContrato;
    limpaPrevia();
    docs.close();
    docs.params().add(QStringLiteral("CODIGO")).setValue(cdsLista.fieldByName(QStringLiteral("CODIGO")).asString());
    docs.params().add(QStringLiteral("EMPRESA")).setValue(cdsLista.fieldByName(QStringLiteral("EMPRESA")).asInteger());
    docs.open();
    configuraGradesDocumentos();
}

void TFrmContratos::configuraGradesDocumentos()
{
    std::vector<Coluna> colunas(std::begin(kColunasDocumentos), std::end(kColunasDocumentos));
    if (colunasRo_)
        colunas.insert(colunas.end(), std::begin(kColunasRo), std::end(kColunasRo));
    mostraColunas(DBGrid3, colunas);
    mostraColunas(DBGrid2, colunas);
}

void TFrmContratos::escondeCamposRo()
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblDtRefTce, edDtRefTce, lblAditamento, dbContratoAditamento,
                                                      btnPesqAditamentos, lblApostilamento, dbContratoApostilamento,
                                                      btnPesqApostilamento})
        w->hide();
}

void TFrmContratos::BtnAlterarClick()
{
    if (!cdsLista.active() || cdsLista.isEmpty()) {
        informa(QStringLiteral("Nenhum Contrato selecionado!"));
        return;
    }
    try {
        AbreArquivos();
        if (estadoEntidade() != QStringLiteral("RO"))
            escondeCamposRo();
        mostraPagina(tsDetalhe);
    } catch (const std::exception& e) {
        mostraErro(e);
    }
}

void TFrmContratos::preencheDocumento(DataSet& ds, const QString& estado)
{
    for (const char* c : {"CODIGO", "EMPRESA", "PROCLIC", "NUMLIC"})
        ds.fieldByName(QString::fromLatin1(c)).setValue(cdsLista.fieldByName(QString::fromLatin1(c)).value());
    ds.fieldByName(QStringLiteral("SOBRE_COVID")).setValue(cbCovid->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
    ds.fieldByName(QStringLiteral("LOGIN")).setValue(vUsuarioNome);
    ds.fieldByName(QStringLiteral("LOGDTAINCLUI")).setValue(QDateTime(hoje(), QTime(0, 0)));
    if (estado != QStringLiteral("RO"))
        return;
    if (!edDtRefTce->dateEmpty())
        ds.fieldByName(QStringLiteral("DT_REF_TCE")).setValue(QDateTime(edDtRefTce->dateValue(), QTime(0, 0)));
    if (!dbContratoAditamento->text().isEmpty() && !lblChaveContAditamento->text().isEmpty())
        ds.fieldByName(QStringLiteral("FK_CONTRATOSADITAMENTO")).setValue(lblChaveContAditamento->text().toLongLong());
    if (!dbContratoApostilamento->text().isEmpty() && !lblChaveContApostilamento->text().isEmpty())
        ds.fieldByName(QStringLiteral("FK_CONTRATOSAPOSTILAMENTO"))
            .setValue(lblChaveContApostilamento->text().toLongLong());
}

void TFrmContratos::RzBitBtn1Click()
{
    if (!cdsLista.active() || cdsLista.isEmpty()) {
        informa(QStringLiteral("Nenhum Contrato selecionado!"));
        return;
    }
    DocumentosAnexos::Inclusao i;
    i.caminho = edArquivo->text();
    i.descricao = edDescricao->text();
    i.edArquivo = edArquivo;
    i.edDescricao = edDescricao;
    i.novaLinha = []() -> ClientDataSet& {
        Tdm& d = *dm();
        d.cdsAuxGravacao.close();
        d.sqlAuxGravacao.setSQL(QStringLiteral("SELECT * FROM TRANSP_CONTRATOS WHERE PK_TRANSP_CONTRATOS = -1"));
        d.cdsAuxGravacao.open();
        d.strControleAtualAnexos = QStringLiteral("CONTRATOS");
        d.cdsAuxGravacao.append();
        return d.cdsAuxGravacao;
    };
    i.preencheLinha = [this](DataSet& ds) { preencheDocumento(ds, estadoEntidade()); };
    i.aposIncluir = [this] {
        AbreArquivos();
        edArquivo->clear();
        edDescricao->clear();
    };
    documentos_.inclui(i);
}

void TFrmContratos::btnCancelarCotaClick()
{
    documentos_.exclui(dm()->cdsContrato);
}

void TFrmContratos::DBGrid3CellClick()
{
    ClientDataSet& docs = dm()->cdsContrato;
    if (!docs.active() || docs.isEmpty())
        return;
    limpaPrevia();
    const qlonglong id = docs.fieldByName(QStringLiteral("ID_CONTRATO")).asLargeInt();
    ultimaPrevia_ = documentos_.previsualiza(id, *pdf_);
    idPrevia_ = id;
    if (!ultimaPrevia_.pdf) {
        verdoc->hide();
        return;
    }
    verdoc->show();
    switch (pdf_->status()) {
    case QPdfDocument::Status::Ready: verdocDocumentLoaded(); break;
    case QPdfDocument::Status::Error: mostraFalhaPdf(); break;
    default: aguardandoPdf_ = true; break;
    }
}

void TFrmContratos::pdfMudou()
{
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

// The preview belongs to one document row: another row, another contract
// or another list takes it away.
void TFrmContratos::limpaPrevia()
{
    aguardandoPdf_ = false;
    idPrevia_ = 0;
    ultimaPrevia_ = {};
    fechaPdf(*pdf_);
    verdoc->hide();
}

void TFrmContratos::acompanhaDocumentoAtual()
{
    if (idPrevia_ == 0)
        return;
    const ClientDataSet& docs = dm()->cdsContrato;
    const Field* id = docs.active() && !docs.isEmpty() ? docs.findField(QStringLiteral("ID_CONTRATO")) : nullptr;
    if (!id || id->isNull() || id->asLargeInt() != idPrevia_)
        limpaPrevia();
}

void TFrmContratos::mostraFalhaPdf()
{
    verdoc->hide();
    Mensagem(textoExterno(documentos_.textoFalhaPdf(ultimaPrevia_)), mtInformation, mbOK);
}

void TFrmContratos::verdocDocumentLoaded()
{
    verdoc->show();
}

void TFrmContratos::BtnOkClick()
{
    ClientDataSet& docs = dm()->cdsContrato;
    try {
        if (docs.state() == DataSetState::Edit || docs.state() == DataSetState::Insert)
            docs.post();
        if (docs.active() && docs.changeCount() > 0) {
            if (!dm()->Conexao.inTransaction())
                dm()->Conexao.startTransaction();
            docs.applyUpdates(-1);
        }
        if (dm()->Conexao.inTransaction())
            dm()->Conexao.commit();
        informa(QStringLiteral("Registro Salvo com Sucesso!"));
        docs.close();
        mostraPagina(tsLista);
        AbreArquivos();
    } catch (const std::exception& e) {
        rollbackAberto();
        mostraErro(e);
    }
}

void TFrmContratos::BtnCancelClick()
{
    ClientDataSet& docs = dm()->cdsContrato;
    try {
        if (docs.state() == DataSetState::Edit || docs.state() == DataSetState::Insert)
            docs.cancel();
        docs.close();
        rollbackAberto();
        mostraPagina(tsLista);
        AbreArquivos();
    } catch (const std::exception& e) {
        rollbackAberto();
        mostraErro(e);
    }
}

void TFrmContratos::BtnImprimirClick()
{
    if (abreListaAtual())
        abreListaAtual()(this);
}

void TFrmContratos::Button5Click()
{
    const QString caminho = escolheArquivo(this);
    if (!caminho.isEmpty())
        edArquivo->setText(caminho);
}

void TFrmContratos::Button1Click()
{
    if (!cdsLista.active())
        return;
    const bool detalhado = numeroDetalhado(estadoEntidade()) && rbNumeroDetalhado->isChecked();
    LocateOptions o;
    o.partialKey = true;
    cdsLista.locate(detalhado ? QStringLiteral("CONTRATONUM") : QStringLiteral("CODIGO"), edPesquisa->text(), o);
    edPesquisa->clear();
}

void TFrmContratos::RadioGroup1Click()
{
    edPesquisa->setInputMask(rbNumero->isChecked() ? QStringLiteral("9999/99;_") : QString());
    edPesquisa->clear();
    edPesquisa->setFocus();
}

void TFrmContratos::escolhePesquisa(bool apostilamento)
{
    if (!cdsLista.active() || cdsLista.isEmpty())
        return;
    std::unique_ptr<TFrmPesquisaContratoBase> p;
    if (apostilamento)
        p = std::make_unique<TFrmPesquisaApostilamentosContrato>(this);
    else
        p = std::make_unique<TFrmPesquisaAditamentosContrato>(this);
    p->setWindowTitle(apostilamento ? QStringLiteral("Selecione o Apostilamento") : QStringLiteral("Selecione o Aditamento"));
    p->strContrato = cdsLista.fieldByName(QStringLiteral("CODIGO")).asString();
    if (executaPesquisa(*p) != QDialog::Accepted)
        return;
    QLineEdit* edit = apostilamento ? dbContratoApostilamento : dbContratoAditamento;
    QLabel* chave = apostilamento ? lblChaveContApostilamento : lblChaveContAditamento;
    DataSet& lista = p->cdsPesquisa;
    if (!lista.active() || lista.isEmpty()) {
        edit->clear();
        chave->clear();
        return;
    }
    const Field& valor = lista.fieldByName(QStringLiteral("VALOR"));
    edit->setText(lista.fieldByName(QStringLiteral("CONTRATO")).asString() + QStringLiteral(" - ")
                  + (valor.isNull() ? QString() : QLocale().toString(valor.asFloat(), 'f', 2)));
    chave->setText(lista.fieldByName(p->campoChave()).asString());
}

void TFrmContratos::btnPesqAditamentosClick()
{
    escolhePesquisa(false);
}

void TFrmContratos::btnPesqApostilamentoClick()
{
    escolhePesquisa(true);
}

void TFrmContratos::spHelpFormClick()
{
    imprimeRelatorioTls();
}

bool TFrmContratos::teclaPrevia(QKeyEvent* e)
{
    QWidget* foco = QApplication::focusWidget();
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && e->modifiers() == Qt::NoModifier && foco == edExercicio) {
        btnListarClick();
        return true;
    }
    if (enter && e->modifiers() == Qt::NoModifier && foco == edPesquisa) {
        Button1Click();
        return true;
    }
    if (e->key() == Qt::Key_F2 && foco) {
        const QString nome = foco->property(kBotaoF2).toString();
        if (!nome.isEmpty())
            for (QAbstractButton* b : findChildren<QAbstractButton*>())
                if (b->objectName().compare(nome, Qt::CaseInsensitive) == 0 && b->isEnabled()) {
                    b->click();
                    return true;
                }
    }
    return TFormBaseCompras::teclaPrevia(e);
}

void abreContratos(QWidget* dono)
{
    auto* tela = new TFrmContratos(dono);
    tela->exec();
    delete tela;
}

} // namespace orvo
