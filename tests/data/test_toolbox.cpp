// The Firebird toolbox: its settings, scripts, versions, backup and restore,
// validation, the attached processes, and the server's users.
#include "data/FDScripts.h"
#include "data/Configuracao.h"
#include "support/database_folder.h"
#include "support/loopback_firebird.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <random>

using namespace orvo;
using quorvane::test::DatabaseTest;
using quorvane::test::ServerDatabaseTest;

namespace {

// fromStdString decodes UTF-8, so engine text and fixture paths pass through here before they are
// assigned to the toolbox's QString settings or compared with them.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TEST(ToolboxSettings, SplitsTheDatabaseSetting)
{
    // remote is true only in the rows that name a server; a path alone gives localhost, 3050 and
    // false. The drive rows guard the colon after a single letter: "C:\dados\base.fdb" must stay a
    // path and not turn into server "C", while "srv:C:\dados\base.fdb" splits at its first colon
    // only.
    struct Case {
        const char* setting;
        const char* server;
        const char* port;
        const char* database;
        bool remote;
    } cases[] = {
        {"srv/3050:C:\\dados\\base.fdb", "srv", "3050", "C:\\dados\\base.fdb", true},
        {"C:\\dados\\base.fdb", "localhost", "3050", "C:\\dados\\base.fdb", false},
        {"/dados/ARQ2025/ORVO2025.FDB", "localhost", "3050", "/dados/ARQ2025/ORVO2025.FDB", false},
        {" srv/3051 : /dados/base.fdb ", "srv", "3051", "/dados/base.fdb", true},
        {"srv:/dados/base.fdb", "srv", "3050", "/dados/base.fdb", true}, // no port: the default one
        {"srv:C:\\dados\\base.fdb", "srv", "3050", "C:\\dados\\base.fdb", true},
    };
    for (const Case& k : cases) {
        // A new object for each row, because setParamsConfig may keep earlier values, as the blank
        // setting below shows, and one row could then pass on the strength of another.
        TFDScripts t;
        t._paramsConfig.Server_Port_Database = k.setting;
        t.setParamsConfig();
        EXPECT_EQ(t.pServer(), k.server) << k.setting;
        EXPECT_EQ(t.pPort(), k.port) << k.setting;
        EXPECT_EQ(t.pDatabase(), k.database) << k.setting;
        EXPECT_EQ(t.pRemoto(), k.remote) << k.setting;
    }
    // A blank setting keeps what the last one gave.
    TFDScripts t;
    t._paramsConfig.Server_Port_Database = "srv/3051:/a.fdb";
    t.setParamsConfig();
    t._paramsConfig.Server_Port_Database = "  ";
    t.setParamsConfig();
    EXPECT_EQ(t.pServer(), "srv");
    EXPECT_EQ(t.pDatabase(), "/a.fdb");
}

TEST(ToolboxSettings, AdministratorPasswordIsASetting)
{
    // Changes one field of a copy of the current settings and installs the whole copy. Both checks
    // build a new TFDScripts, so what they see is the defaults an object picks up when it is
    // constructed.
    Configuracao c = configuracao();
    c.senhaAdministradorFirebird = "s3nha-adm";
    definirConfiguracao(c);
    EXPECT_EQ(TFDScripts()._paramsConfig.Default_Password, "s3nha-adm");
    recarregarConfiguracao();
    EXPECT_EQ(TFDScripts()._paramsConfig.Default_User_Name, "SYSDBA");
}

TEST(ToolboxVersions, DescribesServerAndOnDiskVersions)
{
    // client is the expected GetVrsFBClientRequired. It is the number without its prefix, so
    // "WI-V5.0.1.1469 Firebird 5.0" gives "5.0.1.1469", but it is empty for the LI- text and for a
    // version that is not recognised. The row in capitals shows that the product name matches in
    // either case.
    struct Server {
        const char* text;
        const char* desc;
        const char* sigla;
        const char* client;
    } servers[] = {
        {"WI-V5.0.1.1469 Firebird 5.0", "FireBird 5.0", "FB50", "5.0.1.1469"},
        {"LI-V3.0.11.33637 Firebird 3.0", "FireBird 3.0", "FB30", ""},
        {"WI-V2.5.9.27139 FIREBIRD 2.5", "FireBird 2.5", "FB25", "2.5.9.27139"},
        {"WI-V6.0.0.1 Firebird 6.0", "12.0", "12.0", ""}, // unknown: the ODS stands in
    };
    for (const Server& s : servers) {
        TGetParams p;
        // Has to be set before the call: for Firebird 6.0 both the description and the short name
        // fall back to this "12.0". The "stale" client version proves that the field is emptied
        // when there is nothing to put in it, not left over from an earlier server.
        p.GetODS = "12.0";
        p.GetVrsFBClientRequired = "stale";
        TFDScripts::descreveServidor(s.text, p);
        EXPECT_EQ(p.GetDescFD, s.desc) << s.text;
        EXPECT_EQ(p.GetSiglaFD, s.sigla) << s.text;
        EXPECT_EQ(p.GetVrsFBClientRequired, s.client) << s.text;
    }
    TGetParams p;
    // Both calls write to the same object, so the second must replace both names. An ODS with a
    // known release gets that release's names; 14.0 gets a description built around the number,
    // and the bare number as its short name.
    TFDScripts::descreveODS("11.2", p);
    EXPECT_EQ(p.GetDescODS, "FireBird 2.5");
    EXPECT_EQ(p.GetSiglaODS, "FB25");
    TFDScripts::descreveODS("14.0", p);
    EXPECT_EQ(p.GetDescODS, "FireBird OSD 14.0");
    EXPECT_EQ(p.GetSiglaODS, "14.0");
}

// ---------------------------------------------------------------- embedded

class ToolboxTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on with no database to attach to.
        if (HasFatalFailure())
            return;
        {
            // The inner block ends this attachment before the test body starts. The tests that
            // validate or restore need the database free of other users.
            fbx::Attachment a = attach();
            a.execute("CREATE TABLE T (ID INTEGER, V VARCHAR(60))");
            a.execute("INSERT INTO T VALUES (1, 'um')");
        }
        tool = std::make_unique<TFDScripts>();
        tool->_paramsConfig.Server_Port_Database = q(databasePath());
        tool->_paramsConfig.User_Name = "SYSDBA";
        // The fields above are only raw input; this call splits the setting into the server, port
        // and path, so it has to follow every change to Server_Port_Database.
        tool->setParamsConfig();
    }
    void TearDown() override { tool.reset(); }

    // Values of T as "id:v" in id order, read on an attachment of its own.
    QStringList rows()
    {
        // A separate attachment sees committed rows only. That is how the tests tell a script that
        // was rolled back from one whose work was kept.
        fbx::Attachment a = attach();
        fbx::Statement st(a, "SELECT ID, V FROM T ORDER BY ID");
        st.execute();
        QStringList out;
        while (st.fetch())
            out << q(st.get(0).toText()) + ":" + (st.isNull(1) ? QString("null") : q(st.get(1).toText()));
        return out;
    }

    std::unique_ptr<TFDScripts> tool;
};

TEST_F(ToolboxTest, ScriptsRunOnTheStatementSplitter)
{
    // SET TERM is a client command that the engine does not know, so the splitter has to act on it
    // itself. While ^ is the terminator, the semicolons in the body and in its comment end
    // nothing. Row 2 must arrive with its semicolon, ! and & untouched and each doubled quote
    // reduced to one. USER_SESSION variables belong to one attachment, so row 3 can only read "N"
    // if it was set on the script's own connection.
    const QString script =
        "/* a procedure; comments and strings may hold the terminator */\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P_DOBRA (X INTEGER) RETURNS (Y INTEGER) AS\n"
        "BEGIN\n"
        "  Y = X * 2; -- two; not the end\n"
        "  SUSPEND;\n"
        "END^\n"
        "SET TERM ; ^\n"
        "INSERT INTO T VALUES (2, 'a;b!c&d ''q''');\n"
        "-- the last one reads the context the runner leaves\n"
        "INSERT INTO T SELECT 3, RDB$GET_CONTEXT('USER_SESSION', 'SESSION_LOG') FROM RDB$DATABASE;\n";
    EXPECT_TRUE(tool->execScripts(script, 1, false, false)) << tool->pErrorScriptExec.toStdString();
    EXPECT_TRUE(tool->pErrorScriptExec.isEmpty());
    EXPECT_EQ(tool->pNroScriptExec(), 1);
    // The log was switched off for the script's connection first.
    EXPECT_EQ(rows(), QStringList({"1:um", "2:a;b!c&d 'q'", "3:N"}));
    // A script of nothing but white space counts as a success.
    EXPECT_TRUE(tool->execScripts("   \n", 2, true, true));
}

TEST_F(ToolboxTest, FailedStatementsMakeTheRunFail)
{
    // The bad statement sits between two good ones, so the rows left in T show both whether the
    // run went on after the error and whether it kept what came before.
    const QString failing = "INSERT INTO T VALUES (10, 'antes');\n"
                            "INSERT INTO NAO_EXISTE VALUES (1);\n"
                            "INSERT INTO T VALUES (11, 'depois');\n";
    // In one transaction: nothing is kept.
    EXPECT_FALSE(tool->execScripts(failing, 7, true, true));
    EXPECT_TRUE(tool->pErrorScriptExec.contains("NAO_EXISTE")) << tool->pErrorScriptExec.toStdString();
    // The second argument is the script's number. It ends the error text, after a carriage return,
    // when the script runs as one transaction.
    EXPECT_TRUE(tool->pErrorScriptExec.endsWith("\rErro script 7")) << tool->pErrorScriptExec.toStdString();
    EXPECT_EQ(rows(), QStringList({"1:um"}));

    // Each statement on its own: the others stay, and the run still fails.
    EXPECT_FALSE(tool->execScripts(failing, 8, false, true));
    EXPECT_TRUE(tool->pErrorScriptExec.contains("NAO_EXISTE"));
    // Run 7 left this closing line in the same field, so its absence also shows that the error
    // text starts afresh with each run.
    EXPECT_FALSE(tool->pErrorScriptExec.contains("Erro script"));
    // T has no key, so a row 10 left behind by the first run would show here as a second
    // "10:antes".
    EXPECT_EQ(rows(), QStringList({"1:um", "10:antes", "11:depois"}));

    // With its own COMMIT the script ends its transactions itself.
    EXPECT_TRUE(tool->execScripts("CREATE TABLE U (A INTEGER);\nCOMMIT;\nINSERT INTO U VALUES (5);\n"
                                  "INSERT INTO T SELECT A, 'u' FROM U;\n",
                                  9, false, true))
        << tool->pErrorScriptExec.toStdString();
    // The 5 went into U and from there into T, so the statements after the COMMIT could use the
    // new table and the last one saw the row inserted just before it.
    EXPECT_TRUE(rows().contains("5:u"));
}

TEST_F(ToolboxTest, VersionsOfServerAndDatabase)
{
    // LI- marks a Linux build, so the embedded engine is expected to be Firebird 3.0 for Linux.
    // The names that descreveServidor derives from this text are then found in _getParams.
    EXPECT_TRUE(tool->getVrsFD().startsWith("LI-V3.0"));
    EXPECT_EQ(tool->_getParams.GetDescFD, "FireBird 3.0");
    EXPECT_EQ(tool->_getParams.GetSiglaFD, "FB30");
    EXPECT_EQ(tool->getVrsDB(), "FireBird 3.0");
    EXPECT_EQ(tool->_getParams.GetODS, "12.0");
    EXPECT_EQ(tool->_getParams.GetSiglaODS, "FB30");
    EXPECT_EQ(tool->_getParams.GetPageSize, "8192");
    EXPECT_EQ(tool->_getParams.GetDescPageSize, "Pag. 8192");
    EXPECT_FALSE(tool->getCaminhoFD().isEmpty());
}

TEST_F(ToolboxTest, BackupAndRestoreRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("copia.fbk");
    QStringList progress;
    EXPECT_FALSE(tool->execBackup("  ", false, &progress));
    EXPECT_TRUE(tool->execBackup(file, false, &progress));
    EXPECT_TRUE(QFile::exists(file));
    // Fatal, because an empty list would let the loop below and the search for SYSDBA pass without
    // having looked at anything.
    ASSERT_FALSE(progress.isEmpty());
    for (const QString& l : progress)
        EXPECT_FALSE(l.trimmed().isEmpty());
    // User names are hidden unless asked for.
    EXPECT_FALSE(progress.filter("writing privilege for user *****").isEmpty()) << progress.join("\n").toStdString();
    EXPECT_TRUE(progress.filter("SYSDBA").isEmpty());

    {
        // Empties T after the backup, so the row found at the end can only come from the restored
        // file. The block also ends this attachment first, since a database in use cannot be
        // replaced.
        fbx::Attachment a = attach();
        a.execute("DELETE FROM T");
    }
    progress.clear();
    // With true as the second argument the names are left in the progress lines, hence SYSDBA here
    // where the backup had asterisks.
    EXPECT_TRUE(tool->execRestore(file, true, &progress));
    EXPECT_FALSE(progress.filter("restoring privilege for user SYSDBA").isEmpty());
    EXPECT_EQ(rows(), QStringList({"1:um"}));

    // A failure collects the engine's text and is raised again.
    tool->_paramsConfig.Server_Port_Database = q(databasePath()) + ".nao-existe";
    tool->setParamsConfig();
    EXPECT_THROW(tool->execBackup(dir.filePath("b.fbk"), false, nullptr), fbx::Error);
    EXPECT_TRUE(tool->pErrorBackupExec.contains("nao-existe")) << tool->pErrorBackupExec.toStdString();
}

TEST_F(ToolboxTest, ValidateAndSweep)
{
    QStringList progress;
    EXPECT_TRUE(tool->execAnalyze(false, &progress));
    EXPECT_TRUE(tool->execSweep(false, &progress));
    EXPECT_TRUE(tool->pErrorValidateExec.isEmpty());
    // Validation needs the database for itself.
    ASSERT_TRUE(tool->testCnx(false));
    // testCnx leaves its connection open after a success, so the toolbox itself is the other user
    // that makes this validation fail.
    EXPECT_THROW(tool->execAnalyze(false, nullptr), fbx::Error);
    EXPECT_FALSE(tool->pErrorValidateExec.isEmpty());
    tool->closeCnx();
}

TEST_F(ToolboxTest, ConnectionTestReportsOrRaises)
{
    EXPECT_TRUE(tool->testCnx(false));
    tool->_paramsConfig.Server_Port_Database = q(databasePath()) + ".nao-existe";
    tool->setParamsConfig();
    EXPECT_FALSE(tool->testCnx(false));
    // The first test left a connection open; a failed one must not leave the object still
    // connected to the earlier database.
    EXPECT_FALSE(tool->conexao().connected());
    EXPECT_THROW(tool->testCnx(true), fbx::Error);
}

namespace {

// An attachment that names its process, as a client program does.
class NamedAttachment {
public:
    // Builds the connection parameters by hand because the process name is an item of the
    // parameter block. CheckStatusWrapper does not throw, so errors stay in the status until it is
    // read.
    NamedAttachment(const std::string& path, const std::string& process)
    {
        using namespace Firebird;
        IMaster* m = fb_get_master_interface();
        CheckStatusWrapper st(m->getStatus());
        IXpbBuilder* b = m->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        b->insertString(&st, isc_dpb_user_name, "SYSDBA");
        b->insertString(&st, isc_dpb_process_name, process.c_str());
        IProvider* p = m->getDispatcher();
        // The buffer belongs to the builder, which is why the builder is disposed of only after
        // the attach.
        att_ = p->attachDatabase(&st, path.c_str(), b->getBufferLength(&st), b->getBuffer(&st));
        p->release();
        b->dispose();
        // Read before st.dispose(), which ends the status. When the constructor then throws, the
        // destructor does not run, so it never meets a null att_.
        const bool failed = st.getState() & IStatus::STATE_ERRORS;
        st.dispose();
        if (failed)
            throw std::runtime_error("cannot attach as " + process);
    }
    ~NamedAttachment()
    {
        using namespace Firebird;
        CheckStatusWrapper st(fb_get_master_interface()->getStatus());
        att_->detach(&st);
        // A successful detach releases the interface as well; only after a failed one is the
        // reference still ours to release.
        if (st.getState() & IStatus::STATE_ERRORS)
            att_->release();
        st.dispose();
    }
    // A copy would detach the same attachment a second time.
    NamedAttachment(const NamedAttachment&) = delete;
    NamedAttachment& operator=(const NamedAttachment&) = delete;

private:
    Firebird::IAttachment* att_ = nullptr;
};

} // namespace

TEST_F(ToolboxTest, ListsTheOtherAttachedProcesses)
{
    // Held through pointers because NamedAttachment can be neither copied nor moved, which a
    // growing vector would need.
    std::vector<std::unique_ptr<NamedAttachment>> others;
    // This machine's suite program is not listed.
    others.push_back(std::make_unique<NamedAttachment>(databasePath(), "C:\\ORVO_8\\ORVO8.EXE"));
    for (int i = 0; i < 19; ++i)
        others.push_back(std::make_unique<NamedAttachment>(databasePath(), "/opt/app" + std::to_string(100 + i)));
    QString list = tool->getListaProcessosConectados();
    QStringList got = list.split('\r');
    EXPECT_EQ(got.size(), 20); // 19 lines and what follows the last CR
    EXPECT_EQ(got.first(), "/opt/app100");
    EXPECT_EQ(got.last(), "");
    EXPECT_FALSE(list.contains("ORVO8"));

    others.push_back(std::make_unique<NamedAttachment>(databasePath(), "/opt/app200"));
    others.push_back(std::make_unique<NamedAttachment>(databasePath(), "/opt/app201"));
    list = tool->getListaProcessosConectados();
    got = list.split('\r');
    // There are now 21 processes to list besides the suite's own. Twenty are shown, the last being
    // app200 at index 19, and "..." takes the place of app201 at index 20.
    ASSERT_EQ(got.size(), 21);
    EXPECT_EQ(got[19], "/opt/app200");
    EXPECT_EQ(got.last(), "...");
}

// ---------------------------------------------------------------- server

class ToolboxServerTest : public ServerDatabaseTest {
protected:
    void SetUp() override
    {
        ServerDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        tool = std::make_unique<TFDScripts>();
        // The setting names the host, so the toolbox goes through the server and not the embedded
        // engine. Default_User_Name and Default_Password are the administrator's sign-in, used to
        // add users; the working user starts as the same account and is replaced in the test.
        tool->_paramsConfig.Server_Port_Database = q(server().serverDatabase(databasePath()));
        tool->_paramsConfig.User_Name = q(server().user());
        tool->_paramsConfig.Password = q(server().password());
        tool->_paramsConfig.Default_User_Name = q(server().user());
        tool->_paramsConfig.Default_Password = q(server().password());
        tool->setParamsConfig();
    }
    void TearDown() override { tool.reset(); }
    std::unique_ptr<TFDScripts> tool;
};

TEST_F(ToolboxServerTest, VersionsAndUsersThroughTheServer)
{
    ASSERT_TRUE(tool->pRemoto());
    EXPECT_EQ(tool->pServer(), q(server().host()));
    EXPECT_TRUE(tool->getVrsFD().contains("Firebird 3.0"));
    EXPECT_EQ(tool->_getParams.GetSiglaFD, "FB30");
    EXPECT_EQ(tool->getVrsDB(), "FireBird 3.0");
    EXPECT_FALSE(tool->getCaminhoFD().isEmpty());

    // The working user is added to the server once.
    std::mt19937 rnd(std::random_device{}());
    // Server users are not kept in the test database and outlive it, so a random name keeps a run
    // that stopped before DROP USER from upsetting the next. It is in capitals because Firebird
    // stores unquoted names that way.
    const QString user = QString("QV_AUDIT_%1").arg(rnd() % 1000000);
    const QString password = QString("pw%1x").arg(rnd() % 1000000);
    tool->_paramsConfig.User_Name = user.toLower();
    tool->_paramsConfig.Password = password;
    tool->setParamsConfig();
    EXPECT_TRUE(tool->verifFD_addUsrDB());
    EXPECT_TRUE(tool->verifFD_addUsrDB()); // already there, whatever the case
    // Reads the user list through the services manager as administrator, independently of the
    // toolbox. The loop adds 1 for each exact match, so a second user created by the second call
    // would give 2.
    fbx::Services svc = fbx::Services::attach({server().host() + "/" + std::to_string(server().port()),
                                               server().user(), server().password()});
    int found = 0;
    for (const fbx::ServiceUser& u : svc.users())
        found += q(u.name) == user;
    EXPECT_EQ(found, 1);
    // The new user can sign in.
    fbx::ConnectParams p = server().connectParams(databasePath());
    p.user = user.toStdString();
    p.password = password.toStdString();
    // Signing in is the only proof that the password was stored as given, since the user list
    // shows just the name.
    EXPECT_NO_THROW(fbx::Attachment::attach(p).detach());

    fbx::Attachment admin = attachThroughServer();
    admin.execute("DROP USER " + user.toStdString());

    // A wrong administrator password is the server's login error.
    tool->_paramsConfig.Default_Password = "errada";
    EXPECT_THROW(tool->verifFD_addUsrDB(), fbx::Error);
}
