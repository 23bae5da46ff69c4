#include "app/parametros/ImportaAnterior.h"

#include "data/BaseDados.h"
#include "data/EventosPendentes.h"
#include "data/TrataErros.h"
#include "db/fbx.h"
#include "toolkit/Dialogos.h"

#include <utility>
#include <vector>

namespace orvo {

// One routine of the import: where its rows come from and how each one is
// found, keyed and copied in the current year.
struct RotinaImportacao {
    const char* chaveLista; // its key in RotinasImportar
    const char* tabela;
    const char* rotulo;     // the summary's label
    const char* aviso;      // the worker window's text while it runs
    const char* contagem;   // rows of the previous year (no filter)
    const char* colunas;    // the page's columns and FROM part
    bool filtraPagina;      // the register's condition before the order
    const char* ordem;
    ClientDataSet Tdm::*destino;
    const char* chave;      // the key column
    // The destination's parameters and the old row's columns they take.
    std::vector<std::pair<const char*, const char*>> abertura;
    bool localizaChave;     // after opening, the row is located by its key
    // Tenders and third sector take a new key when the old one is used by
    // another row of the current year.
    const char* chaveUsada;
    std::vector<const char*> copiadas;
    const char* arquivo;        // the old row's file by its key (":ID")
    bool filtraArquivo;         // the register's condition after it
    std::vector<const char*> colunasArquivo; // written into the row
    // Contracts and tenders: the file goes to the row just written through
    // the generic write chain.
    const char* controleSeparado;
    const char* separado;       // ":ID" and ":DB_LINHA"
    bool separadoPelaLinhaFinal; // the row's final key and DB (else the old ones)
};

namespace {

constexpr int kPagina = 50;

const std::vector<const char*> kColunasEquipe{"DE_EQUIPE", "NOME", "ENDERECO", "BAIRRO", "COMPLEMENTO", "CEP",
                                              "MUNICIPIO", "UF", "FONE1", "FONE2", "HORARIO_ATENDIMENTO",
                                              "PORTAL", "EMAIL", "ORDEM", "EMPRESA", "SOBRE_EQUIPE"};
const std::vector<const char*> kColunasSecretaria{"DE_SECRETARIA", "NOME", "ENDERECO", "BAIRRO", "COMPLEMENTO", "CEP",
                                                  "MUNICIPIO", "UF", "FONE1", "FONE2", "HORARIO_ATENDIMENTO",
                                                  "PORTAL", "EMAIL", "ORDEM", "EMPRESA", "SOBRE_SECRETARIA"};

const RotinaImportacao kParametros{
    "Parametros", "TRANSP_PARAMETROS", "Parâmetros : ", "Aguarde... Importanto Parâmetros!",
    "SELECT COUNT(ID_PARAM) FROM TRANSP_PARAMETROS",
    " id_param, chave, descricao, valor, ARQUIVO_TIPO ,ARQUIVO_DESCRICAO, EMPRESA, PK_TRANSP_PARAMETROS, DB "
    " FROM TRANSP_PARAMETROS ",
    true, " ORDER BY ID_PARAM ", &Tdm::cdsParam, "ID_PARAM", {{"ID_PARAM", "ID_PARAM"}}, false, nullptr,
    {"CHAVE", "DESCRICAO", "VALOR", "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO", "EMPRESA"},
    "SELECT arquivo, SCRIPTS FROM TRANSP_PARAMETROS WHERE ID_PARAM = :ID", false, {"ARQUIVO", "SCRIPTS"},
    nullptr, nullptr, false};

const RotinaImportacao kAtos{
    "Atos", "TRANSP_ATOS_PUBLICACOES", "Atos e Publicações : ", "Aguarde... Importanto Atos e Publicações!",
    "SELECT COUNT(ID_ATO) FROM TRANSP_ATOS_PUBLICACOES",
    " ID_ATO, TIPO, NUMERO, DESCRICAO, DATA_PUBLICACAO, ARQUIVO_TIPO, EMPRESA, ATRIBUICOES, USUARIO, ID_ANEXOS, "
    "ID_FX_ARQUIVO, ID_FX_PASTA, PK_TRANSP_ATOS_PUBLICACOES, DB FROM TRANSP_ATOS_PUBLICACOES",
    false, " ORDER BY ID_ATO ", &Tdm::cdsAtos, "ID_ATO", {{"ID", "ID_ATO"}}, false, nullptr,
    {"TIPO", "NUMERO", "DESCRICAO", "DATA_PUBLICACAO", "ARQUIVO_TIPO", "EMPRESA", "ATRIBUICOES", "USUARIO",
     "ID_ANEXOS", "ID_FX_ARQUIVO", "ID_FX_PASTA"},
    "SELECT arquivo FROM TRANSP_ATOS_PUBLICACOES WHERE ID_ATO = :ID", false, {"ARQUIVO"}, nullptr, nullptr, false};

const RotinaImportacao kEquipe{
    "EquipeGoverno", "TRANSP_EQUIPE_GOVERNO", "Equipe de Governo : ", "Aguarde... Importanto Equipe de Governo!",
    "SELECT COUNT(ID_EQUIPE) FROM TRANSP_EQUIPE_GOVERNO", " * FROM TRANSP_EQUIPE_GOVERNO", false,
    " ORDER BY ID_EQUIPE ", &Tdm::cdsEquipe, "ID_EQUIPE", {{"ID", "ID_EQUIPE"}}, false, nullptr, kColunasEquipe,
    nullptr, false, {}, nullptr, nullptr, false};

const RotinaImportacao kSecretarias{
    "Secretarias", "TRANSP_SECRETARIAS", "Secretarias : ", "Aguarde... Importanto Secretarias!",
    "SELECT COUNT(ID_SECRETARIA) FROM TRANSP_SECRETARIAS", " * FROM TRANSP_SECRETARIAS", false,
    " ORDER BY ID_SECRETARIA ", &Tdm::cdsSec, "ID_SECRETARIA", {{"ID", "ID_SECRETARIA"}}, false, nullptr,
    kColunasSecretaria, nullptr, false, {}, nullptr, nullptr, false};

const RotinaImportacao kContratos{
    "Contratos", "TRANSP_CONTRATOS", "Contratos : ", "Aguarde... Importanto Contratos!",
    "SELECT COUNT(ID_CONTRATO) FROM TRANSP_CONTRATOS",
    " id_contrato, codigo, EMPRESA, proclic, NUMLIC, arquivo_tipo, ARQUIVO_DESCRICAO, "
    " LOGIN, LOGIN_NUMERO, LOGDTAINCLUI, SOBRE_COVID, PK_TRANSP_CONTRATOS, DB, DT_REF_TCE, FK_CONTRATOSADITAMENTO, "
    "ID_ANEXOS, ID_FX_PASTA, ID_FX_ARQUIVO "
    " FROM TRANSP_CONTRATOS",
    false, " ORDER BY ID_CONTRATO ", &Tdm::cdsContrato, "ID_CONTRATO", {{"CODIGO", "CODIGO"}, {"EMPRESA", "EMPRESA"}},
    true, nullptr,
    {"CODIGO", "EMPRESA", "PROCLIC", "NUMLIC", "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO", "LOGIN", "LOGIN_NUMERO",
     "LOGDTAINCLUI", "SOBRE_COVID", "DT_REF_TCE", "FK_CONTRATOSADITAMENTO", "ID_ANEXOS", "ID_FX_ARQUIVO",
     "ID_FX_PASTA"},
    "SELECT arquivo FROM TRANSP_CONTRATOS WHERE id_contrato = :ID", false, {}, "CONTRATOS",
    "SELECT ID_CONTRATO, ARQUIVO, PK_TRANSP_CONTRATOS, DB FROM TRANSP_CONTRATOS "
    "WHERE ID_CONTRATO = :ID AND DB = :DB_LINHA",
    false};

const RotinaImportacao kConvenios{
    "Convenios", "TRANSP_CONVENIOS", "Convênios : ", "Aguarde... Importanto Convênios!",
    "SELECT COUNT(ID_CONVENIO) FROM TRANSP_CONVENIOS",
    " id_convenio, numconv, EXERCICIO, empresa, processo, arquivo_tipo, ARQUIVO_DESCRICAO, "
    " USUARIO, DATA_INCLUSAO, LINKPDF, PK_TRANSP_CONVENIOS, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA "
    " FROM TRANSP_CONVENIOS",
    false, " ORDER BY ID_CONVENIO ", &Tdm::cdsConv, "ID_CONVENIO", {{"IDCONVENIO", "ID_CONVENIO"}}, false, nullptr,
    {"NUMCONV", "EXERCICIO", "EMPRESA", "PROCESSO", "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO", "USUARIO", "DATA_INCLUSAO",
     "LINKPDF", "ID_ANEXOS", "ID_FX_ARQUIVO", "ID_FX_PASTA"},
    "SELECT arquivo FROM TRANSP_CONVENIOS WHERE ID_CONVENIO = :ID", false, {"ARQUIVO"}, nullptr, nullptr, false};

const RotinaImportacao kLicitacoes{
    "Licitacoes", "TRANSP_LICITACOES", "Licitações : ", "Aguarde... Importanto Licitações!",
    "SELECT COUNT(ID_LICITACAO) FROM TRANSP_LICITACOES",
    " id_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, NLICITACAO, ARQUIVO_TIPO ,ARQUIVO_DESCRICAO, "
    " USUARIO, DATA_INCLUSAO, SOBRE_COVID, PK_TRANSP_LICITACOES, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA "
    " FROM TRANSP_LICITACOES",
    false, " ORDER BY ID_LICITACAO ", &Tdm::cdsLic, "ID_LICITACAO", {{"PROCLIC", "PROCLIC"}, {"EMPRESA", "EMPRESA"}},
    true, "SELECT ID_LICITACAO FROM TRANSP_LICITACOES WHERE ID_LICITACAO = :ID",
    {"PROCLIC", "EMPRESA", "EXERCICIO", "NUMLIC", "NLICITACAO", "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO", "USUARIO",
     "DATA_INCLUSAO", "SOBRE_COVID", "ID_ANEXOS", "ID_FX_ARQUIVO", "ID_FX_PASTA"},
    "SELECT arquivo FROM TRANSP_LICITACOES WHERE ID_LICITACAO = :ID", false, {}, "LICITAÇÃO",
    "SELECT ID_LICITACAO, ARQUIVO, PK_TRANSP_LICITACOES, DB FROM TRANSP_LICITACOES "
    "WHERE ID_LICITACAO = :ID AND DB = :DB_LINHA",
    true};

const RotinaImportacao kTerceiroSetor{
    "TerceiroSetor", "TRANSP_TERCEIROSETOR", "Terceiro Setor : ", "Aguarde... Importando Terceiro Setor!",
    "SELECT COUNT(ID_TERCEIROSETOR) TOTAL FROM TRANSP_TERCEIROSETOR",
    " ID_TERCEIROSETOR, PKEMP, NUMSUB, EXERCICIO, EMPRESA, PROCESSO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, "
    " LOGIN, LOGIN_NUMERO, LOGDTAINCLUI, PK_TRANSP_TERCEIROSETOR, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA "
    " FROM TRANSP_TERCEIROSETOR ",
    true, " ORDER BY ID_TERCEIROSETOR ", &Tdm::cdsTerceiroSetor, "ID_TERCEIROSETOR",
    {{"COD", "PKEMP"}, {"EMPRESA", "EMPRESA"}, {"NUMSUB", "NUMSUB"}}, true,
    "SELECT ID_TERCEIROSETOR FROM TRANSP_TERCEIROSETOR WHERE ID_TERCEIROSETOR = :ID",
    {"PKEMP", "NUMSUB", "EXERCICIO", "EMPRESA", "PROCESSO", "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO", "LOGIN",
     "LOGIN_NUMERO", "LOGDTAINCLUI", "ID_ANEXOS", "ID_FX_ARQUIVO", "ID_FX_PASTA"},
    "SELECT ARQUIVO FROM TRANSP_TERCEIROSETOR WHERE ID_TERCEIROSETOR = :ID ", true, {"ARQUIVO"}, nullptr, nullptr,
    false};

QString texto(const char* s)
{
    return QString::fromUtf8(s);
}

void mostraErro(const QString& mensagem, const QString& titulo)
{
    dialogos().mensagemPadrao(mensagem, mtError, mbOK, titulo);
}

bool mesmoValor(const QVariant& a, const QVariant& b)
{
    const bool nulo = !a.isValid() || a.isNull(), outroNulo = !b.isValid() || b.isNull();
    if (nulo || outroNulo)
        return nulo == outroNulo;
    return a.toByteArray() == b.toByteArray();
}

// A transaction of the previous year's connection for a routine's reads,
// ended with it (a failure rolls it back with the rest).
class LeituraAnterior {
public:
    explicit LeituraAnterior(Connection& c) : c_(c)
    {
        if (!c_.inTransaction())
            c_.startTransaction();
    }
    ~LeituraAnterior()
    {
        try {
            if (c_.inTransaction())
                c_.commit();
        } catch (...) {
        }
    }
    LeituraAnterior(const LeituraAnterior&) = delete;
    LeituraAnterior& operator=(const LeituraAnterior&) = delete;

private:
    Connection& c_;
};

// A handler of a data-module chain left out while the import writes its rows.
class SemEvento {
public:
    using Evento = std::function<void(DataSet&)> DataSet::*;
    SemEvento(DataSet& ds, Evento evento, bool ativo) : ds_(ds), evento_(evento), ativo_(ativo)
    {
        if (ativo_)
            anterior_ = std::exchange(ds_.*evento_, {});
    }
    ~SemEvento()
    {
        if (ativo_)
            ds_.*evento_ = std::move(anterior_);
    }
    SemEvento(const SemEvento&) = delete;
    SemEvento& operator=(const SemEvento&) = delete;

private:
    DataSet& ds_;
    Evento evento_;
    bool ativo_;
    std::function<void(DataSet&)> anterior_;
};

} // namespace

ImportacaoAnterior::ImportacaoAnterior(Tdm& dados, ProgressoImportacao progresso)
    : dm_(dados), progresso_(std::move(progresso))
{
}

ImportacaoAnterior::~ImportacaoAnterior() = default;

QString ImportacaoAnterior::bancoDoAnoAnterior()
{
    return CaminhoPorTipo(QStringLiteral("BA")) + QStringLiteral("ORVO")
        + QString::number(vExercicio.trimmed().toInt() - 1) + QStringLiteral(".FDB");
}

bool ImportacaoAnterior::abreAnoAnterior()
{
    try {
        dm_.ConexaoAnt.disconnect();
        dm_.ConexaoAnt.setParam(QStringLiteral("Database"), bancoDoAnoAnterior());
        dm_.ConexaoAnt.connect();
        return true;
    } catch (const std::exception&) {
        mostraErro(QStringLiteral("Base de Dados do ano anterior não encontrada !!!"), kAtencao);
        return false;
    }
}

bool ImportacaoAnterior::ImportarAnexos()
{
    resumo_ = {};
    interrompida_ = false;
    if (!abreAnoAnterior())
        return false;
    bool ok = true;
    try {
        executaRotinas();
    } catch (const TrabalhoInterrompido&) {
        // The program is ending: the rows done stay, and no box holds it up.
        desfazPendentes();
        interrompida_ = true;
        ok = false;
    } catch (const std::exception& e) {
        desfazPendentes();
        mostraErro(QStringLiteral("Erro: ") + QString::fromUtf8(e.what()), QStringLiteral("Erro"));
        ok = false;
    }
    try {
        dm_.ConexaoAnt.disconnect(); // the previous year's file is free again
    } catch (const std::exception&) {
    }
    return ok;
}

void ImportacaoAnterior::executaRotinas()
{
    const struct {
        const char* chave;
        int (ImportacaoAnterior::*copiador)();
        QString ResumoImportacao::*resumo;
        const char* rotulo;
    } rotinas[] = {
        {"Parametros", &ImportacaoAnterior::Parametros, &ResumoImportacao::Parametros, kParametros.rotulo},
        {"Atos", &ImportacaoAnterior::Atos_Publicacoes, &ResumoImportacao::Atos, kAtos.rotulo},
        {"BancosKavo", &ImportacaoAnterior::Bancos_Kavo, &ResumoImportacao::BancosKavo, "Bancos Kavo : "},
        {"EquipeGoverno", &ImportacaoAnterior::Equipe_Governo, &ResumoImportacao::EquipeGoverno, kEquipe.rotulo},
        {"Secretarias", &ImportacaoAnterior::Secretarias, &ResumoImportacao::Secretarias, kSecretarias.rotulo},
        {"Contratos", &ImportacaoAnterior::Contratos, &ResumoImportacao::Contratos, kContratos.rotulo},
        {"Convenios", &ImportacaoAnterior::Convenios, &ResumoImportacao::Convenios, kConvenios.rotulo},
        {"Licitacoes", &ImportacaoAnterior::Licitacoes, &ResumoImportacao::Licitacoes, kLicitacoes.rotulo},
        {"TerceiroSetor", &ImportacaoAnterior::Terceiro_Setor, &ResumoImportacao::TerceiroSetor,
         kTerceiroSetor.rotulo},
    };
    for (const auto& r : rotinas) {
        if (!RotinasImportar.contains(QLatin1String(r.chave), Qt::CaseSensitive))
            continue;
        const int n = (this->*r.copiador)();
        resumo_.*r.resumo = texto(r.rotulo) + QString::number(n);
    }
    if (RotinasImportar.contains(QLatin1String("AtualizarChaves"), Qt::CaseSensitive)) {
        interrompeSePedido();
        dm_.AtualizarChaves();
        resumo_.AtualizarChaves = QStringLiteral("Atualizando Chaves: OK");
    }
}

int ImportacaoAnterior::Parametros() { return copia(kParametros); }
int ImportacaoAnterior::Atos_Publicacoes() { return copia(kAtos); }
int ImportacaoAnterior::Equipe_Governo() { return copia(kEquipe); }
int ImportacaoAnterior::Secretarias() { return copia(kSecretarias); }
int ImportacaoAnterior::Contratos() { return copia(kContratos); }
int ImportacaoAnterior::Convenios() { return copia(kConvenios); }
int ImportacaoAnterior::Licitacoes() { return copia(kLicitacoes); }
int ImportacaoAnterior::Terceiro_Setor() { return copia(kTerceiroSetor); }

// Routine and row boundaries: the windows have painted (and a request to
// end the program may have come in) and nothing of the next row is begun.
void ImportacaoAnterior::inicia(const QString& aviso)
{
    vSelecao = vAnterior = vQtdTot = 0;
    feitas_ = 0;
    if (progresso_.inicio)
        progresso_.inicio(aviso);
    interrompeSePedido();
}

void ImportacaoAnterior::avanca(const QString& chave)
{
    ++feitas_;
    if (progresso_.linha)
        progresso_.linha(feitas_, chave);
    interrompeSePedido();
}

int ImportacaoAnterior::contagem(const QString& sql)
{
    Query& q = dm_.sqlAuxAnt;
    q.close();
    q.setSQL(sql);
    q.open();
    const int n = q.isEmpty() || q.field(0).isNull() ? 0 : q.field(0).asInteger();
    q.close();
    return n;
}

// One transaction per row, which also reads what the row needs (its row in
// the current year, a new key): a failure later leaves the rows before it.
void ImportacaoAnterior::iniciaLinha()
{
    if (!dm_.Conexao.inTransaction())
        dm_.Conexao.startTransaction();
}

void ImportacaoAnterior::aplica(ClientDataSet& cds)
{
    if (cds.state() == DataSetState::Edit || cds.state() == DataSetState::Insert)
        cds.post();
    iniciaLinha();
    if (cds.changeCount() > 0)
        cds.applyUpdates(-1);
    dm_.Conexao.commit();
}

void ImportacaoAnterior::desfazPendentes()
{
    if (dm_.Conexao.inTransaction())
        dm_.Conexao.rollback();
    for (ClientDataSet* cds : {&dm_.cdsParam, &dm_.cdsAtos, &dm_.cdsParamKavo, &dm_.cdsEquipe, &dm_.cdsSec,
                               &dm_.cdsContrato, &dm_.cdsConv, &dm_.cdsLic, &dm_.cdsTerceiroSetor,
                               &dm_.cdsAuxGravacao, &dm_.cdsAnt}) {
        try {
            if (cds->state() == DataSetState::Edit || cds->state() == DataSetState::Insert)
                cds->cancel();
            cds->close();
        } catch (const std::exception&) {
        }
    }
    buscaLinha_.reset();
    buscaChave_.reset();
    if (dm_.ConexaoAnt.inTransaction())
        dm_.ConexaoAnt.rollback();
    dm_.ShowCarregando(false, QString(), 0, 0); // AtualizarChaves leaves its window up when it fails
}

int ImportacaoAnterior::copia(const RotinaImportacao& r)
{
    inicia(texto(r.aviso));
    vQtdTot = contagem(texto(r.contagem));
    if (vQtdTot == 0)
        return 0;
    if (progresso_.total)
        progresso_.total(vQtdTot);
    ClientDataSet& destino = dm_.*r.destino;
    // The acts chain names the current operator as a new act's author; an
    // imported act keeps the author it had.
    const SemEvento autor(destino, &DataSet::beforePost, r.destino == &Tdm::cdsAtos);
    // These chains take a key from the generator for a new row; the copier
    // sets that key and every other column they set, so the read is skipped.
    const SemEvento novaLinha(destino, &DataSet::onNewRecord,
                              r.destino == &Tdm::cdsContrato || r.destino == &Tdm::cdsConv
                                  || r.destino == &Tdm::cdsTerceiroSetor);
    const QString filtro = r.filtraPagina ? dm_.cadcli()->FiltraDB(QString(), QStringLiteral("WHERE")) : QString();
    // The previous year is only read: one transaction for the whole routine.
    const LeituraAnterior leitura(dm_.ConexaoAnt);
    preparaBuscas(r);
    while (vSelecao < vQtdTot) {
        vAnterior = vSelecao;
        vSelecao += kPagina;
        dm_.cdsAnt.close();
        dm_.sqlAnt.setSQL(QStringLiteral("SELECT FIRST %1 SKIP (:SKIP)").arg(kPagina) + texto(r.colunas) + filtro
                          + texto(r.ordem));
        dm_.sqlAnt.paramByName(QStringLiteral("SKIP")).setValue(vAnterior);
        dm_.cdsAnt.open();
        marcaArquivosDaPagina(r);
        destinoVazio_ = false;
        for (dm_.cdsAnt.first(); !dm_.cdsAnt.eof(); dm_.cdsAnt.next())
            copiaLinha(r);
        destino.close();
    }
    dm_.cdsAnt.close();
    buscaLinha_.reset();
    buscaChave_.reset();
    return feitas_;
}

// The routine's find rule and key check as statements prepared once: they
// run for every row, the chain's own query only for the rows found.
void ImportacaoAnterior::preparaBuscas(const RotinaImportacao& r)
{
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :ID").arg(texto(r.tabela), texto(r.chave));
    for (const auto& [parametro, coluna] : r.abertura)
        if (texto(coluna) != texto(r.chave))
            sql += QStringLiteral(" AND %1 = :%1").arg(texto(coluna));
    buscaLinha_ = std::make_unique<fbx::Statement>(dm_.Conexao.attachment(), sql.toStdString());
    buscaChave_ = r.chaveUsada ? std::make_unique<fbx::Statement>(dm_.Conexao.attachment(), r.chaveUsada) : nullptr;
}

bool ImportacaoAnterior::existe(fbx::Statement& busca)
{
    busca.execute(dm_.Conexao.transaction());
    const bool achou = busca.fetch();
    busca.close();
    return achou;
}

// Whether the current year has the old row as the routine's find rule
// says: the same key and, for the documents of the suite's records, the
// same record.
bool ImportacaoAnterior::achaNoAnoAtual(const RotinaImportacao& r)
{
    const DataSet& antigo = dm_.cdsAnt;
    fbx::Statement& busca = *buscaLinha_;
    busca.set("ID", toFbx(antigo.fieldByName(texto(r.chave)).value()));
    for (const auto& [parametro, coluna] : r.abertura)
        if (texto(coluna) != texto(r.chave))
            busca.set(coluna, toFbx(antigo.fieldByName(texto(coluna)).value()));
    return existe(busca);
}

// The keys of the page's rows that hold a file: the others need no query of
// their own. Pages come in key order, so the first and last keys bound them.
void ImportacaoAnterior::marcaArquivosDaPagina(const RotinaImportacao& r)
{
    comArquivo_.clear();
    DataSet& pagina = dm_.cdsAnt;
    if (!r.arquivo || pagina.isEmpty())
        return;
    const QString chave = texto(r.chave);
    pagina.first();
    const QVariant primeira = pagina.fieldByName(chave).value();
    pagina.last();
    const QVariant ultima = pagina.fieldByName(chave).value();
    QStringList temArquivo;
    const std::vector<const char*> colunas = r.controleSeparado ? std::vector<const char*>{"ARQUIVO"} : r.colunasArquivo;
    for (const char* coluna : colunas)
        temArquivo << texto(coluna) + QStringLiteral(" IS NOT NULL");
    Query& q = dm_.sqlAuxAnt;
    q.close();
    q.setSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %1 BETWEEN :PRIMEIRA AND :ULTIMA AND (%3)")
                 .arg(chave, texto(r.tabela), temArquivo.join(QStringLiteral(" OR "))));
    q.paramByName(QStringLiteral("PRIMEIRA")).setValue(primeira);
    q.paramByName(QStringLiteral("ULTIMA")).setValue(ultima);
    q.open();
    for (q.first(); !q.eof(); q.next())
        comArquivo_.insert(q.field(0).asLargeInt());
    q.close();
}

bool ImportacaoAnterior::chaveUsada(const QVariant& chave)
{
    buscaChave_->set("ID", toFbx(chave));
    return existe(*buscaChave_);
}

void ImportacaoAnterior::copiaLinha(const RotinaImportacao& r)
{
    DataSet& antigo = dm_.cdsAnt;
    ClientDataSet& cds = dm_.*r.destino;
    const QString chave = texto(r.chave);
    const QVariant valorChave = antigo.fieldByName(chave).value();
    avanca(antigo.fieldByName(chave).asString());

    iniciaLinha();
    bool achou = achaNoAnoAtual(r);
    if (achou) {
        cds.close();
        destinoVazio_ = false;
        for (const auto& [parametro, coluna] : r.abertura)
            cds.params().add(texto(parametro)).setValue(antigo.fieldByName(texto(coluna)).value());
        cds.open();
        achou = r.localizaChave ? cds.locate(chave, valorChave) : !cds.isEmpty();
    }
    if (achou) {
        cds.edit();
    } else {
        // New rows of a page go into the chain opened once on no row.
        if (!destinoVazio_) {
            cds.close();
            for (const auto& [parametro, coluna] : r.abertura)
                cds.params().add(texto(parametro)).clear();
            cds.open();
            destinoVazio_ = true;
        }
        cds.append();
        const bool novaChave = buscaChave_ && chaveUsada(valorChave);
        cds.fieldByName(chave).setValue(novaChave ? QVariant(0) : valorChave);
        if (Field* pk = cds.pkField().isEmpty() ? nullptr : cds.findField(cds.pkField()))
            pk->setValue(-1); // the database gives the real value
        cds.fieldByName(QStringLiteral("DB")).setValue(antigo.fieldByName(QStringLiteral("DB")).value());
    }
    for (const char* coluna : r.copiadas)
        cds.fieldByName(texto(coluna)).setValue(antigo.fieldByName(texto(coluna)).value());

    QVariant arquivoSeparado;
    if (r.arquivo && !comArquivo_.contains(valorChave.toLongLong())) {
        // What the file's query gives for a row without a file.
        for (const char* coluna : r.colunasArquivo)
            cds.fieldByName(texto(coluna)).clear();
    } else if (r.arquivo) {
        Query& q = dm_.sqlAuxAnt;
        q.close();
        q.setSQL(texto(r.arquivo)
                 + (r.filtraArquivo ? dm_.cadcli()->FiltraDB(QString(), QStringLiteral("AND")) : QString()));
        q.paramByName(QStringLiteral("ID")).setValue(valorChave);
        q.open();
        if (!q.isEmpty()) {
            for (const char* coluna : r.colunasArquivo)
                cds.fieldByName(texto(coluna)).setValue(q.fieldByName(texto(coluna)).value());
            if (r.controleSeparado)
                arquivoSeparado = q.field(0).value();
        }
        q.close();
    }
    aplica(cds);

    if (r.controleSeparado) {
        const QVariant chaveFinal = r.separadoPelaLinhaFinal ? cds.fieldByName(chave).value() : valorChave;
        const QVariant db = (r.separadoPelaLinhaFinal ? static_cast<DataSet&>(cds) : antigo)
                                .fieldByName(QStringLiteral("DB"))
                                .value();
        gravaArquivoSeparado(r, arquivoSeparado, chaveFinal, db, !achou);
    }
}

void ImportacaoAnterior::gravaArquivoSeparado(const RotinaImportacao& r, const QVariant& arquivo,
                                              const QVariant& chave, const QVariant& db, bool inserida)
{
    const bool semArquivo = !arquivo.isValid() || arquivo.isNull();
    if (inserida && semArquivo)
        return; // a row just inserted has no file to clear
    ClientDataSet& cds = dm_.cdsAuxGravacao;
    dm_.strControleAtualAnexos = texto(r.controleSeparado);
    iniciaLinha();
    cds.close();
    dm_.sqlAuxGravacao.setSQL(texto(r.separado));
    cds.params().add(QStringLiteral("ID")).setValue(chave);
    cds.params().add(QStringLiteral("DB_LINHA")).setValue(db);
    cds.open();
    if (cds.recordCount() == 1) {
        Field& campo = cds.fieldByName(QStringLiteral("ARQUIVO"));
        if (!mesmoValor(campo.value(), arquivo)) {
            cds.edit();
            campo.setValue(arquivo);
        }
    }
    aplica(cds);
    cds.close();
}

int ImportacaoAnterior::Bancos_Kavo()
{
    inicia(QStringLiteral("Aguarde... Importanto Parametros Kavo!"));
    vQtdTot = contagem(QStringLiteral("SELECT COUNT(ID_BANCO_KAVO) FROM TRANSP_BANCOS_KAVO"));
    if (vQtdTot == 0)
        return 0;
    if (progresso_.total)
        progresso_.total(vQtdTot);
    ClientDataSet& antigo = dm_.cdsAnt;
    ClientDataSet& cds = dm_.cdsParamKavo;
    const LeituraAnterior leitura(dm_.ConexaoAnt);
    antigo.close();
    dm_.sqlAnt.setSQL(QStringLiteral("SELECT * FROM TRANSP_BANCOS_KAVO ORDER BY ID_BANCO_KAVO "));
    antigo.open();
    cds.close();
    cds.open();
    const QString chave = QStringLiteral("ID_BANCO_KAVO");
    for (antigo.first(); !antigo.eof(); antigo.next()) {
        const QVariant valorChave = antigo.fieldByName(chave).value();
        avanca(antigo.fieldByName(chave).asString());
        if (cds.locate(chave, valorChave)) {
            cds.edit();
        } else {
            cds.append();
            cds.fieldByName(chave).setValue(valorChave);
            if (Field* pk = cds.pkField().isEmpty() ? nullptr : cds.findField(cds.pkField()))
                pk->setValue(-1);
            cds.fieldByName(QStringLiteral("DB")).setValue(antigo.fieldByName(QStringLiteral("DB")).value());
        }
        for (const char* coluna : {"DESCRICAO", "PASTABASEKAVO", "PORTAFIREBIRDKAVO", "DATASOURCEFIREBIRDKAVO"})
            cds.fieldByName(texto(coluna)).setValue(antigo.fieldByName(texto(coluna)).value());
        aplica(cds);
    }
    cds.close();
    antigo.close();
    return feitas_;
}

} // namespace orvo
