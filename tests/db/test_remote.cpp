// Attachments through a real server process on 127.0.0.1.
#include "LoopbackServer.h"
#include "TempDb.h"

#include <cstdlib>

using namespace fbxtest;
using fbx::Value;

namespace {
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
    db.execute("INSERT INTO T VALUES (?, ?)", {"Atenção, licitação, €", "1234567890123.45"});
    fbx::Statement st(db, "SELECT V, C FROM T");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(0), Value("Atenção, licitação, €"));
    EXPECT_EQ(st.get(1).as<fbx::Decimal>().toString(), "1234567890123.45");
    st.close();
    EXPECT_TRUE(db.ping());
    EXPECT_FALSE(db.info().serverVersion.empty());
    db.dropDatabase();
}

TEST(PrivateServer, WrongPasswordIsALoginError)
{
    ensureFirebirdLock();
    TempDir dir;
    LoopbackServer server;
    server.start(dir.file("server"));
    fbx::ConnectParams p;
    p.database = server.databaseUrl(dir.file("x.fdb"));
    p.user = server.user();
    p.password = server.password() + "x";
    try {
        fbx::Attachment::create(p);
        FAIL() << "logged in with a wrong password";
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(fbx::code::login)) << e.what();
        EXPECT_FALSE(e.isConnectionLost());
    }
}

TEST(PrivateServer, ServerGoingAwayGivesTheNetworkFailureCode)
{
    ensureFirebirdLock();
    TempDir dir;
    LoopbackServer server;
    server.start(dir.file("server"));
    fbx::ConnectParams p;
    p.database = server.databaseUrl(dir.file("remote.fdb"));
    p.user = server.user();
    p.password = server.password();
    fbx::Attachment db = fbx::Attachment::create(p);
    db.execute("CREATE TABLE T (V VARCHAR(20))");
    fbx::Transaction tx = db.startTransaction();
    tx.execute("INSERT INTO T VALUES (?)", {"antes"});
    server.kill();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            tx.execute("INSERT INTO T VALUES (?)", {"depois"});
            FAIL() << "the statement ran without a server";
        } catch (const fbx::Error& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
            EXPECT_TRUE(e.hasCode(fbx::code::net_read_error) || e.hasCode(fbx::code::net_write_error)
                        || e.hasCode(fbx::code::network_error)) << e.what();
        }
    }
    EXPECT_FALSE(db.ping());
    EXPECT_NO_THROW(db.detach());
    EXPECT_FALSE(db.attached());
}
