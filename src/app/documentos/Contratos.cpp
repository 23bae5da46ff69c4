/*
 * Shows the contracts of one entity and year and fills the rows of the documents attached to them,
 * on top of the list and detail pages of TFrmDocumentosBase. The constructor sets the query, the
 * columns and the extra widgets; the overridden methods then supply parameters, captions and field
 * values. The entity's state shapes the screen: PE and RJ have a detailed contract number, and RO
 * has a reference date plus links to an amendment and an apostille. antesDePintar must run before
 * FormShow, because it stores the state that FormShow reads. The chosen links travel through two
 * hidden labels, written by escolhePesquisa and read by preencheDocumento.
 */
#include "app/documentos/Contratos.h"

#include "app/documentos/PesquisaApostilamentos.h"
#include "app/shell/Aplicacao.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

namespace orvo {

namespace {

// Shared by the constructor and definirAbreListaDocContratos, so the opener is registered under
// the same name that the screen asks for.
const QString kRelatorioContratos = QStringLiteral("FrmListaDocContratos");

} // namespace

AbreListaDocumentos definirAbreListaDocContratos(AbreListaDocumentos abre)
{
    return definirAbreListaDocumentos(kRelatorioContratos, std::move(abre));
}

DescricaoDocumentos TFrmContratos::descricaoDocumentos()
{
    return descricaoDoTipo(QStringLiteral("CONTRATO"));
}

// descricaoDocumentos is static, so it can be called here while the base class is still being
// constructed.
TFrmContratos::TFrmContratos(QWidget* parent)
    : TFrmDocumentosBase(parent, descricaoDocumentos(),
                         {.listaVazia = QStringLiteral("Nenhum Contrato encontrado para o Exercício informado!"),
                          .nenhumSelecionado = QStringLiteral("Nenhum Contrato selecionado!"),
                          .relatorio = kRelatorioContratos,
                          .removePastaAoFechar = true})
{
    setObjectName(QStringLiteral("FrmContratos"));
    setTitulo(QStringLiteral("  Cadastro de Contratos e Documentos :."));
    // The LEFT JOIN keeps a contract in the list even when CODIF matches no supplier; its NOME,
    // INSMF, CEPCI and UF are then null. parametrosDaLista supplies both parameters.
    sqlLista.setSQL(QStringLiteral(
        "SELECT C.ANO, C.CODIGO, C.EMPRESA, C.DTASSI, C.MODALI, C.PROCLIC, C.NUMLIC, C.VALCON, C.OBJETO_COMPLETO, "
        "C.CODIF, F.NOME, F.INSMF, F.CEPCI, F.UF, C.CONTRATONUM FROM CONTRATOS C "
        "LEFT JOIN DESFOR F ON F.CODIF = C.CODIF "
        "WHERE C.EMPRESA = :EMPRESA AND C.ANO = :EXERCICIO ORDER BY C.ANO, C.CODIGO"));
    // CONTRATONUM must stay the last column: escondeNumeroDetalhado removes it with pop_back.
    colunasLista = {{"CODIGO", "Nº Contrato", 70}, {"CONTRATONUM", "Nº Contrato Detalhado", 140}};
    colunasDocumentos = {{"LOGDTAINCLUI", "Data Inclusão"},
                         {"LOGIN", "Usuário Responsável"},
                         {"ARQUIVO_DESCRICAO", " Descrição "},
                         {"ARQUIVO_TIPO", " Tipo"},
                         {"SOBRE_COVID", "Sobre COVID"}};
    montaPesquisa();
    montaCabecalho();
    montaEntrada();
    ligaDocumentos(dm()->cdsContrato);
}

void TFrmContratos::montaPesquisa()
{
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
    barraPesquisa()->addWidget(Panel10);
    edPesquisa = adicionaPesquisa(QStringLiteral("Pesquisar:"), QStringLiteral("Button1"), Button1, true);
    // Matches the option checked above: four digits, a slash and two digits, as in 0012/24.
    // RadioGroup1Click changes the mask when the option changes.
    edPesquisa->setInputMask(QStringLiteral("9999/99;_"));
    // Both buttons share one handler, which reads rbNumero to learn the choice. clicked comes only
    // from a click, so the setChecked above does not run it.
    connect(rbNumero, &QRadioButton::clicked, this, &TFrmContratos::RadioGroup1Click);
    connect(rbNumeroDetalhado, &QRadioButton::clicked, this, &TFrmContratos::RadioGroup1Click);
}

void TFrmContratos::montaCabecalho()
{
    lblFornecedor = rotuloCabecalho(QStringLiteral("lblFornecedor"), campoTexto(QStringLiteral("Fornecedor: "), "NOME"),
                                    kLinhasNome);
    lblCnpj = rotuloCabecalho(QStringLiteral("lblCnpj"), campoTexto(QStringLiteral("CNPJ/CPF: "), "INSMF"));
    // The record may be null, and then only the prefix is shown. With a city X and UF RO the text
    // is "Cidade: X / RO"; without a UF the slash is dropped too.
    lblCidade = rotuloCabecalho(QStringLiteral("lblCidade"), [](const DataSet* r) {
        const QString uf = r ? r->fieldByName(QStringLiteral("UF")).asString() : QString();
        return QStringLiteral("Cidade: ") + (r ? r->fieldByName(QStringLiteral("CEPCI")).asString() : QString())
            + (uf.isEmpty() ? QString() : QStringLiteral(" / ") + uf);
    });
    lblAssinatura = rotuloCabecalho(QStringLiteral("lblAssinatura"), campoData(QStringLiteral("Assinatura: "), "DTASSI"));
    lblValor = rotuloCabecalho(QStringLiteral("lblValor"), campoValor(QStringLiteral("Valor: "), "VALCON"));
    lblProcesso = rotuloCabecalho(QStringLiteral("lblProcesso"), [](const DataSet* r) {
        auto t = [r](const char* c) { return r ? r->fieldByName(QString::fromLatin1(c)).asString() : QString(); };
        return QStringLiteral("Processo: ") + t("PROCLIC") + QStringLiteral("  Modalidade: ") + t("MODALI");
    });
    lblObjeto = rotuloCabecalho(QStringLiteral("lblObjeto"), campoTexto(QString(), "OBJETO_COMPLETO"), kLinhasMemo);
    // A second name for the base class's label, not a new widget. A change made through either
    // pointer shows in both.
    lblContratoDetalhe = lblDetalhe;
    lblContratoDetalhe->setObjectName(QStringLiteral("lblContratoDetalhe"));
}

void TFrmContratos::montaEntrada()
{
    QGridLayout* g = entrada();
    cbCovid = new QCheckBox(QStringLiteral("É sobre COVID"), gbDocumento);
    cbCovid->setObjectName(QStringLiteral("cbCovid"));
    g->addWidget(cbCovid, 1, 4);

    // linha moves down one row with each line of fields. If it starts at 5, the date takes row 5,
    // the amendment row 6 and the apostille row 7.
    int linha = proximaLinhaEntrada();
    lblDtRefTce = rotulo(QStringLiteral("lblDtRefTce"), QStringLiteral("Dt Referência:"), gbDocumento);
    edDtRefTce = new TEvDateEdit(gbDocumento);
    edDtRefTce->setObjectName(QStringLiteral("edDtRefTce"));
    g->addWidget(lblDtRefTce, linha, 0);
    g->addWidget(edDtRefTce, linha++, 1);
    // Builds one row of label, read-only text and search button, and returns the widgets through
    // the reference parameters. The text is read-only because it must agree with the key that the
    // search stores beside it.
    auto picker = [&](const QString& nome, const QString& texto, QLabel*& l, QLineEdit*& e, QPushButton*& b,
                      QLabel*& chave) {
        l = rotulo(QStringLiteral("lbl") + nome, texto, gbDocumento);
        e = edicao(QStringLiteral("dbContrato") + nome, gbDocumento);
        e->setReadOnly(true);
        // Only the amendment button takes a plural name, which gives btnPesqAditamentos next to
        // btnPesqApostilamento.
        b = botao(QStringLiteral("btnPesq") + nome + (nome == QLatin1String("Aditamento") ? "s" : ""),
                  QStringLiteral("..."), gbDocumento);
        // The label is storage, not display: it holds the key of the chosen row as text, stays
        // hidden and is not placed in the grid.
        chave = rotulo(QStringLiteral("lblChaveCont") + nome, QString(), gbDocumento);
        chave->hide();
        g->addWidget(l, linha, 0);
        g->addWidget(e, linha, 1, 1, 3);
        g->addWidget(b, linha++, 4);
    };
    picker(QStringLiteral("Aditamento"), QStringLiteral("Aditamento:"), lblAditamento, dbContratoAditamento,
           btnPesqAditamentos, lblChaveContAditamento);
    picker(QStringLiteral("Apostilamento"), QStringLiteral("Apostilamento:"), lblApostilamento, dbContratoApostilamento,
           btnPesqApostilamento, lblChaveContApostilamento);
    connect(btnPesqAditamentos, &QPushButton::clicked, this,
            [this] { executaManipulador([this] { btnPesqAditamentosClick(); }); });
    connect(btnPesqApostilamento, &QPushButton::clicked, this,
            [this] { executaManipulador([this] { btnPesqApostilamentoClick(); }); });
}

bool TFrmContratos::numeroDetalhado(const QString& estado) const
{
    return estado == QStringLiteral("PE") || estado == QStringLiteral("RJ");
}

// RO entities tie documents to amendments and apostilles: five more columns.
void TFrmContratos::FormShow()
{
    // The columns are added before the base FormShow runs, so it already finds them in
    // colunasDocumentos. The state comes from antesDePintar; while it is still empty, the RO
    // columns are left out.
    if (estadoNaAbertura_ == QStringLiteral("RO"))
        colunasDocumentos.insert(colunasDocumentos.end(), {{"DT_REF_TCE", "Dt Referência", 80},
                                                           {"DTLAN", "Dt Assinatura", 80},
                                                           {"VALOR", "Valor", 90},
                                                           {"DTLANAPOST", "Dt Apost", 80},
                                                           {"VALORAPOST", "Valor Apost", 90}});
    TFrmDocumentosBase::FormShow();
}

void TFrmContratos::parametrosDaLista()
{
    // toInt gives 0 when the entity code is not a number, so the query then looks for entity 0.
    cdsLista.params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
    // ANO is a number: a year that is none is the operator's to mend.
    cdsLista.params().add(QStringLiteral("EXERCICIO")).setValue(numeroDaPesquisa(edExercicio->text()));
}

// The detailed number belongs to PE and RJ entities; others never see it.
void TFrmContratos::aposListar()
{
    // Checked again after listing, because the state is read afresh here. If the opening has
    // already hidden the number, the call does nothing.
    if (!numeroDetalhado(estadoEntidade()))
        escondeNumeroDetalhado();
}

// The opening's reading of the entity's state, before the first paint:
// what it hides is hidden then, and the search bar and the list keep their
// place when the rows come.
void TFrmContratos::antesDePintar()
{
    estadoNaAbertura_ = estadoEntidade();
    if (!numeroDetalhado(estadoNaAbertura_))
        escondeNumeroDetalhado();
}

void TFrmContratos::escondeNumeroDetalhado()
{
    // The work below may be done only once. The first run turns {CODIGO, CONTRATONUM} into
    // {CODIGO}; a second pop_back would take away CODIGO as well. Nothing restores the column
    // later, so hiding it lasts as long as the form.
    if (escondeNumeroDetalhado_)
        return;
    escondeNumeroDetalhado_ = true;
    Panel10->hide();
    Panel9->setFixedWidth(151);
    colunasLista.pop_back();
    mostraColunas(DBGrid1, colunasLista);
}

void TFrmContratos::abreDocumentosDoRegistro(ClientDataSet& docs)
{
    // Both values come from the current row of cdsLista, so the list must be open and placed on
    // the contract whose documents are wanted.
    docs.params().add(QStringLiteral("CODIGO")).setValue(cdsLista.fieldByName(QStringLiteral("CODIGO")).asString());
    docs.params().add(QStringLiteral("EMPRESA")).setValue(cdsLista.fieldByName(QStringLiteral("EMPRESA")).asInteger());
    docs.open();
}

QString TFrmContratos::textoDetalhe() const
{
    return QStringLiteral("Contrato %1 - %2")
        .arg(cdsLista.fieldByName(QStringLiteral("CODIGO")).asString(), cdsLista.fieldByName(QStringLiteral("NOME")).asString());
}

void TFrmContratos::escondeCamposRo()
{
    // The two key labels are missing here because montaEntrada has already hidden them for every
    // state.
    for (QWidget* w : std::initializer_list<QWidget*>{lblDtRefTce, edDtRefTce, lblAditamento, dbContratoAditamento,
                                                      btnPesqAditamentos, lblApostilamento, dbContratoApostilamento,
                                                      btnPesqApostilamento})
        w->hide();
}

void TFrmContratos::preparaDetalhe()
{
    // This only hides and does not show again. For an RO entity the fields simply keep the visible
    // state they were created with.
    if (estadoEntidade() != QStringLiteral("RO"))
        escondeCamposRo();
}

void TFrmContratos::preencheDocumento(DataSet& ds, const QString& estado)
{
    // The contract's own identification is copied from the list row, which ties the document to
    // it. These fields and the next three are filled for every state.
    copiaDoRegistro(ds, {"CODIGO", "EMPRESA", "PROCLIC", "NUMLIC"});
    ds.fieldByName(QStringLiteral("SOBRE_COVID")).setValue(cbCovid->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
    ds.fieldByName(QStringLiteral("LOGIN")).setValue(vUsuarioNome);
    ds.fieldByName(QStringLiteral("LOGDTAINCLUI")).setValue(QDateTime(hoje(), QTime(0, 0)));
    // What follows exists for RO alone. Each value is optional, and one that was not given leaves
    // its field untouched.
    if (estado != QStringLiteral("RO"))
        return;
    if (!edDtRefTce->dateEmpty())
        ds.fieldByName(QStringLiteral("DT_REF_TCE")).setValue(QDateTime(edDtRefTce->dateValue(), QTime(0, 0)));
    // Text and key must both be present. escolhePesquisa sets or clears them together; a key label
    // of "37" is stored as the number 37.
    if (!dbContratoAditamento->text().isEmpty() && !lblChaveContAditamento->text().isEmpty())
        ds.fieldByName(QStringLiteral("FK_CONTRATOSADITAMENTO")).setValue(lblChaveContAditamento->text().toLongLong());
    if (!dbContratoApostilamento->text().isEmpty() && !lblChaveContApostilamento->text().isEmpty())
        ds.fieldByName(QStringLiteral("FK_CONTRATOSAPOSTILAMENTO"))
            .setValue(lblChaveContApostilamento->text().toLongLong());
}

void TFrmContratos::RzBitBtn1Click()
{
    // The base class receives two steps: one supplies the new row, the other fills it. The state
    // is read when the filling runs, not when the button is wired.
    incluiDocumento([]() -> ClientDataSet& {
        return novaLinhaGenerica(QStringLiteral("TRANSP_CONTRATOS"), QStringLiteral("CONTRATOS"));
    }, [this](DataSet& ds) { preencheDocumento(ds, estadoEntidade()); });
}

void TFrmContratos::Button1Click()
{
    if (!cdsLista.active())
        return;
    // The detailed option counts only where the state has that number. Elsewhere the search uses
    // CODIGO, whatever the radio buttons say.
    const bool detalhado = numeroDetalhado(estadoEntidade()) && rbNumeroDetalhado->isChecked();
    LocateOptions o;
    o.partialKey = true;
    // With partialKey the beginning of a number is enough. The result is not checked, and the box
    // is cleared whether or not a row was found.
    cdsLista.locate(detalhado ? QStringLiteral("CONTRATONUM") : QStringLiteral("CODIGO"), edPesquisa->text(), o);
    edPesquisa->clear();
}

void TFrmContratos::RadioGroup1Click()
{
    // An empty string removes the mask, since a detailed number has no fixed pattern. The box is
    // then cleared so that text typed for one kind of number is not searched as the other.
    edPesquisa->setInputMask(rbNumero->isChecked() ? QStringLiteral("9999/99;_") : QString());
    edPesquisa->clear();
    edPesquisa->setFocus();
}

void TFrmContratos::escolhePesquisa(bool apostilamento)
{
    if (!temRegistro())
        return;
    // The pointer owns the dialog although the form is its parent. Qt takes a deleted child off
    // its parent's list, so it is not deleted twice and does not pile up until the form closes.
    std::unique_ptr<TFrmPesquisaContratoBase> p;
    if (apostilamento)
        p = std::make_unique<TFrmPesquisaApostilamentosContrato>(this);
    else
        p = std::make_unique<TFrmPesquisaAditamentosContrato>(this);
    p->setWindowTitle(apostilamento ? QStringLiteral("Selecione o Apostilamento") : QStringLiteral("Selecione o Aditamento"));
    // Must be set before the dialog runs, as it tells the search which contract to look in.
    p->strContrato = cdsLista.fieldByName(QStringLiteral("CODIGO")).asString();
    if (executaPesquisa(*p) != QDialog::Accepted)
        return;
    QLineEdit* edit = apostilamento ? dbContratoApostilamento : dbContratoAditamento;
    QLabel* chave = apostilamento ? lblChaveContApostilamento : lblChaveContAditamento;
    DataSet& lista = p->cdsPesquisa;
    // Accepting a search without rows removes the link: text and key are cleared together, so
    // preencheDocumento writes neither. Cancelling returned earlier and keeps the previous choice.
    if (!lista.active() || lista.isEmpty()) {
        edit->clear();
        chave->clear();
        return;
    }
    const Field& valor = lista.fieldByName(QStringLiteral("VALOR"));
    // The amount follows the default locale with two decimals, for example "0012/24 - 1.500,00" in
    // Brazilian format. A null amount leaves nothing after the dash instead of showing zero.
    edit->setText(lista.fieldByName(QStringLiteral("CONTRATO")).asString() + QStringLiteral(" - ")
                  + (valor.isNull() ? QString() : QLocale().toString(valor.asFloat(), 'f', 2)));
    // The key column differs between amendments and apostilles, so the dialog itself names it.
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

void abreContratos(QWidget* dono)
{
    abreTela<TFrmContratos>(dono);
}

} // namespace orvo
