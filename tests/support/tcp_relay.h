#pragma once
// A TCP relay on 127.0.0.1 in front of a server of the test's own, that cuts
// one link at a moment the test chooses: the server keeps running, only
// that link is gone, as when a network drops between two packets. Every
// link it takes is relayed unchanged until a cut is armed.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quorvane::test {

class TcpRelay {
public:
    // Listens on an ephemeral port of 127.0.0.1 and relays to targetPort there.
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int port() const { return port_; }

    // The first bytes a server sends, on any link, once holds() is true (it
    // is asked on the relay's thread before each chunk) never reach the
    // client: the link is closed there. The server has done what those bytes
    // answer (a commit, say); its client learns only that the link is lost.
    void cutAnswerWhen(std::function<bool()> holds);
    // The first bytes a client sends once holds() is true never reach the
    // server: the link is closed on both sides, so the server never does
    // what they ask.
    void cutRequestWhen(std::function<bool()> holds);
    // Every link open now is closed on both sides at once, whatever it is
    // doing; the relay takes new links as before.
    void cutEveryLinkNow();
    // Whether the armed cut has happened.
    bool cut() const { return cut_.load(); }

private:
    enum class Direction { None, Answer, Request };
    void arm(Direction d, std::function<bool()> holds);
    void run();
    bool shouldCut(Direction d);

    int targetPort_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex m_;
    Direction armed_ = Direction::None;
    std::function<bool()> holds_;
    std::atomic<bool> cut_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> cutAll_{false};
    std::thread thread_;
};

// The relay as a server for the settings the data fixture writes.
struct RelayedServer {
    std::string host_, user_, password_;
    int port_;
    const std::string& host() const { return host_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    int port() const { return port_; }
};

} // namespace quorvane::test
