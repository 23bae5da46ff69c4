/*
 * Keeps the audit log on a connection of its own and answers what a caller asks before it writes
 * an entry: whether triggers already log, which columns form a table's keys and which CPF belongs
 * to the operator. The constructor wires BDLog's callbacks and builds the insert; a caller then
 * fills the parameters by name, and executaLog runs and commits it. conexaoLog opens BDLog on
 * demand: BDLogBeforeConnect picks the year's database file and BDLogAfterConnect sets the session
 * context. The catalogue queries run on the project's connection instead. getUsuarioCPF and
 * setUsuarioCPF share one cached pair of user and CPF.
 */
#include "data/Dados_Log.h"

#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/Configuracao.h"
#include "data/IniFile.h"
#include "data/LogDB.h"
#include "data/TrataErros.h"

namespace orvo {
namespace {

// The store constructed last. Its destructor clears the pointer, so dmLog() is null again
// afterwards.
TdmLog* g_dmLog = nullptr;

// The catalogue queries keep the suite's texts.
const QString kChavePrimaria = QStringLiteral(
    "SELECT C.RDB$RELATION_NAME AS TABELA, I.RDB$FIELD_NAME AS CAMPO,\n"
    "I.RDB$FIELD_POSITION AS POSICAO, F.RDB$FIELD_TYPE AS TIPO,\n"
    "T.RDB$TYPE_NAME AS TIPO_NOME, F.RDB$FIELD_LENGTH AS TAMANHO\n"
    "FROM RDB$INDEX_SEGMENTS I\n"
    "INNER JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME=I.RDB$INDEX_NAME AND\n"
    "C.RDB$RELATION_NAME= :TABELA AND C.RDB$CONSTRAINT_TYPE='PRIMARY KEY'\n"
    "LEFT JOIN RDB$RELATION_FIELDS R ON R.RDB$RELATION_NAME=C.RDB$RELATION_NAME AND\n"
    "R.RDB$FIELD_NAME=I.RDB$FIELD_NAME\n"
    "LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=R.RDB$FIELD_SOURCE\n"
    "LEFT JOIN RDB$TYPES T ON T.RDB$TYPE=F.RDB$FIELD_TYPE AND T.RDB$FIELD_NAME='RDB$FIELD_TYPE'");

// Sorted by index and then by position, so the columns of one constraint stand together when a
// table has several. campos() returns the names as one flat list, without a mark where the next
// constraint begins.
const QString kChavesUnicas = QStringLiteral(
    "SELECT C.RDB$RELATION_NAME AS TABELA, I.RDB$FIELD_NAME AS CAMPO,\n"
    "I.RDB$FIELD_POSITION AS POSICAO, F.RDB$FIELD_TYPE AS TIPO,\n"
    "T.RDB$TYPE_NAME AS TIPO_NOME, F.RDB$FIELD_LENGTH AS TAMANHO\n"
    "FROM RDB$INDEX_SEGMENTS I\n"
    "INNER JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME=I.RDB$INDEX_NAME AND\n"
    "C.RDB$RELATION_NAME = :TABELA AND C.RDB$CONSTRAINT_TYPE = 'UNIQUE' AND C.RDB$CONSTRAINT_NAME LIKE 'IXU_%'\n"
    "LEFT JOIN RDB$RELATION_FIELDS R ON R.RDB$RELATION_NAME=C.RDB$RELATION_NAME AND\n"
    "R.RDB$FIELD_NAME=I.RDB$FIELD_NAME\n"
    "LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=R.RDB$FIELD_SOURCE\n"
    "LEFT JOIN RDB$TYPES T ON T.RDB$TYPE = F.RDB$FIELD_TYPE AND T.RDB$FIELD_NAME = 'RDB$FIELD_TYPE'\n"
    "ORDER BY I.RDB$INDEX_NAME, I.RDB$FIELD_POSITION");

// Texts compared with a column are cast wide, so a long value simply does
// not match instead of overflowing the column's length.
const QString kTextoLivre = QStringLiteral("CAST(:%1 AS VARCHAR(32765))");

// A CPF without its punctuation.
QString digitosCpf(QString cpf)
{
    // "123.456.789-00" becomes "12345678900". A text of dots, dashes and blanks alone becomes
    // empty, which the callers take as "no CPF given".
    return cpf.remove(QLatin1Char('.')).remove(QLatin1Char('-')).trimmed();
}

// The driver's text value is UTF-8. An empty string stays an empty text here; it does not become
// null.
fbx::Value texto(const QString& s)
{
    return fbx::Value(s.toStdString());
}

// One trigger, TLOG_CADCLI, stands for the whole set: if it exists, the database is taken to log
// by itself.
bool tabelaTemGatilhoDeLog(Connection& conexao)
{
    return !conexao
                .select(QStringLiteral("SELECT FIRST 1 RDB$TRIGGER_NAME AS TRIGGER_NAME FROM RDB$TRIGGERS "
                                       "WHERE RDB$TRIGGER_NAME = 'TLOG_CADCLI'"))
                .empty();
}

} // namespace

TdmLog* dmLog()
{
    return g_dmLog;
}

// ---------------------------------------------------------------- insert

void InsercaoLog::set(const QString& nome, const QVariant& valor)
{
    // The names are fixed by logEstruturaDB, so nothing is ever added here. Setting PK_LOG_DB or
    // DB while the insert was built without those columns throws, just like a misspelt name.
    for (auto& [n, v] : params_)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) {
            v = valor;
            return;
        }
    throw DataSetError(("Parameter '" + nome + "' not found").toStdString());
}

QVariant InsercaoLog::value(const QString& nome) const
{
    // A parameter that exists but was not filled gives a null QVariant; an unknown name throws.
    // The two cases stay distinguishable.
    for (const auto& [n, v] : params_)
        if (n.compare(nome, Qt::CaseInsensitive) == 0)
            return v;
    throw DataSetError(("Parameter '" + nome + "' not found").toStdString());
}

// ---------------------------------------------------------------- store

TdmLog::TdmLog()
{
    // The callbacks capture this, so the store has to stay at its address for as long as BDLog can
    // connect.
    BDLog.beforeConnect = [this](Connection& c) { BDLogBeforeConnect(c); };
    BDLog.afterConnect = [this](Connection&) { BDLogAfterConnect(); };
    cdsPesq.setObjectName(QStringLiteral("cdsPesq"));
    cdsPesq.connection = &BDLog;
    cdsPesq.readOnly = true;
    // DataSet::open runs this first. A text the caller has set is kept; otherwise the default one
    // asks for ID = 0 within the current database's filter. BDLog is connected last, so the query
    // finds an open connection.
    cdsPesq.beforeOpen = [this](DataSet&) {
        if (cdsPesq.sql().isEmpty())
            cdsPesq.setSQL(QStringLiteral("SELECT ID, DATA, HORA, USUARIO, ACAO, TABELA, CAMINHOARQ, NOMEARQ, "
                                          "VERSAOARQ, WEB, PK_LOG_DB, DB, CPF, LOG FROM LOG_DB WHERE ID = 0 ")
                           + FiltraDB(QString(), QStringLiteral("AND")));
        conexaoLog();
    };
    g_dmLog = this;
    logEstruturaDB();
}

TdmLog::~TdmLog()
{
    // A newer store may have taken the pointer since; that one must stay registered.
    if (g_dmLog == this)
        g_dmLog = nullptr;
    // An exception leaving a destructor would end the program, so a failed disconnect is
    // swallowed.
    try {
        desconectaBDLog();
    } catch (...) {
        // Nothing is left open on it: every insert committed by itself.
    }
}

void TdmLog::logEstruturaDB()
{
    // Without a register (cadcli null) the single-database form is built. Both forms share the
    // tail in valores, which also closes the parenthesis that each INSERT head leaves open after
    // VALUES.
    TCadCli* cadcli = Tdm::_CadCli();
    const bool multiplasBases = cadcli && cadcli->EstruturaDB();
    // The engine trims USUARIO and CPF and cuts them to 255 and 18 characters, so an overlong text
    // is shortened instead of making the insert fail.
    const QString valores = QStringLiteral(
        "TRIM(SUBSTRING(TRIM(:USUARIO) FROM 1 FOR 255)), TRIM(SUBSTRING(TRIM(:CPF) FROM 1 FOR 18)), :ACAO, :TABELA, "
        ":LOG, :SQL, :CAMINHOARQ, :NOMEARQ, :VERSAOARQ)");
    // Drops the values of the previous entry, so none of them can slip into the next one.
    sqlLog.params_.clear();
    if (multiplasBases) {
        sqlLog.sql_ = QStringLiteral("INSERT INTO LOG_DB (PK_LOG_DB, DB, USUARIO, CPF, ACAO, TABELA, LOG, SQL, "
                                     "CAMINHOARQ, NOMEARQ, VERSAOARQ) VALUES (:PK_LOG_DB, :DB, ")
            + valores;
        // cadcli cannot be null here, because multiplasBases is true only with a register. Both
        // values are starting points that set() may replace.
        sqlLog.params_.emplace_back(QStringLiteral("PK_LOG_DB"), QVariant(-1));
        sqlLog.params_.emplace_back(QStringLiteral("DB"), QVariant(cadcli->DB()));
    } else {
        sqlLog.sql_ = QStringLiteral("INSERT INTO LOG_DB (USUARIO, CPF, ACAO, TABELA, LOG, SQL, CAMINHOARQ, NOMEARQ, "
                                     "VERSAOARQ) VALUES (")
            + valores;
    }
    // An invalid QVariant passes through toFbx as null, so whatever the caller leaves unset is
    // written as null.
    for (const char* nome : {"USUARIO", "CPF", "ACAO", "TABELA", "LOG", "SQL"})
        sqlLog.params_.emplace_back(QString::fromLatin1(nome), QVariant());
    // The executable's texts travel as values like the others.
    sqlLog.params_.emplace_back(QStringLiteral("CAMINHOARQ"), caminhoExecutavel());
    sqlLog.params_.emplace_back(QStringLiteral("NOMEARQ"), nomeExecutavel());
    sqlLog.params_.emplace_back(QStringLiteral("VERSAOARQ"), versaoExecutavel());
}

// Each entry commits on its own; the insert is prepared once per attachment.
void TdmLog::executaLog()
{
    Connection& c = conexaoLog();
    c.withTransaction([&](fbx::Transaction& tx) {
        fbx::Statement& st = c.preparada(tx, sqlLog.sql_);
        // The prepared statement outlives the entry and is used again for the next one with the
        // same text; the old values are cleared before the new ones are bound.
        st.clearParams();
        // toFbx throws for a character the database cannot keep. That happens before execute, so
        // no row has been inserted by then.
        for (const auto& [nome, valor] : sqlLog.params_)
            st.set(nome.toStdString(), toFbx(valor));
        st.execute(tx);
    });
}

Connection& TdmLog::conexaoLog()
{
    // Called on each use, so callers need not test the connection first. The CPF look-ups do not
    // come through here: they test connected() and do without an answer while BDLog is closed.
    BDLog.connect();
    return BDLog;
}

void TdmLog::desconectaBDLog()
{
    BDLog.disconnect();
}

void TdmLog::BDLogBeforeConnect(Connection& conexao)
{
    // With ano=2021 in the ini file the database is ORVO2021.FDB; if the ini file cannot be read
    // it is ORVO2015.FDB.
    QString ano = QStringLiteral("2015");
    try {
        const IniFile ini(IniFile::locate(PastaDoIni(QStringLiteral("ORVO.INI")), QStringLiteral("Orvo.ini")));
        ano = ini.readString(QStringLiteral("ORVO"), QStringLiteral("ano"), ano).trimmed();
    } catch (const IniError&) {
        // Read as empty: the default year.
    }
    const QString arquivo = QStringLiteral("ORVO") + ano + QStringLiteral(".FDB");
    // Parameters of an earlier attempt go first. If the file is not found below, no old Database
    // value is left that could open the wrong year.
    conexao.params().clear();
    conexao.loginPrompt = false;
    if (TestaConexaoBanco(arquivo, QStringLiteral("D"))) {
        const Configuracao& c = configuracao();
        conexao.params() = QStringList{
            QStringLiteral("DriverID=FB"), QStringLiteral("RoleName=RoleName"), QStringLiteral("SQLDialect=3"),
            QStringLiteral("LocaleCode=0000"), QStringLiteral("BlobSize=-1"), QStringLiteral("CommitRetain=False"),
            QStringLiteral("WaitOnLocks=True"), QStringLiteral("Trim Char=False"),
            QStringLiteral("User_Name=") + c.usuarioBanco, QStringLiteral("Password=") + c.senhaBanco,
            QStringLiteral("ServerCharSet=WIN1252"), QStringLiteral("CharacterSet=WIN1252")};
        conexao.setParam(QStringLiteral("Database"), CaminhoPorTipo(QStringLiteral("B")) + arquivo);
        return;
    }
    // The module backup_orvo8 gets no message window; it sees just the failing connect.
    if (NomeDoModulo() != QLatin1String("backup_orvo8"))
        mostraAviso(QStringLiteral("Base de Dados do sistema não encontrada ") + arquivo
                        + QStringLiteral("!!! Verifique..."),
                    QStringLiteral("Erro na Base de Dados"), IconeAviso::Erro);
    // No database is set: the attempt fails and its error reaches the caller.
}

void TdmLog::BDLogAfterConnect()
{
    // Runs after each connect, because a session's context variables end with its attachment.
    // Without a data module or its register nothing is set.
    if (Tdm* d = dm(); d && d->cadcli())
        d->cadcli()->setContextoDB(BDLog);
}

// The trigger query runs only when the database path differs from the one tested last; otherwise
// the remembered answer is used. Without an open connection the answer is false and the remembered
// one stays as it was.
bool TdmLog::logPorTriggers()
{
    Tdm* d = dm();
    if (!d || !d->Conexao.connected())
        return false;
    conexaoTriggers_ = &d->Conexao;
    const QString caminho = d->Conexao.param(QStringLiteral("Database")).trimmed();
    if (caminho != vCamCnxDataBase) {
        vCamCnxDataBase = caminho;
        ++testesTrigger_;
        vLogPorTriggers = tabelaTemGatilhoDeLog(d->Conexao);
    }
    if (vLogPorTriggers) {
        // Done on each call, not just after a test, so the session carries the current
        // vUsuarioNome. BDLog is not needed while the triggers log; conexaoLog opens it again if
        // it is.
        TLogDB::GetInstance(&d->Conexao)->iniciaLog().logNomeUsuarioOrvo(vUsuarioNome);
        desconectaBDLog();
    }
    return vLogPorTriggers;
}

// Nothing means no row at all. It does not open BDLog, so a caller first tests connected() or
// calls conexaoLog().
std::optional<QString> TdmLog::primeiroTexto(const QString& sql,
                                             const std::vector<std::pair<QString, fbx::Value>>& valores,
                                             const QString& coluna)
{
    const ResultSet rs = BDLog.select(sql, valores);
    if (rs.empty())
        return std::nullopt;
    return rs.text(0, coluna);
}

// User and CPF change together or not at all: without digits in the CPF the cache is left alone
// and the result is false.
bool TdmLog::cacheCpf(const QString& nome, const QString& cpf)
{
    if (digitosCpf(cpf).isEmpty())
        return false;
    vUsuarioAtivo = nome.trimmed();
    vUsuarioCPF = cpf.trimmed();
    return true;
}

// A CPF passed in wins and is cached. Otherwise the cache answers for the same user, compared
// without case, and SENHA is read just for a different one.
QVariant TdmLog::getUsuarioCPF(const QString& _Usuario, const QString& _CPF)
{
    if (cacheCpf(_Usuario, _CPF))
        return vUsuarioCPF;
    const QString nome = _Usuario.trimmed().toUpper();
    if (nome != vUsuarioAtivo.trimmed().toUpper()) {
        if (!BDLog.connected())
            return {};
        // The name is stored and the old CPF cleared before the look-up, so a user without a CPF
        // is remembered too: the next call gets null without a query. While BDLog is closed
        // nothing is stored, and a later call tries again.
        vUsuarioAtivo = _Usuario.trimmed();
        vUsuarioCPF.clear();
        ++consultasSenha_;
        // In descending order a filled CPF sorts before an empty one, so FIRST 1 prefers a row
        // that has a CPF when several share the name.
        const auto cpf = primeiroTexto(QStringLiteral("SELECT FIRST 1 CPF FROM SENHA WHERE (TRIM(UPPER(NOME)) LIKE ")
                                           + kTextoLivre.arg(QStringLiteral("NOME")) + QStringLiteral(") ")
                                           + FiltraDB(QString(), QStringLiteral("AND"))
                                           + QStringLiteral(" ORDER BY CPF DESC"),
                                       {{QStringLiteral("NOME"), texto(nome)}}, QStringLiteral("CPF"));
        if (cpf && cacheCpf(_Usuario, *cpf))
            return vUsuarioCPF;
        return {};
    }
    return vUsuarioCPF.trimmed().isEmpty() ? QVariant() : QVariant(vUsuarioCPF);
}

// Completes the cached pair from whatever is given. Name and CPF need no query; with a login or a
// name alone, the missing part is read from SENHA. If nothing usable is given or found, the cache
// stays unchanged.
void TdmLog::setUsuarioCPF(const QString& login, const QString& nome, const QString& cpf)
{
    const QString l = login.trimmed(), n = nome.trimmed().toUpper();
    const bool temCpf = !digitosCpf(cpf).isEmpty();
    const QString fim = FiltraDB(QString(), QStringLiteral("AND")) + QStringLiteral(" ORDER BY CPF DESC");
    const QString porLogin = QStringLiteral("(TRIM(LOGIN) LIKE ") + kTextoLivre.arg(QStringLiteral("LOGIN"))
        + QStringLiteral(") ");
    const QString porNome = QStringLiteral("(TRIM(UPPER(NOME)) LIKE ") + kTextoLivre.arg(QStringLiteral("NOME"))
        + QStringLiteral(") ");
    const std::pair<QString, fbx::Value> pLogin{QStringLiteral("LOGIN"), texto(l)}, pNome{QStringLiteral("NOME"),
                                                                                          texto(n)};
    // A closed connection and an empty result both come back as nothing, so the branches below
    // treat them alike.
    auto consulta = [&](const QString& colunas, const QString& onde,
                        const std::vector<std::pair<QString, fbx::Value>>& valores) -> std::optional<ResultSet> {
        if (!BDLog.connected())
            return std::nullopt;
        ResultSet rs = BDLog.select(QStringLiteral("SELECT FIRST 1 ") + colunas
                                        + QStringLiteral(" FROM SENHA WHERE ") + onde + fim,
                                    valores);
        if (rs.empty())
            return std::nullopt;
        return rs;
    };
    // Tested first because it needs no database, even when a login was given as well.
    if (!n.isEmpty() && temCpf) {
        cacheCpf(nome, cpf);
    } else if (!l.isEmpty() && temCpf) {
        if (const auto rs = consulta(QStringLiteral("NOME"), porLogin, {pLogin})) {
            vUsuarioAtivo = rs->text(0, QStringLiteral("NOME")).trimmed();
            vUsuarioCPF = cpf.trimmed();
        }
    } else if (!l.isEmpty() && !n.isEmpty()) {
        if (const auto rs = consulta(QStringLiteral("CPF"), porLogin + QStringLiteral("AND ") + porNome, {pLogin, pNome}))
            cacheCpf(nome, rs->text(0, QStringLiteral("CPF")));
    } else if (!l.isEmpty()) {
        if (const auto rs = consulta(QStringLiteral("NOME, CPF"), porLogin, {pLogin}))
            cacheCpf(rs->text(0, QStringLiteral("NOME")), rs->text(0, QStringLiteral("CPF")));
    } else if (!n.isEmpty()) {
        if (const auto rs = consulta(QStringLiteral("CPF"), porNome, {pNome}))
            cacheCpf(nome, rs->text(0, QStringLiteral("CPF")));
    }
}

QString TdmLog::FiltraDB(const QString& ALIAS, const QString& TPFILTRO)
{
    TCadCli* cadcli = Tdm::_CadCli();
    return cadcli ? cadcli->FiltraDB(ALIAS, TPFILTRO) : QString();
}

QString TdmLog::GetEnvVarValue(const QString& VarName)
{
    return LeVariavelAmbiente(VarName);
}

// A connection set explicitly wins over the data module's. Null means there is neither, and
// campos() then throws.
Connection* TdmLog::conexaoProjeto() const
{
    if (conexaoProjeto_)
        return conexaoProjeto_;
    return dm() ? &dm()->Conexao : nullptr;
}

QStringList TdmLog::campos(const QString& sql, const QString& tabela)
{
    Connection* c = conexaoProjeto();
    if (!c)
        throw DataSetError("Missing connection (qrPK)");
    // The catalogue compares with case, so the table must be spelled as it is stored there. Its
    // names come padded with blanks, hence the trim. A table without such a key gives an empty
    // list.
    const ResultSet rs = c->select(sql, {{QStringLiteral("TABELA"), texto(tabela)}});
    QStringList nomes;
    for (size_t i = 0; i < rs.rows.size(); ++i)
        nomes << rs.text(i, QStringLiteral("CAMPO")).trimmed();
    return nomes;
}

QStringList TdmLog::camposChavePrimaria(const QString& tabela)
{
    return campos(kChavePrimaria, tabela);
}

QStringList TdmLog::camposChavesUnicas(const QString& tabela)
{
    return campos(kChavesUnicas, tabela);
}

std::optional<QString> TdmLog::loginDoCodigo(const QString& codigo)
{
    // Opens BDLog, since primeiroTexto expects it connected.
    conexaoLog();
    return primeiroTexto(QStringLiteral("SELECT LOGIN FROM SENHA WHERE CODIGO = ") + kTextoLivre.arg(QStringLiteral("CODIGO"))
                             + QLatin1Char(' ') + FiltraDB(QString(), QStringLiteral("AND")),
                         {{QStringLiteral("CODIGO"), texto(codigo)}}, QStringLiteral("LOGIN"));
}

} // namespace orvo
