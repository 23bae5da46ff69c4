// The analytics client against a loopback collector (HTTPS on 127.0.0.1
// with the test CA): the hits' parameters and headers, the settings in
// ORVO.INI, the hooks of the program, and the shutdown.
#include "DataFixture.h"
#include "LoopbackHttps.h"

#include "data/Analytics.h"
#include "data/BaseDados.h"
#include "data/IniFile.h"
#include "data/OrvoUtil.h"
#include "toolkit/InterceptForm.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

using namespace orvo;
using namespace orvo::test;

namespace {

// Drives the analytics client, through the program's hooks or its own methods, against a local
// HTTPS collector and checks the requests that arrive. The fixture's settings, clock, screen and
// login feed the client; Coletor turns each request into a Hit, and most tests read them back
// through hitsEnviados, which first waits for the client's queue and then sorts by number. Tests
// about arrival order or a hanging server read the collector directly. Client, settings and hooks
// are process-wide, so a simulated restart is a call to liberaGoogleAnalytics, and TearDown puts
// the hooks back.
constexpr qint64 kAgora = 1735689600; // the tests' clock, in Unix seconds
const QString kTid = QStringLiteral("G-AB12CD34EF");

// One request as the collector saw it: the query in its order, decoded.
struct Hit {
    std::string method, path;
    // A list of pairs rather than a map, because the tests compare the order of the parameters and
    // a repeated name must stay visible.
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::pair<std::string, std::string>> headers;

    std::vector<std::string> nomes() const
    {
        std::vector<std::string> n;
        for (const auto& p : params)
            n.push_back(p.first);
        return n;
    }
    // Tells a parameter that was not sent from one sent with an empty value.
    bool tem(const std::string& nome) const
    {
        for (const auto& p : params)
            if (p.first == nome)
                return true;
        return false;
    }
    // The first parameter of that name wins. A missing one gives a marker instead of an empty
    // string, so a comparison with "" fails when nothing was sent; read as a number the marker
    // counts as 0.
    QString operator[](const std::string& nome) const
    {
        for (const auto& p : params)
            if (p.first == nome)
                return QString::fromStdString(p.second);
        return QStringLiteral("<ausente>");
    }
};

// Records every hit; may hold its answer back.
class Coletor : public HttpsHandler {
public:
    // Atomic, since a test changes it while the server may be handling a request.
    std::atomic<int> atrasoMs{0};

    void handle(const ServerRequest& rq, ServerResponse& rs) override
    {
        Hit h{rq.method, rq.path, {}, rq.headers};
        const size_t q = rq.target.find('?');
        if (q != std::string::npos) {
            const std::string query = rq.target.substr(q + 1);
            size_t pos = 0;
            // With "a=1&b=2" (7 characters) the first pass takes "a=1" and sets pos to 4, the
            // second finds no further '&', takes "b=2" and sets pos to 8, which ends the loop. The
            // <= lets a trailing '&' show up as one more pair with an empty name.
            while (pos <= query.size()) {
                size_t amp = query.find('&', pos);
                if (amp == std::string::npos)
                    amp = query.size();
                const std::string item = query.substr(pos, amp - pos);
                const size_t eq = item.find('=');
                // Splitting comes before decoding, so an encoded '&' or '=' inside a name or value
                // stays part of it. An item without '=' becomes a name with an empty value.
                h.params.emplace_back(percentDecode(item.substr(0, eq)),
                                      eq == std::string::npos ? std::string() : percentDecode(item.substr(eq + 1)));
                pos = amp + 1;
            }
        }
        {
            // The lock ends with this block, so a thread woken by the notification below can take
            // the mutex at once.
            std::lock_guard lock(m_);
            hits_.push_back(std::move(h));
        }
        cv_.notify_all();
        rs.status = 204;
        // The hit is already recorded when the delay applies, so aguarda and hits see requests
        // whose answer is still held back.
        rs.delayMs = atrasoMs;
    }

    // Waits (at most a long while) until n hits arrived.
    bool aguarda(size_t n)
    {
        std::unique_lock lock(m_);
        // The count is checked under the lock before and after each wake-up, so hits that came
        // before the call count too. The result is false if fewer than n arrived in 30 seconds.
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return hits_.size() >= n; });
    }
    std::vector<Hit> hits()
    {
        // A copy is handed out under the lock, because later requests may still append to the
        // list.
        std::lock_guard lock(m_);
        return hits_;
    }
    void limpa()
    {
        std::lock_guard lock(m_);
        hits_.clear();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Hit> hits_;
};

} // namespace

// Windows the page-view hook sees by their class names.
namespace janelas_analytics {
// The page view is expected to carry this name without the namespace.
class TfrmTesteAnalytics : public TForm {
    Q_OBJECT
};
// Stands for the windows the hook leaves out: showing it must send nothing.
class TFrmSelecionaEntidade : public TForm {
    Q_OBJECT
};
} // namespace janelas_analytics

// Sets up a complete, working analytics configuration that each test then bends to its case. SetUp
// starts the server before it writes the settings, as the address contains the server's port;
// TearDown releases the client while server and clock still exist, because the release may wait
// for hits in flight.
class AnalyticsTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        servidor = std::make_unique<LoopbackHttpsServer>(TestCa::shared(), coletor);
        // Starts from the current settings, so the database user set by the base fixture is kept.
        Configuracao c = configuracao();
        c.analyticsIdMedicao = kTid;
        c.analyticsEndereco = endereco();
        c.arquivoCAExtra = QString::fromStdString(TestCa::shared().caFile());
        definirConfiguracao(c);
        // The lambda reads a member of this fixture, so it must be replaced before the fixture is
        // destroyed; TearDown does that.
        definirRelogioAnalytics([this] { return relogio.load(); });
        definirTelaAnalytics(QSize(1920, 1080), 32);
        vUsuarioLogin = QStringLiteral("JOAO");
        // The byte \xe1 is "á" in cp1252, and writeRaw stores it unconverted; the hits must still
        // carry the city correctly in UTF-8. With first_open=N a session start sends no
        // first_visit.
        writeRaw("[ORVO]\r\nAno=2025\r\n[analytics]\r\ncidade=Cuiab\xe1\r\nestado=MT\r\npais=Brasil\r\nfirst_open=N\r\n");
    }
    void TearDown() override
    {
        // Comes first, so that a client still sending finds its server and clock in place.
        liberaGoogleAnalytics();
        definirPaginaVista({});
        definirRelogioAnalytics({});
        definirVerificaConexaoAnalytics({});
        definirTelaAnalytics({}, 0);
        limpaValoresSessao();
        servidor.reset();
        DataFixture::TearDown();
    }

    QString endereco() const { return QStringLiteral("https://127.0.0.1:%1").arg(servidor->port()); }
    // Changes single settings and keeps the rest. A client that already exists may have been built
    // from the old values, so a test that needs the new ones releases it first.
    void alteraConfiguracao(const std::function<void(Configuracao&)>& f)
    {
        Configuracao c = configuracao();
        f(c);
        definirConfiguracao(c);
    }

    // The process-wide client, as the program's hooks reach it.
    std::shared_ptr<TGoogleAnalytics> cliente()
    {
        // Needs a usable id and address in the settings, since GetGoogleAnalytics gives null
        // otherwise. The returned pointer shares ownership: a test that keeps it keeps the client
        // alive past liberaGoogleAnalytics.
        auto c = std::dynamic_pointer_cast<TGoogleAnalytics>(GetGoogleAnalytics());
        EXPECT_NE(c, nullptr);
        return c;
    }
    // Every hit handed over has gone out (or was dropped).
    void esvazia() { ASSERT_TRUE(cliente()->aguardaEnvios(30000)); }
    // In the order the client numbered them ("seg"): several go out at
    // once, so they may arrive in another order.
    std::vector<Hit> hitsEnviados()
    {
        // Without this wait the copy below could miss hits still queued, and a test expecting no
        // hits would pass too early.
        esvazia();
        std::vector<Hit> hits = coletor.hits();
        // Compared as numbers, since as text "10" would come before "2".
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a["seg"].toLongLong() < b["seg"].toLongLong(); });
        return hits;
    }
    // Returns the raw bytes, so the tests can compare line endings and cp1252 characters exactly.
    QByteArray orvoIni()
    {
        QFile f(home() + "ORVO.INI");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // Declared before the server, which uses it by reference, so it is destroyed after it.
    Coletor coletor;
    std::unique_ptr<LoopbackHttpsServer> servidor;
    std::atomic<qint64> relogio{kAgora};
};

TEST_F(AnalyticsTest, SessionStartCarriesTheCommonParametersInOrder)
{
    analyticsIniciaSessao("frmTranspPrincipal", "frmTranspPrincipal");
    const auto hits = hitsEnviados();
    ASSERT_EQ(hits.size(), 1u); // first_open=N: no first visit
    const Hit& h = hits[0];
    EXPECT_EQ(h.method, "GET");
    EXPECT_EQ(h.path, "/g/collect");
    // Comparing the whole list catches missing, extra and misplaced names alike. The 22 names
    // before "en" are the common parameters, which is why other tests look for "en" at index 22
    // and for a hit's own parameters from index 23.
    EXPECT_EQ(h.nomes(), (std::vector<std::string>{"v", "tid", "cid", "uid", "ul", "sr", "uap", "uapv", "uapa", "an",
                                                   "ds", "geoid", "de", "sd", "gtm", "uaw", "_s", "sid", "sct", "seg",
                                                   "_ee", "_ss", "en", "ep.user_city", "ep.user_region",
                                                   "ep.user_country", "ep.app_version", "ep.user_login"}));
    const QString versao = VersaoPrograma();
    // Leaves out cid, which is random, and uap, uapv and uapa, which depend on the machine. The
    // first two are checked below by form and by not being empty.
    const std::pair<const char*, QString> esperados[] = {
        {"v", "2"},
        {"tid", kTid},
        {"uid", "JOAO"},
        {"ul", "pt-br"},
        {"sr", "1920x1080"},
        {"an", "Quorvane " + versao},
        {"ds", "app"},
        {"geoid", QString::fromUtf8("Cuiabá,MT,Brasil")},
        {"de", "UTF-8"},
        {"sd", "32-bits"},
        {"gtm", "1zwy21"},
        {"uaw", "0"},
        {"_s", "1"},
        {"sid", QString::number(kAgora)},
        {"sct", "1"},
        {"seg", "1"},
        {"_ee", "1"},
        {"_ss", "1"},
        {"en", "session_start"},
        {"ep.user_city", QString::fromUtf8("Cuiabá")},
        {"ep.user_region", "MT"},
        {"ep.user_country", "Brasil"},
        {"ep.app_version", versao},
        {"ep.user_login", "JOAO"},
    };
    for (const auto& [nome, valor] : esperados)
        EXPECT_EQ(h[nome], valor) << nome;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-7][0-8]{9}\\.%1$").arg(kAgora)).match(h["cid"]).hasMatch())
        << h["cid"].toStdString();
    EXPECT_FALSE(h["uap"].isEmpty());

    const std::vector<std::pair<std::string, std::string>> cabecalhos = {
        {"authority", "127.0.0.1"},
        {"accept", "*/*"},
        {"accept-language", "pt-BR,pt;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"content-length", "0"},
        {"sec-ch-ua", "\"Quorvane\";v=\"" + versao.toStdString() + "\""},
        {"sec-ch-ua-mobile", "?0"},
        {"sec-ch-ua-platform", "\"" + h["uap"].toStdString() + "\""},
        {"sec-fetch-mode", "no-cors"},
        {"sec-fetch-site", "cross-site"},
    };
    // Keeps only the headers listed above and ignores those the HTTP library adds. Names match in
    // any case but are stored in the expected spelling, so the comparison covers values, order and
    // repeats.
    std::vector<std::pair<std::string, std::string>> nossos;
    for (const auto& [n, v] : h.headers)
        for (const auto& c : cabecalhos)
            if (QString::fromStdString(n).compare(QString::fromStdString(c.first), Qt::CaseInsensitive) == 0)
                nossos.emplace_back(c.first, v);
    EXPECT_EQ(nossos, cabecalhos);
}

TEST_F(AnalyticsTest, CounterAndSessionStartFollowTheClock)
{
    const auto ga = cliente();
    ga->PageView("A", "Tela A");
    ga->PageView("B", "");
    // A new second makes the next hit a session start again: A has _ss=1, B in the same second has
    // 0, and C has 1.
    relogio = kAgora + 1;
    ga->PageView("C", "Tela C");
    ga->EndSession();
    // The clock has not moved since C, yet D is expected with _ss=1, because EndSession makes the
    // next hit start a session. The seg counter is not reset and goes on to 5.
    ga->PageView("D", "Tela D"); // the same second, after the session end
    const auto hits = hitsEnviados();
    struct {
        const char* en;
        const char* seg;
        const char* ss;
        const char* dl;
        const char* dt; // nullptr: not sent
    } esperados[] = {
        {"page_view", "1", "1", "A", "Tela A"},    {"page_view", "2", "0", "B", nullptr},
        {"page_view", "3", "1", "C", "Tela C"},    {"session_end", "4", "0", nullptr, nullptr},
        {"page_view", "5", "1", "D", "Tela D"},
    };
    ASSERT_EQ(hits.size(), std::size(esperados));
    for (size_t i = 0; i < hits.size(); ++i) {
        const auto& e = esperados[i];
        const Hit& h = hits[i];
        EXPECT_EQ(h["en"], e.en) << i;
        EXPECT_EQ(h["seg"], e.seg) << i;
        EXPECT_EQ(h["_ss"], e.ss) << i;
        EXPECT_EQ(h.tem("dl"), e.dl != nullptr) << i;
        EXPECT_EQ(h.tem("dt"), e.dt != nullptr) << i;
        if (e.dl) {
            EXPECT_EQ(h["dl"], e.dl) << i;
        }
        if (e.dt) {
            EXPECT_EQ(h["dt"], e.dt) << i;
        }
        EXPECT_EQ(h.nomes()[22], "en") << i; // right after the common parameters
    }
    // The session end goes without the user parameters that session_start carries.
    EXPECT_FALSE(hits[3].tem("ep.user_login"));
}

TEST_F(AnalyticsTest, EachHitKindAddsItsParameters)
{
    const auto ga = cliente();
    ParametrosHit extra;
    extra.acrescentar("origem", "menu");
    // An empty value is left out of the hit: the expected list below has origem and tela but no
    // vazio.
    extra.acrescentar("vazio", "");
    extra.acrescentar("tela", "Contratos");
    ga->Event("abriu_tela", extra);
    ga->Exception("Falha ao gravar", true);
    ga->Exception("Aviso", false);
    ga->ScreenView("Contratos");
    ga->FormOpen("TFrmContratos");
    ga->FirstVisit("Inicio", "Primeira");
    const auto hits = hitsEnviados();
    using Pares = std::vector<std::pair<std::string, std::string>>;
    // The flag of an exception travels as -1 for true and 0 for false.
    const std::pair<std::string, Pares> esperados[] = {
        {"abriu_tela", {{"ep.origem", "menu"}, {"ep.tela", "Contratos"}}},
        {"error", {{"ep.description", "Falha ao gravar"}, {"ep.fatal", "-1"}}},
        {"error", {{"ep.description", "Aviso"}, {"ep.fatal", "0"}}},
        {"screen_view", {{"ep.app_name", "Quorvane"}, {"ep.screen_name", "Contratos"}}},
        {"page_view", {{"dl", "TFrmContratos"}}},
        {"first_visit", {{"dl", "Inicio"}, {"dt", "Primeira"}}},
    };
    ASSERT_EQ(hits.size(), std::size(esperados));
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i]["en"], QString::fromStdString(esperados[i].first)) << i;
        // Skips the 22 common parameters and "en", leaving what the kind of hit adds.
        const Pares resto(hits[i].params.begin() + 23, hits[i].params.end());
        EXPECT_EQ(resto, esperados[i].second) << i;
    }
}

TEST_F(AnalyticsTest, NamesAndValuesArePercentEncodedOneByOne)
{
    const auto ga = cliente();
    const QString titulo = QString::fromUtf8("Relatório & ação = 1+2 % #?/ ç");
    ga->PageView("P&D=1+2", titulo);
    ParametrosHit extra;
    extra.acrescentar("a&b=c+d", "x y&z");
    ga->Event("ev+1", extra);
    const auto hits = hitsEnviados();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["dl"], "P&D=1+2");
    EXPECT_EQ(hits[0]["dt"], titulo);
    // 23 parameters up to "en" plus dl and dt. An unencoded '&' in the title would have raised the
    // count.
    EXPECT_EQ(hits[0].params.size(), 25u); // nothing split off
    EXPECT_EQ(hits[1]["en"], "ev+1");
    EXPECT_EQ(hits[1]["ep.a&b=c+d"], "x y&z");

    ParametrosHit p;
    p.definir("k", "a b");
    // A space becomes %20, not '+', and an empty parameter list adds no '?'.
    EXPECT_EQ(TGoogleAnalytics::BuildURL("https://c.example/g/collect", p), "https://c.example/g/collect?k=a%20b");
    EXPECT_EQ(TGoogleAnalytics::BuildURL("https://c.example/g/collect", {}), "https://c.example/g/collect");
}

TEST_F(AnalyticsTest, NoHitForMasterOrAnEmptyUser)
{
    const struct {
        const char* login;
        bool enviado;
    } casos[] = {{"MASTER", false}, {"  MASTER ", false}, {"", false}, {"   ", false}, {"master", true}, {"JOAO", true}};
    // The login is trimmed before the check but its case counts: "  MASTER " sends nothing, while
    // "master" is an ordinary user.
    for (const auto& c : casos) {
        coletor.limpa();
        vUsuarioLogin = QString::fromLatin1(c.login);
        analyticsPaginaVista("TFrmContratos", "TFrmContratos");
        const auto hits = hitsEnviados();
        EXPECT_EQ(hits.size(), c.enviado ? 1u : 0u) << "'" << c.login << "'";
        if (c.enviado && !hits.empty()) {
            EXPECT_EQ(hits[0]["uid"], c.login);
        }
    }
}

TEST_F(AnalyticsTest, HitsThatCannotGoOutSafelyAreDropped)
{
    // No trust for the collector's certificate: verification stays on.
    alteraConfiguracao([](Configuracao& c) { c.arquivoCAExtra.clear(); });
    analyticsPaginaVista("TFrmContratos", "TFrmContratos");
    EXPECT_TRUE(hitsEnviados().empty());
    // Makes the next hit use a client built from the settings changed below.
    liberaGoogleAnalytics();

    alteraConfiguracao([](Configuracao& c) { c.arquivoCAExtra = QString::fromStdString(TestCa::shared().caFile()); });
    QString perguntado;
    // The check receives the bare host, without scheme or port, and its false answer alone drops
    // the hit, since the certificate is trusted again by now.
    definirVerificaConexaoAnalytics([&](const QString& host) {
        perguntado = host;
        return false;
    });
    analyticsPaginaVista("TFrmContratos", "TFrmContratos");
    EXPECT_TRUE(hitsEnviados().empty());
    EXPECT_EQ(perguntado, "127.0.0.1");

    definirVerificaConexaoAnalytics([](const QString&) { return true; });
    // The counterpart of the two cases above: with trust and connection both given, the same call
    // delivers its hit.
    analyticsPaginaVista("TFrmContratos", "TFrmContratos");
    EXPECT_EQ(hitsEnviados().size(), 1u);
}

TEST_F(AnalyticsTest, BlankOrUnsafeSettingsTurnAnalyticsOff)
{
    // Has no [analytics] section, so any key written by a client would show in the comparison
    // after the loop.
    const QByteArray semAnalytics = "[ORVO]\r\nAno=2025\r\n";
    writeRaw(semAnalytics);
    const struct {
        const char* nome;
        const char* id;
        QString endereco;
    } casos[] = {
        {"blank id", "  ", endereco()},
        {"blank address", "G-AB12CD34EF", ""},
        {"plain http", "G-AB12CD34EF", QStringLiteral("http://127.0.0.1:%1").arg(servidor->port())},
        {"address with a query", "G-AB12CD34EF", endereco() + "/?x=1"},
    };
    for (const auto& c : casos) {
        alteraConfiguracao([&](Configuracao& cfg) {
            cfg.analyticsIdMedicao = c.id;
            cfg.analyticsEndereco = c.endereco;
        });
        // With no client the three hooks below must simply do nothing.
        EXPECT_EQ(GetGoogleAnalytics(), nullptr) << c.nome;
        analyticsIniciaSessao("frmTranspPrincipal", "frmTranspPrincipal");
        analyticsPaginaVista("TFrmContratos", "TFrmContratos");
        analyticsEncerraSessao();
    }
    EXPECT_TRUE(coletor.hits().empty());
    EXPECT_EQ(orvoIni(), semAnalytics); // no client was made, so no key was written

    // Used directly, a client without a measurement id refuses every hit.
    alteraConfiguracao([&](Configuracao& cfg) {
        cfg.analyticsIdMedicao = kTid;
        cfg.analyticsEndereco = endereco();
    });
    // New goes past the settings check that GetGoogleAnalytics makes. It accepts the blank id; the
    // error comes with the first hit.
    const auto direto = TGoogleAnalytics::New("", "JOAO");
    try {
        direto->PageView("A", "A");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("Google Property ID \"TID\" não informado!"));
    }
}

TEST_F(AnalyticsTest, FirstVisitAsTheSettingsFileGivesIt)
{
    const struct {
        const char* nome;
        QByteArray ini;
        // The expected result of two program starts in a row. With the key missing, the first
        // start reports the visit and writes first_open=N, so the second does not; an S in the
        // file stays, so both report it.
        bool primeira, segunda;
    } casos[] = {
        {"key missing", "[ORVO]\r\nAno=2025\r\n", true, false},
        {"first_open=S", "[ORVO]\r\nAno=2025\r\n[analytics]\r\nfirst_open=S\r\n", true, true},
        {"first_open=N", "[ORVO]\r\nAno=2025\r\n[analytics]\r\nfirst_open=N\r\n", false, false},
    };
    for (const auto& c : casos) {
        writeRaw(c.ini);
        // The file is written once per case, outside this loop, so the second start reads what the
        // first one left.
        for (const bool esperada : {c.primeira, c.segunda}) {
            coletor.limpa();
            analyticsIniciaSessao("frmTranspPrincipal", "frmTranspPrincipal");
            analyticsIniciaSessao("frmTranspPrincipal", "frmTranspPrincipal"); // a visit counts once per start
            auto hits = hitsEnviados();
            std::vector<QString> eventos;
            for (const auto& h : hits)
                eventos.push_back(h["en"]);
            // The visit follows the first session start only; the second call within the same
            // start adds just its session_start.
            const std::vector<QString> esperados = esperada
                ? std::vector<QString>{"session_start", "first_visit", "session_start"}
                : std::vector<QString>{"session_start", "session_start"};
            EXPECT_EQ(eventos, esperados) << c.nome;
            if (esperada && hits.size() > 1) {
                EXPECT_EQ(hits[1]["dl"], "frmTranspPrincipal");
                EXPECT_EQ(hits[1]["dt"], "frmTranspPrincipal");
            }
            liberaGoogleAnalytics(); // the next start
        }
    }
}

TEST_F(AnalyticsTest, MissingKeysGetTheirDefaultsAndTheRestOfTheFileStays)
{
    // Without an entity register the city and region cannot be had, and
    // stay unwritten; the line endings of the file are its own.
    const struct {
        const char* nome;
        // In the CRLF case the missing section is added at the end of the file. In the LF case the
        // new keys go below estado=SP, before the blank line that closes the section, while the
        // spaces around "Tipo = x" and the missing last newline stay as they were.
        QByteArray antes, depois;
    } casos[] = {
        {"CRLF", "; suite\r\n[ORVO]\r\nAno=2025\r\n\r\n[PARAMINDIVIDUAL]\r\nZOOM=120\r\n",
         "; suite\r\n[ORVO]\r\nAno=2025\r\n\r\n[PARAMINDIVIDUAL]\r\nZOOM=120\r\n[analytics]\r\npais=Brasil\r\n"
         "first_open=N\r\n"},
        {"LF without a last newline", "[ORVO]\nAno=2025\n  Tipo = x \n[analytics]\nestado=SP\n\n[Outra]\nK=V",
         "[ORVO]\nAno=2025\n  Tipo = x \n[analytics]\nestado=SP\npais=Brasil\nfirst_open=N\n\n[Outra]\nK=V"},
    };
    for (const auto& c : casos) {
        writeRaw(c.antes);
        analyticsIniciaSessao("frmTranspPrincipal", "frmTranspPrincipal");
        // Read without waiting for the hits, so the keys must be in the file when
        // analyticsIniciaSessao returns.
        EXPECT_EQ(orvoIni(), c.depois) << c.nome;
        liberaGoogleAnalytics();
    }
}

TEST_F(AnalyticsTest, CityAndRegionDefaultToTheEntityRegister)
{
    createDatabase(2025);
    const QByteArray antes = "; suite\r\n[ORVO]\r\nAno=2025\r\nCaminho_Base_Dados="
        + dataFolder().toLocal8Bit() + "\r\n\r\n[analytics]\r\npais=Portugal\r\n\r\n[PARAMINDIVIDUAL]\r\nZOOM=120\r\n";
    writeRaw(antes);
    Tdm dados;
    dados.cadcli()->refreshConnection(-1);
    dados.Conexao.execSql(QString::fromUtf8("INSERT INTO CADCLI (DB, EST, CID, EMPRESA) VALUES (1, 'MT', 'Cuiabá', 1)"));
    dados.cadcli()->refreshConnection(1); // loads the register again
    ASSERT_EQ(dados.cadcli()->CIDADE(), QString::fromUtf8("Cuiabá"));

    analyticsIniciaSessao("frmTranspPrincipal", "frmTranspPrincipal");
    QByteArray depois = antes;
    // The new keys follow the last one of their section, ahead of its blank line. The city is
    // written as cp1252, and the existing pais=Portugal is not replaced by the default Brasil.
    depois.replace("pais=Portugal\r\n", "pais=Portugal\r\ncidade=Cuiab\xe1\r\nestado=MT\r\nfirst_open=N\r\n");
    EXPECT_EQ(orvoIni(), depois);
    const auto hits = hitsEnviados();
    ASSERT_EQ(hits.size(), 2u);
    // The first hit already uses the values just taken from the register, together with the
    // country from the file.
    EXPECT_EQ(hits[0]["geoid"], QString::fromUtf8("Cuiabá,MT,Portugal"));
    EXPECT_EQ(hits[0]["ep.user_city"], QString::fromUtf8("Cuiabá"));
    EXPECT_EQ(hits[1]["en"], "first_visit");
    liberaGoogleAnalytics();
    dados.Conexao.disconnect();
}

TEST_F(AnalyticsTest, EveryWindowShownSendsAPageViewButTheExcludedOnes)
{
    definirPaginaVista(analyticsPaginaVista); // as the program installs it
    janelas_analytics::TfrmTesteAnalytics tela;
    janelas_analytics::TFrmSelecionaEntidade escolha;
    tela.show();
    tela.hide();
    // Showing a window again after hiding it counts as another page view, hence two hits for one
    // window.
    tela.show();
    escolha.show();
    const auto hits = hitsEnviados();
    ASSERT_EQ(hits.size(), 2u);
    for (const Hit& h : hits) {
        EXPECT_EQ(h["en"], "page_view");
        EXPECT_EQ(h["dl"], "TfrmTesteAnalytics");
        EXPECT_EQ(h["dt"], "TfrmTesteAnalytics");
    }
    EXPECT_EQ(hits[1]["seg"], "2");
}

TEST_F(AnalyticsTest, HitsFromSeveralThreadsTakeDistinctPlaces)
{
    const auto ga = cliente();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ga, t] {
            for (int i = 0; i < 20; ++i)
                ga->PageView(QStringLiteral("T%1").arg(t), QString::number(i));
        });
    // All hits must be handed over before hitsEnviados waits for the queue, or some could come
    // after that wait.
    for (auto& t : threads)
        t.join();
    const auto hits = hitsEnviados();
    ASSERT_EQ(hits.size(), 80u);
    std::set<int> lugares;
    for (const Hit& h : hits) {
        lugares.insert(h["seg"].toInt());
        // Only the first hit of the second starts the session.
        EXPECT_EQ(h["_ss"] == "1", h["seg"] == "1") << h["seg"].toStdString();
    }
    // 80 different numbers with 1 as the lowest and 80 as the highest leave no gap and no repeat.
    EXPECT_EQ(lugares.size(), 80u);
    EXPECT_EQ(*lugares.begin(), 1);
    EXPECT_EQ(*lugares.rbegin(), 80);
}

TEST_F(AnalyticsTest, ReleaseWaitsForHitsInFlight)
{
    coletor.atrasoMs = 200;
    {
        // The inner block ends this reference before the release; otherwise the client would live
        // on and the release would not wait.
        const auto ga = cliente();
        // Far more than three answers of 200 ms need even one after another, so the wait cannot
        // run out on a slow machine.
        ga->definirEsperaEncerramento(60000);
        for (int i = 0; i < 3; ++i)
            ga->PageView("A", QString::number(i));
    }
    liberaGoogleAnalytics(); // the last reference: the client goes
    // Without the wait the release would have cut the queue.
    EXPECT_EQ(coletor.hits().size(), 3u);
}

// Behind a collector that never answers, a few hits are in flight at once
// and the session end still goes out; the release cuts them after its
// short wait and drops the ones still queued.
TEST_F(AnalyticsTest, AHangingCollectorStillGetsTheSessionEndAndDelaysTheReleaseOnlyBriefly)
{
    coletor.atrasoMs = 120000; // answers only when the server stops
    // Three more than can be sent at once, so three page views are still queued when the client is
    // released.
    const int paginas = kEnviosSimultaneosAnalytics + 3;
    for (int i = 0; i < paginas; ++i)
        analyticsPaginaVista("TFrmContratos", QString::number(i));
    ASSERT_TRUE(coletor.aguarda(kEnviosSimultaneosAnalytics)); // every sender is held
    analyticsEncerraSessao();
    // One request beyond the limit arrives while every sender is held, so the session end does not
    // wait for a free one.
    ASSERT_TRUE(coletor.aguarda(kEnviosSimultaneosAnalytics + 1));
    const auto inicio = std::chrono::steady_clock::now();
    liberaGoogleAnalytics(); // a 500 ms wait, then the hits in flight are cut
    const auto gasto = std::chrono::steady_clock::now() - inicio;
    // Generous for a loaded machine; without the cut it would take minutes.
    EXPECT_LT(gasto, std::chrono::seconds(10));
    // Shows that the release did wait; the bound lies 50 ms under the 500 ms wait to allow for
    // timer differences.
    EXPECT_GE(gasto, std::chrono::milliseconds(450));
    // Read straight from the collector, as hitsEnviados would ask for the client that was just
    // released.
    const auto hits = coletor.hits();
    ASSERT_EQ(hits.size(), size_t(kEnviosSimultaneosAnalytics + 1)); // the page views still queued were dropped
    EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const Hit& h) { return h["en"] == "session_end"; }), 1);
}

// The session start reaches the collector before the hits that follow it,
// however long its answer takes.
TEST_F(AnalyticsTest, TheSessionStartArrivesFirst)
{
    // Holds back the answer to the session start too, which gives the page views time to overtake
    // it if the client allowed that.
    coletor.atrasoMs = 300;
    analyticsIniciaSessao("TFrmPrincipal", "TFrmPrincipal");
    for (int i = 0; i < kEnviosSimultaneosAnalytics; ++i)
        analyticsPaginaVista("TFrmContratos", QString::number(i));
    ASSERT_TRUE(coletor.aguarda(size_t(kEnviosSimultaneosAnalytics) + 1));
    // Uses the order of arrival. hitsEnviados would sort by number and hide a session start that
    // came late.
    const auto hits = coletor.hits();
    EXPECT_EQ(hits.front()["en"], "session_start");
    for (size_t i = 1; i < hits.size(); ++i)
        EXPECT_EQ(hits[i]["en"], "page_view") << i;
}

TEST(AnalyticsClientId, TenDigitsFromTheAllowedRangesAndTheClock)
{
    // This test has no fixture, so it sets the clock itself and must take it away again at the
    // end.
    definirRelogioAnalytics([] { return qint64(1700000000); });
    const QRegularExpression forma(QStringLiteral("^[1-7][0-8]{9}\\.1700000000$"));
    std::set<QString> vistos;
    for (int i = 0; i < 300; ++i) {
        const QString id = TGoogleAnalytics::NewClientID();
        EXPECT_TRUE(forma.match(id).hasMatch()) << id.toStdString();
        vistos.insert(id);
    }
    // The pattern allows 7 × 9^9, about 2.7 billion, values, so repeats among 300 are very
    // unlikely. The bound still tolerates up to nine, while a generator stuck on a few values
    // fails.
    EXPECT_GT(vistos.size(), 290u);
    definirRelogioAnalytics({});
}

#include "test_analytics.moc"
