#pragma once
// The Firebird server that the test command starts on 127.0.0.1
// (scripts/fbserver.sh start DIR; source DIR/env), read from
//
//   QUORVANE_FB_HOST      (default 127.0.0.1)
//   QUORVANE_FB_PORT      (required)
//   QUORVANE_FB_USER      (default SYSDBA)
//   QUORVANE_FB_PASSWORD  (required)
//   QUORVANE_FB_PID       (the server's process id, 0 when not given)
//
// The server runs in SuperServer mode: while it has a database file open, no
// other process (this test's embedded engine included) may open that file.
// A test that uses the server creates its files with TestDatabaseFolder
// (which leaves them detached) and then attaches them only through
// connectParams() below, never embedded, until its server attachments are
// gone. The server (root here and in CI) reads the files in the test's
// temporary folder directly.
#include "db/fbx.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/database_folder.h"

namespace quorvane::test {

class LoopbackFirebird {
public:
    static LoopbackFirebird fromEnvironment();
    LoopbackFirebird(std::string host, int port, std::string user, std::string password, long pid);

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    long pid() const { return pid_; }

    // "127.0.0.1/PORT:" + localPath
    std::string serverDatabase(const std::string& localPath) const;
    fbx::ConnectParams connectParams(const std::string& localPath) const;

    // Why the server cannot be used (missing variables, nothing answering on
    // the port); empty when it answers.
    std::string problem() const;

private:
    std::string host_, user_, password_;
    int port_ = 0;
    long pid_ = 0;
    std::vector<std::string> missing_;
};

// Success when the server from the environment answers; otherwise a failure
// that says what is missing and how to start the server.
::testing::AssertionResult checkServer(const LoopbackFirebird& server = LoopbackFirebird::fromEnvironment());

// The server from the environment; when it cannot be used the current test
// FAILS (it is not skipped) and the result is empty:
//   auto server = requireServer();
//   if (!server) return;
std::optional<LoopbackFirebird> requireServer();

// Waits until the server takes an attachment with these parameters (and
// lets it go): a server that has just started may listen a moment before it
// signs anyone in. False when it does not within the time given.
bool waitUntilAttachWorks(const fbx::ConnectParams& params, int withinMs = 20000);

// In a void test body or SetUp: fails and returns when there is no server.
#define QUORVANE_REQUIRE_SERVER() ASSERT_TRUE(::quorvane::test::checkServer())

// Fixture: the DatabaseTest databases plus the server, which SetUp requires.
class ServerDatabaseTest : public DatabaseTest {
protected:
    using DatabaseTest::DatabaseTest;
    void SetUp() override;

    const LoopbackFirebird& server() const { return *server_; }
    // The year's database through the server.
    fbx::ConnectParams serverParams(int year = kDefaultYear) const;
    fbx::Attachment attachThroughServer(int year = kDefaultYear) const;

private:
    std::optional<LoopbackFirebird> server_;
};

} // namespace quorvane::test
