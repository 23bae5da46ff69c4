// Attachments through a real server process on 127.0.0.1.
#include "LoopbackServer.h"
#include "TempDb.h"

#include <cstdlib>
#include <functional>

using namespace fbxtest;
using fbx::Value;

namespace {
// A variable that is set but empty counts as unset and gives the fallback.
std::string env(const char* name, const char* fallback = "")
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
} // namespace

// The shared server started by the test command.
TEST(SharedServer, AttachThroughServerAndPort)
{
    const std::string host = env("QUORVANE_FB_HOST", "127.0.0.1"), port = env("QUORVANE_FB_PORT");
    ASSERT_FALSE(port.empty() || env("QUORVANE_FB_PASSWORD").empty())
        << "QUORVANE_FB_PORT and QUORVANE_FB_PASSWORD are not set: the test command starts the server";
    TempDir dir;
    fbx::ConnectParams p;
    p.database = host + "/" + port + ":" + dir.file("shared.fdb");
    p.user = env("QUORVANE_FB_USER", "SYSDBA");
    p.password = env("QUORVANE_FB_PASSWORD");
    fbx::Attachment db = fbx::Attachment::create(p);
    db.execute("CREATE TABLE T (V VARCHAR(30), C NUMERIC(15,2))");
    // The number goes in as text and uses all 15 digits of NUMERIC(15,2), so a detour through a
    // rounded value would show in the comparison below.
    db.execute("INSERT INTO T VALUES (?, ?)", {"Atenção, licitação, €", "1234567890123.45"});
    fbx::Statement st(db, "SELECT V, C FROM T");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(0), Value("Atenção, licitação, €"));
    EXPECT_EQ(st.get(1).as<fbx::Decimal>().toString(), "1234567890123.45");
    st.close();
    EXPECT_TRUE(db.ping());
    EXPECT_FALSE(db.info().serverVersion.empty());
    // The shared server outlives this test, so the database is dropped through the attachment
    // before dir removes its folder.
    db.dropDatabase();
}

TEST(PrivateServer, WrongPasswordIsALoginError)
{
    ensureFirebirdLock();
    TempDir dir;
    // Declared after dir and therefore destroyed first: the server is stopped before its folder is
    // removed.
    LoopbackServer server;
    server.start(dir.file("server"));
    fbx::ConnectParams p;
    p.database = server.databaseUrl(dir.file("x.fdb"));
    p.user = server.user();
    // Appending a character guarantees a password that differs from the real one.
    p.password = server.password() + "x";
    try {
        fbx::Attachment::create(p);
        FAIL() << "logged in with a wrong password";
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(fbx::code::login)) << e.what();
        // A refused login must not look like a lost connection, which would invite a reconnection.
        EXPECT_FALSE(e.isConnectionLost());
    }
}

// Whichever call finds out first (a ping or a statement), the attachment
// stays lost: every later call reports the network failure, which the
// exception handler's reconnection looks for, until it is detached.
TEST(PrivateServer, ServerGoingAwayStaysLostWhicheverCallFoundOut)
{
    ensureFirebirdLock();
    TempDir dir;
    LoopbackServer server;
    server.start(dir.file("server"));
    fbx::ConnectParams p;
    p.user = server.user();
    p.password = server.password();
    for (const bool pingFirst : {false, true}) {
        SCOPED_TRACE(pingFirst ? "ping first" : "statement first");
        // The first round ends with the server killed. restart keeps the port and password, so the
        // user and password in p stay valid for the second round.
        if (!server.running())
            server.restart();
        // Each round creates its own file, because the first round's database is still in the
        // folder.
        p.database = server.databaseUrl(dir.file(pingFirst ? "ping.fdb" : "statement.fdb"));
        fbx::Attachment db = fbx::Attachment::create(p);
        db.execute("CREATE TABLE T (V VARCHAR(20))");
        fbx::Transaction tx = db.startTransaction();
        tx.execute("INSERT INTO T VALUES (?)", {"antes"});
        // Prepared while the server lives, so that executing it later tests a handle that existed
        // before the loss.
        fbx::Statement prepared(tx, "SELECT COUNT(*) FROM T");
        server.kill();
        if (pingFirst) {
            EXPECT_FALSE(db.ping());
        }
        // Runs one call that must fail with a lost connection. Any of the three network codes will
        // do, as the failure may surface while reading or while writing. ADD_FAILURE does not stop
        // the test, so the remaining calls are still tried.
        const auto expectLost = [](const std::function<void()>& call, const char* what) {
            try {
                call();
                ADD_FAILURE() << what << " ran without a server";
            } catch (const fbx::Error& e) {
                EXPECT_TRUE(e.isConnectionLost()) << what << ": " << e.what();
                EXPECT_TRUE(e.hasCode(fbx::code::net_read_error) || e.hasCode(fbx::code::net_write_error)
                            || e.hasCode(fbx::code::network_error)) << what << ": " << e.what();
            }
        };
        expectLost([&] { tx.execute("INSERT INTO T VALUES (?)", {"depois"}); }, "an insert");
        expectLost([&] { tx.execute("INSERT INTO T VALUES (?)", {"depois"}); }, "a second insert");
        expectLost([&] { prepared.execute(tx); }, "a prepared statement");
        expectLost([&] { db.execute("SELECT 1 FROM RDB$DATABASE"); }, "a statement of its own");
        expectLost([&] { db.startTransaction(); }, "a new transaction");
        expectLost([&] { tx.commit(); }, "the commit");
        EXPECT_FALSE(db.ping());
        // Losing the server does not detach by itself: attached() stays true until detach, which
        // must not throw although nobody answers. After that, a call is a usage error and no
        // longer a network failure. tx and prepared are destroyed only later, with their
        // attachment already detached.
        EXPECT_TRUE(db.attached());
        EXPECT_NO_THROW(db.detach());
        EXPECT_FALSE(db.attached());
        EXPECT_THROW(db.execute("SELECT 1 FROM RDB$DATABASE"), fbx::UsageError);
    }
}
