// The HTTP transport against a loopback HTTPS server with a test CA.
#include "LoopbackHttps.h"
#include "net/Http.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using namespace orvo;
using namespace orvo::test;
using net::HttpError;

namespace {

class FnHandler : public HttpsHandler {
public:
    using Fn = std::function<void(const ServerRequest&, ServerResponse&)>;
    long dropAfter = -1;
    std::vector<ServerRequest> seen;
    std::mutex m;

    // A request the client gave up on may still be served while the test
    // sets the next answer: each request is answered by the function set
    // when it arrived.
    void set(Fn f)
    {
        std::lock_guard lock(m);
        fn_ = std::move(f);
    }
    long dropBodyAfter(const ServerRequest&) override { return dropAfter; }
    void handle(const ServerRequest& rq, ServerResponse& rs) override
    {
        Fn f;
        {
            std::lock_guard lock(m);
            seen.push_back(rq);
            f = fn_;
        }
        f(rq, rs);
    }
    ServerRequest lastSeen()
    {
        std::lock_guard lock(m);
        return seen.back();
    }
    size_t arrivals()
    {
        std::lock_guard lock(m);
        return seen.size();
    }

private:
    Fn fn_ = [](const ServerRequest&, ServerResponse& r) { r.json(200, R"({"ok":true})"); };
};

net::HttpRequest get(const std::string& url, const std::string& ca = TestCa::shared().caFile())
{
    net::HttpRequest r;
    r.url = QString::fromStdString(url);
    r.extraCaFile = QString::fromStdString(ca);
    r.totalTimeoutMs = 20000;
    return r;
}

HttpError::Kind failureKind(const net::HttpRequest& r)
{
    try {
        net::perform(r);
    } catch (const HttpError& e) {
        EXPECT_FALSE(e.text().isEmpty());
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return HttpError::Kind::Other;
}

// A request that trusts the system's certificate store alone. Loading
// that store takes seconds under the sanitizers, and more on a busy
// machine: its limit only keeps a broken handshake from hanging the test.
net::HttpRequest withTheSystemStoreOnly(const std::string& url)
{
    net::HttpRequest r = get(url, "");
    r.totalTimeoutMs = 10 * 60 * 1000;
    return r;
}

} // namespace

TEST(NetHttpTls, OnlyTheConfiguredCaIsTrusted)
{
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);
    EXPECT_EQ(net::perform(get(server.baseUrl())).statusCode, 200);
    // Right after a verified connection, the same address without the
    // test CA must not ride on it.
    EXPECT_EQ(failureKind(withTheSystemStoreOnly(server.baseUrl())), HttpError::Kind::Tls);

    const TestCa stranger;
    LoopbackHttpsServer unknown(stranger, h);
    EXPECT_EQ(failureKind(get(unknown.baseUrl())), HttpError::Kind::Tls);
    EXPECT_EQ(failureKind(withTheSystemStoreOnly(unknown.baseUrl())), HttpError::Kind::Tls);
}

TEST(NetHttpTls, ACertificateFromTheTrustedCaForAnotherNameIsRefused)
{
    FnHandler h;
    const TestCa otherName("DNS:servico.exemplo.gov.br");
    LoopbackHttpsServer server(otherName, h);
    try {
        net::perform(get(server.baseUrl(), otherName.caFile()));
        FAIL() << "the host name was not checked";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Tls);
    }
    EXPECT_TRUE(h.seen.empty());
}

TEST(NetHttpAnswers, StatusReasonHeadersAndBodyOfTheAnswer)
{
    FnHandler h;
    h.set([](const ServerRequest&, ServerResponse& r) {
        r.status = 502;
        r.headers.emplace_back("Content-Type", "text/html");
        r.body = "<html>gateway</html>";
    });
    LoopbackHttpsServer server(TestCa::shared(), h);
    const net::HttpResponse a = net::perform(get(server.baseUrl() + "x"));
    EXPECT_EQ(a.statusCode, 502);
    EXPECT_EQ(a.statusText, "Bad Gateway");
    EXPECT_EQ(a.contentType, "text/html");
    EXPECT_EQ(a.body, "<html>gateway</html>");
}

TEST(NetHttpFailures, TimeoutsAndDroppedConnections)
{
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);

    h.set([](const ServerRequest&, ServerResponse& r) {
        r.delayMs = 15000;
        r.json(200, "{}");
    });
    net::HttpRequest total = get(server.baseUrl() + "slow");
    total.totalTimeoutMs = 1000;
    EXPECT_EQ(failureKind(total), HttpError::Kind::Timeout);

    net::HttpRequest idle = get(server.baseUrl() + "slow");
    idle.totalTimeoutMs = 0;
    idle.idleTimeoutMs = 1000;
    EXPECT_EQ(failureKind(idle), HttpError::Kind::Timeout);

    h.set([](const ServerRequest&, ServerResponse& r) { r.drop = true; });
    EXPECT_EQ(failureKind(get(server.baseUrl() + "drop")), HttpError::Kind::Dropped);
}

TEST(NetHttpFailures, ConnectionDroppedDuringAnUpload)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << std::string(4 << 20, 'x');
    }
    FnHandler h;
    h.dropAfter = 64 * 1024;
    LoopbackHttpsServer server(TestCa::shared(), h);
    net::HttpRequest r = get(server.baseUrl() + "up");
    r.method = "POST";
    r.parts.push_back({"file", "big.bin", path, {}, "application/octet-stream", "binary"});
    EXPECT_EQ(failureKind(r), HttpError::Kind::Dropped);
}

TEST(NetHttpMultipart, PartsArriveWithTheirHeadersByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relatório.pdf"));
    std::string content = "%PDF-1.4\r\n";
    for (int i = 0; i < 256; ++i)
        content += char(i);
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << content;
    }
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);
    net::HttpRequest r = get(server.baseUrl() + "up");
    r.method = "PATCH";
    const QByteArray json = QStringLiteral(R"({"descricao_arq":"Ação nº 1"})").toUtf8();
    r.parts.push_back({"file", QStringLiteral("relatório.pdf").toUtf8(), path, {}, "application/pdf", "binary"});
    r.parts.push_back({"json", {}, {}, json, "application/json; charset=utf-8", "8bit"});
    EXPECT_EQ(net::perform(r).statusCode, 200);

    const ServerRequest seen = h.lastSeen();
    EXPECT_EQ(seen.method, "PATCH");
    EXPECT_EQ(seen.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(seen.parts.size(), 2u);
    EXPECT_EQ(seen.parts[0].headers, "Content-Disposition: form-data; name=\"file\"; filename=\"relatório.pdf\"\r\n"
                                     "Content-Type: application/pdf\r\n"
                                     "Content-Transfer-Encoding: binary");
    EXPECT_EQ(seen.parts[0].content, content);
    EXPECT_EQ(seen.parts[1].headers, "Content-Disposition: form-data; name=\"json\"\r\n"
                                     "Content-Type: application/json; charset=utf-8\r\n"
                                     "Content-Transfer-Encoding: 8bit");
    EXPECT_EQ(seen.parts[1].content, json.toStdString());
}

TEST(NetHttpRequests, HeadersMethodsAndRefusals)
{
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);
    net::HttpRequest r = get(server.baseUrl() + "a/b?x=1");
    r.method = "DELETE";
    r.setHeader("X-Um", "1");
    r.setHeader("x-um", "2");
    r.basicUser = QStringLiteral("conta");
    r.basicPassword = QStringLiteral("senha");
    net::perform(r);
    ServerRequest seen = h.lastSeen();
    EXPECT_EQ(seen.method, "DELETE");
    EXPECT_EQ(seen.path, "/a/b");
    EXPECT_EQ(seen.query.at("x"), "1");
    EXPECT_EQ(seen.header("X-Um"), "2");
    EXPECT_EQ(seen.header("Authorization"), "Basic Y29udGE6c2VuaGE=");
    EXPECT_FALSE(seen.hasHeader("Expect"));

    net::HttpRequest plain = r;
    plain.url = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    EXPECT_EQ(failureKind(plain), HttpError::Kind::Usage);

    net::HttpRequest injected = get(server.baseUrl());
    injected.setHeader("X-Mal", "a\r\nX-Outro: b");
    EXPECT_EQ(failureKind(injected), HttpError::Kind::Usage);
}

TEST(NetHttpMainThread, EventsAreProcessedWhileACallWaits)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    FnHandler h;
    std::atomic<bool> released{false};
    h.set([&](const ServerRequest&, ServerResponse& r) {
        // Answers only after the main thread's timer ran (or gives up).
        for (int i = 0; i < 2000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r.json(200, released ? R"({"released":true})" : R"({"released":false})");
    });
    LoopbackHttpsServer server(TestCa::shared(), h);
    QTimer::singleShot(0, [&] { released = true; });
    const net::HttpResponse a = net::perform(get(server.baseUrl()));
    EXPECT_EQ(a.body, R"({"released":true})");
}

TEST(NetHttpCancel, ACancelEndsATransferInFlightAndBarsTheNext)
{
    FnHandler h;
    std::atomic<int> arrived{0};
    h.set([&](const ServerRequest& rq, ServerResponse& r) {
        ++arrived;
        r.json(200, R"({"ok":true})");
        if (rq.path == "/lento")
            r.delayMs = 60000; // ends when the server stops
    });
    LoopbackHttpsServer server(TestCa::shared(), h);
    net::HttpRequest r = get(server.baseUrl());
    r.cancel = std::make_shared<net::HttpCancel>();
    EXPECT_EQ(net::perform(r).statusCode, 200); // a token left alone changes nothing

    r.url = QString::fromStdString(server.baseUrl() + "lento");
    std::thread canceller([&] {
        while (arrived < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r.cancel->cancel();
    });
    EXPECT_EQ(failureKind(r), HttpError::Kind::Cancelled);
    canceller.join();

    EXPECT_EQ(failureKind(r), HttpError::Kind::Cancelled);
    EXPECT_EQ(arrived, 2); // the cancelled token let no further request out
}

TEST(NetHttpAnswers, AnAnswerPastTheCapIsRefusedWhetherItsLengthIsDeclaredOrNot)
{
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);
    constexpr qint64 kCap = 1 << 20;
    struct Case {
        const char* name;
        size_t size;
        bool chunked;
        qint64 cap;
        bool refused;
    } cases[] = {
        {"declared, past the cap", 2 << 20, false, kCap, true},
        {"chunked, past the cap", 2 << 20, true, kCap, true},
        {"declared, exactly the cap", 1 << 20, false, kCap, false},
        {"chunked, exactly the cap", 1 << 20, true, kCap, false},
        {"no cap", 2 << 20, true, 0, false},
    };
    for (const auto& c : cases) {
        h.set([&](const ServerRequest&, ServerResponse& r) {
            r.json(200, "\"" + std::string(c.size - 2, 'x') + "\"");
            r.chunked = c.chunked;
        });
        net::HttpRequest r = get(server.baseUrl() + "grande");
        r.maxBodyBytes = c.cap;
        try {
            const net::HttpResponse a = net::perform(r);
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(size_t(a.body.size()), c.size) << c.name;
        } catch (const HttpError& e) {
            EXPECT_TRUE(c.refused) << c.name << ": " << e.what();
            EXPECT_EQ(e.kind(), HttpError::Kind::TooLarge) << c.name;
            EXPECT_TRUE(e.text().contains(QStringLiteral("1 MB"))) << c.name;
        }
    }
    EXPECT_EQ(net::HttpRequest().maxBodyBytes, qint64(64) << 20); // capped unless told otherwise
}

TEST(NetHttpAnswers, ASuccessfulBodyGoesToTheSinkAsItArrivesAnErrorBodyStaysInTheAnswer)
{
    QTemporaryDir dir;
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);
    const std::string content(3 << 20, 'p');
    h.set([&](const ServerRequest& rq, ServerResponse& r) {
        if (rq.path == "/falta") {
            r.json(404, R"({"error":"Arquivo não encontrado"})");
            return;
        }
        r.status = 200;
        r.headers.emplace_back("Content-Type", "application/octet-stream");
        r.body = content;
        r.chunked = rq.path == "/pedacos";
    });
    for (const char* path : {"inteiro", "pedacos"}) {
        QFile sink(dir.filePath(QString::fromLatin1(path)));
        ASSERT_TRUE(sink.open(QIODevice::ReadWrite));
        net::HttpRequest r = get(server.baseUrl() + path);
        r.bodySink = &sink;
        r.maxBodyBytes = 1 << 20; // the cap is for bodies kept in memory
        const net::HttpResponse a = net::perform(r);
        EXPECT_EQ(a.statusCode, 200) << path;
        EXPECT_TRUE(a.body.isEmpty()) << path;
        sink.seek(0);
        EXPECT_EQ(sink.readAll().toStdString(), content) << path;
    }
    QFile sink(dir.filePath(QStringLiteral("falta")));
    ASSERT_TRUE(sink.open(QIODevice::ReadWrite));
    net::HttpRequest r = get(server.baseUrl() + "falta");
    r.bodySink = &sink;
    const net::HttpResponse a = net::perform(r);
    EXPECT_EQ(a.statusCode, 404);
    EXPECT_EQ(a.body, QStringLiteral(R"({"error":"Arquivo não encontrado"})").toUtf8());
    EXPECT_EQ(sink.size(), 0);
}

TEST(NetHttpRequests, CredentialsOfAnyKindGoOnlyOverHttps)
{
    // Nothing listens on port 1: a request that is let through fails to
    // connect; one that is refused never tries.
    const QString plain = QStringLiteral("http://127.0.0.1:1/api/x");
    struct Case {
        const char* name;
        std::function<void(net::HttpRequest&)> set;
        HttpError::Kind kind;
    } cases[] = {
        {"nothing secret", [](net::HttpRequest&) {}, HttpError::Kind::Connection},
        {"bearer token", [](net::HttpRequest& r) { r.setHeader("Authorization", "Bearer abc.def"); },
         HttpError::Kind::Usage},
        {"header name in other case", [](net::HttpRequest& r) { r.setHeader("authorization", "x"); },
         HttpError::Kind::Usage},
        {"session cookie", [](net::HttpRequest& r) { r.setHeader("Cookie", "qbx_sessao=1"); }, HttpError::Kind::Usage},
        {"basic account", [](net::HttpRequest& r) { r.basicUser = QStringLiteral("conta"); }, HttpError::Kind::Usage},
        {"account in the address", [](net::HttpRequest& r) { r.url = QStringLiteral("http://conta:s3gr3d0@127.0.0.1:1/"); },
         HttpError::Kind::Usage},
        {"password in the body",
         [](net::HttpRequest& r) {
             r.method = "POST";
             r.body = R"({"username":"ana","password":"x"})";
             r.carriesSecret = true;
         },
         HttpError::Kind::Usage},
    };
    for (const auto& c : cases) {
        net::HttpRequest r;
        r.url = plain;
        r.connectTimeoutMs = 5000;
        c.set(r);
        try {
            net::perform(r);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
            if (c.kind == HttpError::Kind::Usage) {
                EXPECT_TRUE(e.text().contains(QStringLiteral("https"))) << c.name;
                EXPECT_FALSE(e.text().contains(QStringLiteral("s3gr3d0"))) << c.name; // the address's account is left out
            }
        }
    }
}

TEST(NetHttpAnswers, ABodyForTheSinkStopsPastTheCapOrTheSizeTheServiceListed)
{
    QTemporaryDir dir;
    FnHandler h;
    LoopbackHttpsServer server(TestCa::shared(), h);
    constexpr qint64 kCap = 1 << 20;
    constexpr uint64_t kEndless = uint64_t(64) << 20; // far past every cap below; the fake stops there
    struct Case {
        const char* name;
        std::string body;
        uint64_t filler;
        bool chunked;
        int64_t declared;
        qint64 announced;
        bool refused;
        const char* text;
        bool bodyReached; // some of the body was taken before the stop
    } cases[] = {
        {"an answer that never ends", "", kEndless, true, -1, -1, true, "limite de 1 MB", true},
        {"an endless answer with a length it never keeps", "", kEndless, false, int64_t(1) << 40, -1, true,
         "limite de 1 MB", false},
        {"listed as 1000 bytes, sends more without a length", std::string(1000, 'a'), kEndless, true, -1, 1000, true,
         "tamanho informado pelo serviço (1000 bytes)", true},
        {"listed as 1000 bytes, declares 5000", std::string(5000, 'a'), 0, false, -1, 1000, true,
         "tamanho informado pelo serviço (1000 bytes)", false},
        {"exactly as listed", std::string(1000, 'a'), 0, true, -1, 1000, false, "", true},
        {"exactly the cap", std::string(kCap, 'a'), 0, true, -1, -1, false, "", true},
        {"the listing below the cap wins", std::string(3000, 'a'), 0, false, -1, 2000, true,
         "tamanho informado", false},
    };
    for (const auto& c : cases) {
        h.set([&](const ServerRequest&, ServerResponse& r) {
            r.status = 200;
            r.headers.emplace_back("Content-Type", "application/octet-stream");
            r.body = c.body;
            r.streamBytes = c.filler;
            r.chunked = c.chunked;
            r.declaredLength = c.declared;
        });
        QFile sink(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(sink.open(QIODevice::ReadWrite));
        net::HttpRequest r = get(server.baseUrl() + "arquivo");
        r.bodySink = &sink;
        r.maxSinkBytes = kCap;
        r.announcedBytes = c.announced;
        try {
            const net::HttpResponse a = net::perform(r);
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(sink.size(), qint64(c.body.size())) << c.name;
        } catch (const HttpError& e) {
            EXPECT_TRUE(c.refused) << c.name << ": " << e.what();
            EXPECT_EQ(e.kind(), HttpError::Kind::TooLarge) << c.name;
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.what();
            EXPECT_LE(sink.size(), c.announced >= 0 ? c.announced : kCap) << c.name;
            EXPECT_EQ(sink.size() > 0, c.bodyReached) << c.name;
        }
    }
    // An error answer is not the content: the listed size does not bind it.
    h.set([](const ServerRequest&, ServerResponse& r) { r.json(404, "{\"error\":\"" + std::string(3000, 'e') + "\"}"); });
    QFile sink(dir.filePath(QStringLiteral("erro")));
    ASSERT_TRUE(sink.open(QIODevice::ReadWrite));
    net::HttpRequest r = get(server.baseUrl() + "arquivo");
    r.bodySink = &sink;
    r.announcedBytes = 10;
    EXPECT_EQ(net::perform(r).statusCode, 404);
}

TEST(NetHttpMainThread, ATransferWithACancelTokenIsOfferedToTheInterface)
{
    FnHandler h;
    std::atomic<bool> arrived{false};
    h.set([&](const ServerRequest&, ServerResponse& r) {
        arrived = true;
        r.json(200, R"({"ok":true})");
        r.delayMs = 60000; // ends when the server stops
    });
    LoopbackHttpsServer server(TestCa::shared(), h);
    std::shared_ptr<net::HttpCancel> offered;
    int withdrawn = 0;
    // The operator presses the button once the request is out.
    QTimer press;
    press.setInterval(5);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (arrived && offered)
            offered->cancel();
    });
    const net::CancelOffer previous = net::setCancelOffer([&](const std::shared_ptr<net::HttpCancel>& c) {
        offered = c;
        press.start();
        return std::function<void()>([&] {
            ++withdrawn;
            press.stop();
        });
    });
    net::HttpRequest r = get(server.baseUrl() + "lento");
    r.cancel = std::make_shared<net::HttpCancel>();
    EXPECT_EQ(failureKind(r), HttpError::Kind::Cancelled);
    EXPECT_EQ(offered, r.cancel);
    EXPECT_EQ(withdrawn, 1);

    // Without a token there is nothing to offer.
    offered.reset();
    h.set([](const ServerRequest&, ServerResponse& r) { r.json(200, R"({"ok":true})"); });
    EXPECT_EQ(net::perform(get(server.baseUrl())).statusCode, 200);
    EXPECT_EQ(offered, nullptr);
    EXPECT_EQ(withdrawn, 1);
    net::setCancelOffer(previous);
}

// A transfer started from an event handled while another one waits on the
// main thread: both go on. The first one's answer, which the service holds
// back until the second has arrived, comes while the second still waits
// for its own, and is the first one's once the second is done.
TEST(NetHttpMainThread, ATransferStartedWhileAnotherWaitsEndsAndTheFirstGoesOn)
{
    FnHandler h;
    std::atomic<bool> secondArrived{false};
    h.set([&](const ServerRequest& rq, ServerResponse& r) {
        if (rq.path == "/segunda") {
            secondArrived = true;
            r.json(200, R"({"quem":"segunda"})");
            r.delayMs = 300;
            return;
        }
        for (int i = 0; i < 2000 && !secondArrived; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r.json(200, secondArrived ? R"({"quem":"primeira"})" : R"({"quem":"sozinha"})");
    });
    LoopbackHttpsServer server(TestCa::shared(), h);
    net::HttpResponse second;
    QTimer::singleShot(0, [&] { second = net::perform(get(server.baseUrl() + "segunda")); });
    const net::HttpResponse first = net::perform(get(server.baseUrl() + "primeira"));
    EXPECT_EQ(first.body, R"({"quem":"primeira"})");
    EXPECT_EQ(second.body, R"({"quem":"segunda"})");
}

namespace {

// How a service keeps a transfer waiting: its answer held, or sent a byte
// at a time (each byte resets the client's idle watch).
enum class Answer { Held, Trickled };

void keepWaiting(ServerResponse& r, Answer a)
{
    r.json(200, R"({"ok":true})");
    if (a == Answer::Held) {
        r.delayMs = 10 * 60 * 1000; // ends when the server stops
    } else {
        r.trickleMs = 20;
        r.streamBytes = uint64_t(1) << 40;
    }
}

// A request that waits on the service; its limits only keep a stop that
// fails from hanging the test (it then ends as a timeout, not cancelled).
net::HttpRequest waiting(const LoopbackHttpsServer& server, const std::string& path)
{
    net::HttpRequest r = get(server.baseUrl() + path);
    r.totalTimeoutMs = 60 * 1000;
    r.idleTimeoutMs = 2000;
    return r;
}

// Waits, with a generous deadline, until the server has received n requests.
bool arrived(FnHandler& h, size_t n)
{
    for (int i = 0; i < 60000 && h.arrivals() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return h.arrivals() >= n;
}

struct ResumedAfter {
    ~ResumedAfter() { net::resumeTransfers(); }
};

} // namespace

// Stopping every transfer ends a transfer that waits on another thread,
// with or without a cancel token, whether the service holds its answer or
// trickles it.
TEST(NetHttpStop, ATransferWaitingOnAnotherThreadEndsCancelled)
{
    for (const Answer a : {Answer::Held, Answer::Trickled}) {
        for (const bool withToken : {false, true}) {
            SCOPED_TRACE(testing::Message() << (a == Answer::Held ? "held" : "trickled")
                                            << (withToken ? ", with a token" : ", without a token"));
            const ResumedAfter resumed;
            FnHandler h;
            h.set([a](const ServerRequest&, ServerResponse& r) { keepWaiting(r, a); });
            LoopbackHttpsServer server(TestCa::shared(), h);
            net::HttpRequest r = waiting(server, "espera");
            if (withToken)
                r.cancel = std::make_shared<net::HttpCancel>();
            std::future<HttpError::Kind> kind = std::async(std::launch::async, [&r] { return failureKind(r); });
            ASSERT_TRUE(arrived(h, 1));
            net::stopAllTransfers();
            const bool ended = kind.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            EXPECT_TRUE(ended) << "the stop did not reach the transfer";
            if (!ended)
                server.stop(); // the answer ends, and the transfer with it
            EXPECT_EQ(kind.get(), HttpError::Kind::Cancelled);
        }
    }
}

// A stop, and a cancel, wake a waiting transfer at once: neither waits for
// the wait to look again by itself, which here would take longer than the
// test waits.
TEST(NetHttpStop, TheStopAndACancelWakeAWaitingTransferAtOnce)
{
    struct WaitLengthened {
        const int before = net::setLongestTransferWaitMs(30 * 60 * 1000);
        ~WaitLengthened() { net::setLongestTransferWaitMs(before); }
    } lengthened;
    for (const bool byCancel : {false, true}) {
        SCOPED_TRACE(byCancel ? "cancel" : "stop");
        const ResumedAfter resumed;
        FnHandler h;
        h.set([](const ServerRequest& rq, ServerResponse& r) {
            if (rq.path == "/espera")
                keepWaiting(r, Answer::Held);
            else
                r.json(200, R"({"ok":true})");
        });
        LoopbackHttpsServer server(TestCa::shared(), h);
        net::HttpRequest r = get(server.baseUrl() + "espera");
        r.totalTimeoutMs = 30 * 60 * 1000; // only so that a stop that fails ends at all
        r.cancel = std::make_shared<net::HttpCancel>();
        // A first call opens the connection the waiting one reuses: no
        // timer of libcurl's connecting is left to end the wait either.
        std::future<HttpError::Kind> kind = std::async(std::launch::async, [&] {
            net::perform(get(server.baseUrl() + "antes"));
            return failureKind(r);
        });
        ASSERT_TRUE(arrived(h, 2));
        if (byCancel)
            r.cancel->cancel();
        else
            net::stopAllTransfers();
        const bool ended = kind.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the transfer's wait was not woken";
        if (!ended)
            server.stop(); // the answer ends, and the transfer with it
        EXPECT_EQ(kind.get(), HttpError::Kind::Cancelled);
    }
}

// On the main thread: the transfer that waits and one started beside it
// from an event handled meanwhile both end cancelled. While they wait the
// thread knows it is in the middle of a transfer. A transfer begun while
// stopped sends nothing, on either thread; once resumed, transfers go out.
TEST(NetHttpStop, TransfersWaitingOnTheMainThreadEndCancelledAndNoneBeginsUntilResumed)
{
    for (const Answer a : {Answer::Held, Answer::Trickled}) {
        SCOPED_TRACE(a == Answer::Held ? "held" : "trickled");
        const ResumedAfter resumed;
        FnHandler h;
        h.set([a](const ServerRequest& rq, ServerResponse& r) {
            if (rq.path == "/depois")
                r.json(200, R"({"depois":true})");
            else
                keepWaiting(r, a);
        });
        LoopbackHttpsServer server(TestCa::shared(), h);
        EXPECT_FALSE(net::transferWaitingHere());
        std::optional<HttpError::Kind> second;
        bool waitingSeen = false;
        QTimer besides, stop;
        besides.setInterval(5);
        stop.setInterval(5);
        QObject::connect(&besides, &QTimer::timeout, [&] {
            if (h.arrivals() < 1)
                return;
            besides.stop();
            waitingSeen = net::transferWaitingHere();
            stop.start();
            second = failureKind(waiting(server, "segunda"));
        });
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (h.arrivals() >= 2) {
                stop.stop();
                net::stopAllTransfers();
            }
        });
        besides.start();
        EXPECT_EQ(failureKind(waiting(server, "primeira")), HttpError::Kind::Cancelled);
        EXPECT_EQ(second, std::optional(HttpError::Kind::Cancelled));
        EXPECT_TRUE(waitingSeen);
        EXPECT_FALSE(net::transferWaitingHere());

        EXPECT_TRUE(net::transfersStopped());
        EXPECT_EQ(failureKind(get(server.baseUrl() + "depois")), HttpError::Kind::Cancelled);
        EXPECT_EQ(std::async(std::launch::async, [&] { return failureKind(get(server.baseUrl() + "depois")); }).get(),
                  HttpError::Kind::Cancelled);
        EXPECT_EQ(h.arrivals(), 2u) << "a transfer begun while stopped went out";
        net::resumeTransfers();
        EXPECT_FALSE(net::transfersStopped());
        EXPECT_EQ(net::perform(get(server.baseUrl() + "depois")).body, R"({"depois":true})");

        // Not even over the connection that answer left open.
        net::stopAllTransfers();
        EXPECT_EQ(failureKind(get(server.baseUrl() + "depois")), HttpError::Kind::Cancelled);
        EXPECT_EQ(h.arrivals(), 3u) << "a transfer begun while stopped went out";
    }
}
