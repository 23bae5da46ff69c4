/*
 * Lists the entity's agreements of every year and attaches files or links to them. The agreements
 * come from a query that is rebuilt for each kind filter, while the attachments use two datasets:
 * cdsListaConv shows those of the current agreement and dm()->cdsConv edits one row at a time.
 * preparaDetalhe opens the editing dataset empty, and it must be open before a file or link can be
 * added. Both ways of adding fill the common fields through preencheAnexo and end by clearing the
 * entry and calling BtnOkClick. A deletion first reloads the editing dataset with just the chosen
 * row.
 */
#include "app/documentos/Convenios.h"

#include "toolkit/Dialogos.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/OrvoDBGridConsulta.h"
#include "toolkit/RecordPicker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace orvo {

namespace {

// The position is the meaning: entry i is the text of type code i + 1. textoTipo and the CASE in
// the list query both count on this, so the entries must not be reordered.
const char* const kTipos[] = {"Auxílio-Concessão",  "Subvenção-Concessão", "Contribuição-Concessão",
                              "Auxílio-Recebido",   "Subvenção-Recebido",  "Contribuição-Recebido",
                              "Outros-Recebido",    "Outros-Concessão"};

// The list of the entity's agreements; the kind's condition stands before
// the ordering.
QString textoListaConvenios(const QString& condicao)
{
    // Builds the CASE from kTipos, so the query and textoTipo give the same texts. The first pass
    // adds WHEN 1 THEN 'Auxílio-Concessão', and a code outside 1 to 8 gives an empty text. TRIM
    // drops padding that the CASE may add to the shorter texts.
    QString tipo = QStringLiteral("TRIM(CASE C.TIPO");
    for (int i = 0; i < 8; ++i)
        tipo += QStringLiteral(" WHEN %1 THEN '%2'").arg(i + 1).arg(QString::fromUtf8(kTipos[i]));
    tipo += QStringLiteral(" ELSE '' END)");
    // FIM is the latest closing date among the amendments, or DTVENC when there are none: an
    // agreement due in December 2023 with amendments closing in June and December 2024 shows
    // December 2024. VALORADITAMENTO comes from the amendment that closes last, undated ones being
    // considered last. The inner joins list an agreement only when both of its parties exist in
    // DESFOR. The condition follows :EMPRESA directly, so it must begin with a space and AND.
    return QStringLiteral(
               "SELECT C.ANO, C.CONVENIO, C.NUMCONV AS NUMERO, C.PROCESSO, %1 AS TIPO, C.NOME AS CONVENIO_1, "
               "C.ESPECIF AS OBJETO, CAST(C.DATA AS DATE) AS INICIO, "
               "CASE WHEN EXISTS (SELECT 1 FROM CADCONVADITAMENTO A WHERE A.FK_CADCONV = C.PK_CADCONV) "
               "THEN (SELECT MAX(A.DATAENCERRAMENTO) FROM CADCONVADITAMENTO A WHERE A.FK_CADCONV = C.PK_CADCONV) "
               "ELSE CAST(C.DTVENC AS DATE) END AS FIM, "
               "C.VALOR, C.VALORCONTRAPARTIDA, "
               "(SELECT FIRST 1 A.VALOR FROM CADCONVADITAMENTO A WHERE A.FK_CADCONV = C.PK_CADCONV "
               "ORDER BY A.DATAENCERRAMENTO DESC NULLS LAST) AS VALORADITAMENTO, "
               "C.CODIF_CONC, F1.NOME AS CONCESSOR, C.CODIF, F2.NOME AS FAVORECIDO, C.EMPRESA, C.PK_CADCONV "
               "FROM CADCONV C INNER JOIN DESFOR F1 ON F1.CODIF = C.CODIF_CONC "
               "INNER JOIN DESFOR F2 ON F2.CODIF = C.CODIF "
               "WHERE C.EMPRESA = :EMPRESA%2 ORDER BY C.ANO, C.DATA, C.NUMCONV")
        .arg(tipo, condicao);
}

} // namespace

QString TFrmConvenios::textoTipo(int tipo)
{
    // Code 4 reads kTipos[3], "Auxílio-Recebido". Codes such as 0 or 9 lie outside the table and
    // give an empty string instead of reading past it.
    return tipo >= 1 && tipo <= 8 ? QString::fromUtf8(kTipos[tipo - 1]) : QString();
}

const std::vector<std::pair<int, QString>>& TFrmConvenios::tiposTce()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The codes have gaps: the fifth entry, index 4, is code 14. A position must
    // therefore not be used as a code.
    static const std::vector<std::pair<int, QString>> tipos = [] {
        const std::pair<int, const char*> t[] = {
            {7, "07 – Ata de Registro de Preços"},
            {8, "08 – Texto de Edital, Convite, Dispensa ou Inexigibilidade de Licitação"},
            {9, "09 – Texto de Contrato ou Aditivo ao Contrato"},
            {10, "10 – Texto de Convênio ou Aditivo ao Convênio"},
            {14, "14 – Ata de julgamento da Proposta Técnica"},
            {16, "16 – Ata de julgamento da Habilitação/Proposta de Preços"},
            {17, "17 – Plano de Trabalho de Convênio"},
            {18, "18 - ART"},
            {19, "19 - Avaliação prévia"},
            {20, "20 - Documentos e planilhas desenvolvidos para avaliação econômico-financeira"},
            {21, "21 - Elementos de projeto básico"},
            {22, "22 - Especificação, normas e como critério de medição"},
            {23, "23 - Especificações complementares e as normas"},
            {24, "24 - Estudos e licenças ambientais"},
            {25, "25 - Lei autorizativa"},
            {26, "26 - Orçamento estimado"},
            {27, "27 - Parâmetro ou indicador da aferição do equilíbrio econômico-financeiro"},
            {28, "28 - Projeto básico e/ou executivo"},
            {29, "29 - Tratamento de riscos"},
            {30, "30 - Licença ambiental prévia ou diretriz para o licenciamento ambiental"},
            {40, "40 – Estudo Técnico Preliminar (ETP)"},
            {41, "41 – Discriminação dos bens reversíveis"},
            {42, "42 – Documento de formalização de demanda"},
            {43, "43 – Termo de Referência"},
            {44, "44 – Design de Software"},
            {45, "45 – Estimativa de despesa"},
            {46, "46 – Parecer jurídico/técnico"},
            {47, "47 – Comprovação de habilitação"},
            {48, "48 – Razão de escolha do contratado"},
            {49, "49 – Justificativa do preço"},
            {50, "50 - Autorização da autoridade competente"},
            {51, "51 – Comprovante de publicação"},
            {52, "52 – Justificativa de dispensa/inexigibilidade"},
            {53, "53 – Certificação de inexistência de imóveis públicos vagos e disponíveis"},
            {54, "54 – Justificativa de singularidade"},
            {55, "55 – Caracterização da situação emergencial ou calamitosa"},
            {56, "56 – Comunicação e ratificação"},
            {98, "98 - Anexo de Edital de Licitação"},
            {99, "99 – Outros"},
        };
        std::vector<std::pair<int, QString>> v;
        for (const auto& [codigo, texto] : t)
            v.emplace_back(codigo, QString::fromUtf8(texto));
        return v;
    }();
    return tipos;
}

TFrmConvenios::TFrmConvenios(QWidget* parent)
    : TFrmDocumentosBase(parent, descricaoDoTipo(QStringLiteral("CONVENIO")),
                         {.listaVazia = QStringLiteral("Nenhum Convênio encontrado para o Exercício informado!"),
                          .nenhumSelecionado = QStringLiteral("Nenhum Convênio selecionado!"),
                          .relatorio = QStringLiteral("FrmListaDocConvenio")})
{
    setObjectName(QStringLiteral("FrmConvenios"));
    setTitulo(QStringLiteral("  Cadastro de Repasses e Transferências :."));
    // The empty condition agrees with rbTodos, which montaPesquisa checks at the start.
    sqlLista.setSQL(textoListaConvenios(QString()));

    // A row is a link only when it has one and no file, in the database or
    // on the service.
    ligaCadeia(sqlListaConv, dspListaConv, cdsListaConv, QStringLiteral("ListaConv"), QStringLiteral(
        "SELECT ID_CONVENIO, NUMCONV, EXERCICIO, EMPRESA, PROCESSO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, DATA_INCLUSAO, "
        "USUARIO, LINKPDF, TRIM(CASE WHEN ARQUIVO IS NULL AND ID_FX_ARQUIVO IS NULL AND LINKPDF IS NOT NULL "
        "THEN 'LINK' ELSE 'ARQUIVO' END) AS TIPOANEXO, FK_CADCONV, ID_FX_ARQUIVO "
        "FROM TRANSP_CONVENIOS WHERE FK_CADCONV = :CODCONVENIO ORDER BY ID_CONVENIO"));
    dspListaConv.keyFields = QStringLiteral("ID_CONVENIO");

    colunasLista = {{"NUMERO", " Nº Convênio", 75}, {"ANO", " Ano", 35}, {"INICIO", " Inicio", 75}, {"FIM", " Fim", 75}};
    colunasDocumentos = {{"TIPOANEXO", "Tipo Anexo"},
                         {"DATA_INCLUSAO", "Data de Inclusão"},
                         {"USUARIO", "Usuário responsável", 0, "Usuário"},
                         {"ARQUIVO_DESCRICAO", " Descrição "},
                         {"ARQUIVO_TIPO", " Tipo"},
                         {"LINKPDF", "Link"}};
    edExercicio->setEnabled(false); // shown only: every year is listed
    montaPesquisa();
    montaCabecalho();
    montaEntrada();
    // Two datasets are bound here: the list that feeds the attachment grid and, apart from it, the
    // one in which rows are added and deleted.
    ligaDocumentos(cdsListaConv, &dm()->cdsConv);
}

TFrmConvenios::~TFrmConvenios()
{
    // Called here and not left to the base class, because the ListaConv members belong to this
    // class and are destroyed before the base destructor runs.
    desliga();
}

void TFrmConvenios::montaPesquisa()
{
    auto* grupo = new QGroupBox(tsLista);
    grupo->setObjectName(QStringLiteral("gbTipoConvenio"));
    auto* g = new QHBoxLayout(grupo);
    // The caption does double duty: FiltraTipoConvenio compares it to choose the condition, so a
    // changed caption must be changed there as well. texto is captured by value because the click
    // comes long after this method has returned.
    auto radio = [&](const QString& nome, const QString& texto) {
        auto* r = new QRadioButton(texto, grupo);
        r->setObjectName(nome);
        g->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, texto] { FiltraTipoConvenio(texto); });
        return r;
    };
    rbTodos = radio(QStringLiteral("rbTodos"), QStringLiteral("Todos"));
    rbRecebidos = radio(QStringLiteral("rbRecebidos"), QStringLiteral("Recebidos"));
    rbRepasses = radio(QStringLiteral("rbRepasses"), QStringLiteral("Repasses"));
    // setChecked does not emit clicked, so this marks the default without running the filter.
    rbTodos->setChecked(true);
    barraPesquisa()->addWidget(grupo);
    edPesquisa = adicionaPesquisa(QStringLiteral("Nº Convênio:"), QStringLiteral("Button1"), Button1, true);
}

void TFrmConvenios::montaCabecalho()
{
    using Formato = TextoCabecalho (*)(const QString&, const QString&);
    // One row for each header label: the member to fill, its object name, the formatter, the
    // prefix and the field. The three formatters share one signature, which lets a function
    // pointer choose between text, money and date. A new label needs only a new row here and its
    // member.
    const struct {
        QLabel* TFrmConvenios::*rotulo;
        const char* nome;
        Formato formato;
        const char* prefixo;
        const char* campo;
    } rotulos[] = {
        {&TFrmConvenios::lblNumero, "lblNumero", campoTexto, "Nº Convênio: ", "NUMERO"},
        {&TFrmConvenios::lblAno, "lblAno", campoTexto, "Ano: ", "ANO"},
        {&TFrmConvenios::lblProcesso, "lblProcesso", campoTexto, "Processo: ", "PROCESSO"},
        {&TFrmConvenios::lblTipo, "lblTipo", campoTexto, "Tipo: ", "TIPO"},
        {&TFrmConvenios::lblValor, "lblValor", campoValor, "Valor: ", "VALOR"},
        {&TFrmConvenios::lblContrapartida, "lblContrapartida", campoValor, "Valor Contrapartida: ", "VALORCONTRAPARTIDA"},
        {&TFrmConvenios::lblConcessor, "lblConcessor", campoTexto, "Concessor: ", "CONCESSOR"},
        {&TFrmConvenios::lblFavorecido, "lblFavorecido", campoTexto, "Favorecido: ", "FAVORECIDO"},
        {&TFrmConvenios::lblValorAditamento, "lblValorAditamento", campoValor, "Valor Aditamento: ", "VALORADITAMENTO"},
        {&TFrmConvenios::lblInicio, "lblInicio", campoData, "Início: ", "INICIO"},
        {&TFrmConvenios::lblFim, "lblFim", campoData, "Fim: ", "FIM"},
        {&TFrmConvenios::lblObjeto, "lblObjeto", campoTexto, "", "OBJETO"},
    };
    // Writes each new label into the member that its row points to. Only lblObjeto gets the height
    // of a memo, as it holds the long description; the others take one line.
    for (const auto& r : rotulos)
        this->*r.rotulo = rotuloCabecalho(QString::fromLatin1(r.nome),
                                          r.formato(QString::fromUtf8(r.prefixo), QString::fromLatin1(r.campo)),
                                          r.rotulo == &TFrmConvenios::lblObjeto ? kLinhasMemo : 1);
}

void TFrmConvenios::montaEntrada()
{
    RzBitBtn1->setText(QStringLiteral("&Incluir Registro"));
    btnCancelarCota->setText(QStringLiteral("&Excluir Registro"));
    // The base class's button gets a second pointer and a new object name. F2 is bound by name, so
    // the renaming has to come before defineBotaoF2.
    btnSelecionarArquivo = Button5;
    btnSelecionarArquivo->setObjectName(QStringLiteral("btnSelecionarArquivo"));
    defineBotaoF2(edArquivo, QStringLiteral("btnSelecionarArquivo"));

    QGridLayout* g = entrada();
    const int linha = proximaLinhaEntrada();
    rbArquivoAnexo = new QRadioButton(QStringLiteral("Arquivo"), gbDocumento);
    rbArquivoAnexo->setObjectName(QStringLiteral("rbArquivoAnexo"));
    rbLinkAnexo = new QRadioButton(QStringLiteral("Link"), gbDocumento);
    rbLinkAnexo->setObjectName(QStringLiteral("rbLinkAnexo"));
    rbArquivoAnexo->setChecked(true);
    auto* tipo = new QHBoxLayout;
    tipo->addWidget(rbArquivoAnexo);
    tipo->addWidget(rbLinkAnexo);
    tipo->addStretch();
    g->addLayout(tipo, linha, 1, 1, 3);
    lblTipoTce = rotulo(QStringLiteral("lblTipoTce"), QStringLiteral("Tipo Tce:"), gbDocumento);
    cbTipoTCE = new QComboBox(gbDocumento);
    cbTipoTCE->setObjectName(QStringLiteral("cbTipoTCE"));
    // The code travels as item data beside the text, since the position in the box is not the
    // code.
    for (const auto& [codigo, texto] : tiposTce())
        cbTipoTCE->addItem(texto, codigo);
    // Qt selects the first item added to an empty box. Without this line, type 7 would be saved
    // for an operator who had chosen nothing.
    cbTipoTCE->setCurrentIndex(-1);
    g->addWidget(lblTipoTce, linha + 1, 0);
    g->addWidget(cbTipoTCE, linha + 1, 1, 1, 3);
    // Hidden for everyone at first; FormShow reveals the pair for MS. RzBitBtn1Click later uses
    // this hidden state to decide whether a type is saved.
    lblTipoTce->hide();
    cbTipoTCE->hide();
    connect(rbArquivoAnexo, &QRadioButton::clicked, this, &TFrmConvenios::rbArquivoAnexoClick);
    connect(rbLinkAnexo, &QRadioButton::clicked, this, &TFrmConvenios::rbLinkAnexoClick);
}

// MS entities classify the files by the audit court's document type.
void TFrmConvenios::FormShow()
{
    TFrmDocumentosBase::FormShow();
    // cadcli may be null, and the type fields then stay hidden.
    if (dm()->cadcli() && dm()->cadcli()->Estado() == QStringLiteral("MS")) {
        gbDocumento->setMinimumHeight(gbDocumento->sizeHint().height() + 30);
        lblTipoTce->show();
        cbTipoTCE->show();
    }
}

void TFrmConvenios::parametrosDaLista()
{
    // No year is passed, because the query filters by entity only.
    cdsLista.params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
}

void TFrmConvenios::FiltraTipoConvenio(const QString& tipo)
{
    if (tipo == QStringLiteral("Recebidos"))
        condicaoTipo_ = QStringLiteral(" AND C.TIPO IN (4, 5, 6, 7, 13)");
    else if (tipo == QStringLiteral("Repasses"))
        condicaoTipo_ = QStringLiteral(" AND C.TIPO IN (1, 2, 3, 8, 9, 10, 11, 12)");
    else
        condicaoTipo_.clear();
    // The list is closed before its query changes. The old parameters are then dropped and EMPRESA
    // is given again, since the reopened query needs it.
    cdsLista.close();
    sqlLista.setSQL(textoListaConvenios(condicaoTipo_));
    cdsLista.params().clear();
    parametrosDaLista();
    cdsLista.open();
}

void TFrmConvenios::abreDocumentosDoRegistro(ClientDataSet& docs)
{
    // Attachments are found by the agreement's key and not by its number, matching the FK_CADCONV
    // that preencheAnexo writes.
    docs.params().add(QStringLiteral("CODCONVENIO"))
        .setValue(cdsLista.fieldByName(QStringLiteral("PK_CADCONV")).asLargeInt());
    docs.open();
}

QString TFrmConvenios::textoDetalhe() const
{
    return QStringLiteral("Convênio %1 - %2")
        .arg(cdsLista.fieldByName(QStringLiteral("NUMERO")).asString(),
             cdsLista.fieldByName(QStringLiteral("CONVENIO_1")).asString());
}

bool TFrmConvenios::temPrevia(const DataSet& linha) const
{
    // TIPOANEXO is computed by the attachment query. A row that has both a link and a file counts
    // as ARQUIVO and so keeps its preview.
    return linha.fieldByName(QStringLiteral("TIPOANEXO")).asString() != QStringLiteral("LINK");
}

// The agreement's attachments are edited through an empty editing list.
void TFrmConvenios::preparaDetalhe()
{
    ClientDataSet& conv = dm()->cdsConv;
    conv.close();
    // The key -1 is there to match no row, which leaves the dataset open but empty and ready for
    // append.
    conv.params().add(QStringLiteral("IDCONVENIO")).setValue(-1);
    conv.open();
}

void TFrmConvenios::Button1Click()
{
    if (!cdsLista.active())
        return;
    // Filtering is off while the condition is replaced and comes back on at the end. An empty box
    // removes the condition, so all agreements show again.
    cdsLista.setFiltered(false);
    const QString texto = edPesquisa->text();
    if (texto.isEmpty()) {
        cdsLista.filter = {};
    } else {
        // The added % makes this a search by beginning: "12" becomes "12%", which matches 12/2024
        // and also 120. A % typed by the operator works as a wildcard as well: "%5" finds numbers
        // that contain a 5.
        const QString padrao = texto + QStringLiteral("%");
        // The pattern is captured by value because the filter is still used after this method
        // returns.
        cdsLista.filter = [padrao](DataSet& ds) {
            return correspondeLike(ds.fieldByName(QStringLiteral("NUMERO")).asString(), padrao);
        };
    }
    cdsLista.setFiltered(true);
}

void TFrmConvenios::rbArquivoAnexoClick()
{
    lblDescricao->setText(QStringLiteral("Descrição do Arquivo"));
    // The same box serves for descriptions and links. On the way back from a link Qt cuts a text
    // longer than 50 characters down to the limit.
    edDescricao->setMaxLength(50);
    for (QWidget* w : std::initializer_list<QWidget*>{lblArquivo, edArquivo, btnSelecionarArquivo})
        w->setEnabled(true);
}

void TFrmConvenios::rbLinkAnexoClick()
{
    lblDescricao->setText(QStringLiteral("Caminho do Link"));
    // A link needs far more room than a description. The file fields are disabled below because a
    // link carries no file.
    edDescricao->setMaxLength(2048);
    for (QWidget* w : std::initializer_list<QWidget*>{lblArquivo, edArquivo, btnSelecionarArquivo})
        w->setEnabled(false);
}

void TFrmConvenios::preencheAnexo(DataSet& ds)
{
    // Fills what files and links have in common, from the current agreement. The list calls the
    // number NUMERO and the year ANO, so these two cannot go through copiaDoRegistro, which is
    // given one name for both sides.
    ds.fieldByName(QStringLiteral("NUMCONV")).setValue(cdsLista.fieldByName(QStringLiteral("NUMERO")).value());
    ds.fieldByName(QStringLiteral("EXERCICIO")).setValue(cdsLista.fieldByName(QStringLiteral("ANO")).asString());
    copiaDoRegistro(ds, {"EMPRESA", "PROCESSO"});
    ds.fieldByName(QStringLiteral("DATA_INCLUSAO")).setValue(hoje());
    ds.fieldByName(QStringLiteral("USUARIO")).setValue(vUsuarioNome);
    // This key ties the attachment to the agreement. The attachment list selects by it, so a row
    // saved without it would not appear there.
    ds.fieldByName(QStringLiteral("FK_CADCONV")).setValue(cdsLista.fieldByName(QStringLiteral("PK_CADCONV")).value());
}

// Each attachment ends with Confirmar: the operator sees the list page.
void TFrmConvenios::RzBitBtn1Click()
{
    if (rbLinkAnexo->isChecked()) {
        incluiLink();
        return;
    }
    // Three steps go to the base class: append the row, fill it, and finish by clearing the entry
    // and returning through BtnOkClick. The append needs cdsConv open, which preparaDetalhe takes
    // care of.
    incluiDocumento(
        []() -> ClientDataSet& {
            ClientDataSet& conv = dm()->cdsConv;
            conv.append();
            return conv;
        },
        [this](DataSet& ds) {
            preencheAnexo(ds);
            // isHidden tells whether the box itself was hidden, whatever the state of its parents.
            // For MS, choosing "10 – Texto de Convênio ou Aditivo ao Convênio" stores 10; with no
            // choice the index is -1 and the field is left alone.
            if (!cbTipoTCE->isHidden() && cbTipoTCE->currentIndex() >= 0)
                ds.fieldByName(QStringLiteral("TIPO_TCE")).setValue(cbTipoTCE->currentData());
        },
        [this] {
            limpaEntrada();
            BtnOkClick();
        });
}

// A link is published as typed, unless it would run code in the reader's
// browser or read the reader's own files.
void TFrmConvenios::incluiLink()
{
    if (!exigeRegistro())
        return;
    const QString link = edDescricao->text();
    // Spaces are ignored only in the test for an empty link; the text is stored exactly as typed.
    // The two refusals have different messages, and both put the operator back in the box.
    if (link.trimmed().isEmpty() || !linkPublicavel(link)) {
        dialogos().mensagemPadrao(link.trimmed().isEmpty() ? QStringLiteral("Informe o caminho do link antes de incluir!")
                                                           : textoLinkRecusado(),
                                  mtInformation, mbOK, QStringLiteral("Atenção"));
        edDescricao->setFocus();
        return;
    }
    ClientDataSet& conv = dm()->cdsConv;
    try {
        conv.append();
        preencheAnexo(conv);
        conv.fieldByName(QStringLiteral("LINKPDF")).setValue(link);
        conv.post();
    } catch (const std::exception& e) {
        // The row is cancelled only if it is still being inserted, since append itself may have
        // failed. Otherwise a half-filled row would stay behind in the shared dataset. The typed
        // link is kept, so the operator can try again.
        if (conv.state() == DataSetState::Insert)
            conv.cancel();
        mostraErro(e);
        return;
    }
    limpaEntrada();
    BtnOkClick();
}

// Only on the detail page, for the attachment chosen in its grid.
void TFrmConvenios::btnCancelarCotaClick()
{
    ClientDataSet& conv = dm()->cdsConv;
    // The editing dataset must already be open, which preparaDetalhe does on entering the detail
    // page, and the grid must have a row to delete.
    if (!conv.active() || !cdsListaConv.active() || cdsListaConv.isEmpty())
        return;
    try {
        // Reloads the editing dataset with the row chosen in the grid, because until now it held
        // none or another one. exclui then works on that single row.
        conv.close();
        conv.params().add(QStringLiteral("IDCONVENIO"))
            .setValue(cdsListaConv.fieldByName(QStringLiteral("ID_CONVENIO")).asLargeInt());
        conv.open();
    } catch (const std::exception& e) {
        mostraErro(e);
        return;
    }
    documentos_.exclui(conv, [this] { BtnOkClick(); });
}

void abreConvenios(QWidget* dono)
{
    abreTela<TFrmConvenios>(dono);
}

} // namespace orvo
