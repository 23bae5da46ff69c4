#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace quorvane::test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool sendAll(int fd, const char* data, ssize_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a peer that has gone into a failed send, not a SIGPIPE that would end
        // the test process. send may take only part of the chunk, hence the loop.
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

struct Link {
    int client = -1;
    int server = -1;
    void close()
    {
        for (int* fd : {&client, &server})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
};

} // namespace

TcpRelay::TcpRelay(int targetPort) : targetPort_(targetPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port, which getsockname writes back into a.
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0
        || ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("the relay could not listen on 127.0.0.1");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    stop_ = true;
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void TcpRelay::cutAnswerWhen(std::function<bool()> holds)
{
    arm(Direction::Answer, std::move(holds));
}

void TcpRelay::cutRequestWhen(std::function<bool()> holds)
{
    arm(Direction::Request, std::move(holds));
}

void TcpRelay::cutEveryLinkNow()
{
    cutAll_ = true;
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    while (cutAll_) // the relay's thread has closed them
        std::this_thread::yield();
}

void TcpRelay::arm(Direction d, std::function<bool()> holds)
{
    const std::lock_guard<std::mutex> l(m_);
    armed_ = d;
    holds_ = std::move(holds);
    cut_ = false;
}

bool TcpRelay::shouldCut(Direction d)
{
    std::function<bool()> holds;
    {
        const std::lock_guard<std::mutex> l(m_);
        if (armed_ != d)
            return false;
        holds = holds_;
    }
    // Asked without the lock, so a slow condition does not block arm().
    if (!holds())
        return false;
    const std::lock_guard<std::mutex> l(m_);
    armed_ = Direction::None;
    cut_ = true;
    return true;
}

void TcpRelay::run()
{
    std::vector<Link> links;
    char buffer[64 * 1024];
    while (!stop_) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Link& l : links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char c;
            (void)!::read(wake_[0], &c, 1);
        }
        if (cutAll_) {
            for (Link& l : links)
                l.close();
            links.clear();
            cut_ = true;
            // Cleared last: cutEveryLinkNow() waits for it, and by then the links are closed and
            // cut() is true.
            cutAll_ = false;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            Link l;
            l.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            l.server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = loopback(targetPort_);
            if (l.client >= 0 && l.server >= 0
                && ::connect(l.server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
                links.push_back(l);
            else
                l.close();
        }
        // A link accepted in this round has no entry in fds yet and waits for the next poll: with
        // one link polled fds holds 4 entries, so i = 1 fails on 5 < 4.
        for (size_t i = 0; i < links.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Link& l = links[i];
            for (const bool fromServer : {false, true}) {
                const pollfd& p = fds[2 + 2 * i + (fromServer ? 1 : 0)];
                // The client's direction may just have closed the link, while its entries in fds
                // still hold the old descriptor numbers.
                if (l.client < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
                // End of stream from either side closes both, so no half-closed link is kept.
                // shouldCut runs before sendAll, which keeps the chunk that sets off the cut from
                // being passed on.
                if (n <= 0 || shouldCut(fromServer ? Direction::Answer : Direction::Request)
                    || !sendAll(fromServer ? l.client : l.server, buffer, n))
                    l.close();
            }
        }
        std::erase_if(links, [](const Link& l) { return l.client < 0; });
    }
    for (Link& l : links)
        l.close();
}

} // namespace quorvane::test
