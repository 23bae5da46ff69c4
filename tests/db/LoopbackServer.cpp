/*
 * Runs a real Firebird process for tests and tracks it by its pid. start fixes the folder, has a
 * script fill it, reads the port and password back from the env file there, and goes on to
 * restart, which spawns the server and polls until its port answers. stop and kill both end in
 * reap, which collects the exit status and sets pid_ to -1. That field is what tells whether a
 * server runs, so start and restart throw while it is positive.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace fbxtest {
namespace {

namespace fs = std::filesystem;

const char* const kServer = "/usr/sbin/firebird";

// A refused connection is an expected answer while the server is still coming up, so failure is
// reported as false and not as an error.
bool canConnect(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The caller's environment with FIREBIRD and FIREBIRD_LOCK replaced.
std::vector<std::string> serverEnv(const std::string& dir)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind with position 0 is a prefix test. Variables starting with ISC_ are dropped and not
        // replaced, so the caller's settings of that kind do not reach the server.
        if (v.rfind("FIREBIRD=", 0) != 0 && v.rfind("FIREBIRD_LOCK=", 0) != 0
            && v.rfind("ISC_", 0) != 0)
            env.push_back(v);
    }
    env.push_back("FIREBIRD=" + dir);
    env.push_back("FIREBIRD_LOCK=" + dir + "/lock");
    return env;
}

// Starts a program with stdin/stdout/stderr redirected; returns its pid.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& input, const std::string& log)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    // O_APPEND keeps earlier output, so server.log holds the runs before and after a restart.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they were added: descriptor 1 must already be the log when 2 is
    // copied from it.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // Both arrays only point into args and env, which outlive the call, and both must end with a
    // null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

} // namespace

LoopbackServer::~LoopbackServer()
{
    if (running())
        stop();
}

std::string LoopbackServer::databaseUrl(const std::string& path) const
{
    return host() + "/" + std::to_string(port_) + ":" + path;
}

// The private root comes from the test command's own script, so the tests'
// servers and the shared one are set up alike.
void LoopbackServer::prepare()
{
    const std::string log = dir_ + "/prepare.log";
    const pid_t pid = spawn({"/bin/bash", std::string(QUORVANE_SOURCE_DIR) + "/scripts/fbserver.sh", "prepare", dir_},
                            serverEnv(dir_), "", log);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("cannot prepare the server folder: " + readFile(log));
    std::istringstream env(readFile(dir_ + "/env"));
    for (std::string line; std::getline(env, line);) {
        // The line "export QUORVANE_FB_PORT=3055" yields "3055" for that key. Other lines yield an
        // empty string, which leaves the field unchanged.
        const auto value = [&](const char* key) {
            const std::string k = std::string("export ") + key + "=";
            return line.rfind(k, 0) == 0 ? line.substr(k.size()) : std::string();
        };
        if (const std::string port = value("QUORVANE_FB_PORT"); !port.empty())
            port_ = std::stoi(port);
        if (const std::string password = value("QUORVANE_FB_PASSWORD"); !password.empty())
            password_ = password;
    }
    if (port_ <= 0 || password_.empty())
        throw std::runtime_error("the prepared server folder has no port or password");
}

void LoopbackServer::waitUntilListening()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the server runs. Getting pid_ back means it has
        // exited and is now reaped, so pid_ must be cleared before throwing, or a later signal
        // could hit a reused pid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the server stopped: " + readFile(dir_ + "/server.log"));
        }
        if (canConnect(port_))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The member kill, not the system call: it also reaps the process, so the object no longer
    // counts as running when the exception leaves.
    kill();
    throw std::runtime_error("the server did not listen: " + readFile(dir_ + "/server.log"));
}

void LoopbackServer::start(const std::string& dir)
{
    if (running())
        throw std::logic_error("the server is already running");
    dir_ = fs::absolute(dir).string();
    fs::create_directories(dir_);
    prepare();
    restart();
}

void LoopbackServer::restart()
{
    if (running())
        throw std::logic_error("the server is already running");
    if (dir_.empty())
        throw std::logic_error("the server folder is not prepared");
    pid_ = spawn({kServer}, serverEnv(dir_), "", dir_ + "/server.log");
    waitUntilListening();
}

// Sends the signal, then polls every 20 ms for the exit. Once waitMs has passed it sends SIGKILL
// and waits without a limit. Does nothing when no server runs, so stop and kill may be repeated.
void LoopbackServer::reap(int signal, int waitMs)
{
    if (!running())
        return;
    ::kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

void LoopbackServer::stop()
{
    reap(SIGTERM, 5000);
}

void LoopbackServer::kill()
{
    reap(SIGKILL, 5000);
}

} // namespace fbxtest
