/*
 * Describes five document listings and opens each one in its own window. A description function
 * fills a DescricaoListaDocumentos with captions, SQL text, filter columns and the fields the
 * report groups by and prints. Each window class passes its description to the TFrmListaDocumentos
 * constructor, which supplies the behaviour. instalaListasDocumentos then registers, under the
 * window name in each description, a function that creates and runs the matching class. The column
 * names in a description must agree with the aliases and output columns of its own SELECT, so the
 * two have to be changed together.
 */
#include "app/relatorios/ListasDocumentos.h"

#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Pesquisa.h"
#include "app/documentos/TelaDocumentos.h"

#include <memory>

namespace orvo {

namespace {

const QString kGrupoContrato = QStringLiteral("Contrato nº:");

} // namespace

// The %1 in the select stands right before JOIN, so the text put there decides the kind of join.
// INNER keeps only contracts that have a row in TRANSP_CONTRATOS, while LEFT also keeps the
// others, with their B columns null.
DescricaoListaDocumentos descricaoListaDocContratos()
{
    DescricaoListaDocumentos d;
    // Also the name under which instala registers the window's opener, so it has to differ between
    // the five descriptions.
    d.nomeJanela = QStringLiteral("FrmListaDocContratos");
    d.tituloJanela = QStringLiteral(" LISTAGEM DE ANEXOS DOS CONTRATOS");
    d.rotuloNumero = QStringLiteral("Número do Contrato");
    d.nomeEdicaoNumero = QStringLiteral("edContrato");
    // Filter columns carry the table alias because both joined tables have a CODIGO and an
    // EMPRESA, and a bare name would be ambiguous in the SQL.
    d.colunaNumero = QStringLiteral("A.CODIGO");
    d.rotuloComAnexos = QStringLiteral("Apenas contratos com anexos.");
    // The logins come from the attachments table, not from CONTRATOS, so someone who has attached
    // nothing does not appear. Null logins are left out.
    d.sqlUsuarios = QStringLiteral("SELECT DISTINCT LOGIN FROM TRANSP_CONTRATOS WHERE LOGIN IS NOT NULL");
    d.colunaData = QStringLiteral("B.LOGDTAINCLUI");
    d.colunaUsuario = QStringLiteral("B.LOGIN");
    // The entity is part of the join: two entities may use the same code.
    d.selecao = QStringLiteral(
        "SELECT A.ANO, A.CODIGO, B.ID_CONTRATO, B.EMPRESA, B.NUMLIC, B.ARQUIVO_TIPO, B.ARQUIVO_DESCRICAO, "
        "B.LOGIN_NUMERO, B.LOGIN, B.LOGDTAINCLUI, B.SOBRE_COVID, A.OBJETO, A.EMPRESA AS EMPRESA_CONTRATO "
        "FROM CONTRATOS A %1 JOIN TRANSP_CONTRATOS B ON B.DB = A.DB AND B.CODIGO = A.CODIGO AND B.EMPRESA = A.EMPRESA");
    d.aliasDB = QStringLiteral("A");
    // The numbers are positions in the select list: 1 is ANO, 2 is CODIGO and 13 is
    // EMPRESA_CONTRATO. Adding or moving a column before the thirteenth changes the sort. Position
    // 13 keeps the rows of one entity together when two entities use the same code in the same
    // year.
    d.ordem = QStringLiteral(" ORDER BY 1, 2, 13, B.LOGDTAINCLUI");
    d.tituloRelatorio = d.rotuloRelatorio = QStringLiteral("LISTAGEM DE ANEXOS DE CONTRATOS");
    // These are names of result columns, so they take no alias prefix. EMPRESA_CONTRATO is the
    // contract's own entity: unlike B.EMPRESA, it does not turn null when a LEFT join finds no
    // attachment.
    d.chavesGrupo = {QStringLiteral("CODIGO"), QStringLiteral("EMPRESA_CONTRATO")};
    // Pairs of caption and result column. The second column, OBJETO, is printed under the
    // contract's number.
    d.cabecalhoGrupo = {{kGrupoContrato, QStringLiteral("CODIGO")}, {QString(), QStringLiteral("OBJETO")}};
    d.camposDetalhe = {QStringLiteral("LOGDTAINCLUI"), QStringLiteral("LOGIN"), QStringLiteral("ARQUIVO_DESCRICAO")};
    return d;
}

// The first selected column takes the two characters after the slash in PROCLIC: for "0012/24" the
// slash is at position 5, so reading starts at 6 and gives "24". Without a slash POSITION gives 0,
// and the first two characters are taken instead. OBS is cut to 150 characters, which bounds the
// text of the group header.
DescricaoListaDocumentos descricaoListaDocLicitacao()
{
    DescricaoListaDocumentos d;
    d.nomeJanela = QStringLiteral("FrmListaDocLicitacao");
    d.tituloJanela = QStringLiteral(" LISTAGEM DE ANEXOS DAS LICITAÇÕES");
    d.rotuloNumero = QStringLiteral("Número da Licitação");
    d.nomeEdicaoNumero = QStringLiteral("edLicitacao");
    d.colunaNumero = QStringLiteral("A.PROCLIC");
    // The year filter uses the attachment's column. The contracts description leaves this field
    // unset.
    d.colunaExercicio = QStringLiteral("B.EXERCICIO");
    d.rotuloComAnexos = QStringLiteral("Apenas Licitações com anexos.");
    d.sqlUsuarios = QStringLiteral("SELECT DISTINCT USUARIO FROM TRANSP_LICITACOES WHERE USUARIO IS NOT NULL");
    d.colunaData = QStringLiteral("B.DATA_INCLUSAO");
    d.colunaUsuario = QStringLiteral("B.USUARIO");
    d.selecao = QStringLiteral(
        "SELECT SUBSTRING(A.PROCLIC FROM POSITION('/' IN A.PROCLIC) + 1 FOR 2) AS ANO_LICITACAO, A.PROCLIC, "
        "B.ID_LICITACAO, B.EMPRESA, B.EXERCICIO, B.NUMLIC, B.ARQUIVO_DESCRICAO, B.ARQUIVO_TIPO, B.USUARIO, "
        "B.DATA_INCLUSAO, CAST(SUBSTRING(A.OBS FROM 1 FOR 150) AS VARCHAR(150)) AS OBS "
        "FROM CADLICITACAO A %1 JOIN TRANSP_LICITACOES B ON B.DB = A.DB AND B.NUMLIC = A.NUMLIC");
    d.aliasDB = QStringLiteral("A");
    // Sorts by the year taken from PROCLIC, then by PROCLIC itself. Since the first value derives
    // from the second, the rows of one tender stay adjacent, as the grouping needs.
    d.ordem = QStringLiteral(" ORDER BY 1, 2");
    d.tituloRelatorio = d.rotuloRelatorio = QStringLiteral("LISTAGEM DE ANEXOS DE LICITAÇÕES");
    d.chavesGrupo = {QStringLiteral("PROCLIC")};
    d.cabecalhoGrupo = {{QStringLiteral("Licitação nº:"), QStringLiteral("PROCLIC")}, {QString(), QStringLiteral("OBS")}};
    d.camposDetalhe = {QStringLiteral("DATA_INCLUSAO"), QStringLiteral("USUARIO"), QStringLiteral("ARQUIVO_DESCRICAO")};
    return d;
}

// The join matches number, entity and year (EXERCICIO against ANO), so an agreement number used
// again in another year or entity does not pick up the wrong attachments. EXERCICIO is read from
// the attachment side and is therefore null for an agreement that a LEFT join keeps without one.
DescricaoListaDocumentos descricaoListaDocConvenio()
{
    DescricaoListaDocumentos d;
    d.nomeJanela = QStringLiteral("FrmListaDocConvenio");
    d.tituloJanela = QStringLiteral(" LISTAGEM DE ANEXOS DOS REP. E TRANSF.");
    d.rotuloNumero = QStringLiteral("Número do convênio");
    d.nomeEdicaoNumero = QStringLiteral("edConvenio");
    d.colunaNumero = QStringLiteral("A.NUMCONV");
    d.colunaExercicio = QStringLiteral("B.EXERCICIO");
    d.rotuloComAnexos = QStringLiteral("Apenas Convênios com anexos.");
    d.sqlUsuarios = QStringLiteral("SELECT DISTINCT USUARIO FROM TRANSP_CONVENIOS WHERE USUARIO IS NOT NULL");
    d.colunaData = QStringLiteral("B.DATA_INCLUSAO");
    d.colunaUsuario = QStringLiteral("B.USUARIO");
    d.selecao = QStringLiteral(
        "SELECT B.EXERCICIO, A.NUMCONV, B.ID_CONVENIO, B.EMPRESA, B.ARQUIVO_DESCRICAO, B.ARQUIVO_TIPO, B.USUARIO, "
        "B.DATA_INCLUSAO, A.NOME FROM CADCONV A %1 JOIN TRANSP_CONVENIOS B ON B.DB = A.DB AND B.NUMCONV = A.NUMCONV "
        "AND B.EMPRESA = A.EMPRESA AND B.EXERCICIO = A.ANO");
    d.aliasDB = QStringLiteral("A");
    d.ordem = QStringLiteral(" ORDER BY 1, 2");
    d.tituloRelatorio = d.rotuloRelatorio = QStringLiteral("LISTAGEM DE ANEXOS DE REPASSES E TRANSFERÊNCIAS");
    d.chavesGrupo = {QStringLiteral("NUMCONV")};
    d.cabecalhoGrupo = {{QStringLiteral("Convênio nº:"), QStringLiteral("NUMCONV")}, {QString(), QStringLiteral("NOME")}};
    d.camposDetalhe = {QStringLiteral("DATA_INCLUSAO"), QStringLiteral("USUARIO"), QStringLiteral("ARQUIVO_DESCRICAO")};
    return d;
}

// Unlike the other four, this listing reads a single table. Its select has no %1 and no aliases,
// and the number filter, group keys and sort order keep the defaults of the structure.
DescricaoListaDocumentos descricaoListaAtosEPubl()
{
    DescricaoListaDocumentos d;
    d.nomeJanela = QStringLiteral("FrmListaAtosEPubl");
    d.tituloJanela = QStringLiteral(" LISTAGEM DE ARQUIVOS ATOS E PUBLICAÇÃO");
    d.grupoData = QStringLiteral("Período");
    d.rotuloTipos = QStringLiteral("Tipo (Lei, Decreto, Norma, etc.)");
    // The kinds come from the screen that edits the acts, so the filter and that screen share one
    // list. They are matched against the column named in colunaTipos.
    d.tipos = TFrmAtosPublicacoes::tiposAto();
    d.colunaTipos = QStringLiteral("TIPO");
    d.sqlUsuarios = QStringLiteral("SELECT DISTINCT USUARIO FROM TRANSP_ATOS_PUBLICACOES WHERE USUARIO IS NOT NULL");
    d.colunaData = QStringLiteral("DATA_PUBLICACAO");
    d.colunaUsuario = QStringLiteral("USUARIO");
    d.selecao = QStringLiteral(
        "SELECT ID_ATO, TIPO, NUMERO, DESCRICAO, DATA_PUBLICACAO, EMPRESA, ATRIBUICOES, USUARIO, ARQUIVO_TIPO "
        "FROM TRANSP_ATOS_PUBLICACOES");
    // Title and label are set apart here because they differ in their accents; the other
    // descriptions use one text for both.
    d.tituloRelatorio = QStringLiteral("LISTAGEM DE ATOS E PUBLICACOES");
    d.rotuloRelatorio = QStringLiteral("LISTAGEM DE ATOS E PUBLICAÇÕES");
    d.camposDetalhe = {QStringLiteral("DATA_PUBLICACAO"), QStringLiteral("USUARIO"), QStringLiteral("DESCRICAO")};
    return d;
}

// Starts from the payments view, so a commitment paid in three instalments gives at least three
// rows, and more when an instalment has several documents. The INNER joins drop payments without a
// matching supplier, budget line, agreement or unit. The %1 governs only the join to the
// documents.
DescricaoListaDocumentos descricaoListaDocTerceiroSetor()
{
    DescricaoListaDocumentos d;
    d.nomeJanela = QStringLiteral("FrmListaDocTerceiroSetor");
    d.tituloJanela = QStringLiteral(" LISTAGEM DE ANEXOS TERCEIRO SETOR");
    d.rotuloNumero = QStringLiteral("Número do Empenho");
    d.nomeEdicaoNumero = QStringLiteral("edEmpenho");
    d.colunaNumero = QStringLiteral("DESPES.NEMPG");
    // The commitment number is an integer here, whereas the other descriptions leave tipoNumero at
    // its default.
    d.tipoNumero = TipoNumero::Inteiro;
    d.rotuloComAnexos = QStringLiteral("Apenas empenhos com anexos.");
    d.sqlUsuarios = QStringLiteral("SELECT DISTINCT LOGIN FROM TRANSP_TERCEIROSETOR WHERE LOGIN IS NOT NULL");
    d.colunaData = QStringLiteral("TRANSP_TERCEIROSETOR.LOGDTAINCLUI");
    d.colunaUsuario = QStringLiteral("TRANSP_TERCEIROSETOR.LOGIN");
    // The third-sector screen's paid instalments of modality 50 with their documents.
    d.selecao = QStringLiteral(
        "SELECT DESFOR.NOME, DESPES.NEMPG, DESPES.DATAE, VIEWVAPAG.DTPAG, TRANSP_TERCEIROSETOR.ID_TERCEIROSETOR, "
        "VIEWVAPAG.PKEMP, VIEWVAPAG.NUMSUB, TRANSP_TERCEIROSETOR.EXERCICIO, TRANSP_TERCEIROSETOR.EMPRESA, "
        "TRANSP_TERCEIROSETOR.PROCESSO, TRANSP_TERCEIROSETOR.ARQUIVO_TIPO, TRANSP_TERCEIROSETOR.ARQUIVO_DESCRICAO, "
        "TRANSP_TERCEIROSETOR.LOGIN, TRANSP_TERCEIROSETOR.LOGIN_NUMERO, TRANSP_TERCEIROSETOR.LOGDTAINCLUI "
        "FROM VIEWVAPAG "
        "INNER JOIN DESPES ON DESPES.PKEMP = VIEWVAPAG.PKEMP "
        "INNER JOIN DESSUB ON DESSUB.PKEMP = VIEWVAPAG.PKEMP AND DESSUB.NUMSUB = VIEWVAPAG.NUMSUB "
        "INNER JOIN DESFOR ON DESFOR.CODIF = DESPES.CODIF "
        "INNER JOIN DESDIS ON DESDIS.FICHA = DESPES.FICHA "
        "INNER JOIN CADCONV ON CADCONV.CONVENIO = DESPES.CONVENIO "
        "INNER JOIN TABUNIDADE ON TABUNIDADE.CODLO = DESDIS.CODLO "
        "LEFT JOIN EXTRA ON EXTRA.FICHA = DESDIS.FICHA_EXTRA AND EXTRA.EMPRESA = DESPES.EMPRESA "
        "%1 JOIN TRANSP_TERCEIROSETOR ON TRANSP_TERCEIROSETOR.PKEMP = VIEWVAPAG.PKEMP "
        "AND TRANSP_TERCEIROSETOR.EMPRESA = DESDIS.EMPRESA AND TRANSP_TERCEIROSETOR.NUMSUB = VIEWVAPAG.NUMSUB "
        "WHERE DESPES.MODALIDADE = 50");
    // The select already ends in a WHERE for the modality, so further conditions have to be added
    // with AND. A second WHERE would make the SQL invalid.
    d.selecaoTemWhere = true;
    d.aliasDB = QStringLiteral("DESPES");
    // The group needs its rows together.
    d.ordem = QStringLiteral(" ORDER BY DESPES.NEMPG, VIEWVAPAG.NUMSUB, TRANSP_TERCEIROSETOR.LOGDTAINCLUI");
    d.tituloRelatorio = d.rotuloRelatorio = QStringLiteral("LISTAGEM DE ANEXOS DE TERCEIRO SETOR");
    // A header per instalment: "Parcela:" names it.
    d.chavesGrupo = {QStringLiteral("NEMPG"), QStringLiteral("NUMSUB")};
    d.cabecalhoGrupo = {{QStringLiteral("Empenho:"), QStringLiteral("NEMPG")},
                        {QStringLiteral("Parcela:"), QStringLiteral("NUMSUB")}};
    d.camposDetalhe = {QStringLiteral("LOGDTAINCLUI"), QStringLiteral("LOGIN"), QStringLiteral("ARQUIVO_DESCRICAO")};
    return d;
}

// The window classes differ only in the description they pass up. Each construction builds a fresh
// one, so an open window does not depend on the description used at registration.
TFrmListaDocContratos::TFrmListaDocContratos(QWidget* parent)
    : TFrmListaDocumentos(parent, descricaoListaDocContratos()) {}
TFrmListaDocLicitacao::TFrmListaDocLicitacao(QWidget* parent)
    : TFrmListaDocumentos(parent, descricaoListaDocLicitacao()) {}
TFrmListaDocConvenio::TFrmListaDocConvenio(QWidget* parent)
    : TFrmListaDocumentos(parent, descricaoListaDocConvenio()) {}
TFrmListaAtosEPubl::TFrmListaAtosEPubl(QWidget* parent)
    : TFrmListaDocumentos(parent, descricaoListaAtosEPubl()) {}
TFrmListaDocTerceiroSetor::TFrmListaDocTerceiroSetor(QWidget* parent)
    : TFrmListaDocumentos(parent, descricaoListaDocTerceiroSetor()) {}

namespace {

// Only the window's name is taken from the description. The class to create is fixed by the
// template argument, so the lambda captures nothing and stays valid after the temporary
// description is gone.
template <class Janela> void instala(const DescricaoListaDocumentos& descricao)
{
    definirAbreListaDocumentos(descricao.nomeJanela, [](QWidget* dono) {
        // Owned by the lambda, so the window is freed when the dialog returns or throws and does
        // not pile up under its parent.
        const auto janela = std::make_unique<Janela>(dono);
        executaDialogo(*janela);
    });
}

} // namespace

// Class and description must be paired correctly on each line: the description supplies the name
// and the class supplies the window, so a mix-up would open the wrong listing under a valid name.
void instalaListasDocumentos()
{
    instala<TFrmListaDocContratos>(descricaoListaDocContratos());
    instala<TFrmListaDocLicitacao>(descricaoListaDocLicitacao());
    instala<TFrmListaDocConvenio>(descricaoListaDocConvenio());
    instala<TFrmListaAtosEPubl>(descricaoListaAtosEPubl());
    instala<TFrmListaDocTerceiroSetor>(descricaoListaDocTerceiroSetor());
}

} // namespace orvo
