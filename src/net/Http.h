#pragma once
// Blocking HTTP over libcurl. TLS 1.2 or later with the peer's certificate
// and host name always checked; an extra CA file may be trusted besides the
// system's. Multipart file parts stream from disk. A call made on the
// application's main thread handles the thread's events while it waits,
// user input left out, so windows keep painting.
//
// Answers kept in memory are capped (maxBodyBytes); a download may go to a
// device as it arrives instead. A request that carries a token, a password
// or a login is sent only over https.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace orvo::net {

// The default cap on an answer kept in memory.
constexpr qint64 kDefaultMaxBodyBytes = qint64(64) << 20;

// A transfer that did not give an HTTP answer. The text is Portuguese and
// carries no header, body or credential of the request.
class HttpError : public std::runtime_error {
public:
    enum class Kind { Timeout, Resolve, Connection, Dropped, Tls, LocalFile, TooLarge, Usage, Other, Cancelled };
    HttpError(Kind kind, const QString& text);
    Kind kind() const { return kind_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
};

// Lets another thread end a transfer in flight at once: perform() then
// throws HttpError of kind Cancelled. A cancelled token stays cancelled, and
// a request that carries it does not start.
class HttpCancel {
public:
    void cancel();
    bool cancelled() const;

private:
    friend struct HttpCancelLink;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    void* transfer_ = nullptr; // the transfer in flight, woken by cancel()
};

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// One part of a multipart/form-data body.
struct MultipartPart {
    QByteArray name;
    QByteArray fileName;         // the "filename" attribute; none when empty
    QString filePath;            // streamed from this file when set
    QByteArray data;             // else these bytes
    QByteArray contentType;      // with its parameters, e.g. "application/json; charset=utf-8"
    QByteArray transferEncoding; // "8bit", "binary"; no header when empty
};

struct HttpRequest {
    QByteArray method = "GET";
    QString url;
    std::vector<HttpHeader> headers;
    QByteArray body;                  // sent when not empty (or for POST, PUT, PATCH)
    std::vector<MultipartPart> parts; // a multipart/form-data body when not empty
    QByteArray userAgent;
    // Basic authentication sent without waiting for a challenge; only ever
    // over https.
    QString basicUser;
    QString basicPassword;
    int connectTimeoutMs = 0; // 0: libcurl's default
    int totalTimeoutMs = 0;   // whole transfer; 0: none
    int idleTimeoutMs = 0;    // no byte in either direction for this long; 0: none
    bool followRedirects = false;
    QString extraCaFile; // trusted besides the system's CAs
    std::shared_ptr<HttpCancel> cancel; // none: the transfer cannot be cancelled
    // A 2xx answer's body is written here as it arrives (a download to
    // disk), on the caller's thread; any other answer's body is kept in the
    // response as usual.
    QIODevice* bodySink = nullptr;
    // A body kept in memory past this many bytes ends the transfer
    // (HttpError TooLarge); 0: no cap.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    // A body written to the sink past this many bytes ends the transfer the
    // same way; 0: no cap.
    qint64 maxSinkBytes = 0;
    // The content's size as the service listed it: a body for the sink
    // longer than this ends the transfer too; -1: not known.
    qint64 announcedBytes = -1;
    // Whichever cap applies, an answer whose Content-Length is past it is
    // refused before its body comes. After TooLarge the sink holds a part
    // of the body: the caller throws it away.
    // The body holds a password, a login or a token. Such a request, like
    // one with an Authorization header, a cookie or Basic credentials,
    // is refused (HttpError Usage) unless the address is https.
    bool carriesSecret = false;

    // Adds the header or replaces every header of that name (case-blind).
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    int statusCode = 0;
    QByteArray statusText; // the reason phrase ("Bad Gateway"); may be empty
    QByteArray contentType;
    std::vector<HttpHeader> headers; // of the final answer
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    std::vector<QByteArray> headerValues(const QByteArray& name) const;
};

// Runs the request; throws HttpError when no answer came. An HTTP error
// status is an answer, not an error.
HttpResponse perform(const HttpRequest& request);

// The program is ending: every transfer in flight, on any thread, ends at
// once as a cancelled one does (HttpError Cancelled), whether it waits for
// an answer that is held or one that trickles in, and so does every
// transfer begun afterwards, before it sends anything, until
// resumeTransfers().
void stopAllTransfers();
void resumeTransfers();
bool transfersStopped();
// True while a transfer waits on the calling thread: whatever runs now (an
// event the main thread handles meanwhile) runs in the middle of it.
bool transferWaitingHere();
// The longest a transfer's wait for its sockets lasts before it looks at
// its idle time again (1 s); a cancel and a stop wake it at once, whatever
// this is. Tests lengthen it, so that only a wake-up can end a wait early.
// Returns the previous value.
int setLongestTransferWaitMs(int ms);

// How the main thread waits for a transfer that carries a cancel token:
// the interface may offer the operator a way to cancel it (the wait
// window's button) and returns what withdraws the offer, or an empty
// function when it made none. While an offer stands the wait takes user
// input, and the offer keeps it from everything but itself; otherwise
// user input waits until the transfer is over.
using CancelOffer = std::function<std::function<void()>(const std::shared_ptr<HttpCancel>& cancel)>;
// Returns the previous one.
CancelOffer setCancelOffer(CancelOffer offer);

} // namespace orvo::net
