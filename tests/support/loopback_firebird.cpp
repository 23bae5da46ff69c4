/*
 * Finds the loopback Firebird server through environment variables and tells a test why it cannot
 * be used. fromEnvironment only gathers the settings and remembers the missing ones; problem()
 * does the checking, and its text is empty when the server answers. checkServer, requireServer and
 * ServerDatabaseTest::SetUp each turn that text into a test failure in the form their callers
 * need. The fixture then builds its databases as local files and reaches them through the server
 * by the same path.
 */
#include "support/loopback_firebird.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <thread>

namespace quorvane::test {

namespace {

constexpr int kConnectTimeoutMs = 3000;

// A variable set to an empty text counts as unset. Optional settings pass a null missing list, so
// their fallback is used without being reported.
std::string envOr(const char* name, const std::string& fallback, std::vector<std::string>* missing)
{
    const char* v = std::getenv(name);
    if (v && *v)
        return v;
    if (missing)
        missing->push_back(name);
    return fallback;
}

// The whole text must be a number: "3050" gives 3050, while "3050x", an empty text or an overflow
// gives 0. Zero then fails the port check, or means that no process id was given.
long toNumber(const std::string& text)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// A TCP connect to an IPv4 address, bounded by a timeout.
bool portAnswers(const std::string& host, int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    // Only a numeric IPv4 address is understood; a name such as "localhost" is not looked up and
    // counts as no answer.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return false;
    // The socket is non-blocking so that connect returns at once with EINPROGRESS and poll can
    // bound the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // poll also wakes for a refused connection, so SO_ERROR must be read to tell whether the
        // connect succeeded.
        ok = ::poll(&p, 1, kConnectTimeoutMs) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    ::close(fd);
    return ok;
}

constexpr const char* kHowToStart =
    "start it with `scripts/fbserver.sh start DIR`, `source DIR/env`, then run the tests";

} // namespace

LoopbackFirebird LoopbackFirebird::fromEnvironment()
{
    std::vector<std::string> missing;
    const std::string host = envOr("QUORVANE_FB_HOST", "127.0.0.1", nullptr);
    const std::string port = envOr("QUORVANE_FB_PORT", "", &missing);
    const std::string user = envOr("QUORVANE_FB_USER", "SYSDBA", nullptr);
    const std::string password = envOr("QUORVANE_FB_PASSWORD", "", &missing);
    const std::string pid = envOr("QUORVANE_FB_PID", "", nullptr);
    LoopbackFirebird server(host, int(toNumber(port)), user, password, toNumber(pid));
    server.missing_ = std::move(missing);
    return server;
}

LoopbackFirebird::LoopbackFirebird(std::string host, int port, std::string user, std::string password,
                                   long pid)
    : host_(std::move(host)), user_(std::move(user)), password_(std::move(password)), port_(port), pid_(pid)
{
}

std::string LoopbackFirebird::serverDatabase(const std::string& localPath) const
{
    return host_ + "/" + std::to_string(port_) + ":" + localPath;
}

fbx::ConnectParams LoopbackFirebird::connectParams(const std::string& localPath) const
{
    fbx::ConnectParams p;
    p.database = serverDatabase(localPath);
    p.user = user_;
    p.password = password_;
    return p;
}

// The checks run from cheapest to slowest, and the first one that fails gives the reason. The
// port's range has to be settled before portAnswers, which narrows it to 16 bits.
std::string LoopbackFirebird::problem() const
{
    if (!missing_.empty()) {
        std::string names;
        for (const std::string& n : missing_)
            names += (names.empty() ? "" : ", ") + n;
        return "this test needs the loopback Firebird server; not set: " + names + "; " + kHowToStart;
    }
    if (port_ <= 0 || port_ > 65535)
        return "QUORVANE_FB_PORT is not a port number; " + std::string(kHowToStart);
    // Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH means it is
    // gone: EPERM comes from a live process of another user. Ids of 0 or less are skipped, since
    // kill would take them as process groups.
    if (pid_ > 0 && ::kill(pid_t(pid_), 0) != 0 && errno == ESRCH)
        return "the loopback Firebird server (QUORVANE_FB_PID " + std::to_string(pid_) +
               ") is not running; " + kHowToStart;
    if (!portAnswers(host_, port_))
        return "nothing answers on " + host_ + ":" + std::to_string(port_) +
               " (QUORVANE_FB_HOST/QUORVANE_FB_PORT); is the server of scripts/fbserver.sh running?";
    return {};
}

bool waitUntilAttachWorks(const fbx::ConnectParams& params, int withinMs)
{
    // The deadline is looked at only after a failed attempt, so at least one is made even with
    // withinMs 0, and a slow attempt can run past it. Errors other than fbx::Error are passed on
    // to the caller.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    for (;;) {
        try {
            fbx::Attachment::attach(params).detach();
            return true;
        } catch (const fbx::Error&) {
            if (std::chrono::steady_clock::now() > until)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

::testing::AssertionResult checkServer(const LoopbackFirebird& server)
{
    const std::string problem = server.problem();
    if (problem.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem;
}

std::optional<LoopbackFirebird> requireServer()
{
    LoopbackFirebird server = LoopbackFirebird::fromEnvironment();
    const std::string problem = server.problem();
    if (problem.empty())
        return server;
    // FAIL() returns without a value and cannot be used in a function that returns one, so the
    // failure is recorded here and the caller has to stop on the empty result.
    ADD_FAILURE() << problem;
    return std::nullopt;
}

void ServerDatabaseTest::SetUp()
{
    // The server is checked before any database is built. FAIL() leaves SetUp at once, so server_
    // stays empty then, and server() and serverParams() must not be used.
    LoopbackFirebird server = LoopbackFirebird::fromEnvironment();
    const std::string problem = server.problem();
    if (!problem.empty())
        FAIL() << problem;
    server_ = std::move(server);
    DatabaseTest::SetUp();
}

fbx::ConnectParams ServerDatabaseTest::serverParams(int year) const
{
    return server_->connectParams(databasePath(year));
}

fbx::Attachment ServerDatabaseTest::attachThroughServer(int year) const
{
    return fbx::Attachment::attach(serverParams(year));
}

} // namespace quorvane::test
