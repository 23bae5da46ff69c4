#pragma once
// A small HTTPS/1.1 server on 127.0.0.1 for tests: an ephemeral port, a
// test CA and server certificate made at run time, one thread per
// connection, keep-alive, "100 Continue", Content-Length bodies and
// multipart parsing. The handler decides each answer; it may also delay
// the answer or drop the connection before or while the body arrives.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {

// A CA and a server certificate for 127.0.0.1 and localhost (or for the
// names given, as subjectAltName entries such as "DNS:outro.exemplo"), as
// PEM files in a private temporary folder that goes away with the object.
class TestCa {
public:
    explicit TestCa(const std::string& serverNames = "IP:127.0.0.1,DNS:localhost");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // One per test process.
    static const TestCa& shared();

    const std::string& caFile() const { return caFile_; }
    const std::string& certFile() const { return certFile_; }
    const std::string& keyFile() const { return keyFile_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_, caFile_, certFile_, keyFile_;
};

struct ServerPart {
    std::string headers; // the part's header block as received, lines joined by CR LF
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

struct ServerRequest {
    std::string method;
    std::string target; // as on the request line
    std::string path;   // decoded, without the query
    std::map<std::string, std::string> query; // decoded
    std::vector<std::pair<std::string, std::string>> headers; // as received
    std::string body;    // empty when not kept
    size_t bodySize = 0; // bytes received
    std::vector<ServerPart> parts;

    std::string header(const std::string& name) const; // case-blind; empty when absent
    bool hasHeader(const std::string& name) const;
};

struct ServerResponse {
    int status = 200;
    std::string reason; // the standard phrase when empty
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int delayMs = 0;     // wait before answering (ends early when the server stops)
    bool drop = false;   // close without answering
    bool chunked = false; // the body in chunks, without a Content-Length
    // Filler bytes ("x") sent after the body as they are written, never
    // held whole: a hostile or endless answer, bounded by bytes. The
    // Content-Length announced is declaredLength when not -1 (else the
    // real length, or none when chunked); the connection closes once the
    // filler is out or the client stops reading.
    uint64_t streamBytes = 0;
    int64_t declaredLength = -1;
    // The head at once, then the body (and the filler) one byte every
    // trickleMs, in chunks (with declaredLength as its Content-Length when
    // it is not -1): a service that keeps a transfer alive, each byte
    // resetting the client's idle watch, and ends only when the bytes are
    // out or the server stops.
    int trickleMs = 0;

    void json(int code, const std::string& text);
};

class HttpsHandler {
public:
    virtual ~HttpsHandler() = default;
    // Before the body is read: bytes after which the connection is closed
    // (a dropped upload); -1 reads it all.
    virtual long dropBodyAfter(const ServerRequest&) { return -1; }
    // Whether the body is kept in memory (and multipart parsed).
    virtual bool keepBody(const ServerRequest&) { return true; }
    virtual void handle(const ServerRequest& request, ServerResponse& response) = 0;
};

class LoopbackHttpsServer {
public:
    LoopbackHttpsServer(const TestCa& ca, HttpsHandler& handler);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const; // "https://127.0.0.1:PORT/"
    void stop();
    // Waits up to ms for the stop request; true when stopping.
    bool waitStopping(int ms);

private:
    void acceptLoop();
    void serve(int fd);

    HttpsHandler& handler_;
    void* ctx_ = nullptr; // SSL_CTX
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable stopCv_;
    std::vector<std::thread> workers_;
    std::set<int> openFds_;
};

std::string percentDecode(const std::string& s, bool plusIsSpace = true);
// Equal but for the case of ASCII letters (header names, methods).
bool sameText(const std::string& a, const std::string& b);
std::vector<ServerPart> parseMultipart(const std::string& contentType, const std::string& body);

} // namespace orvo::test
