// The data module's dataset chains, their keys and the shared lookups.
#include "data/BaseDados.h"

#include "data/Avisos.h"
#include "data/Dados_Log.h"
#include "data/Espera.h"
#include "data/OrvoUtil.h"
#include "data/SegundoPlano.h"
#include "data/TrataErroBanco.h"

namespace orvo {

// The unsigned result matters in novaLinhaContrato, which reduces it modulo 1000 and casts it to a
// signed type before negating it.
quint32 aleatorio32();

namespace {

// toInt gives 0 for empty or non-numeric text, so a row created before vEmpresa is set gets entity
// 0 rather than an error.
int empresaAtual()
{
    return vEmpresa.trimmed().toInt();
}

// Absent, null, zero and negative keys all count as temporary. A positive key has already been
// drawn from its generator or given by the caller, and the apply handlers leave it alone.
bool temporaria(const QVariant& chave)
{
    return !chave.isValid() || chave.isNull() || chave.toLongLong() <= 0;
}

// Runs in the caller's transaction, so it sees rows written earlier in the same apply. No row and
// a null both give 0: MAX over an empty table returns one null row, and the callers' + 1 then
// starts the numbering at 1.
qlonglong primeiroInteiro(fbx::Transaction& tx, const QString& sql)
{
    fbx::Statement st(tx, sql.toStdString());
    st.execute(tx);
    const bool row = st.fetch();
    const fbx::Value v = row ? st.get(size_t(0)) : fbx::Value();
    st.close();
    return v.isNull() ? 0 : v.toInt64();
}

// RDB$DATABASE holds exactly one row, so the generator advances once per call. Generators stand
// outside transaction control: a rolled-back apply leaves a gap in the keys but does not hand out
// the same number again. The name goes into the text because an identifier cannot be a parameter.
qlonglong proximoDoGerador(fbx::Transaction& tx, const QString& gerador)
{
    return primeiroInteiro(tx, QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(gerador));
}

// Position is the code: the calculated field of cdsAtos reads entry code - 1, and lista numbers
// the entries from 1. Moving or inserting an entry would change what stored rows say; new ones
// belong at the end.
const char* const kPublicidade[] = {"PPA", "LDO", "LOA", "Alterações Orçamentarias", "Alterações PPA",
                                    "Metas Fiscais Realizadas", "Gestão Fiscal"};
// Position is the code here too, 1 to 14. The range test in the onCalcFields handler of cdsAtos
// repeats that count as a literal and has to grow with the list.
const char* const kMeios[] = {"Jornal de Circulação Nacional",
                              "Jornal de Circulação Estadual",
                              "Jornal de Circulação Regional",
                              "Jornal de Circulação Municipal",
                              "Diário Oficial da União",
                              "Diário Oficial do Estado",
                              "Diário da Justiça",
                              "Mural Público",
                              "Internet",
                              "Diário da Assembleia",
                              "Diário Oficial do Município",
                              "Diário Oficial Eletrônico do Tribunal de Contas do Estado",
                              "Portal Nacional de Contratações Públicas",
                              "Portal Siconfi"};

// The array's length is deduced, so a longer list needs no change here. vTipo 0 returns the
// descriptions and 1 the codes as text, in the same order, so that index 4 of one list belongs to
// index 4 of the other (code "5"). Another vTipo returns an empty list.
template <size_t N> QStringList lista(const char* const (&textos)[N], int vTipo)
{
    QStringList out;
    for (size_t i = 0; i < N; ++i) {
        if (vTipo == 0)
            out << QString::fromUtf8(textos[i]);
        else if (vTipo == 1)
            out << QString::number(i + 1);
    }
    return out;
}

// Ties a generator to the key column whose greatest value it has to reach; AtualizarChaves puts
// all three names into its statement as text.
struct ChaveGerador {
    const char* gerador;
    const char* chave;
    const char* tabela;
};

// The names are written out because they do not follow from one another: TRANSP_LICITACOES, for
// one, is numbered by GEN_TRANSP_LICITACAO.
constexpr ChaveGerador kChaves[] = {
    {"GEN_TRANSP_PARAMETROS", "ID_PARAM", "TRANSP_PARAMETROS"},
    {"GEN_TRANSP_ATOS_PUBLICACOES", "ID_ATO", "TRANSP_ATOS_PUBLICACOES"},
    {"GEN_TRANSP_CONTRATOS", "ID_CONTRATO", "TRANSP_CONTRATOS"},
    {"GEN_TRANSP_CONVENIOS", "ID_CONVENIO", "TRANSP_CONVENIOS"},
    {"GEN_TRANSP_EQUIPE_GOVERNO", "ID_EQUIPE", "TRANSP_EQUIPE_GOVERNO"},
    {"GEN_TRANSP_LICITACAO", "ID_LICITACAO", "TRANSP_LICITACOES"},
    {"GEN_TRANSP_SECRETARIAS", "ID_SECRETARIA", "TRANSP_SECRETARIAS"},
    {"GEN_TRANSP_TERCEIROSETOR", "ID_TERCEIROSETOR", "TRANSP_TERCEIROSETOR"},
};

} // namespace

// Joins the three parts by address: the client dataset asks the provider, which reads the query on
// the current year's connection. The reconcile handler also keeps a reference to dsp, so the parts
// must outlive one another; as members of the non-copyable Tdm they do. Parameters are left for
// the code that opens the chain.
void Tdm::ligaCadeia(Query& sql, Provider& dsp, ClientDataSet& cds, const QString& nome, const QString& texto)
{
    sql.setObjectName(QStringLiteral("sql") + nome);
    dsp.setObjectName(QStringLiteral("dsp") + nome);
    cds.setObjectName(QStringLiteral("cds") + nome);
    sql.connection = &Conexao;
    sql.setSQL(texto);
    dsp.dataSet = &sql;
    cds.provider = &dsp;
    // A chain with handlers explains a refused row and stops; the others
    // (the councils) count the refusals and keep the rows.
    cds.onReconcileError = [&dsp](const std::exception& e, DeltaRow&) {
        // onUpdateError is looked up when a row is refused, not when the chain is wired. That is
        // why criaRegrasDasCadeias may install the handlers after this function has run.
        if (!dsp.onUpdateError)
            return ClientDataSet::ReconcileAction::Skip;
        TrataErroBanco(QString::fromUtf8(e.what()));
        return ClientDataSet::ReconcileAction::Abort;
    };
}

// Every applied row is written to the audit log; a refused row is shown and
// stops the apply. The entry is written off the paint path, as the row's
// long document was: its reads of the catalogue, its insert and its own
// commit wait on the database. Its connection is opened here, where a
// failure may ask the operator.
void Tdm::tratamentoPadrao(Provider& dsp, std::function<QString()> tabela)
{
    // The table name is asked for at each applied row instead of being fixed here, because the
    // table of the generic attachment chain depends on strControleAtualAnexos at that moment.
    dsp.afterUpdateRecord = [tabela](DeltaRow& d) {
        TdmLog* log = dmLog();
        if (!log || log->logPorTriggers())
            return; // the database's triggers record the change
        log->conexaoLog();
        const QString t = tabela();
        // The work captures t and the row by reference, so it has to be finished before
        // emSegundoPlano returns; a version that returned early would leave it reading dead
        // objects.
        emSegundoPlano([&] { GravaLogAlteracao(vUsuarioNome, t, d, d.kind()); });
    };
    dsp.onUpdateError = [](const std::exception& e, DeltaRow&) {
        TrataErroBanco(QString::fromUtf8(e.what()));
        return Provider::ErrorResponse::Abort;
    };
}

// Inserted rows with a temporary key take the generator's next value.
void Tdm::gravaComChave(Provider& dsp, const QString& tabela, const QString& chave, const QString& gerador)
{
    // A caller that needs another key for finding rows overwrites this after the call, as the
    // third-sector and glossary chains do. The handler below captured chave by value and goes on
    // filling that column.
    dsp.keyFields = chave;
    dsp.beforeUpdateRecord = [chave, gerador](DeltaRow& d, bool&) {
        // Updates and deletes keep their key, and so does an insert whose key is already positive.
        // A tender row waiting in memory with key -2 gets its real number here, inside the
        // transaction that inserts it.
        if (d.kind() == UpdateKind::Insert && temporaria(d.currentValue(chave)))
            d.setNewValue(chave, proximoDoGerador(d.transaction(), gerador));
    };
    tratamentoPadrao(dsp, [tabela] { return tabela; });
}

// Draws a number at once, through the connection and not through an apply's transaction. The
// number is spent even if the operator then cancels the row. It is also left in NewId, where other
// code can read the latest key.
qlonglong Tdm::geraId(const QString& gerador)
{
    const ResultSet rs = Conexao.select(QStringLiteral("SELECT GEN_ID(%1, 1) as ID FROM RDB$DATABASE").arg(gerador));
    NewId = int(rs.rows.at(0).at(0).toInt64());
    return NewId;
}

// Serves both the contract chain and the generic attachment chain. ID_CONTRATO gets a real number
// straight away, so the apply handlers find it positive and do not draw a second one.
// PK_TRANSP_CONTRATOS and DB are looked up with findField because the generic chain's statement
// comes from its caller and may not select them.
void Tdm::novaLinhaContrato(DataSet& ds)
{
    ds.fieldByName(QStringLiteral("ID_CONTRATO")).setValue(geraId(QStringLiteral("GEN_TRANSP_CONTRATOS")));
    ds.fieldByName(QStringLiteral("EMPRESA")).setValue(empresaAtual());
    // A provisional negative key, at most -1: with 3 records and a random remainder of 250 it is
    // -(3 + 250 + 1) = -254. The cast to qlonglong keeps the sum signed; negating an unsigned one
    // would give a huge positive number.
    if (Field* pk = ds.findField(QStringLiteral("PK_TRANSP_CONTRATOS")))
        pk->setValue(-(qlonglong(ds.recordCount()) + qlonglong(aleatorio32() % 1000) + 1));
    // Without a register, or on a database whose structure has no numbering, the value is -1.
    if (Field* db = ds.findField(QStringLiteral("DB")))
        db->setValue(cadcli_ ? cadcli_->DB() : -1);
}

// Gives the chains their texts and connections, then their handlers. A statement with a key
// parameter brings one row to edit, the attachment statements bring the rows of one process or
// contract within an entity, and those without a WHERE bring the whole table.
void Tdm::criaCadeias()
{
    ligaCadeia(sqlEquipe, dspEquipe, cdsEquipe, QStringLiteral("Equipe"),
               QStringLiteral("SELECT * FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = :ID"));
    ligaCadeia(sqlSec, dspSec, cdsSec, QStringLiteral("Sec"),
               QStringLiteral("SELECT * FROM TRANSP_SECRETARIAS WHERE ID_SECRETARIA = :ID"));
    // Selects the attachments of one tender process within one entity. Ordering by the key shows
    // them in the order they were numbered.
    ligaCadeia(sqlLic, dspLic, cdsLic, QStringLiteral("Lic"),
               QStringLiteral("SELECT ID_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, NLICITACAO, ARQUIVO_TIPO, "
                              "ARQUIVO_DESCRICAO, USUARIO, DATA_INCLUSAO, SOBRE_COVID, PK_TRANSP_LICITACOES, DB, "
                              "ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA FROM TRANSP_LICITACOES "
                              "WHERE PROCLIC = :PROCLIC AND EMPRESA = :EMPRESA ORDER BY ID_LICITACAO"));
    // The left joins keep attachments that belong to neither an amendment nor an apostille; an
    // inner join would drop them. Both joined tables have DtLan and valor, so the second pair is
    // renamed dtLanApost and valorApost. These four columns are for display and are not part of
    // TRANSP_CONTRATOS.
    ligaCadeia(sqlContrato, dspContrato, cdsContrato, QStringLiteral("Contrato"),
               QStringLiteral("select transp_contratos.id_contrato, transp_contratos.codigo, transp_contratos.empresa, "
                              "transp_contratos.proclic, transp_contratos.numlic, transp_contratos.arquivo_tipo, "
                              "transp_contratos.arquivo_descricao, transp_contratos.login, "
                              "transp_contratos.login_numero, transp_contratos.logdtainclui, "
                              "transp_contratos.sobre_covid, transp_contratos.pk_transp_contratos, "
                              "transp_contratos.db, transp_contratos.dt_ref_tce, "
                              "transp_contratos.fk_contratosaditamento, transp_contratos.fk_contratosapostilamento, "
                              "transp_contratos.ID_ANEXOS, transp_contratos.ID_FX_ARQUIVO, "
                              "transp_contratos.ID_FX_PASTA, cd.DtLan, cd.valor, cp.DtLan as dtLanApost, "
                              "cp.valor as valorApost from transp_contratos "
                              "left join contratosaditamento as cd on cd.PK_CONTRATOSADITAMENTO = "
                              "transp_contratos.fk_contratosaditamento "
                              "left join contratosapostilamento as cp on cp.PK_CONTRATOSAPOSTILAMENTO = "
                              "transp_contratos.fk_contratosapostilamento "
                              "where transp_contratos.CODIGO = :CODIGO and transp_contratos.EMPRESA = :EMPRESA "
                              "order by transp_contratos.ID_CONTRATO"));
    ligaCadeia(sqlAtos, dspAtos, cdsAtos, QStringLiteral("Atos"),
               QStringLiteral("SELECT * FROM TRANSP_ATOS_PUBLICACOES \nWHERE ID_ATO = :ID"));
    // TIPOANEXO is not stored: the database derives it from whether ARQUIVO is filled. A row just
    // inserted in memory has not been through this CASE, so the new-row handler of cdsConv sets it
    // by hand.
    ligaCadeia(sqlConv, dspConv, cdsConv, QStringLiteral("Conv"),
               QStringLiteral("SELECT TRANSP_CONVENIOS.*, CASE WHEN ARQUIVO IS NOT NULL THEN 'ARQUIVO' ELSE 'LINK' "
                              "END AS TIPOANEXO FROM TRANSP_CONVENIOS WHERE ID_CONVENIO = :IDCONVENIO"));
    ligaCadeia(sqlParam, dspParam, cdsParam, QStringLiteral("Param"),
               QStringLiteral("SELECT * FROM TRANSP_PARAMETROS WHERE ID_PARAM = :ID_PARAM"));
    ligaCadeia(sqlParamKavo, dspParamKavo, cdsParamKavo, QStringLiteral("ParamKavo"),
               QStringLiteral("SELECT * FROM TRANSP_BANCOS_KAVO order by 1"));
    ligaCadeia(sqlPergFr, dspPergFr, cdsPergFr, QStringLiteral("PergFr"),
               QStringLiteral("SELECT * FROM TRANSP_PERGUNTAS_FREQUENTES\nWHERE ID_PERGUNTAS_FREQ = :ID"));
    ligaCadeia(sqlTerceiroSetor, dspTerceiroSetor, cdsTerceiroSetor, QStringLiteral("TerceiroSetor"),
               QStringLiteral("SELECT ID_TERCEIROSETOR, PKEMP, NUMSUB, EXERCICIO, EMPRESA, PROCESSO, ARQUIVO, "
                              "ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN, LOGIN_NUMERO, LOGDTAINCLUI, "
                              "PK_TRANSP_TERCEIROSETOR, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA "
                              "FROM TRANSP_TERCEIROSETOR WHERE pkemp = :COD AND EMPRESA = :EMPRESA "
                              "AND NUMSUB = :NUMSUB ORDER BY ID_TERCEIROSETOR"));
    ligaCadeia(sqlGlossario, dspGlossario, cdsGlossario, QStringLiteral("Glossario"),
               QStringLiteral("SELECT * FROM TRANSP_GLOSSARIO WHERE ID_GLOSSARIO = :ID"));
    ligaCadeia(sqlConselho, dspConselho, cdsConselho, QStringLiteral("Conselho"),
               QStringLiteral("SELECT * FROM TCEMT_CONSMUNIC"));
    ligaCadeia(sqlMembro, dspMembro, cdsMembro, QStringLiteral("Membro"),
               QStringLiteral("SELECT * FROM TCEMT_CONSMEMBRO"));
    ligaCadeia(sqlReuniao, dspReuniao, cdsReuniao, QStringLiteral("Reuniao"),
               QStringLiteral("SELECT * FROM TCEMT_CONSREUNIAO"));
    ligaCadeia(sqlAuxGravacao, dspAuxGravacao, cdsAuxGravacao, QStringLiteral("AuxGravacao"), QString());
    // These three chains get no key fields in criaRegrasDasCadeias, so an update or delete finds
    // its row by comparing the old column values. If someone else changed the row meanwhile,
    // nothing matches and the row is refused; ligaCadeia's reconcile handler then skips it.
    for (Provider* p : {&dspConselho, &dspMembro, &dspReuniao})
        p->updateMode = Provider::UpdateMode::WhereAll;

    for (Query* q : {&sqlAux, &qrAux, &qrAtualiza, &qrLogo})
        q->connection = &Conexao;
    // The update queries: their rows may be edited and applied.
    for (Query* q : {&qrAux, &qrAtualiza, &qrAtualizaAnt})
        q->setCachedUpdates(true);
    sqlAux.setObjectName(QStringLiteral("sqlAux"));
    qrAux.setObjectName(QStringLiteral("qrAux"));
    qrAtualiza.setObjectName(QStringLiteral("qrAtualiza"));
    qrLogo.setObjectName(QStringLiteral("qrLogo"));
    // The text is fixed, so users of qrLogo just open it, unlike the scratch queries above, which
    // are given a statement each time.
    qrLogo.setSQL(QStringLiteral("select * from logo"));
    CDSXML.setObjectName(QStringLiteral("CDSXML"));

    sqlAnt.setObjectName(QStringLiteral("sqlAnt"));
    dspAnt.setObjectName(QStringLiteral("dspAnt"));
    cdsAnt.setObjectName(QStringLiteral("cdsAnt"));
    // These queries are bound to the other year's connection but not opened, since that connection
    // is opened by its users. sqlAnt has no text yet for the same reason.
    for (Query* q : {&sqlAnt, &sqlAuxAnt, &qrAtualizaAnt, &QrAnt})
        q->connection = &ConexaoAnt;
    dspAnt.dataSet = &sqlAnt;
    cdsAnt.provider = &dspAnt;

    criaRegrasDasCadeias();
}

// New rows get their keys in one of two ways. Some chains hold zero or a negative number in memory
// and take the real key during the apply, so a cancelled row costs nothing. Others call geraId as
// soon as the row is created, which makes the key known before saving. The local helpers are
// captured by value because the handlers run long after this function has returned.
void Tdm::criaRegrasDasCadeias()
{
    // New rows take the entity being administered.
    auto empresa = [](DataSet& ds) { ds.fieldByName(QStringLiteral("EMPRESA")).setValue(empresaAtual()); };

    // Government team and secretariats: key 0 and ORDEM 0 in memory; on apply
    // the generator's key and the greatest ORDEM + 1.
    auto comOrdem = [empresa](ClientDataSet& cds, Provider& dsp, const QString& tabela, const QString& chave,
                              const QString& gerador) {
        cds.onNewRecord = [empresa, chave](DataSet& ds) {
            ds.fieldByName(chave).setValue(0);
            ds.fieldByName(QStringLiteral("ORDEM")).setValue(0);
            empresa(ds);
        };
        // gravaComChave is not used here because its handler sets the key alone, while these
        // tables need ORDEM set in the same step.
        tratamentoPadrao(dsp, [tabela] { return tabela; });
        dsp.keyFields = chave;
        dsp.beforeUpdateRecord = [tabela, chave, gerador](DeltaRow& d, bool&) {
            // An inserted row that already has a positive key keeps its ORDEM as well as its key.
            if (d.kind() != UpdateKind::Insert || !temporaria(d.currentValue(chave)))
                return;
            d.setNewValue(chave, proximoDoGerador(d.transaction(), gerador));
            // The maximum is taken over the whole table, not per entity. It is read in the apply's
            // transaction, so rows inserted one after another in a single apply are numbered in
            // sequence: with a greatest ORDEM of 7 they get 8 and then 9.
            d.setNewValue(QStringLiteral("ORDEM"),
                          primeiroInteiro(d.transaction(), QStringLiteral("SELECT MAX(ORDEM) FROM ") + tabela) + 1);
        };
    };
    comOrdem(cdsEquipe, dspEquipe, QStringLiteral("TRANSP_EQUIPE_GOVERNO"), QStringLiteral("ID_EQUIPE"),
             QStringLiteral("GEN_TRANSP_EQUIPE_GOVERNO"));
    comOrdem(cdsSec, dspSec, QStringLiteral("TRANSP_SECRETARIAS"), QStringLiteral("ID_SECRETARIA"),
             QStringLiteral("GEN_TRANSP_SECRETARIAS"));

    // The provisional key follows the number of records: 0 for an empty set, -2 when there are
    // two. Any of these counts as temporary, so the apply replaces it.
    cdsLic.onNewRecord = [empresa](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_LICITACAO")).setValue(-ds.recordCount());
        empresa(ds);
    };
    gravaComChave(dspLic, QStringLiteral("TRANSP_LICITACOES"), QStringLiteral("ID_LICITACAO"),
                  QStringLiteral("GEN_TRANSP_LICITACAO"));

    cdsContrato.onNewRecord = [this](DataSet& ds) { novaLinhaContrato(ds); };
    gravaComChave(dspContrato, QStringLiteral("TRANSP_CONTRATOS"), QStringLiteral("ID_CONTRATO"),
                  QStringLiteral("GEN_TRANSP_CONTRATOS"));

    cdsAtos.onNewRecord = [empresa](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_ATO")).setValue(0);
        empresa(ds);
    };
    // The test for Insert keeps the name of the user who created the row; a later edit by someone
    // else does not overwrite it.
    cdsAtos.beforePost = [](DataSet& ds) {
        if (ds.state() == DataSetState::Insert)
            ds.fieldByName(QStringLiteral("USUARIO")).setValue(vUsuarioNome);
    };
    cdsAtos.addCalculatedField(QStringLiteral("TIPO_PUBLICIDADE_DESCRICAO"), FieldType::String, 30);
    cdsAtos.addCalculatedField(QStringLiteral("TIPO_MEIO_COMUNICACAO_DESCRICAO"), FieldType::String, 80);
    // Null codes are read as 0, which lies outside both ranges, so the description stays unset. A
    // TIPO_MEIO_COMUNICACAO of 9 takes kMeios[8], "Internet". The range tests come before the
    // arrays are indexed because the codes are stored data and could hold any number.
    cdsAtos.onCalcFields = [](DataSet& ds) {
        const Field& pub = ds.fieldByName(QStringLiteral("TIPO_PUBLICIDADE"));
        const int p = pub.isNull() ? 0 : pub.asInteger();
        if (p >= 1 && p <= 3)
            ds.fieldByName(QStringLiteral("TIPO_PUBLICIDADE_DESCRICAO")).setValue(QString::fromUtf8(kPublicidade[p - 1]));
        const Field& meio = ds.fieldByName(QStringLiteral("TIPO_MEIO_COMUNICACAO"));
        const int m = meio.isNull() ? 0 : meio.asInteger();
        if (m >= 1 && m <= 14)
            ds.fieldByName(QStringLiteral("TIPO_MEIO_COMUNICACAO_DESCRICAO")).setValue(QString::fromUtf8(kMeios[m - 1]));
    };
    gravaComChave(dspAtos, QStringLiteral("TRANSP_ATOS_PUBLICACOES"), QStringLiteral("ID_ATO"),
                  QStringLiteral("GEN_TRANSP_ATOS_PUBLICACOES"));

    // Takes the real key at creation, so the apply leaves it unchanged. TIPOANEXO starts as a file
    // because the query's CASE has not run for this row.
    cdsConv.onNewRecord = [this, empresa](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_CONVENIO")).setValue(geraId(QStringLiteral("GEN_TRANSP_CONVENIOS")));
        empresa(ds);
        ds.fieldByName(QStringLiteral("TIPOANEXO")).setValue(QStringLiteral("ARQUIVO"));
    };
    gravaComChave(dspConv, QStringLiteral("TRANSP_CONVENIOS"), QStringLiteral("ID_CONVENIO"),
                  QStringLiteral("GEN_TRANSP_CONVENIOS"));

    // Any value of zero or less would serve as the marker that gravaComChave looks for; this chain
    // uses -1.
    cdsParam.onNewRecord = [empresa](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_PARAM")).setValue(-1);
        empresa(ds);
    };
    gravaComChave(dspParam, QStringLiteral("TRANSP_PARAMETROS"), QStringLiteral("ID_PARAM"),
                  QStringLiteral("GEN_TRANSP_PARAMETROS"));

    cdsParamKavo.onNewRecord = [](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_BANCO_KAVO")).setValue(-ds.recordCount());
    };
    tratamentoPadrao(dspParamKavo, [] { return QStringLiteral("TRANSP_BANCOS_KAVO"); });
    dspParamKavo.keyFields = QStringLiteral("ID_BANCO_KAVO");
    // This table is numbered without a generator: the key is the greatest one in the table plus 1,
    // so 12 is followed by 13 and an empty table starts at 1. Reading it in the apply's
    // transaction lets a second new row count the first.
    dspParamKavo.beforeUpdateRecord = [](DeltaRow& d, bool&) {
        if (d.kind() == UpdateKind::Insert && temporaria(d.currentValue(QStringLiteral("ID_BANCO_KAVO"))))
            d.setNewValue(QStringLiteral("ID_BANCO_KAVO"),
                          primeiroInteiro(d.transaction(),
                                          QStringLiteral("SELECT MAX(ID_BANCO_KAVO) FROM TRANSP_BANCOS_KAVO"))
                              + 1);
    };

    cdsPergFr.onNewRecord = [empresa](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_PERGUNTAS_FREQ")).setValue(0);
        empresa(ds);
        ds.fieldByName(QStringLiteral("MOSTRAR")).setValue(QStringLiteral("S"));
    };
    gravaComChave(dspPergFr, QStringLiteral("TRANSP_PERGUNTAS_FREQUENTES"), QStringLiteral("ID_PERGUNTAS_FREQ"),
                  QStringLiteral("GEN_TRANSP_PERGUNTAS_FREQUENTES"));

    // The key is drawn here, before the row is posted, so the handler installed below meets a
    // positive value and passes it by.
    cdsTerceiroSetor.onNewRecord = [this, empresa](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_TERCEIROSETOR"))
            .setValue(geraId(QStringLiteral("GEN_TRANSP_TERCEIROSETOR")));
        empresa(ds);
    };
    gravaComChave(dspTerceiroSetor, QStringLiteral("TRANSP_TERCEIROSETOR"), QStringLiteral("ID_TERCEIROSETOR"),
                  QStringLiteral("GEN_TRANSP_TERCEIROSETOR"));
    // Has to follow gravaComChave, which set the single column and would overwrite this. Rows are
    // then found by both columns, while new numbers still go to ID_TERCEIROSETOR alone.
    dspTerceiroSetor.keyFields = QStringLiteral("ID_TERCEIROSETOR;PKEMP");

    // Glossary rows are not given an entity, unlike those of most chains here; they carry the
    // database number if the table has the column.
    cdsGlossario.onNewRecord = [this](DataSet& ds) {
        ds.fieldByName(QStringLiteral("ID_GLOSSARIO")).setValue(0);
        if (Field* db = ds.findField(QStringLiteral("DB")))
            db->setValue(cadcli_ ? cadcli_->DB() : -1);
    };
    gravaComChave(dspGlossario, QStringLiteral("TRANSP_GLOSSARIO"), QStringLiteral("ID_GLOSSARIO"),
                  QStringLiteral("GEN_ID_GLOSSARIO"));
    // Rows are found by a different column from the one the generator fills: ID_GLOSSARIO is
    // numbered on insert, PK_TRANSP_GLOSSARIO identifies the row. This line has to stay after
    // gravaComChave, which sets the key field to ID_GLOSSARIO.
    dspGlossario.keyFields = QStringLiteral("PK_TRANSP_GLOSSARIO");

    // The generic insert chain serves contracts or tenders.
    auto contratos = [this] { return strControleAtualAnexos == QLatin1String("CONTRATOS"); };
    // strControleAtualAnexos is read afresh at each step: when the row is created, when its key is
    // checked and when it is logged. It must keep its value from the insert to the end of the
    // apply, or the row would be treated as one kind and logged as the other. With a value that
    // names neither kind, the new row is left unfilled.
    cdsAuxGravacao.onNewRecord = [this, contratos, empresa](DataSet& ds) {
        if (contratos()) {
            novaLinhaContrato(ds);
        } else if (strControleAtualAnexos == QStringLiteral("LICITAÇÃO")) {
            ds.fieldByName(QStringLiteral("ID_LICITACAO")).setValue(geraId(QStringLiteral("GEN_TRANSP_LICITACAO")));
            empresa(ds);
        }
    };
    tratamentoPadrao(dspAuxGravacao, [contratos] {
        return contratos() ? QStringLiteral("TRANSP_CONTRATOS") : QStringLiteral("TRANSP_LICITACOES");
    });
    dspAuxGravacao.beforeUpdateRecord = [contratos](DeltaRow& d, bool&) {
        const QString chave = contratos() ? QStringLiteral("ID_CONTRATO") : QStringLiteral("ID_LICITACAO");
        const QString gerador = contratos() ? QStringLiteral("GEN_TRANSP_CONTRATOS") : QStringLiteral("GEN_TRANSP_LICITACAO");
        // The caller's statement may not select the key column, hence the indexOf test before the
        // value is read or set.
        if (d.kind() == UpdateKind::Insert && d.indexOf(chave) >= 0 && temporaria(d.currentValue(chave)))
            d.setNewValue(chave, proximoDoGerador(d.transaction(), gerador));
    };
}

// The lookups below share sqlAux, so none may be called while other code is still reading rows
// from it: the first line would close them. The value is copied out before the closing call.
// Without a row the result is an invalid QVariant, which the callers turn into empty text. Values
// are bound by name; the statement text is built by the program.
QVariant Tdm::primeiroValor(const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores)
{
    sqlAux.close();
    sqlAux.setSQL(sql);
    for (const auto& [nome, valor] : valores)
        sqlAux.paramByName(nome).setValue(valor);
    sqlAux.open();
    const QVariant v = sqlAux.isEmpty() ? QVariant() : sqlAux.field(0).value();
    sqlAux.close();
    return v;
}

// A column of the TRANSP_PARAMETROS row of a key, of the entity when one is given.
QString Tdm::colunaDoParametro(const QString& coluna, const QString& vParam, const QString& Empresa)
{
    // The column name is put into the text because it cannot be bound; both callers pass a
    // constant.
    QString sql = QStringLiteral("SELECT %1 FROM TRANSP_PARAMETROS WHERE CHAVE = :CHAVE").arg(coluna);
    std::vector<std::pair<QString, QVariant>> valores{{QStringLiteral("CHAVE"), vParam}};
    // Without an entity the filter is dropped and the first row the database returns for the key
    // is used, whichever entity it belongs to. A missing row and a null value both come back as
    // empty text.
    if (!Empresa.isEmpty()) {
        sql += QStringLiteral(" AND EMPRESA = :EMPRESA");
        valores.emplace_back(QStringLiteral("EMPRESA"), Empresa);
    }
    return primeiroValor(sql, valores).toString();
}

QString Tdm::BuscaParametro(const QString& vParam, const QString& Empresa)
{
    return colunaDoParametro(QStringLiteral("VALOR"), vParam, Empresa);
}

QString Tdm::BuscaParametroArquivoDescricao(const QString& vParam, const QString& Empresa)
{
    return colunaDoParametro(QStringLiteral("ARQUIVO_DESCRICAO"), vParam, Empresa);
}

// Looks the key up without regard to the entity, unlike BuscaParametro.
QString Tdm::BuscaScript(const QString& vChave)
{
    return primeiroValor(QStringLiteral("SELECT SCRIPTS FROM TRANSP_PARAMETROS WHERE CHAVE = :CHAVE"),
                         {{QStringLiteral("CHAVE"), vChave}})
        .toString();
}

QString Tdm::BuscaTexto(const QString& vChave)
{
    return primeiroValor(QStringLiteral("SELECT TEXTO FROM TRANSP_TEXTOS WHERE CHAVE = :CHAVE"),
                         {{QStringLiteral("CHAVE"), vChave}})
        .toString();
}

QString Tdm::BuscaUF()
{
    return primeiroValor(QStringLiteral("SELECT EST FROM CADCLI"), {}).toString();
}

// Tells whether the e-SIC details are kept per entity. The answer is yes as soon as one of the
// four keys has a row with an entity: three shared rows and one for entity 2 give true.
bool Tdm::ESicPorEntidade()
{
    const QString base = QStringLiteral(
        "select chave, descricao, valor, empresa from transp_parametros where chave in ('ESICORGAO', "
        "'ESICENDERECO', 'ESICTELEFONE', 'ESICHORARIOFUNCIONAMENTO')");
    sqlAux.close();
    sqlAux.setSQL(base);
    sqlAux.open();
    const bool algum = !sqlAux.isEmpty();
    sqlAux.close();
    // With none of the keys registered the second query could not find anything either, so it is
    // saved.
    if (!algum)
        return false;
    // The condition can simply be appended because the base text ends inside its WHERE clause; an
    // ORDER BY added there would break this.
    sqlAux.setSQL(base + QStringLiteral(" and empresa is not null"));
    sqlAux.open();
    const bool porEntidade = !sqlAux.isEmpty();
    sqlAux.close();
    return porEntidade;
}

// Setting the title as a Qt property keeps this module free of widget types. On an object that has
// no windowTitle, Qt just stores a dynamic property under that name.
void Tdm::CaptionForm(QObject* NameForm)
{
    if (NameForm)
        NameForm->setProperty("windowTitle", VersaoPrograma(QStringLiteral("Quorvane")));
}

void Tdm::QUORVANE_Log_SQL(const QString& _Usuario, const QString& _Log, TAcao _Acao)
{
    GravaLogAcao(_Usuario, _Log, _Acao);
}

QStringList Tdm::AudienciaTipo(int vTipo)
{
    return lista(kPublicidade, vTipo);
}

QStringList Tdm::TipoMeioComunicacao(int vTipo)
{
    return lista(kMeios, vTipo);
}

// Brings each generator to the greatest key in its table by stepping it by the difference. With
// the generator at 90 and a greatest key of 120 the step is 30, so the next key drawn is 121. A
// generator that is ahead is moved back in the same way. It helps when rows were copied in with
// their keys and the generator did not advance.
void Tdm::AtualizarChaves()
{
    ShowCarregando(true, QStringLiteral("Aguarde..."), 0, 0);
    for (const ChaveGerador& c : kChaves)
        Conexao.select(QStringLiteral("SELECT gen_id(%1, (SELECT MAX(%2) FROM %3)-GEN_ID(%1,0)) FROM RDB$DATABASE")
                           .arg(QString::fromLatin1(c.gerador), QString::fromLatin1(c.chave),
                                QString::fromLatin1(c.tabela)));
    ShowCarregando(false, QString(), 0, 0);
    mostraAviso(QStringLiteral("Chaves atualizadas com sucesso!"), QStringLiteral("Atenção"), IconeAviso::Informacao);
}

void Tdm::ShowCarregando(bool Visible, const QString& Titulo, int Parte, int Total)
{
    mostraEspera(Visible, Titulo, Parte, Total);
}

} // namespace orvo
