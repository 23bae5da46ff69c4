#include "LoopbackHttps.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace orvo::test {

namespace {

std::string lower(std::string s)
{
    // The cast keeps std::tolower defined for bytes above 0x7F, which are negative where char is
    // signed.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    // Trailing CR and LF go as well as blanks, while only blanks and tabs are cut in front.
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Throws with the oldest entry of OpenSSL's error queue as the detail, so it has to be called
// right after the failing call.
[[noreturn]] void sslFail(const char* what)
{
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error(std::string(what) + ": " + buf);
}

void addExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value)
{
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext)
        sslFail("extension");
    // X509_add_ext stores its own copy, which is why the extension is freed here; -1 appends it
    // after those already present.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Builds and signs one X.509 certificate. With no issuer it is self-signed: its own name, its own
// extension context and its own key stand in. With an issuer, both the certificate and its private
// key must be passed. The caller owns the result and frees it.
X509* makeCert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
               const std::string& altNames = {})
{
    X509* x = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Starting an hour in the past tolerates small clock differences; the end lies three days
    // ahead, so a certificate is of use only for a short test run.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3L * 24 * 3600);
    X509_set_pubkey(x, key);
    // This is a pointer into the certificate, so the entries added below change the subject in
    // place and nothing has to be freed.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvane tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, issuer ? issuer : x, x, nullptr, nullptr, 0);
    // Hashes the public key, so the key must be set before this. A CA needs this identifier
    // because certificates it issues refer to it through "keyid:always" below.
    addExt(x, &v3, NID_subject_key_identifier, "hash");
    if (isCa) {
        addExt(x, &v3, NID_basic_constraints, "critical,CA:TRUE");
        addExt(x, &v3, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(x, &v3, NID_authority_key_identifier, "keyid:always");
        addExt(x, &v3, NID_basic_constraints, "critical,CA:FALSE");
        addExt(x, &v3, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExt(x, &v3, NID_ext_key_usage, "serverAuth");
        addExt(x, &v3, NID_subject_alt_name, altNames.c_str());
    }
    // Signing comes last: the signature covers the names, dates and extensions, and a later change
    // would invalidate it.
    if (!X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()))
        sslFail("sign");
    return x;
}

// Writes the certificate when one is given, otherwise the private key, unencrypted. The file is
// closed before the result is checked, so a failed write does not leak the handle.
void writePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    const bool ok = cert ? PEM_write_X509(f, cert) : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    if (!ok)
        sslFail("PEM");
}

const char* reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Reads one parameter of a header value, with the name matched in any case; an absent parameter
// and an empty one both give an empty string. For `form-data; name="file"` the first ";" leaves
// `name="file"`, the value part is `"file"`, and the text between the quotes is returned. Quotes
// allow a value to contain ";", while an unquoted value ends at the next one.
std::string attribute(const std::string& headerValue, const std::string& name)
{
    // name="value" or name=value, after a ";".
    size_t pos = 0;
    while ((pos = headerValue.find(';', pos)) != std::string::npos) {
        ++pos;
        const std::string rest = trim(headerValue.substr(pos));
        // The check for "=" right after the name stops "name" from matching a longer parameter
        // that merely begins with it.
        if (rest.size() > name.size() && sameText(rest.substr(0, name.size()), name) && rest[name.size()] == '=') {
            std::string v = rest.substr(name.size() + 1);
            if (!v.empty() && v[0] == '"') {
                const auto end = v.find('"', 1);
                return v.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            }
            return trim(v.substr(0, v.find(';')));
        }
    }
    return {};
}

} // namespace

// ------------------------------------------------------------- certificates

TestCa::TestCa(const std::string& serverNames)
{
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string
    // and afterwards holds the real folder name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvane-ca-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp");
    folder_ = tmpl;
    caFile_ = folder_ + "/ca.pem";
    certFile_ = folder_ + "/server.pem";
    keyFile_ = folder_ + "/server.key";

    // Shared by every TestCa in the process. The CAs all carry the same subject name, so distinct
    // serial numbers keep their certificates apart for TLS libraries that identify one by issuer
    // and serial.
    static std::atomic<long> serial{1000};
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    if (!caKey || !serverKey)
        sslFail("keygen");
    X509* ca = makeCert(caKey, "Quorvane Test CA", serial++, nullptr, nullptr, true);
    const std::string firstName = serverNames.substr(serverNames.find(':') + 1, serverNames.find(',') - serverNames.find(':') - 1);
    X509* server = makeCert(serverKey, firstName.c_str(), serial++, ca, caKey, false, serverNames);
    // The CA's private key is not written out and is freed below, so no further certificate can be
    // issued from this CA later.
    writePem(caFile_, ca, nullptr);
    writePem(certFile_, server, nullptr);
    writePem(keyFile_, nullptr, serverKey);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
}

TestCa::~TestCa()
{
    // The error_code overload reports failure without throwing, which matters in a destructor; a
    // folder that cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

const TestCa& TestCa::shared()
{
    // Built on first use, once even if several threads ask together, and kept until the process
    // exits, when its folder is removed.
    static TestCa ca;
    return ca;
}

// ------------------------------------------------------------- messages

std::string ServerRequest::header(const std::string& name) const
{
    // The first match wins when a header is repeated. A missing header and an empty one look alike
    // here; hasHeader tells them apart.
    for (const auto& [n, v] : headers)
        if (sameText(n, name))
            return v;
    return {};
}

bool ServerRequest::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameText(h.first, name); });
}

void ServerResponse::json(int code, const std::string& text)
{
    status = code;
    // Appends without replacing, so calling this twice on one response sends two Content-Type
    // lines.
    headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    body = text;
}

bool sameText(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal takes its length from the first range and
    // would otherwise read past a shorter second one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A "%" without two hex digits
// after it is copied unchanged, which also keeps std::stoi from throwing.
std::string percentDecode(const std::string& s, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits a multipart body held fully in memory. Without a boundary there are no parts; a part with
// no end to its headers or no closing delimiter ends the parsing, and the parts found before it
// are still returned.
std::vector<ServerPart> parseMultipart(const std::string& contentType, const std::string& body)
{
    std::vector<ServerPart> parts;
    const std::string boundary = attribute(contentType, "boundary");
    if (boundary.empty())
        return parts;
    const std::string delimiter = "--" + boundary;
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // Two dashes straight after the delimiter mark the end of the whole body.
        if (body.compare(pos, 2, "--") == 0)
            break;
        pos += 2; // CR LF
        const size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos)
            break;
        // Content ends only at a line break followed by the delimiter, so binary data with line
        // breaks of its own survives. That line break belongs to the delimiter and is left out of
        // the content.
        const size_t next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos)
            break;
        ServerPart p;
        p.headers = body.substr(pos, headEnd - pos);
        p.content = body.substr(headEnd + 4, next - headEnd - 4);
        size_t lineStart = 0;
        // The last header line has no line break after it; its end is then the end of the text,
        // and adding 2 moves past the size and ends the loop.
        while (lineStart <= p.headers.size()) {
            size_t lineEnd = p.headers.find("\r\n", lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = p.headers.size();
            const std::string line = p.headers.substr(lineStart, lineEnd - lineStart);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                const std::string name = trim(line.substr(0, colon));
                const std::string value = trim(line.substr(colon + 1));
                if (sameText(name, "Content-Disposition")) {
                    p.name = attribute(value, "name");
                    p.fileName = attribute(value, "filename");
                } else if (sameText(name, "Content-Type")) {
                    p.contentType = value;
                }
            }
            lineStart = lineEnd + 2;
        }
        parts.push_back(std::move(p));
        // Skips just the line break, leaving pos on the delimiter itself, because the top of the
        // loop adds the delimiter's length.
        pos = next + 2;
    }
    return parts;
}

// ------------------------------------------------------------- server

LoopbackHttpsServer::LoopbackHttpsServer(const TestCa& ca, HttpsHandler& handler) : handler_(handler)
{
    // A client that hangs up during an answer would otherwise kill the process with SIGPIPE; now
    // the write just fails. The setting applies to the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        sslFail("SSL_CTX_new");
    ctx_ = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(ctx, ca.certFile().c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, ca.keyFile().c_str(), SSL_FILETYPE_PEM) != 1)
        sslFail("server certificate");

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers can run side by side; getsockname below
    // tells which one it chose.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Writing to this pipe is how stop() wakes the accept thread, which otherwise waits in poll
    // without a time limit.
    if (::pipe2(wakeFd_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string LoopbackHttpsServer::baseUrl() const
{
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

// Ends all threads and closes the sockets. The order matters: the flag and the wake-up come first,
// then the accept thread is joined so that no new worker can appear, then the open sockets are
// shut down to unblock reads and writes, and last the workers are joined. Only the first call does
// the work; later ones return at once.
void LoopbackHttpsServer::stop()
{
    if (stopping_.exchange(true))
        return;
    stopCv_.notify_all();
    [[maybe_unused]] ssize_t n = ::write(wakeFd_[1], "x", 1);
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<std::thread> workers;
    {
        // serve() removes its descriptor under this mutex before closing it, so a number in the
        // set cannot yet belong to some other file.
        std::lock_guard lock(mutex_);
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Joined after the lock is released: each worker takes the same mutex on its way out, and
    // holding it here would deadlock.
    for (auto& t : workers)
        t.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

// An interruptible sleep: true as soon as the server is stopping, false once the time has passed.
// Delays on connection threads use it so that a long one does not hold up stop().
bool LoopbackHttpsServer::waitStopping(int ms)
{
    std::unique_lock lock(mutex_);
    return stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void LoopbackHttpsServer::acceptLoop()
{
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents || stopping_)
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Small answers must not wait for delayed acknowledgements.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // The descriptor is registered before its thread starts and under the same lock, so stop()
        // finds both or neither. A finished thread stays in workers_ until stop() joins it.
        openFds_.insert(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

namespace {

// One TLS connection's stream with its unread bytes. The buffer can hold more than the current
// message, such as the start of a body read along with the head, so callers remove only what they
// used. The SSL object is not owned; serve() frees it.
struct Connection {
    SSL* ssl;
    std::string buffer;

    // Appends what arrives; false at the end of the stream.
    bool readMore()
    {
        char chunk[16384];
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
        return true;
    }

    bool writeAll(const std::string& s)
    {
        size_t done = 0;
        while (done < s.size()) {
            // SSL_write takes an int length, so each call is capped at 1 MiB to keep large bodies
            // within its range.
            const int n = SSL_write(ssl, s.data() + done, int(std::min<size_t>(s.size() - done, 1 << 20)));
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
};

// Fills method, target, path, query and headers from a head passed without its closing blank line.
// It returns false only when the request line lacks two separate spaces; header lines without a
// colon are skipped.
bool parseHead(const std::string& head, ServerRequest& r)
{
    const size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return false;
    r.method = requestLine.substr(0, sp1);
    r.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t q = r.target.find('?');
    // In the path a "+" is an ordinary character, hence the false. With no "?" in the target, q is
    // npos and the whole target is taken.
    r.path = percentDecode(r.target.substr(0, q), false);
    if (q != std::string::npos) {
        const std::string query = r.target.substr(q + 1);
        size_t pos = 0;
        while (pos <= query.size()) {
            size_t amp = query.find('&', pos);
            if (amp == std::string::npos)
                amp = query.size();
            const std::string item = query.substr(pos, amp - pos);
            const size_t eq = item.find('=');
            // Splitting comes before decoding, so an encoded "&" or "=" stays inside its value.
            // From "a=1&b" come a with "1" and b with an empty string; a repeated name keeps its
            // last value.
            if (!item.empty())
                r.query[percentDecode(item.substr(0, eq))] =
                    eq == std::string::npos ? std::string() : percentDecode(item.substr(eq + 1));
            pos = amp + 1;
        }
    }
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(pos, end - pos);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            r.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        pos = end + 2;
    }
    return true;
}

// Frames data as one HTTP chunk with its size in hex: 26 bytes are preceded by "1a". Empty data
// gives nothing, because a chunk of size zero would end the body.
std::string chunkOf(const std::string& data)
{
    if (data.empty())
        return {};
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// Builds the head and the body held in memory. When filler is due, a chunked result is left open
// and streamFiller must finish it. Chunked takes precedence over a declared length, and a declared
// length is sent as given even if it differs from the bytes that follow.
std::string render(const ServerResponse& resp, bool keepAlive)
{
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " "
                      + (resp.reason.empty() ? reasonOf(resp.status) : resp.reason) + "\r\n";
    for (const auto& [n, v] : resp.headers)
        out += n + ": " + v + "\r\n";
    if (resp.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (resp.declaredLength >= 0)
        out += "Content-Length: " + std::to_string(resp.declaredLength) + "\r\n";
    else
        out += "Content-Length: " + std::to_string(resp.body.size() + resp.streamBytes) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!resp.chunked)
        return out + resp.body;
    if (resp.streamBytes > 0)
        return out + chunkOf(resp.body); // the filler and the last chunk follow
    constexpr size_t chunk = 64 * 1024;
    for (size_t pos = 0; pos < resp.body.size(); pos += chunk)
        out += chunkOf(resp.body.substr(pos, chunk));
    return out + "0\r\n\r\n";
}

// The filler of a streamed answer, a block at a time; false when the
// client stopped reading.
bool streamFiller(Connection& c, const ServerResponse& resp, const std::atomic<bool>& stopping)
{
    const std::string block(64 * 1024, 'x');
    for (uint64_t sent = 0; sent < resp.streamBytes && !stopping;) {
        const size_t n = size_t(std::min<uint64_t>(block.size(), resp.streamBytes - sent));
        // Without chunking the blocks go out raw, and the length announced in the head is all that
        // frames them.
        if (!c.writeAll(resp.chunked ? chunkOf(block.substr(0, n)) : block.substr(0, n)))
            return false;
        sent += n;
    }
    return !resp.chunked || c.writeAll("0\r\n\r\n");
}

// A trickled answer: the head (chunked, unless a length is declared), then
// a byte at a time; `pause` waits between two bytes and is true once the
// server stops.
void trickle(Connection& c, const ServerResponse& resp, const std::function<bool(int)>& pause)
{
    ServerResponse head = resp;
    head.body.clear();
    head.streamBytes = 0;
    head.chunked = resp.declaredLength < 0;
    // For a chunked head, render also appends the closing zero chunk, which would end the answer
    // before its first byte; cutting after the blank line below removes it.
    const std::string rendered = render(head, false);
    if (!c.writeAll(rendered.substr(0, rendered.find("\r\n\r\n") + 4))) // the head without a body
        return;
    const uint64_t total = resp.body.size() + resp.streamBytes;
    for (uint64_t sent = 0; sent < total; ++sent) {
        // The pause comes before each byte, so the client has the head at once and then waits for
        // the content.
        if (pause(resp.trickleMs))
            return;
        const std::string byte(1, sent < resp.body.size() ? resp.body[size_t(sent)] : 'x');
        if (!c.writeAll(head.chunked ? chunkOf(byte) : byte))
            return;
    }
    if (head.chunked)
        c.writeAll("0\r\n\r\n");
}

} // namespace

// Handles one connection from handshake to close, on its own thread. Leaving by break ends it with
// a TLS close notice; jumping to done skips that notice, so the client sees the stream cut off.
// The latter is used when reading fails and for a scripted drop inside an upload.
void LoopbackHttpsServer::serve(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    Connection c{ssl, {}};
    bool clean = false;
    if (SSL_accept(ssl) == 1) {
        while (!stopping_) {
            size_t headEnd;
            while ((headEnd = c.buffer.find("\r\n\r\n")) == std::string::npos)
                if (!c.readMore())
                    goto done;
            ServerRequest req;
            if (!parseHead(c.buffer.substr(0, headEnd), req))
                break;
            // Removes just the head and its blank line; what remains is the start of the body or
            // of the next request.
            c.buffer.erase(0, headEnd + 4);
            const size_t length = req.hasHeader("Content-Length") ? std::stoul(req.header("Content-Length")) : 0;
            // Request bodies are read by Content-Length only, so a chunked one is answered with
            // 411 and the connection closed, since its end would not be found.
            if (sameText(req.header("Transfer-Encoding"), "chunked")) {
                ServerResponse resp;
                resp.json(411, R"({"error":"Content-Length required"})");
                c.writeAll(render(resp, false));
                break;
            }
            // Both questions are put to the handler before the body is read, so it can decide from
            // the head alone to cut an upload short or not to store it.
            const long dropAfter = handler_.dropBodyAfter(req);
            const bool keep = handler_.keepBody(req);
            if (sameText(req.header("Expect"), "100-continue") && !c.writeAll("HTTP/1.1 100 Continue\r\n\r\n"))
                break;
            size_t received = 0;
            while (received < length) {
                if (c.buffer.empty() && !c.readMore())
                    goto done;
                const size_t take = std::min(length - received, c.buffer.size());
                if (keep)
                    req.body.append(c.buffer, 0, take);
                c.buffer.erase(0, take);
                received += take;
                // The limit is checked after each piece taken, so the cut can come late: with a
                // limit of 1000 and a first piece of 16384 bytes it happens at 16384. A negative
                // limit means no drop, and a body that has fully arrived is not dropped here.
                if (dropAfter >= 0 && received >= size_t(dropAfter) && received < length)
                    goto done; // abrupt close in the middle of the body
            }
            // Counts the bytes even when the body was not kept, so the handler can still check an
            // upload's size.
            req.bodySize = received;
            if (keep && lower(req.header("Content-Type")).rfind("multipart/form-data", 0) == 0)
                req.parts = parseMultipart(req.header("Content-Type"), req.body);
            ServerResponse resp;
            handler_.handle(req, resp);
            if (resp.delayMs > 0 && waitStopping(resp.delayMs))
                break;
            // The handler has already run, so its effects stand although the client gets no
            // answer.
            if (resp.drop)
                break;
            if (resp.trickleMs > 0) {
                trickle(c, resp, [this](int ms) { return waitStopping(ms); });
                break;
            }
            // Filler or a declared length rules out reuse: the bytes sent may not match the length
            // announced, and the client could not tell where the next answer starts.
            const bool keepAlive = !sameText(req.header("Connection"), "close") && resp.streamBytes == 0
                                   && resp.declaredLength < 0;
            if (!c.writeAll(render(resp, keepAlive)) || !keepAlive) {
                if (resp.streamBytes > 0)
                    streamFiller(c, resp, stopping_);
                break;
            }
        }
        clean = true;
    }
done:
    if (clean)
        SSL_shutdown(ssl);
    SSL_free(ssl);
    {
        std::lock_guard lock(mutex_);
        // Removed before the close below: once closed, the number can be reused, and stop() might
        // then shut down an unrelated descriptor.
        openFds_.erase(fd);
    }
    ::close(fd);
}

} // namespace orvo::test
