/*
 * Checks the support code behind the database tests: the process setup, the per-test database
 * folders with their template cache, and the loopback Firebird server. Databases are built from
 * SQL scripts, then attached and queried to see which scripts ran and which tables came out.
 * Helpers replace the surroundings for one scope: ScopedEnv swaps a variable, FakeSqlDir points
 * the script folder at scripts the test wrote, and ClosedPort holds a port nobody answers on.
 * Environment variables belong to the whole process, so ScopedEnv has to put the old value back
 * before the next test looks at it.
 */
#include "support/database_folder.h"
#include "support/loopback_firebird.h"
#include "support/template_cache.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace quorvane::test;

namespace {

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // An empty optional removes the variable, while an empty string sets it to an empty value. The
    // name is kept as a bare pointer, so it must outlive the object; string literals do.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        // Copied before the change, because setenv and unsetenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that was absent becomes absent again rather than empty. Nested scopes on one name
    // unwind correctly because they end in reverse order.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The tables a script creates, as Firebird names them.
std::set<std::string> tablesCreatedBy(const std::string& script)
{
    // Matches any letter case and any white space between the words, but only unquoted names: a
    // quoted one would not be listed.
    static const std::regex create(R"(\bCREATE\s+TABLE\s+([A-Za-z_][A-Za-z0-9_$]*))", std::regex::icase);
    std::set<std::string> names;
    const std::string text = readText(sqlScriptPath(script));
    for (auto it = std::sregex_iterator(text.begin(), text.end(), create); it != std::sregex_iterator(); ++it) {
        // Firebird stores unquoted names in upper case, so a script's "create table Senha" must be
        // compared as SENHA.
        std::string name = (*it)[1];
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        names.insert(name);
    }
    return names;
}

std::set<std::string> userTables(fbx::Attachment& att)
{
    // TRIM drops the blank padding of the name column. A null system flag counts as 0, a user's
    // relation, and the RDB$VIEW_BLR test leaves views out.
    fbx::Statement st(att, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
    st.execute();
    std::set<std::string> names;
    while (st.fetch())
        names.insert(st.get(size_t(0)).toText());
    return names;
}

// The comparison is exact, so the name must be given as Firebird stores it, in upper case for an
// unquoted one.
bool hasTable(fbx::Attachment& att, const std::string& name)
{
    return userTables(att).count(name) == 1;
}

// Scripts of our own in a temporary SQL folder, for the build order and the
// cache key.
class FakeSqlDir {
public:
    FakeSqlDir() : env_("QUORVANE_SQL_DIR", folder_.path()) {}
    void write(const std::string& name, const std::string& text) { writeText(fs::path(folder_.path()) / name, text); }
    const std::string& path() const { return folder_.path(); }

private:
    // The order of these two members matters: the folder must exist before env_ takes its path,
    // and on destruction the variable is restored before the folder goes.
    TestDatabaseFolder folder_;
    ScopedEnv env_;
};

// A port on 127.0.0.1 that is bound (so nobody else takes it) but not listening.
class ClosedPort {
public:
    ClosedPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays 0 from the braces above, so bind lets the system choose a free one and
        // getsockname reads back which. Without a listen() call a connection to it is refused, yet
        // the number cannot be handed to another program while fd_ is open.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

// ------------------------------------------------------------ test main

TEST(TestMain, PreparesTheProcess)
{
    // Qt reads this when the application object is created, so it has to be set before that. The
    // offscreen platform lets widgets work without a display.
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_NE(QApplication::instance(), nullptr);
    EXPECT_EQ(QLocale().name(), "pt_BR");
    const char* lock = std::getenv("FIREBIRD_LOCK");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(fs::is_directory(lock)) << lock;
    // Firebird creates its lock files here, so an existing folder is not enough: this process must
    // be able to write to it.
    EXPECT_EQ(::access(lock, W_OK), 0) << lock;
}

// ------------------------------------------------------------ database folder

class TwoYearsTest : public DatabaseTest {
protected:
    TwoYearsTest() : DatabaseTest(DatabaseOptions{.years = {2025, 2024}}) {}
};

TEST_F(TwoYearsTest, CreatesEachYearFromTheSuiteAndPortalScripts)
{
    std::set<std::string> expected = tablesCreatedBy("suite.sql");
    expected.merge(tablesCreatedBy("portal.sql"));
    ASSERT_FALSE(expected.empty());

    for (int year : {2025, 2024}) {
        SCOPED_TRACE(year);
        const std::string y = std::to_string(year);
        // For 2025 this is ARQ2025/ORVO2025.FDB under the test's folder.
        EXPECT_EQ(databasePath(year), (fs::path(folder().path()) / ("ARQ" + y) / ("ORVO" + y + ".FDB")).string());
        ASSERT_TRUE(fs::is_regular_file(databasePath(year)));
        fbx::Attachment att = attach(year);
        const std::set<std::string> tables = userTables(att);
        for (const std::string& table : expected)
            EXPECT_EQ(tables.count(table), 1u) << table;
        EXPECT_TRUE(tables.count("SENHA"));
    }
}

TEST(DatabaseFolder, CopiesOfTheTemplateAreIndependent)
{
    TestDatabaseFolder first;
    first.createDatabase();
    // If the copies shared a file, or this attachment had opened the template itself, the table
    // would show up in the second folder below.
    first.attach().execute("CREATE TABLE ZZ_ONLY_HERE (A INTEGER)");

    TestDatabaseFolder second;
    second.createDatabase();
    second.addYear(2024);
    fbx::Attachment att = second.attach();
    EXPECT_FALSE(hasTable(att, "ZZ_ONLY_HERE"));
    fbx::Attachment other = second.attach(2024);
    EXPECT_FALSE(hasTable(other, "ZZ_ONLY_HERE"));
}

TEST(DatabaseFolder, RemovesItsFolderUnlessAskedToKeepIt)
{
    std::string removed, kept;
    {
        // Unset so that a setting in the developer's shell cannot keep the folder. The folder is
        // declared after env and so is destroyed first, while the variable still has the test's
        // value; the second block relies on the same order.
        ScopedEnv env("QUORVANE_KEEP_TEST_DIRS", std::nullopt);
        TestDatabaseFolder folder;
        folder.createDatabase();
        removed = folder.path();
    }
    EXPECT_FALSE(fs::exists(removed));
    {
        ScopedEnv env("QUORVANE_KEEP_TEST_DIRS", "1");
        TestDatabaseFolder folder;
        kept = folder.path();
    }
    EXPECT_TRUE(fs::is_directory(kept));
    fs::remove_all(kept);
}

TEST(DatabaseFolder, NamesAMissingOrFailingScript)
{
    struct Case {
        const char* name;
        const char* suite;  // nullptr: no suite.sql
        const char* portal; // nullptr: no portal.sql
        std::vector<std::string> inMessage;
    };
    const Case cases[] = {
        {"no scripts", nullptr, nullptr, {"suite.sql", "missing"}},
        {"no portal.sql", "CREATE TABLE A (X INTEGER);", nullptr, {"portal.sql", "missing"}},
        {"bad statement", "CREATE TABLE A (X INTEGER);\nCREATE TABLE;\n", "", {"suite.sql", "line 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSqlDir sql;
        if (c.suite)
            sql.write("suite.sql", c.suite);
        if (c.portal)
            sql.write("portal.sql", c.portal);
        TestDatabaseFolder folder;
        try {
            folder.createDatabase();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            for (const std::string& part : c.inMessage)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
        // A failed build must not leave a file at the target path, where it could pass for a
        // finished database.
        EXPECT_FALSE(fs::exists(folder.databasePath()));
    }
}

TEST(DatabaseFolder, RunsTheCallerStepBetweenPortalAndDemo)
{
    FakeSqlDir sql;
    sql.write("suite.sql", "CREATE TABLE S (ID INTEGER);\n");
    sql.write("portal.sql", "CREATE TABLE P (ID INTEGER);\n");
    // Fails unless the caller's column exists by then.
    sql.write("demo.sql", "INSERT INTO P (ID, ADDED) VALUES (1, 'x');\n");
    int calls = 0;
    auto addColumn = [&](fbx::Attachment& att) {
        ++calls;
        EXPECT_TRUE(hasTable(att, "P"));
        att.execute("ALTER TABLE P ADD ADDED VARCHAR(10)");
    };

    // Without a tag the step runs for both folders, giving 2 calls. With a tag the second folder
    // copies the first one's template, giving 1 call, or 0 when the template was already in the
    // cache. Either way the row from demo.sql must be there.
    for (const std::string tag : {"", "add P.ADDED"}) {
        SCOPED_TRACE(tag.empty() ? "untagged" : "tagged");
        calls = 0;
        TestDatabaseFolder first, second;
        first.createDatabase(2025, true, addColumn, tag);
        second.createDatabase(2025, true, addColumn, tag);
        for (TestDatabaseFolder* f : {&first, &second}) {
            fbx::Attachment att = f->attach();
            fbx::Statement st(att, "SELECT ADDED FROM P");
            st.execute();
            ASSERT_TRUE(st.fetch());
            EXPECT_EQ(st.get(size_t(0)).toText(), "x");
        }
        if (tag.empty())
            EXPECT_EQ(calls, 2); // never cached without a tag
        else
            EXPECT_LE(calls, 1); // cached (maybe by an earlier run of this binary)
    }
}

TEST(DatabaseFolder, EditedScriptsNeverReuseAnOldTemplate)
{
    FakeSqlDir sql;
    sql.write("suite.sql", "CREATE TABLE S (ID INTEGER);\n");
    sql.write("portal.sql", "CREATE TABLE OLD_ONE (ID INTEGER);\n");
    TestDatabaseFolder before;
    before.createDatabase();

    // Same folder and file name, different contents: only a key made from the contents can tell
    // the two builds apart.
    sql.write("portal.sql", "CREATE TABLE NEW_ONE (ID INTEGER);\n");
    TestDatabaseFolder after;
    after.createDatabase();
    fbx::Attachment att = after.attach();
    EXPECT_TRUE(hasTable(att, "NEW_ONE"));
    EXPECT_FALSE(hasTable(att, "OLD_ONE"));
}

// ------------------------------------------------------------ loopback server

TEST(LoopbackFirebird, ExplainsWhyItCannotBeUsed)
{
    ClosedPort closed;
    struct Case {
        const char* name;
        std::optional<std::string> port, password, pid;
        std::vector<std::string> inMessage;
    };
    // The last two cases use the same dead port, so only the pid explains their different
    // messages. 999999999 is far above the largest process id Linux gives out, so it cannot belong
    // to a running server.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt,
         {"QUORVANE_FB_PORT", "QUORVANE_FB_PASSWORD", "fbserver.sh"}},
        {"no password", "3050", std::nullopt, std::nullopt, {"QUORVANE_FB_PASSWORD"}},
        {"nothing listening", std::to_string(closed.port()), "secret", std::nullopt,
         {"nothing answers on 127.0.0.1:" + std::to_string(closed.port())}},
        {"server gone", std::to_string(closed.port()), "secret", "999999999", {"not running"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv host("QUORVANE_FB_HOST", std::nullopt);
        ScopedEnv port("QUORVANE_FB_PORT", c.port);
        ScopedEnv password("QUORVANE_FB_PASSWORD", c.password);
        ScopedEnv pid("QUORVANE_FB_PID", c.pid);
        const ::testing::AssertionResult result = checkServer();
        ASSERT_FALSE(result);
        for (const std::string& part : c.inMessage)
            EXPECT_NE(std::string(result.message()).find(part), std::string::npos) << result.message();
        // The message ends up in test logs, so it must not quote the password.
        EXPECT_EQ(std::string(result.message()).find("secret"), std::string::npos);
    }
}

class ThroughServerTest : public ServerDatabaseTest {
protected:
    ThroughServerTest() : ServerDatabaseTest(DatabaseOptions{.years = {2025, 2024}}) {}
};

TEST_F(ThroughServerTest, AttachesOverLoopbackTcp)
{
    for (int year : {2025, 2024}) {
        SCOPED_TRACE(year);
        EXPECT_EQ(serverParams(year).database,
                  "127.0.0.1/" + std::to_string(server().port()) + ":" + databasePath(year));
        fbx::Attachment att = attachThroughServer(year);
        // Looks up this connection's own row in the monitoring table. An embedded attachment has
        // no remote protocol there, so TCPv4 proves that the server was really used; the subquery
        // reads a table that holds exactly one row.
        fbx::Statement st(att, "SELECT a.MON$REMOTE_PROTOCOL, a.MON$REMOTE_ADDRESS, "
                               "(SELECT COUNT(*) FROM RDB$DATABASE), TRIM(CURRENT_USER) "
                               "FROM MON$ATTACHMENTS a WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        st.execute();
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.get(size_t(0)).toText(), "TCPv4");
        // rfind with position 0 tests for a prefix, since the client's port after the slash
        // changes from run to run.
        EXPECT_EQ(st.get(size_t(1)).toText().rfind("127.0.0.1/", 0), 0u) << st.get(size_t(1)).toText();
        EXPECT_EQ(st.get(size_t(2)).toInt64(), 1);
        EXPECT_EQ(st.get(size_t(3)).toText(), "SYSDBA");
        EXPECT_TRUE(hasTable(att, "SENHA"));
    }
}
