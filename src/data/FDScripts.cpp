/*
 * Runs SQL scripts on a Firebird database and does its service work: sweep, validation, backup,
 * restore, version and user checks. setParamsConfig splits the configured address into server,
 * port and path, and both the script connection and the service calls are built from these parts.
 * A failing script is reported by a false result and its collected messages, while a failing
 * service job stores its message and lets the exception go on. The monitoring queries reconnect
 * through testCnx first, and preparaConexao closes the connection whenever it rewrites the
 * parameters.
 */
#include "data/FDScripts.h"

#include "data/Configuracao.h"
#include "data/LogDB.h"
#include "db/script.h"

namespace orvo {
namespace {

struct VersaoServidor {
    const char* texto; // as found in the server's text, compared without regard to case
    const char* sigla;
    const char* cliente;
};
// descreveServidor takes the first entry whose name occurs in the server's text. An empty last
// field leaves GetVrsFBClientRequired empty; the one for 5.0 is replaced by the number found in
// the text.
constexpr VersaoServidor kServidores[] = {
    {"FireBird 1.0", "FB10", ""},          {"FireBird 1.5", "FB15", ""}, {"FireBird 2.0", "FB20", ""},
    {"FireBird 2.1", "FB21", ""},          {"FireBird 2.5", "FB25", "2.5.9.27139"},
    {"FireBird 3.0", "FB30", ""},          {"FireBird 4.0", "FB40", ""}, {"FireBird 5.0", "FB50", "5.0.0.0"},
};

struct VersaoOds {
    const char* ods;
    const char* texto;
    const char* sigla;
};
// Compared for equality with "major.minor" by descreveODS, so a new minor number needs an entry of
// its own.
constexpr VersaoOds kOds[] = {
    {"10.0", "FireBird 1.0", "FB10"}, {"10.1", "FireBird 1.5", "FB15"}, {"11.0", "FireBird 2.0", "FB20"},
    {"11.1", "FireBird 2.1", "FB21"}, {"11.2", "FireBird 2.5", "FB25"}, {"12.0", "FireBird 3.0", "FB30"},
    {"13.0", "FireBird 4.0", "FB40"}, {"13.1", "FireBird 5.0", "FB50"},
};

// The other attachments, except this machine's suite programs; the engine's
// own (system) attachments are no processes and are left out.
const QString kProcessos = QStringLiteral(
    "SELECT FIRST 20 DISTINCT TRIM(SUBSTRING(COALESCE(A.MON$REMOTE_ADDRESS, '') FROM 1 FOR "
    "POSITION('/', (COALESCE(A.MON$REMOTE_ADDRESS, '') || '/')))) AS IP, COALESCE(A.MON$REMOTE_PROCESS, '') AS "
    "PROCESSO FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
    "AND (NOT ((TRIM(SUBSTRING(COALESCE(A.MON$REMOTE_ADDRESS, '') FROM 1 FOR POSITION('/', "
    "(COALESCE(A.MON$REMOTE_ADDRESS, '') || '/')))) = (SELECT TRIM(SUBSTRING(COALESCE(B.MON$REMOTE_ADDRESS, '') "
    "FROM 1 FOR POSITION('/', (COALESCE(B.MON$REMOTE_ADDRESS, '') || '/')))) FROM MON$ATTACHMENTS B WHERE "
    "B.MON$ATTACHMENT_ID = CURRENT_CONNECTION)) AND ((UPPER(A.MON$REMOTE_PROCESS) LIKE UPPER('%ORVO8.EXE%')) OR "
    "(UPPER(A.MON$REMOTE_PROCESS) LIKE UPPER('%RADODODIDEDOV.EXE%'))))) ORDER BY 2, 1");

// Blank texts are skipped and a carriage return goes only between messages, so the result has no
// empty first or last line.
void acrescenta(QString& erros, const QString& texto)
{
    if (texto.trimmed().isEmpty())
        return;
    if (!erros.isEmpty())
        erros += QLatin1Char('\r');
    erros += texto;
}

// Reads row 0, so the result must have a row. The alias exists when the query named its columns;
// SELECT * brings the table's own column names instead.
QString coluna(const ResultSet& rs, const QString& alias, const QString& nome)
{
    return rs.indexOf(alias) >= 0 ? rs.text(0, alias).trimmed() : rs.text(0, nome).trimmed();
}

} // namespace

TFDScripts::TFDScripts()
{
    _paramsConfig.Default_Password = configuracao().senhaAdministradorFirebird;
    // Must come after the password is set only in the sense that both end the setup; the
    // connection is prepared here but not opened.
    setParamsConfig();
}

TFDScripts::~TFDScripts()
{
    try {
        closeCnx();
    } catch (...) {
        // Closing commits; a lost link has nothing left to keep.
    }
}

// "server/port:path", "server:path" or a path. A Windows path has a colon of
// its own, so with a backslash it takes two colons to name a server.
void TFDScripts::setParamsConfig()
{
    const QString s = _paramsConfig.Server_Port_Database.trimmed();
    // An empty address leaves server, port and path as they were; the connection parameters are
    // still rewritten below.
    if (!s.isEmpty()) {
        const int colons = int(s.count(QLatin1Char(':')));
        // "C:\dados\a.fdb" has one colon and is a path; "srv:C:\dados\a.fdb" has two and names a
        // server. Without a backslash exactly one colon is needed, as in "srv:/dados/a.fdb".
        const bool comServidor = s.contains(QLatin1Char('\\')) ? colons >= 2 : colons == 1;
        if (!comServidor) {
            vDatabase = s;
            vRemoto = false;
        } else {
            const int colon = int(s.indexOf(QLatin1Char(':')));
            const int slash = int(s.indexOf(QLatin1Char('/')));
            // Only a slash before the colon sets off a port; a later one belongs to the path. In
            // "srv/3051:/dados/a.fdb" the slash is at 3 and the colon at 8, so the port is the 8 -
            // 3 - 1 = 4 characters from position 4.
            if (slash >= 0 && slash < colon) {
                vServer = s.left(slash).trimmed();
                vPort = s.mid(slash + 1, colon - slash - 1).trimmed();
            } else {
                vServer = s.left(colon).trimmed(); // "server:path": the default port
            }
            vDatabase = s.mid(colon + 1).trimmed();
            vRemoto = !vServer.isEmpty();
        }
    }
    preparaConexao(false);
}

// With false the configured address goes through as written, only trimmed; with true it is put
// together again from the parsed parts, as "srv/3051:path", or "srv:path" when there is no port.
QString TFDScripts::bancoDaConexao(bool partesSeparadas) const
{
    if (!partesSeparadas)
        return _paramsConfig.Server_Port_Database.trimmed();
    if (!vRemoto)
        return vDatabase;
    return vServer + (vPort.isEmpty() ? QString() : QLatin1Char('/') + vPort) + QLatin1Char(':') + vDatabase;
}

void TFDScripts::preparaConexao(bool partesSeparadas)
{
    closeCnx();
    // Reset on each call, so execScripts has to choose its own value after preparing the
    // connection.
    autoCommit_ = true;
    _FDConnection.loginPrompt = false;
    _FDConnection.params() = QStringList{
        QStringLiteral("DriverID=FB"),
        QStringLiteral("DriverName=Firebird"),
        QStringLiteral("Database=") + bancoDaConexao(partesSeparadas),
        QStringLiteral("User_Name=") + _paramsConfig.User_Name.trimmed(),
        QStringLiteral("Password=") + _paramsConfig.Password.trimmed(),
        QStringLiteral("CharacterSet=") + _paramsConfig.DefaultCharacter.trimmed(),
        QStringLiteral("ServerCharSet=") + _paramsConfig.DefaultCharacter.trimmed(),
        QStringLiteral("SQLDialect=3"),
        QStringLiteral("UseUnicode=False"),
    };
}

// On success the connection stays open, and getVrsDB and getListaProcessosConectados go on to
// query through it.
bool TFDScripts::testCnx(bool vMsgError)
{
    try {
        closeCnx();
        _FDConnection.connect();
        return true;
    } catch (...) {
        // An error while closing is dropped in its own handler, so the throw below still passes on
        // the one that made the connection fail.
        try {
            closeCnx();
        } catch (...) {
        }
        if (vMsgError)
            throw;
        return false;
    }
}

void TFDScripts::closeCnx()
{
    _FDConnection.disconnect();
}

bool TFDScripts::execScripts(const QString& _sqls, int _nroScript, bool usaTransaction, bool logLigado)
{
    // A blank script counts as done, before anything recorded about the last run is touched.
    if (_sqls.trimmed().isEmpty())
        return true;
    FNroScriptExec = _nroScript;
    FScriptExec = _sqls;
    pErrorScriptExec.clear();
    try {
        preparaConexao(true);
        const QString maiusculo = _sqls.toUpper();
        // A plain search of the whole text: a script that holds either form anywhere, in any case,
        // decides its own commits, and autocommit is turned off for it.
        autoCommit_ = !(maiusculo.contains(QLatin1String("COMMIT WORK;")) || maiusculo.contains(QLatin1String("COMMIT;")));
        if (!logLigado) {
            try {
                TLogDB::GetInstance(&_FDConnection)->logDesligado();
            } catch (const std::exception&) {
                // A database without the log procedures runs the script as it is.
            }
        }
        _FDConnection.connect();
        if (usaTransaction && !_FDConnection.inTransaction())
            _FDConnection.startTransaction();
        fbx::ScriptRunOptions opcoes;
        // Without an open transaction the runner gets a null pointer.
        opcoes.transaction = _FDConnection.inTransaction() ? &_FDConnection.transaction() : nullptr;
        opcoes.autoCommit = autoCommit_;
        const auto falhas = fbx::runScriptCollectingFailures(_FDConnection.attachment(), _sqls.toStdString(), opcoes);
        for (const fbx::ScriptFailure& f : falhas)
            acrescenta(pErrorScriptExec, QString::fromStdString(f.message));
        if (usaTransaction && _FDConnection.inTransaction()) {
            // One failed statement is enough to skip the commit: the throw leads to the rollback
            // below. Two failures in script 7 leave both messages and then "Erro script 7" in
            // pErrorScriptExec.
            if (!falhas.empty())
                throw std::runtime_error("Erro script " + std::to_string(_nroScript));
            _FDConnection.commit();
        }
        // Closes the connection and puts the configured address back in place of the one built
        // from the parts.
        preparaConexao(false);
        return falhas.empty();
    } catch (const std::exception& e) {
        acrescenta(pErrorScriptExec, QString::fromUtf8(e.what()));
        try {
            if (usaTransaction && _FDConnection.inTransaction())
                _FDConnection.rollback();
        } catch (const std::exception&) {
            // The connection is gone; nothing of the script was kept.
        }
        return false;
    }
}

// Makes a new service attachment on each call, under the administrator's account or the ordinary
// one. The server is set only for a remote database; the database path is no part of it, so each
// job passes vDatabase itself.
fbx::Services TFDScripts::servicos(bool administrador) const
{
    fbx::ServiceParams p;
    if (vRemoto)
        p.server = (vServer + (vPort.isEmpty() ? QString() : QLatin1Char('/') + vPort)).toStdString();
    const TParamsConfig& c = _paramsConfig;
    p.user = (administrador ? c.Default_User_Name : c.User_Name).trimmed().toStdString();
    p.password = (administrador ? c.Default_Password : c.Password).trimmed().toStdString();
    return fbx::Services::attach(p);
}

fbx::ServiceLineSink TFDScripts::progresso(QStringList* linhas, bool mostraUsuarios) const
{
    const QString usuario = _paramsConfig.User_Name.trimmed();
    const QString administrador = _paramsConfig.Default_User_Name.trimmed();
    // The names are copied into the function, but the list is held by pointer: it must live until
    // the job ends. A null list drops every line.
    return [linhas, mostraUsuarios, usuario, administrador](const std::string& texto) {
        QString linha = QString::fromStdString(texto);
        if (linha.trimmed().isEmpty() || !linhas)
            return;
        if (!mostraUsuarios)
            for (const QString& nome : {usuario, administrador})
                if (!nome.isEmpty())
                    linha.replace(nome, QStringLiteral("*****"));
        linhas->append(linha);
    };
}

// Returns true or throws, never false. The message is stored before the exception goes on, so a
// caller that catches it can still read the text.
template <class Work> bool TFDScripts::servico(QString& erros, Work&& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        acrescenta(erros, QString::fromUtf8(e.what()));
        throw;
    }
}

// Shares pErrorValidateExec with execAnalyze; each clears it first, so it holds the outcome of the
// later call only.
bool TFDScripts::execSweep(bool showUserNameMsgProgress, QStringList* vMemoLines)
{
    pErrorValidateExec.clear();
    return servico(pErrorValidateExec, [&] {
        servicos(false).sweep(vDatabase.toStdString(), progresso(vMemoLines, showUserNameMsgProgress));
    });
}

bool TFDScripts::execAnalyze(bool showUserNameMsgProgress, QStringList* vMemoLines)
{
    pErrorValidateExec.clear();
    return servico(pErrorValidateExec, [&] {
        servicos(false).validate(vDatabase.toStdString(), progresso(vMemoLines, showUserNameMsgProgress));
    });
}

bool TFDScripts::execBackup(const QString& pathBackupFile, bool showUserNameMsgProgress, QStringList* vMemoLines)
{
    pErrorBackupExec.clear();
    // The one case that gives false; it leaves the error text empty, while a failed job throws.
    if (pathBackupFile.trimmed().isEmpty())
        return false;
    return servico(pErrorBackupExec, [&] {
        servicos(false).backup(vDatabase.toStdString(), pathBackupFile.trimmed().toStdString(), true,
                               progresso(vMemoLines, showUserNameMsgProgress));
    });
}

bool TFDScripts::execRestore(const QString& pathBackupFile, bool showUserNameMsgProgress, QStringList* vMemoLines)
{
    pErrorRestoreExec.clear();
    if (pathBackupFile.trimmed().isEmpty())
        return false;
    fbx::RestoreOptions o;
    // A database already at vDatabase is replaced by the restored one.
    o.replace = true;
    o.useAllSpace = true;
    // The zero in front makes an empty setting read as 0, while "4096" becomes "04096" and still
    // reads as 4096 in base ten.
    o.pageSize = (QStringLiteral("0") + _paramsConfig.PageSize.trimmed()).toInt();
    return servico(pErrorRestoreExec, [&] {
        servicos(false).restore(pathBackupFile.trimmed().toStdString(), vDatabase.toStdString(), o, true,
                                progresso(vMemoLines, showUserNameMsgProgress));
    });
}

QString TFDScripts::getCaminhoFD()
{
    return QString::fromStdString(servicos(true).rootDirectory());
}

void TFDScripts::descreveServidor(const QString& texto, TGetParams& p)
{
    for (const VersaoServidor& v : kServidores) {
        const QString nome = QString::fromLatin1(v.texto);
        if (!texto.contains(nome, Qt::CaseInsensitive))
            continue;
        p.GetDescFD = nome;
        p.GetSiglaFD = QString::fromLatin1(v.sigla);
        p.GetVrsFBClientRequired = QString::fromLatin1(v.cliente);
        if (p.GetSiglaFD == QLatin1String("FB50")) {
            const qsizetype i = texto.indexOf(QLatin1String("5."));
            // The matched name itself holds "5.", so the search succeeds. The number runs from the
            // first "5." in the text to the next blank.
            if (i >= 0)
                p.GetVrsFBClientRequired = texto.mid(i).section(QLatin1Char(' '), 0, 0);
        }
        return;
    }
    // An unknown server is described by the structure number that getVrsDB stores, so that method
    // has to run first for this answer to say anything.
    p.GetDescFD = p.GetODS;
    p.GetSiglaFD = p.GetODS;
    p.GetVrsFBClientRequired.clear();
}

void TFDScripts::descreveODS(const QString& ods, TGetParams& p)
{
    p.GetODS = ods;
    for (const VersaoOds& v : kOds)
        if (ods == QLatin1String(v.ods)) {
            p.GetDescODS = QString::fromLatin1(v.texto);
            p.GetSiglaODS = QString::fromLatin1(v.sigla);
            return;
        }
    // An unlisted number such as "14.0" gives the description "FireBird OSD 14.0" and the short
    // name "14.0".
    p.GetDescODS = QStringLiteral("FireBird OSD ") + ods;
    p.GetSiglaODS = ods;
}

QString TFDScripts::getVrsFD()
{
    // Cleared before the server is asked, so a call that throws does not leave the previous
    // server's answers behind.
    _getParams.GetFD.clear();
    _getParams.GetDescFD.clear();
    _getParams.GetSiglaFD.clear();
    _getParams.GetVrsFBClientRequired.clear();
    _getParams.GetFD = QString::fromStdString(servicos(false).serverVersion());
    descreveServidor(_getParams.GetFD, _getParams);
    return _getParams.GetFD;
}

QString TFDScripts::getVrsDB()
{
    TGetParams& p = _getParams;
    p.GetODS.clear();
    p.GetDescODS.clear();
    p.GetSiglaODS.clear();
    p.GetPageSize.clear();
    p.GetDescPageSize.clear();
    // Raises the connection error itself, so the loop below deals only with queries the server
    // refuses.
    testCnx(true);
    std::optional<ResultSet> rs;
    for (const char* sql : {"SELECT I.MON$ODS_MAJOR AS ODS_MAJOR, I.MON$ODS_MINOR AS ODS_MINOR, I.MON$PAGE_SIZE AS "
                            "PAGE_SIZE FROM MON$DATABASE I",
                            "SELECT * FROM MON$DATABASE"}) {
        try {
            rs = _FDConnection.select(QString::fromLatin1(sql));
            break;
        } catch (const fbx::Error&) {
            // Older servers: the next form, then the oldest answer.
        }
    }
    // Reached when both queries failed or no row came back: MON$DATABASE is missing on old
    // servers, so 10.1 and a page of 4096 are assumed.
    if (!rs || rs->empty()) {
        descreveODS(QStringLiteral("10.1"), p);
        p.GetPageSize = QStringLiteral("4096");
        p.GetDescPageSize = QStringLiteral("Pag. 4096");
        return p.GetDescODS;
    }
    // A major number 13 and a minor 0 make "13.0", which the table gives as FB40.
    descreveODS(coluna(*rs, QStringLiteral("ODS_MAJOR"), QStringLiteral("MON$ODS_MAJOR")) + QLatin1Char('.')
                    + coluna(*rs, QStringLiteral("ODS_MINOR"), QStringLiteral("MON$ODS_MINOR")),
                p);
    const QString pagina = coluna(*rs, QStringLiteral("PAGE_SIZE"), QStringLiteral("MON$PAGE_SIZE"));
    if (!pagina.isEmpty()) {
        p.GetPageSize = pagina;
        p.GetDescPageSize = QStringLiteral("Pag. ") + pagina;
    }
    return p.GetDescODS;
}

bool TFDScripts::verifFD_addUsrDB()
{
    fbx::Services s = servicos(true);
    const std::vector<fbx::ServiceUser> usuarios = s.users();
    // An empty list ends with false and adds nobody; true means that the user was there or has
    // just been added. Service errors go to the caller.
    if (usuarios.empty())
        return false;
    const QString nome = _paramsConfig.User_Name.trimmed();
    for (const fbx::ServiceUser& u : usuarios)
        if (QString::fromStdString(u.name).compare(nome, Qt::CaseInsensitive) == 0)
            return true; // server user names do not tell case apart
    fbx::ServiceUser novo;
    novo.name = nome.toStdString();
    s.addUser(novo, _paramsConfig.Password.trimmed().toStdString());
    return true;
}

QString TFDScripts::getListaProcessosConectados()
{
    testCnx(true);
    const ResultSet rs = _FDConnection.select(kProcessos);
    QString lista;
    for (size_t i = 0; i < rs.rows.size(); ++i)
        lista += (rs.text(i, QStringLiteral("IP")) + QLatin1Char(' ') + rs.text(i, QStringLiteral("PROCESSO"))).trimmed()
            + QLatin1Char('\r');
    // Twenty is the query's own row limit, so a full result may have been cut; exactly twenty
    // processes get the dots too.
    if (rs.rows.size() == 20)
        lista += QStringLiteral("...");
    return lista;
}

} // namespace orvo
