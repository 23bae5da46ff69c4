#pragma once
// A private Firebird server on 127.0.0.1 for tests: its own configuration
// folder, security database (SYSDBA with a random password), lock folder and
// port. Reusable by any test that needs a real server process.
#include <string>
#include <sys/types.h>

namespace fbxtest {

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Prepares dir (created when missing) and starts the server; throws
    // std::runtime_error with the server's log when it does not come up.
    void start(const std::string& dir);
    // Starts the server again in the folder start() prepared, after stop() or
    // kill() (same port, password and security database).
    void restart();
    // Asks the server to stop, then kills it when it does not.
    void stop();
    // Kills the server at once, as a crash or a pulled cable would.
    void kill();

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string host() const { return "127.0.0.1"; }
    std::string user() const { return "SYSDBA"; }
    const std::string& password() const { return password_; }
    // "127.0.0.1/port:path" for a database file of this server.
    std::string databaseUrl(const std::string& path) const;

private:
    void prepare();
    void waitUntilListening();
    void reap(int signal, int waitMs);

    std::string dir_;
    std::string password_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace fbxtest
