#include "net/Http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace orvo::net {

HttpError::HttpError(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), kind_(kind) {}

namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where Debian keeps the hashed system certificates; kept in use when an
// extra CA file takes libcurl's CA file slot.
constexpr const char* kSystemCaPath = "/etc/ssl/certs";

// Idle easy handles. A reused handle keeps its live connections, so calls
// in a row to the same service share one TLS connection; one thread at a
// time uses a handle.
class HandlePool {
public:
    HandlePool() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~HandlePool()
    {
        for (CURL* h : idle_)
            curl_easy_cleanup(h);
    }

    CURL* take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* h = idle_.back();
                idle_.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }

    void give(CURL* h)
    {
        curl_easy_reset(h);
        std::lock_guard lock(mutex_);
        if (idle_.size() < kMaxIdle) {
            idle_.push_back(h);
            return;
        }
        curl_easy_cleanup(h);
    }

private:
    static constexpr size_t kMaxIdle = 4;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

HandlePool& pool()
{
    static HandlePool p;
    return p;
}

struct HandleLease {
    CURL* h = pool().take();
    ~HandleLease() { pool().give(h); }
};

struct MimeGuard {
    curl_mime* mime = nullptr;
    std::vector<curl_slist*> partHeaders;
    ~MimeGuard()
    {
        curl_mime_free(mime);
        for (curl_slist* l : partHeaders)
            curl_slist_free_all(l);
    }
};

struct ListGuard {
    curl_slist* list = nullptr;
    ~ListGuard() { curl_slist_free_all(list); }
    void add(const QByteArray& line)
    {
        curl_slist* next = curl_slist_append(list, line.constData());
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

// One transfer's answer as it arrives.
struct Transfer {
    HttpResponse response;
    int status = 0; // of the answer whose header or body is arriving
    QIODevice* sink = nullptr;
    qint64 cap = 0;       // in memory; 0: none
    qint64 sinkCap = -1;  // to the sink; -1: none
    bool sinkCapIsAnnounced = false;
    qint64 sinkBytes = 0;
    enum class Past { None, Memory, Sink } past = Past::None;

    bool toSink() const { return sink && status >= 200 && status < 300; }
};

size_t collectBody(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    if (t->toSink()) {
        if (t->sinkCap >= 0 && t->sinkBytes + qint64(bytes) > t->sinkCap) {
            t->past = Transfer::Past::Sink;
            return 0;
        }
        if (t->sink->write(data, qint64(bytes)) != qint64(bytes))
            return 0;
        t->sinkBytes += qint64(bytes);
        return bytes;
    }
    if (t->cap > 0 && qint64(t->response.body.size()) + qint64(bytes) > t->cap) {
        t->past = Transfer::Past::Memory;
        return 0;
    }
    t->response.body.append(data, qsizetype(bytes));
    return bytes;
}

// At the end of an answer's headers: a declared length past the cap that
// applies ends the transfer before any byte of the body is taken.
bool declaredLengthFits(Transfer& t)
{
    bool ok = false;
    const qint64 length = t.response.header("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || t.status < 200)
        return true;
    if (t.toSink()) {
        if (t.sinkCap >= 0 && length > t.sinkCap) {
            t.past = Transfer::Past::Sink;
            return false;
        }
    } else if (t.cap > 0 && length > t.cap) {
        t.past = Transfer::Past::Memory;
        return false;
    }
    return true;
}

// Each answer of a redirect chain starts with its status line; only the
// last answer's headers are kept.
size_t collectHeader(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    HttpResponse& r = t->response;
    const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
    if (line.isEmpty())
        return declaredLengthFits(*t) ? size * n : 0;
    if (line.startsWith("HTTP/")) {
        r.headers.clear();
        r.statusText.clear();
        const QList<QByteArray> parts = line.split(' ');
        t->status = parts.size() >= 2 ? parts[1].toInt() : 0;
        if (parts.size() >= 3)
            r.statusText = line.mid(parts[0].size() + parts[1].size() + 2).trimmed();
        return size * n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        r.headers.push_back({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * n;
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mb = qint64(1) << 20;
    return bytes % mb == 0 ? QStringLiteral("%1 MB").arg(bytes / mb) : QStringLiteral("%1 bytes").arg(bytes);
}

HttpError tooLarge(qint64 cap)
{
    return {HttpError::Kind::TooLarge,
            QStringLiteral("A resposta do serviço passou do limite de %1 e foi recusada.").arg(sizeText(cap))};
}

HttpError fileTooLarge(const Transfer& t)
{
    if (t.sinkCapIsAnnounced)
        return {HttpError::Kind::TooLarge,
                QStringLiteral("O arquivo recebido passou do tamanho informado pelo serviço (%1 bytes); o download "
                               "foi interrompido e descartado.")
                    .arg(t.sinkCap)};
    return {HttpError::Kind::TooLarge,
            QStringLiteral("O arquivo recebido passou do limite de %1 para downloads; o download foi interrompido e "
                           "descartado.")
                .arg(sizeText(t.sinkCap))};
}

// The smaller of the configured cap and the size the service listed.
void setSinkCap(Transfer& t, const HttpRequest& r)
{
    if (r.maxSinkBytes > 0)
        t.sinkCap = r.maxSinkBytes;
    if (r.announcedBytes >= 0 && (t.sinkCap < 0 || r.announcedBytes < t.sinkCap)) {
        t.sinkCap = r.announcedBytes;
        t.sinkCapIsAnnounced = true;
    }
}

bool hasLineBreak(const QByteArray& s)
{
    return s.contains('\r') || s.contains('\n');
}

void check(CURLcode code)
{
    if (code != CURLE_OK)
        throw HttpError(HttpError::Kind::Usage,
                        QStringLiteral("Opção de transferência recusada: %1.").arg(curl_easy_strerror(code)));
}

HttpError errorFor(CURLcode code, const char* detail)
{
    const QString why = *detail ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
    using K = HttpError::Kind;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return {K::Timeout, QStringLiteral("O serviço não respondeu no tempo limite (%1).").arg(why)};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {K::Resolve, QStringLiteral("O nome do servidor não pôde ser resolvido (%1).").arg(why)};
    case CURLE_COULDNT_CONNECT:
        return {K::Connection, QStringLiteral("Não foi possível conectar ao serviço (%1).").arg(why)};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {K::Dropped, QStringLiteral("A conexão com o serviço foi interrompida (%1).").arg(why)};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return {K::Tls, QStringLiteral("A conexão segura com o serviço foi recusada (%1).").arg(why)};
    case CURLE_WRITE_ERROR:
        return {K::LocalFile, QStringLiteral("Não foi possível gravar o arquivo recebido (%1).").arg(why)};
    case CURLE_READ_ERROR:
        return {K::LocalFile, QStringLiteral("Não foi possível ler o arquivo enviado (%1).").arg(why)};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return {K::Usage, QStringLiteral("Endereço do serviço inválido (%1).").arg(why)};
    default:
        return {K::Other, QStringLiteral("Falha na comunicação com o serviço (%1).").arg(why)};
    }
}

// The transfer encoding is declared as a part header, not as a libcurl
// encoder: "binary" and "8bit" change no byte, and an encoder would copy
// the file through a 256-byte buffer.
void addPart(curl_mime* mime, const MultipartPart& p, std::vector<curl_slist*>& partHeaders)
{
    curl_mimepart* part = curl_mime_addpart(mime);
    if (!part)
        throw std::bad_alloc();
    curl_mime_name(part, p.name.constData());
    if (!p.filePath.isEmpty()) {
        if (!QFileInfo(p.filePath).isFile())
            throw HttpError(HttpError::Kind::LocalFile,
                            QStringLiteral("O arquivo %1 não foi encontrado.").arg(p.filePath));
        if (curl_mime_filedata(part, QFile::encodeName(p.filePath).constData()) != CURLE_OK)
            throw HttpError(HttpError::Kind::LocalFile,
                            QStringLiteral("Não foi possível ler o arquivo %1.").arg(p.filePath));
        // filedata names the part after the file; the caller decides.
        curl_mime_filename(part, p.fileName.isEmpty() ? nullptr : p.fileName.constData());
    } else {
        curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
        if (!p.fileName.isEmpty())
            curl_mime_filename(part, p.fileName.constData());
    }
    if (!p.contentType.isEmpty())
        curl_mime_type(part, p.contentType.constData());
    if (!p.transferEncoding.isEmpty()) {
        const QByteArray line = "Content-Transfer-Encoding: " + p.transferEncoding;
        curl_slist* list = curl_slist_append(nullptr, line.constData());
        if (!list)
            throw std::bad_alloc();
        partHeaders.push_back(list);
        curl_mime_headers(part, list, 0);
    }
}

void setMethodAndBody(CURL* h, const HttpRequest& r, MimeGuard& mime)
{
    const QByteArray method = r.method.toUpper();
    if (!r.parts.empty()) {
        mime.mime = curl_mime_init(h);
        for (const auto& p : r.parts)
            addPart(mime.mime, p, mime.partHeaders);
        check(curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.mime));
        if (method != "POST")
            check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData()));
        return;
    }
    const bool sendsBody = !r.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "GET" && r.body.isEmpty()) {
        check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
        return;
    }
    if (sendsBody) {
        check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size())));
        check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.constData()));
    }
    if (method != "POST")
        check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData()));
}

bool isHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool carriesCredentials(const HttpRequest& r)
{
    return r.carriesSecret || !r.basicUser.isEmpty() || !QUrl(r.url).userInfo().isEmpty()
           || !r.header("Authorization").isNull() || !r.header("Cookie").isNull()
           || !r.header("Proxy-Authorization").isNull();
}

// Scheme, host and port: what the user needs to see, nothing more.
QString siteOf(const QString& url)
{
    return QUrl(url).adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

void setSecurity(CURL* h, const HttpRequest& r)
{
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    check(curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)));
    check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!r.extraCaFile.isEmpty()) {
        if (!QFileInfo(r.extraCaFile).isReadable())
            throw HttpError(HttpError::Kind::Tls,
                            QStringLiteral("O arquivo de certificados %1 não pôde ser lido.").arg(r.extraCaFile));
        check(curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(r.extraCaFile).constData()));
        check(curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCaPath));
    }
    if (carriesCredentials(r) && !isHttps(r.url))
        throw HttpError(HttpError::Kind::Usage,
                        QStringLiteral("Tokens, senhas e logins só são enviados por conexão segura (https); "
                                       "o endereço %1 não a usa.")
                            .arg(siteOf(r.url)));
    if (!r.basicUser.isEmpty()) {
        check(curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC)));
        check(curl_easy_setopt(h, CURLOPT_USERNAME, r.basicUser.toUtf8().constData()));
        check(curl_easy_setopt(h, CURLOPT_PASSWORD, r.basicPassword.toUtf8().constData()));
    }
}

void setTimeouts(CURL* h, const HttpRequest& r)
{
    if (r.connectTimeoutMs > 0)
        check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(r.connectTimeoutMs)));
    if (r.totalTimeoutMs > 0)
        check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(r.totalTimeoutMs)));
}

// No byte in either direction for the idle time ends the transfer.
// libcurl's low-speed limit averages over several seconds, so a stall
// right after a fast upload would be noticed late.
struct IdleWatch {
    std::chrono::milliseconds limit{0};
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    curl_off_t down = 0, up = 0;
    bool expired = false;
};

int watchIdle(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* w = static_cast<IdleWatch*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (down != w->down || up != w->up) {
        w->down = down;
        w->up = up;
        w->lastProgress = now;
        return 0;
    }
    if (now - w->lastProgress >= w->limit) {
        w->expired = true;
        return 1;
    }
    return 0;
}

} // namespace

struct HttpCancelLink {
    // False when the token was cancelled before the transfer began.
    static bool attach(HttpCancel& c, CURLM* transfer)
    {
        std::lock_guard lock(c.mutex_);
        c.transfer_ = transfer;
        return !c.cancelled_;
    }
    static void detach(HttpCancel& c)
    {
        std::lock_guard lock(c.mutex_);
        c.transfer_ = nullptr;
    }
};

void HttpCancel::cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (transfer_)
        curl_multi_wakeup(static_cast<CURLM*>(transfer_));
}

bool HttpCancel::cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

namespace {

// The multi handles that carry transfers now, on every thread, and whether
// transfers are stopped: a stop wakes each of them, and a handle taken in
// after it is refused, so no transfer misses the stop.
class TransfersInFlight {
public:
    // False when transfers are stopped: the transfer must not begin.
    bool enter(CURLM* m)
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        ++carried_[m];
        return true;
    }
    void leave(CURLM* m)
    {
        std::lock_guard lock(mutex_);
        if (--carried_[m] == 0)
            carried_.erase(m);
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (const auto& [m, n] : carried_)
            curl_multi_wakeup(m);
    }
    void resume()
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }
    bool stopped() const { return stopped_; }

private:
    std::mutex mutex_;
    std::map<CURLM*, int> carried_;
    std::atomic<bool> stopped_{false};
};

TransfersInFlight& inFlight()
{
    static TransfersInFlight t;
    return t;
}

thread_local int t_waiting = 0; // transfers carried on this thread now

// A wait for the sockets looks again at the transfer's idle time at least
// this often; its cancel and the stop wake it at once.
std::atomic<int> g_longestWaitMs{1000};

// How a transfer ended: libcurl's code, or cancelled (by its token or a
// stop of every transfer).
struct Carried {
    CURLcode code = CURLE_OK;
    bool cancelled = false;
};

// Transfers on one multi handle, each carried by the call that added it;
// a call moves every transfer there on, so a transfer added from within
// another's wait goes on beside it. A cancel or a stop wakes the wait at
// once (the easy interface would only notice at its next progress call,
// up to a second later, and a stop could not reach it).
class MultiTransfers {
public:
    // libcurl is set up first, so that a static one ends before libcurl's
    // cleanup at exit.
    MultiTransfers() : m_((pool(), curl_multi_init()))
    {
        if (!m_)
            throw std::bad_alloc();
    }
    ~MultiTransfers() { curl_multi_cleanup(m_); }
    MultiTransfers(const MultiTransfers&) = delete;
    MultiTransfers& operator=(const MultiTransfers&) = delete;

    // Between the waits for the sockets, `between` runs at least every
    // slice while the transfer lasts.
    Carried carry(CURL* h, HttpCancel* cancel, const std::function<void()>& between = {});

private:
    static constexpr std::chrono::milliseconds kSlice{5};

    bool drive();

    CURLM* m_;
    std::map<CURL*, CURLcode> ended_; // not yet seen by their callers
};

// Moves every transfer on; those that ended are kept for their callers.
bool MultiTransfers::drive()
{
    int running = 0;
    if (curl_multi_perform(m_, &running) != CURLM_OK)
        return false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_, &left))
        if (msg->msg == CURLMSG_DONE)
            ended_[msg->easy_handle] = msg->data.result;
    return true;
}

Carried MultiTransfers::carry(CURL* h, HttpCancel* cancel, const std::function<void()>& between)
{
    constexpr Carried kCancelled{CURLE_ABORTED_BY_CALLBACK, true};
    if (!inFlight().enter(m_))
        return kCancelled;
    ++t_waiting;
    const auto left = qScopeGuard([&] {
        --t_waiting;
        inFlight().leave(m_);
    });
    if (cancel && !HttpCancelLink::attach(*cancel, m_))
        return kCancelled;
    const auto leave = qScopeGuard([&] {
        if (cancel)
            HttpCancelLink::detach(*cancel);
        curl_multi_remove_handle(m_, h);
        ended_.erase(h);
    });
    if (curl_multi_add_handle(m_, h) != CURLM_OK)
        return {CURLE_FAILED_INIT};
    using Clock = std::chrono::steady_clock;
    Clock::time_point handled = Clock::now(); // `between` last ran
    for (;;) {
        if (!drive())
            return {CURLE_FAILED_INIT};
        if (const auto it = ended_.find(h); it != ended_.end())
            return {it->second};
        if ((cancel && cancel->cancelled()) || inFlight().stopped())
            return kCancelled;
        int waitMs = g_longestWaitMs;
        if (between) {
            const Clock::time_point due = handled + kSlice, now = Clock::now();
            if (now >= due) {
                between();
                handled = Clock::now();
                continue;
            }
            waitMs = int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
        }
        if (curl_multi_poll(m_, nullptr, 0, waitMs, nullptr) != CURLM_OK)
            return {CURLE_FAILED_INIT};
    }
}

// How a handle made ready is carried through its transfer.
using Carry = std::function<Carried(CURL*)>;

HttpResponse performHere(const HttpRequest& r, const Carry& carry)
{
    if (r.url.isEmpty())
        throw HttpError(HttpError::Kind::Usage, QStringLiteral("O endereço do serviço não foi informado."));
    HandleLease lease;
    CURL* h = lease.h;
    if (!h)
        throw std::bad_alloc();
    Transfer transfer;
    transfer.sink = r.bodySink;
    transfer.cap = r.maxBodyBytes;
    setSinkCap(transfer, r);
    char detail[CURL_ERROR_SIZE] = {};
    MimeGuard mime;
    ListGuard headers;

    const QByteArray url = r.url.toUtf8();
    check(curl_easy_setopt(h, CURLOPT_URL, url.constData()));
    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail));
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody));
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader));
    check(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
    // A declared length past the cap is refused before the body comes.
    if (!r.bodySink && r.maxBodyBytes > 0)
        check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.maxBodyBytes)));
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L));
    check(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L));
    if (!r.userAgent.isEmpty())
        check(curl_easy_setopt(h, CURLOPT_USERAGENT, r.userAgent.constData()));
    setSecurity(h, r);
    setTimeouts(h, r);
    IdleWatch idle;
    if (r.idleTimeoutMs > 0) {
        idle.limit = std::chrono::milliseconds(r.idleTimeoutMs);
        check(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchIdle));
        check(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &idle));
        check(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    }
    setMethodAndBody(h, r, mime);

    for (const auto& hd : r.headers) {
        if (hd.name.isEmpty() || hasLineBreak(hd.name) || hasLineBreak(hd.value))
            throw HttpError(HttpError::Kind::Usage, QStringLiteral("Cabeçalho de requisição inválido."));
        headers.add(hd.value.isEmpty() ? hd.name + ";" : hd.name + ": " + hd.value);
    }
    // The services answer at once; waiting for "100 Continue" only delays.
    if (r.header("Expect").isNull())
        headers.add("Expect:");
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list));

    const Carried carried = carry(h);
    if (carried.cancelled)
        throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("A transferência foi cancelada."));
    const CURLcode rc = carried.code;
    if (rc == CURLE_ABORTED_BY_CALLBACK && idle.expired)
        throw HttpError(HttpError::Kind::Timeout,
                        QStringLiteral("O serviço não respondeu no tempo limite (%1 ms sem dados).").arg(r.idleTimeoutMs));
    if (rc == CURLE_WRITE_ERROR && transfer.past == Transfer::Past::Sink)
        throw fileTooLarge(transfer);
    if ((rc == CURLE_WRITE_ERROR && transfer.past == Transfer::Past::Memory) || rc == CURLE_FILESIZE_EXCEEDED)
        throw tooLarge(r.maxBodyBytes);
    if (rc != CURLE_OK)
        throw errorFor(rc, detail);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse& response = transfer.response;
    response.statusCode = int(status);
    response.contentType = response.header("Content-Type");
    return std::move(response);
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::mutex g_offerMutex;
CancelOffer g_offer;

// What withdraws the interface's offer to cancel the transfer; empty when
// it made none.
std::function<void()> offerCancel(const HttpRequest& r)
{
    if (!r.cancel)
        return {};
    CancelOffer offer;
    {
        std::lock_guard lock(g_offerMutex);
        offer = g_offer;
    }
    try {
        return offer ? offer(r.cancel) : std::function<void()>();
    } catch (...) {
        return {};
    }
}

// The main thread's transfers run on the main thread itself, on one multi
// handle they share; between the waits for their sockets the thread
// handles its events, so windows keep painting, and a transfer started from
// one of those events goes on beside the others. (A thread carrying each
// transfer cost two thread wake-ups a call, a good part of a short call's
// time.)
MultiTransfers& mainThreadTransfers()
{
    static MultiTransfers t;
    return t;
}

// Another thread's transfers, on a multi handle of its own that lives as
// long as the thread: its connections stay open for the thread's next
// call, as an easy handle's would.
MultiTransfers& workerTransfers()
{
    thread_local MultiTransfers t;
    return t;
}

HttpResponse performOnMainThread(const HttpRequest& r)
{
    const std::function<void()> withdraw = offerCancel(r);
    const auto flags = withdraw ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    const auto handleEvents = [flags] { QCoreApplication::processEvents(flags); };
    const auto withdrawn = qScopeGuard([&] {
        if (withdraw)
            withdraw();
    });
    return performHere(r, [&](CURL* h) { return mainThreadTransfers().carry(h, r.cancel.get(), handleEvents); });
}

} // namespace

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    removeHeader(name);
    headers.push_back({name, value});
}

void HttpRequest::removeHeader(const QByteArray& name)
{
    std::erase_if(headers, [&](const HttpHeader& h) { return sameName(h.name, name); });
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (sameName(h.name, name))
            return h.value.isNull() ? QByteArray("") : h.value;
    return {};
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (sameName(h.name, name))
            return h.value;
    return {};
}

std::vector<QByteArray> HttpResponse::headerValues(const QByteArray& name) const
{
    std::vector<QByteArray> out;
    for (const auto& h : headers)
        if (sameName(h.name, name))
            out.push_back(h.value);
    return out;
}

CancelOffer setCancelOffer(CancelOffer offer)
{
    std::lock_guard lock(g_offerMutex);
    std::swap(g_offer, offer);
    return offer;
}

HttpResponse perform(const HttpRequest& request)
{
    if (onMainThread())
        return performOnMainThread(request);
    return performHere(request, [&](CURL* h) { return workerTransfers().carry(h, request.cancel.get()); });
}

void stopAllTransfers()
{
    inFlight().stop();
}

void resumeTransfers()
{
    inFlight().resume();
}

bool transfersStopped()
{
    return inFlight().stopped();
}

bool transferWaitingHere()
{
    return t_waiting > 0;
}

int setLongestTransferWaitMs(int ms)
{
    return g_longestWaitMs.exchange(ms);
}

} // namespace orvo::net
