#include "app/documentos/AtosPublicacoes.h"

#include "app/documentos/CompressaoPDF.h"
#include "app/documentos/PesqGenerica.h"
#include "app/documentos/TelaDocumentos.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/FieldLink.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace orvo {

namespace {


void informaAtos(const QString& texto)
{
    dialogos().mensagemPadrao(texto, mtInformation, mbOK, kAtencao);
}

void mostraErroAtos(const QString& texto)
{
    dialogos().mensagemPadrao(texto, mtError, mbOK, QStringLiteral("Erro"));
}

bool editandoAtos(const DataSet& ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

// A combo box of codes bound to an integer column: the item's data is the
// code, no item is null.
void ligaCodigo(QComboBox* combo, DataSet* ds, const QString& campo)
{
    auto* link = new FieldLink(
        combo, [combo] { return combo->currentIndex() < 0 ? QVariant() : combo->currentData(); },
        [combo](const QVariant& v) { combo->setCurrentIndex(v.isValid() && !v.isNull() ? combo->findData(v.toInt()) : -1); },
        ds, campo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, link, &FieldLink::editorChanged);
}

void preencheCodigos(QComboBox* combo, const QStringList& textos, const QStringList& codigos)
{
    for (int i = 0; i < textos.size() && i < codigos.size(); ++i)
        combo->addItem(textos[i], codigos[i].toInt());
    combo->setCurrentIndex(-1);
}

QGroupBox* grupo(const QString& nome, const QString& titulo, QWidget* pai)
{
    auto* g = new QGroupBox(titulo, pai);
    g->setObjectName(nome);
    g->hide();
    return g;
}

} // namespace

const QStringList& TFrmAtosPublicacoes::tiposAto()
{
    static const QStringList tipos{
        QStringLiteral("ATA"), QStringLiteral("ATO ADMINISTRATIVO"), QStringLiteral("ATO DA MESA"),
        QStringLiteral("ATO DE PESSOAL"), QStringLiteral("ATO NORMATIVO"), QStringLiteral("ATO PRESIDENCIAL"),
        QStringLiteral("ATO PÚBLICO"), QStringLiteral("ATO DA SESSÃO"), QStringLiteral("AVISO DE LICITAÇÃO"),
        QStringLiteral("CÓDIGO DE OBRAS"), QStringLiteral("CÓDIGO DE POSTURA"), QStringLiteral("CÓDIGO TRIBUTÁRIO"),
        QStringLiteral("CONCURSO PÚBLICO"), QStringLiteral("CONTAS PUBLICAS(CONTABILIDADE)"),
        QStringLiteral("CONTRATO PESSOAL"), QStringLiteral("CONTRATOS DE RATEIO/ADITIVOS ORGANOGRAMA"),
        QStringLiteral("DECRETO"), QStringLiteral("DECRETO COM LEI"), QStringLiteral("DECRETO DE CRÉDITOS ADICIONAIS"),
        QStringLiteral("DECRETO LEGISLATIVO"), QStringLiteral("DELIBERAÇÕES"), QStringLiteral("DIÁRIAS"),
        QStringLiteral("EDITAL"), QStringLiteral("EDITAL DE SELETIVOS"), QStringLiteral("EMENDA À LEI ORGÂNICA"),
        QStringLiteral("ESTATUTO"), QStringLiteral("EXTRATOS MENSAIS"), QStringLiteral("ILUMINAÇÃO PÚBLICA"),
        QStringLiteral("LEI"), QStringLiteral("LEI COMPLEMENTAR"), QStringLiteral("LEI DE CRÉDITOS ADICIONAIS"),
        QStringLiteral("LEI ORDINÁRIA"), QStringLiteral("LIVRO DO PONTO"), QStringLiteral("NOTAS TÉCNICAS"),
        QStringLiteral("ORDEM DO DIA"), QStringLiteral("PAUTA DA SESSÃO"), QStringLiteral("PLANO DE CARGOS E SALÁRIOS"),
        QStringLiteral("PLANO DIRETOR"), QStringLiteral("PORTARIA"), QStringLiteral("PROJETO DE LEI ORDINÁRIA"),
        QStringLiteral("PROJETO DE LEI COMPLEMENTAR"), QStringLiteral("RESÍDUOS SÓLIDOS"), QStringLiteral("RESOLUÇÕES"),
        QStringLiteral("SESSÃO"), QStringLiteral("OUTROS")};
    return tipos;
}

TFrmAtosPublicacoes::TFrmAtosPublicacoes(QWidget* parent)
    : TFormBaseCompras(parent), documentos_(descricaoDoTipo(QStringLiteral("ATOS")))
{
    setObjectName(QStringLiteral("FrmAtosPublicacoes"));
    setTitulo(QStringLiteral("  Cadastros de Atos e Publicações Oficiais :."));
    resize(1000, 680);
    pnlBtnLocalizar->hide();
    pnlBtnImprimir->hide();
    pnlBtnSair->show();

    ligaCadeia(sqlLista, dspLista, cdsLista, QStringLiteral("Lista"),
               QStringLiteral("SELECT ID_ATO, TIPO, NUMERO, DESCRICAO, DATA_PUBLICACAO, EMPRESA, ATRIBUICOES "
                              "FROM TRANSP_ATOS_PUBLICACOES WHERE EMPRESA = :EMPRESA "
                              "ORDER BY TIPO, NUMERO, DATA_PUBLICACAO"));
    criaPaginas(PnCorpo, RzPageControl1, tsLista, tsDetalhe);
    montaPaginaLista();
    montaPaginaDetalhe();
    ligaCampos();
    ligaEventos();
}

TFrmAtosPublicacoes::~TFrmAtosPublicacoes()
{
    disconnect(&dm()->cdsAtos, nullptr, this, nullptr);
    // The edits let go of the act before the window's children go.
    for (FieldLink* l : findChildren<FieldLink*>())
        l->setDataSet(nullptr);
    edDataPublicacao->setDataSet(nullptr);
    dm()->cdsAtos.close();
    DBGrid1->setDataSet(nullptr);
}

void TFrmAtosPublicacoes::montaPaginaLista()
{
    auto* v = new QVBoxLayout(tsLista);
    DBGrid1 = grade(QStringLiteral("DBGrid1"), tsLista);
    DBGrid1->setDataSet(&cdsLista);
    v->addWidget(DBGrid1, 1);
    pnStatus = rotulo(QStringLiteral("pnStatus"), QString(), tsLista);
    v->addWidget(pnStatus);
}

void TFrmAtosPublicacoes::montaPaginaDetalhe()
{
    auto* v = new QVBoxLayout(tsDetalhe);
    auto* f = new QFormLayout;
    v->addLayout(f);

    cbTipo = new QComboBox(tsDetalhe);
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    cbTipo->addItems(tiposAto());
    cbTipo->setCurrentIndex(-1);
    f->addRow(QStringLiteral("Tipo:"), cbTipo);
    DBEdit1 = edicao(QStringLiteral("DBEdit1"), tsDetalhe);
    f->addRow(QStringLiteral("Número:"), DBEdit1);
    edDataPublicacao = new TEvDBDateEdit(tsDetalhe);
    edDataPublicacao->setObjectName(QStringLiteral("edDataPublicacao"));
    f->addRow(QStringLiteral("Data Publicação:"), edDataPublicacao);
    edDescricao = edicao(QStringLiteral("edDescricao"), tsDetalhe);
    f->addRow(QStringLiteral("Descrição:"), edDescricao);
    mmAtribuicoes = new QPlainTextEdit(tsDetalhe);
    mmAtribuicoes->setObjectName(QStringLiteral("mmAtribuicoes"));
    mmAtribuicoes->setMaximumHeight(70);
    f->addRow(QStringLiteral("Atribuições:"), mmAtribuicoes);
    edUrl = edicao(QStringLiteral("edUrl"), tsDetalhe);
    edUrl->setPlaceholderText(QStringLiteral("https://www.municipio.uf.gov.br/publicacoes/ato.pdf"));
    edUrl->setToolTip(edUrl->placeholderText());
    f->addRow(QStringLiteral("URL:"), edUrl);
    cbMeioComunicacao = new QComboBox(tsDetalhe);
    cbMeioComunicacao->setObjectName(QStringLiteral("cbMeioComunicacao"));
    preencheCodigos(cbMeioComunicacao, Tdm::TipoMeioComunicacao(0), Tdm::TipoMeioComunicacao(1));
    f->addRow(QStringLiteral("Meio de Comunicação:"), cbMeioComunicacao);
    edVeiculo = edicao(QStringLiteral("edVeiculo"), tsDetalhe);
    f->addRow(QStringLiteral("Veículo de Publicação:"), edVeiculo);

    lblTipoPublicidade = rotulo(QStringLiteral("lblTipoPublicidade"), QStringLiteral("Tipo TCE:"), tsDetalhe);
    cbTipoPublicidade = new QComboBox(tsDetalhe);
    cbTipoPublicidade->setObjectName(QStringLiteral("cbTipoPublicidade"));
    preencheCodigos(cbTipoPublicidade, Tdm::AudienciaTipo(0), Tdm::AudienciaTipo(1));
    f->addRow(lblTipoPublicidade, cbTipoPublicidade);
    lblPdfA = rotulo(QStringLiteral("lblPdfA"), QStringLiteral("*Para o e-Sfinge devera ser enviado arquivo PDF/A-2A"),
                     tsDetalhe);
    lblTipoTceObrigatorio = rotulo(QStringLiteral("lblTipoTceObrigatorio"),
                                   QStringLiteral("*Tipo Tce, só é obrigatorio se a publicação for pro e-Sfinge"), tsDetalhe);
    f->addRow(lblPdfA);
    f->addRow(lblTipoTceObrigatorio);
    for (QWidget* w : std::initializer_list<QWidget*>{lblTipoPublicidade, cbTipoPublicidade, lblPdfA, lblTipoTceObrigatorio})
        w->hide();

    auto* caixas = new QHBoxLayout;
    gbDecreto = grupo(QStringLiteral("gbDecreto"), QStringLiteral("Decreto"), tsDetalhe);
    auto* d = new QHBoxLayout(gbDecreto);
    edDecreto = edicao(QStringLiteral("edDecreto"), gbDecreto);
    edDecreto->setReadOnly(true);
    btnDecretos = botao(QStringLiteral("btnDecretos"), QStringLiteral("..."), gbDecreto);
    d->addWidget(edDecreto);
    d->addWidget(btnDecretos);
    gbCodLei = grupo(QStringLiteral("gbCodLei"), QStringLiteral("Lei do PPA"), tsDetalhe);
    auto* l = new QHBoxLayout(gbCodLei);
    edCodLei = edicao(QStringLiteral("edCodLei"), gbCodLei);
    edCodLei->setReadOnly(true);
    btnCodlei = botao(QStringLiteral("btnCodlei"), QStringLiteral("..."), gbCodLei);
    l->addWidget(edCodLei);
    l->addWidget(btnCodlei);
    gbBimestre = grupo(QStringLiteral("gbBimestre"), QStringLiteral("Bimestre e Relatório Fiscal"), tsDetalhe);
    auto* b = new QHBoxLayout(gbBimestre);
    cbBimestre = new QComboBox(gbBimestre);
    cbBimestre->setObjectName(QStringLiteral("cbBimestre"));
    for (int i = 1; i <= 6; ++i)
        cbBimestre->addItem(QStringLiteral("%1º Bimestre").arg(i), i);
    cbBimestre->setCurrentIndex(-1);
    cbTipoTce = new QComboBox(gbBimestre);
    cbTipoTce->setObjectName(QStringLiteral("cbTipoTce"));
    cbTipoTce->addItem(QStringLiteral("01 - Relatório Resumido da Execução Orçamentária"), 1);
    cbTipoTce->addItem(QStringLiteral("02 - Relatório de Gestão Fiscal "), 2);
    cbTipoTce->setCurrentIndex(-1);
    b->addWidget(cbBimestre);
    b->addWidget(cbTipoTce, 1);
    for (QGroupBox* g : {gbDecreto, gbCodLei, gbBimestre})
        caixas->addWidget(g);
    caixas->addStretch();
    v->addLayout(caixas);

    auto* arquivo = new QGroupBox(QStringLiteral("Arquivo"), tsDetalhe);
    arquivo->setObjectName(QStringLiteral("gbArquivo"));
    auto* a = new QGridLayout(arquivo);
    edArquivo = edicao(QStringLiteral("edArquivo"), arquivo);
    defineBotaoF2(edArquivo, QStringLiteral("button5"));
    Button5 = botao(QStringLiteral("Button5"), QStringLiteral("..."), arquivo);
    cbCompactar = new QCheckBox(QStringLiteral("Compactar PDF"), arquivo);
    cbCompactar->setObjectName(QStringLiteral("cbCompactar"));
    lblArquivoAtual = rotulo(QStringLiteral("lblArquivoAtual"), QString(), arquivo);
    lblNomeSimplificado = rotulo(QStringLiteral("lblNomeSimplificado"),
                                 QStringLiteral("*Ao informar um arquivo que passará por campactação de pdf procure usar "
                                                "o nome simplificado sem acentos"),
                                 arquivo);
    a->addWidget(edArquivo, 0, 0);
    a->addWidget(Button5, 0, 1);
    a->addWidget(cbCompactar, 0, 2);
    a->addWidget(lblArquivoAtual, 1, 0, 1, 3);
    a->addWidget(lblNomeSimplificado, 2, 0, 1, 3);
    v->addWidget(arquivo);
    v->addStretch();
}

void TFrmAtosPublicacoes::ligaCampos()
{
    ClientDataSet* atos = &dm()->cdsAtos;
    new FieldLink(cbTipo, atos, QStringLiteral("TIPO"));
    new FieldLink(DBEdit1, atos, QStringLiteral("NUMERO"));
    edDataPublicacao->setDataSet(atos);
    edDataPublicacao->setDataField(QStringLiteral("DATA_PUBLICACAO"));
    new FieldLink(edDescricao, atos, QStringLiteral("DESCRICAO"));
    new FieldLink(mmAtribuicoes, atos, QStringLiteral("ATRIBUICOES"));
    new FieldLink(edUrl, atos, QStringLiteral("URL"));
    ligaCodigo(cbMeioComunicacao, atos, QStringLiteral("TIPO_MEIO_COMUNICACAO"));
    new FieldLink(edVeiculo, atos, QStringLiteral("VEICULO_PUBLICACAO"));
    ligaCodigo(cbTipoPublicidade, atos, QStringLiteral("TIPO_PUBLICIDADE"));
    (new FieldLink(edDecreto, atos, QStringLiteral("CADDECRETO")))->setAutoEdit(false);
    (new FieldLink(edCodLei, atos, QStringLiteral("CODLEI")))->setAutoEdit(false);
    ligaCodigo(cbBimestre, atos, QStringLiteral("BIMESTRE_TCE"));
    ligaCodigo(cbTipoTce, atos, QStringLiteral("TIPO_TCE"));
}

void TFrmAtosPublicacoes::ligaEventos()
{
    // A failure an action does not report goes to the application's
    // handler, never across Qt's frames.
    ligaAoManipulador(BtnIncluir, &QToolButton::clicked, this, &TFrmAtosPublicacoes::BtnIncluirClick);
    ligaAoManipulador(BtnAlterar, &QToolButton::clicked, this, &TFrmAtosPublicacoes::BtnAlterarClick);
    ligaAoManipulador(BtnExcluir, &QToolButton::clicked, this, &TFrmAtosPublicacoes::BtnExcluirClick);
    ligaAoManipulador(BtnImprimir, &QToolButton::clicked, this, &TFrmAtosPublicacoes::BtnImprimirClick);
    ligaAoManipulador(BtnOk, &QPushButton::clicked, this, &TFrmAtosPublicacoes::BtnOkClick);
    ligaAoManipulador(BtnCancel, &QPushButton::clicked, this, &TFrmAtosPublicacoes::BtnCancelClick);
    ligaAoManipulador(spHelpForm, &QToolButton::clicked, this, &TFrmAtosPublicacoes::spHelpFormClick);
    ligaAoManipulador(Button5, &QPushButton::clicked, this, &TFrmAtosPublicacoes::Button5Click);
    // A list that cannot be read goes to the application's handler.
    connect(btnDecretos, &QPushButton::clicked, this, [this] { executaManipulador([this] { btnDecretosClick(); }); });
    connect(btnCodlei, &QPushButton::clicked, this, [this] { executaManipulador([this] { btnCodleiClick(); }); });
    connect(cbTipoPublicidade, &QComboBox::currentIndexChanged, this, &TFrmAtosPublicacoes::cbTipoPublicidadeChange);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFrmAtosPublicacoes::BtnAlterarClick);
    connect(edArquivo, &QLineEdit::textChanged, this, [this] { avisadoGrande_.clear(); });
    connect(&dm()->cdsAtos, &DataSet::stateChanged, this, &TFrmAtosPublicacoes::AtivarBotoes);
    connect(&dm()->cdsAtos, &DataSet::dataReset, this, &TFrmAtosPublicacoes::mostraArquivoAtual);
    connect(&dm()->cdsAtos, &DataSet::stateChanged, this, &TFrmAtosPublicacoes::mostraArquivoAtual);
    connect(&dm()->cdsAtos, &DataSet::fieldChanged, this, &TFrmAtosPublicacoes::mostraArquivoAtual);
    cdsLista.afterOpen = [this](DataSet&) {
        mostraColunas(DBGrid1, {{"TIPO", " Tipo", 150},
                                {"NUMERO", " Número", 150},
                                {"DATA_PUBLICACAO", " Data Publicação", 100},
                                {"DESCRICAO", " Descrição", 500}});
        pnStatus->setText(QString::number(cdsLista.recordCount()) + QStringLiteral(" registros encontrados..."));
    };
}

void TFrmAtosPublicacoes::mostraArquivoAtual()
{
    const DataSet& atos = dm()->cdsAtos;
    const bool tem = atos.active() && !atos.isEmpty() && !atos.fieldByName(QStringLiteral("ARQUIVO_TIPO")).isNull();
    lblArquivoAtual->setText(tem ? QStringLiteral("Arquivo: %1 (%2)")
                                       .arg(atos.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO")).asString(),
                                            atos.fieldByName(QStringLiteral("ARQUIVO_TIPO")).asString())
                                 : QString());
}

void TFrmAtosPublicacoes::showEvent(QShowEvent* e)
{
    TFormBaseCompras::showEvent(e);
    if (!mostrado_) {
        mostrado_ = true;
        FormShow();
    }
}

bool TFrmAtosPublicacoes::estadoMs() const
{
    return dm()->cadcli() && dm()->cadcli()->Estado() == QStringLiteral("MS");
}

void TFrmAtosPublicacoes::FormShow()
{
    mostraPagina(tsLista);
    abreLista();
    _dmSincAnexos = criaServicoAnexos(this);
    documentos_.setServico(_dmSincAnexos.get());
    FModoAnexo = dm()->ModoAnexo();
    cbCompactar->setVisible(!dm()->AnexosAPI);
    if (estadoMs())
        for (QWidget* w :
             std::initializer_list<QWidget*>{lblTipoPublicidade, cbTipoPublicidade, lblPdfA, lblTipoTceObrigatorio})
            w->show();
}

void TFrmAtosPublicacoes::abreLista(qlonglong posicionaEm)
{
    cdsLista.close();
    cdsLista.params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
    cdsLista.open();
    if (posicionaEm > 0)
        cdsLista.locate(QStringLiteral("ID_ATO"), posicionaEm);
}

void TFrmAtosPublicacoes::abreAto(qlonglong id)
{
    ClientDataSet& atos = dm()->cdsAtos;
    atos.close();
    atos.params().add(QStringLiteral("ID")).setValue(id);
    atos.open();
}

void TFrmAtosPublicacoes::mostraPagina(QWidget* pagina)
{
    RzPageControl1->setCurrentWidget(pagina);
    AtivarBotoes();
}

void TFrmAtosPublicacoes::AtivarBotoes()
{
    const bool edita = dm()->cdsAtos.active() && editandoAtos(dm()->cdsAtos);
    BtnOk->setEnabled(edita);
    BtnCancel->setEnabled(edita);
    for (QWidget* w : std::initializer_list<QWidget*>{BtnIncluir, BtnAlterar, BtnExcluir})
        w->setEnabled(!edita);
}

void TFrmAtosPublicacoes::BtnIncluirClick()
{
    editaAto(-1);
}

void TFrmAtosPublicacoes::BtnAlterarClick()
{
    if (cdsLista.active() && !cdsLista.isEmpty())
        editaAto(cdsLista.fieldByName(QStringLiteral("ID_ATO")).asLargeInt());
}

// A new act (id -1) or the act of that id, on the detail page.
void TFrmAtosPublicacoes::editaAto(qlonglong id)
{
    try {
        abreAto(id);
        if (id < 0)
            dm()->cdsAtos.append();
        else
            dm()->cdsAtos.edit();
        edArquivo->clear();
        cbCompactar->setChecked(false); // chosen again for each act
        mostraPagina(tsDetalhe);
        cbTipoPublicidadeChange();
        cbTipo->setFocus();
    } catch (const std::exception& e) {
        mostraErroAtos(QString::fromUtf8(e.what()));
    }
}

void TFrmAtosPublicacoes::BtnCancelClick()
{
    ClientDataSet& atos = dm()->cdsAtos;
    if (atos.active() && editandoAtos(atos))
        atos.cancel();
    if (atos.active())
        atos.cancelUpdates();
    if (dm()->Conexao.inTransaction())
        dm()->Conexao.rollback();
    atos.close();
    mostraPagina(tsLista);
}

// Only the codes 4, 5 and 7 have a box; a box shown stays while another of
// them is chosen, and any other code hides the three.
void TFrmAtosPublicacoes::cbTipoPublicidadeChange()
{
    const QVariant codigo = cbTipoPublicidade->currentIndex() < 0 ? QVariant() : cbTipoPublicidade->currentData();
    switch (codigo.isValid() ? codigo.toInt() : 0) {
    case 4: gbDecreto->show(); break;
    case 5: gbCodLei->show(); break;
    case 7: gbBimestre->show(); break;
    default:
        for (QGroupBox* g : {gbDecreto, gbCodLei, gbBimestre})
            g->hide();
    }
}

void TFrmAtosPublicacoes::Button5Click()
{
    escolheArquivoPara(edArquivo);
}

void TFrmAtosPublicacoes::spHelpFormClick()
{
    mostraInformacoesTls();
}

void TFrmAtosPublicacoes::BtnImprimirClick()
{
    abreListaDocumentos(QString::fromLatin1(kRelatorioAtos), this);
}

bool TFrmAtosPublicacoes::teclaPrevia(QKeyEvent* e)
{
    return teclaF2(this, e) || TFormBaseCompras::teclaPrevia(e);
}

// ------------------------------------------------------------------ saving

void TFrmAtosPublicacoes::BtnOkClick()
{
    ClientDataSet& atos = dm()->cdsAtos;
    if (!atos.active() || !editandoAtos(atos))
        return;
    const QString data = edDataPublicacao->text().trimmed();
    if (data.isEmpty() || data == QStringLiteral("/  /") || edDataPublicacao->dateEmpty()) {
        dialogos().mensagemPadrao(QStringLiteral("Data da publicação não pode ser vazia. Vefirique!"), mtError, mbOK,
                                  QStringLiteral("Atenção!"));
        edDataPublicacao->setFocus();
        return;
    }
    if (!linkPublicavel(edUrl->text())) {
        informaAtos(textoLinkRecusado());
        edUrl->setFocus();
        return;
    }
    qlonglong enviado = 0;
    const ColunasDoArquivo anteriores = colunasDoArquivo();
    try {
        const QString caminho = edArquivo->text().trimmed();
        if (!caminho.isEmpty()) {
            // A file that is gone is refused before the row's type changes.
            const std::optional<ArquivoDocumento> arquivo = verificaArquivoEscolhido(caminho, edArquivo);
            if (!arquivo || !guardaArquivo(*arquivo, enviado))
                return;
        }
        salva();
    } catch (const std::exception& e) {
        if (dm()->Conexao.inTransaction())
            dm()->Conexao.rollback();
        dm()->ShowCarregando(false, QString(), 0, 0);
        QString texto = QString::fromUtf8(e.what());
        // The act stays open with the operator's values, with the file it
        // had: the chosen one is in no row, nor on the service.
        if (!editandoAtos(atos) && atos.active() && !atos.isEmpty())
            atos.edit();
        if (enviado > 0)
            texto += desfazEnvio(enviado);
        if (editandoAtos(atos))
            restauraColunasDoArquivo(anteriores);
        mostraErroAtos(texto);
        releListaAposDesfecho();
        return;
    }
    const qlonglong id = atos.fieldByName(QStringLiteral("ID_ATO")).asLargeInt();
    informaAtos(QStringLiteral("Registro Salvo com Sucesso!"));
    abreLista(id);
    mostraPagina(tsLista);
}

// The type and, for MS, the description come from the chosen file; the
// file goes to the service or into the row. False when the operator was
// told to change something first: the row's file columns are then as they
// were.
bool TFrmAtosPublicacoes::guardaArquivo(const ArquivoDocumento& arquivo, qlonglong& enviado)
{
    if (dm()->AnexosAPI) {
        defineTipoEDescricao(arquivo);
        enviado = enviaAoServico(arquivo);
        return true;
    }
    const std::optional<QByteArray> conteudo = conteudoAceito(arquivo);
    if (!conteudo)
        return false;
    defineTipoEDescricao(arquivo);
    dm()->cdsAtos.fieldByName(QStringLiteral("ARQUIVO")).setValue(*conteudo);
    return true;
}

void TFrmAtosPublicacoes::defineTipoEDescricao(const ArquivoDocumento& arquivo)
{
    ClientDataSet& atos = dm()->cdsAtos;
    atos.fieldByName(QStringLiteral("ARQUIVO_TIPO")).setValue(arquivo.tipo);
    if (estadoMs())
        atos.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO"))
            .setValue(MaiusculaAcentuada(QFileInfo(arquivo.caminho).fileName()).remove(QStringLiteral(".PDF")));
}

// The upload comes before the row is saved: a new act has no id yet, and
// the service names its registration after the file description.
qlonglong TFrmAtosPublicacoes::enviaAoServico(const ArquivoDocumento& arquivo)
{
    ClientDataSet& atos = dm()->cdsAtos;
    ServicoAnexos& servico = documentos_.servicoExigido();
    dm()->ShowCarregando(true, QStringLiteral("Inserindo anexo na API..."), 0, 0);
    servico.definirDescricaoAto(atos.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO")).asString());
    const qlonglong id = servico.HabilitaDocumento(arquivo.caminho, documentos_.descricao().tipoRegistro,
                                                   atos.fieldByName(QStringLiteral("ID_ATO")).asLargeInt(), true);
    if (id >= 1) {
        const ServicoAnexos::Identificadores ids = servico.identificadores();
        auto define = [&atos](const char* campo, qlonglong valor) {
            if (valor > 0)
                atos.fieldByName(QString::fromLatin1(campo)).setValue(valor);
        };
        define("ID_FX_PASTA", ids.vID_FX_PASTA);
        define("ID_ANEXOS", ids.vID_ANEXOS);
        define("ID_FX_ARQUIVO", ids.vID_FX_ARQUIVO > 0 ? ids.vID_FX_ARQUIVO : id);
    }
    dm()->ShowCarregando(false, QString(), 0, 0);
    return id;
}

// The content the database gets: files above the limit, or with the box
// ticked, are compressed first, and only PDFs can be. Nothing when the
// operator was told why not.
std::optional<QByteArray> TFrmAtosPublicacoes::conteudoAceito(const ArquivoDocumento& arquivo)
{
    std::optional<QByteArray> conteudo = leArquivo(arquivo.caminho, edArquivo);
    if (!conteudo)
        return std::nullopt;
    // Told once per chosen file: an operator who unticks the box after it
    // stores the file as it is.
    if (conteudo->size() > kLimiteCompactacao && avisadoGrande_ != arquivo.caminho) {
        informaAtos(QStringLiteral("O arquivo é maior que 5 mb. Ele será compactado antes de continuar!"));
        cbCompactar->setChecked(true);
        avisadoGrande_ = arquivo.caminho;
    }
    if (!cbCompactar->isChecked())
        return conteudo;
    if (arquivo.tipo != QStringLiteral("PDF")) {
        informaAtos(QStringLiteral("O arquivo selecionado não é um pdf. Desmarque a opção de compactar PDF e inclua o "
                               "arquivo novamente sem a opção de compactação."));
        return std::nullopt;
    }
    return compacta(arquivo.caminho);
}

// The compressed copy lives in a folder of this run's own, gone on every
// path.
QByteArray TFrmAtosPublicacoes::compacta(const QString& caminho)
{
    auto espera = std::make_unique<TFrmAguarde>();
    espera->setWindowFlag(Qt::WindowStaysOnTopHint);
    espera->show();
    espera->repaint();
    QTemporaryDir pasta;
    if (!pasta.isValid())
        throw std::runtime_error(("Não é possível criar a pasta temporária: " + pasta.errorString()).toStdString());
    TCompressaoPDF compressao;
    compressao.fInput = caminho;
    compressao.fOutput = pasta.filePath(QStringLiteral("PDFCompactado.PDF"));
    compressao.fResolutionColor = compressao.fResolutionGray = compressao.fResolutionMono = 80;
    compressao.fDetectDuplicateImages = QStringLiteral("false");
    compressao.Executar();
    QFile saida(compressao.fOutput);
    if (!saida.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Não foi possível ler o PDF compactado: " + saida.errorString()).toStdString());
    return saida.readAll();
}

namespace {

const char* const kColunasDoArquivo[] = {"ARQUIVO",     "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO",
                                         "ID_FX_PASTA", "ID_ANEXOS",    "ID_FX_ARQUIVO"};

} // namespace

TFrmAtosPublicacoes::ColunasDoArquivo TFrmAtosPublicacoes::colunasDoArquivo() const
{
    ColunasDoArquivo valores;
    for (const char* c : kColunasDoArquivo)
        valores.push_back(dm()->cdsAtos.fieldByName(QString::fromLatin1(c)).value());
    return valores;
}

// Only the columns that changed are written back, so that the others stay
// as the row read them.
void TFrmAtosPublicacoes::restauraColunasDoArquivo(const ColunasDoArquivo& valores)
{
    ClientDataSet& atos = dm()->cdsAtos;
    for (size_t i = 0; i < valores.size(); ++i) {
        Field& f = atos.fieldByName(QString::fromLatin1(kColunasDoArquivo[i]));
        if (!f.holds(valores[i]))
            f.setValue(valores[i]);
    }
}

void TFrmAtosPublicacoes::salva()
{
    ClientDataSet& atos = dm()->cdsAtos;
    if (editandoAtos(atos))
        atos.post();
    if (atos.changeCount() == 0)
        return;
    if (!dm()->Conexao.inTransaction())
        dm()->Conexao.startTransaction();
    atos.applyUpdates(-1);
    dm()->Conexao.commit();
}

// The upload of a save that failed: removed again, so that no file on the
// service belongs to no act. The text tells the operator when it stayed.
QString TFrmAtosPublicacoes::desfazEnvio(qlonglong enviado)
{
    QString mensagem;
    try {
        if (documentos_.servicoExigido().RemoverArquivo(enviado, mensagem))
            return {};
    } catch (const std::exception& e) {
        mensagem = QString::fromUtf8(e.what());
    }
    return QStringLiteral("\nO arquivo enviado à %1 (id %2) não pôde ser removido: %3")
        .arg(DocumentosAnexos::textoModo())
        .arg(enviado)
        .arg(mensagem);
}

// ------------------------------------------------------------------ removal

void TFrmAtosPublicacoes::BtnExcluirClick()
{
    if (!cdsLista.active() || cdsLista.isEmpty())
        return;
    ClientDataSet& atos = dm()->cdsAtos;
    try {
        abreAto(cdsLista.fieldByName(QStringLiteral("ID_ATO")).asLargeInt());
        edArquivo->clear();
        mostraPagina(tsDetalhe);
        if (!documentos_.confirmaExclusao()) {
            mostraPagina(tsLista);
            atos.close();
            abreLista();
            return;
        }
        if (atos.isEmpty())
            return;
        const Field& idFx = atos.fieldByName(QStringLiteral("ID_FX_ARQUIVO"));
        if (!idFx.isNull() && !documentos_.removeDoServico(idFx.asLargeInt()))
            return; // the act stays, on its page
        atos.deleteRecord();
        try {
            atos.applyUpdates(0);
        } catch (...) {
            // A delete whose commit lost its answer: the act comes back
            // only if it was not deleted.
            atos.descartaFalhaDeGravacao([tela = QPointer<TFrmAtosPublicacoes>(this)](Connection::FimDaTransacao fim) {
                if (tela && fim == Connection::FimDaTransacao::Confirmada)
                    tela->mostraPagina(tela->tsLista);
            });
            releListaAposDesfecho();
            throw;
        }
        mostraPagina(tsLista);
        abreLista();
    } catch (const std::exception& e) {
        mostraErroAtos(QString::fromUtf8(e.what()));
    }
}

// A save or delete whose commit lost its answer may have written what the
// list does not show: once the reconnection has found the outcome, the list
// is read again, on the act on screen.
void TFrmAtosPublicacoes::releListaAposDesfecho()
{
    Connection& c = dm()->Conexao;
    if (!c.temDesfechoPendente())
        return;
    c.aposDesfechos([tela = QPointer<TFrmAtosPublicacoes>(this)](Connection::FimDaTransacao) {
        if (!tela)
            return;
        QTimer::singleShot(0, tela, [tela] {
            executaManipulador([&] {
                const ClientDataSet& atos = dm()->cdsAtos;
                tela->abreLista(atos.active() && !atos.isEmpty() ? atos.fieldByName(QStringLiteral("ID_ATO")).asLargeInt()
                                                                  : 0);
            });
        });
    });
}

// ------------------------------------------------------------------ pickers

void TFrmAtosPublicacoes::escolhe(const QString& formVindo, const QString& codigo, const QString& chave,
                                  const QString& chaveOrigem)
{
    ClientDataSet& atos = dm()->cdsAtos;
    TFrmPesqGenerica pesquisa(this);
    pesquisa.FormVindo = formVindo;
    pesquisa.FormShow();
    if (executaDialogo(pesquisa) != QDialog::Accepted)
        return;
    const Query& aux = dm()->sqlAux;
    if (!aux.active() || aux.isEmpty() || !atos.active())
        return;
    if (!editandoAtos(atos))
        atos.edit();
    atos.fieldByName(codigo).setValue(aux.fieldByName(QStringLiteral("CodigoString")).value());
    atos.fieldByName(chave).setValue(aux.fieldByName(chaveOrigem).value());
}

void TFrmAtosPublicacoes::btnDecretosClick()
{
    escolhe(QStringLiteral("DECRETO"), QStringLiteral("CADDECRETO"), QStringLiteral("FK_CADDECRETO"),
            QStringLiteral("PK_CADDECRETO"));
}

void TFrmAtosPublicacoes::btnCodleiClick()
{
    escolhe(QStringLiteral("LEI"), QStringLiteral("CODLEI"), QStringLiteral("FK_PPA_CADASTRO"),
            QStringLiteral("PK_PPA_CADASTRO"));
}

void abreAtosPublicacoes(QWidget* dono)
{
    abreTela<TFrmAtosPublicacoes>(dono);
}

} // namespace orvo
