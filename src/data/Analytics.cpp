/*
 * Sends usage hits such as page views, events, errors and session start or end to a configured
 * https collector, in the background. The free functions at the end reach one shared client
 * through comCliente and GetGoogleAnalytics. The client builds each hit, PrepareParams supplies
 * the common parameters, and SendRequest turns the result into a self-contained request for the
 * queue. Sender threads pass it to envia, which makes the HTTP call and ignores the outcome. Locks
 * nest in the order g_instanciaMutex, the client's mutex_, g_hooksMutex. The screen must be set
 * before the client is built, and the login before a hit can leave.
 */
#include "data/Analytics.h"

#include "data/BaseDados.h"
#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "data/IniFile.h"
#include "data/OrvoUtil.h"
#include "data/TrataErros.h"
#include "net/Http.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <stdexcept>
#include <thread>

namespace orvo {

namespace {

const QString kSecao = QStringLiteral("analytics");

// ------------------------------------------------------------- hooks

std::mutex g_hooksMutex;
// A default QSize is -1 by -1, so the client's constructor clamps both sides; with no screen set
// it reports "0x0" and "0-bits".
QSize g_tela;
int g_bitsPorPixel = 0;
RelogioAnalytics g_relogio;
VerificaConexaoAnalytics g_verificaConexao;

// Takes the host as QUrl::host gives it, so the IPv6 loopback arrives without brackets.
bool hostLocal(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host.startsWith(QLatin1String("127."))
        || host == QLatin1String("::1");
}

// Online: the collector is on this machine, or some interface other than
// the loopback is up with an address.
bool estaConectado(const QString& host)
{
    if (hostLocal(host))
        return true;
    ifaddrs* lista = nullptr;
    // A failed interface query counts as offline, and envia then drops the hit.
    if (::getifaddrs(&lista) != 0)
        return false;
    bool ativa = false;
    // The address can be null for an interface that has none, so it is tested before its family is
    // read. The loop stops at the first interface that fits.
    for (const ifaddrs* i = lista; i && !ativa; i = i->ifa_next)
        ativa = i->ifa_addr && (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6)
            && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK);
    ::freeifaddrs(lista);
    return ativa;
}

bool IsConnected(const QString& host)
{
    VerificaConexaoAnalytics verifica;
    {
        // The hook is copied under the lock and called after it is released, so a slow check in
        // one sender blocks neither the other senders nor the setters.
        std::lock_guard lock(g_hooksMutex);
        verifica = g_verificaConexao;
    }
    return verifica ? verifica(host) : estaConectado(host);
}

// ------------------------------------------------------------- sending

struct PedidoAnalytics {
    // The session start goes alone, before the hits behind it; the session
    // end goes at once, whatever is in flight.
    enum class Tipo { Comum, Abertura, Encerramento };
    // Every field is a copy made when the hit is queued, so a sender thread needs nothing from the
    // client and later setter calls do not alter a waiting hit.
    Tipo tipo = Tipo::Comum;
    QString url;
    QByteArray host;
    QByteArray secChUa;
    QByteArray plataforma;
    QString arquivoCa;
};

// One hit, without reading the answer; every failure is ignored.
void envia(const PedidoAnalytics& p, const std::shared_ptr<net::HttpCancel>& cancela)
{
    // This runs as the body of a std::thread, where an escaping exception would terminate the
    // process; the connection hook is therefore called inside the try as well.
    try {
        if (!IsConnected(QString::fromUtf8(p.host)))
            return;
        net::HttpRequest r;
        r.url = p.url;
        r.extraCaFile = p.arquivoCa;
        // The same cancel object is shared by all requests of one queue, which lets encerra abort
        // them together instead of waiting up to the 30 seconds allowed below.
        r.cancel = cancela;
        r.connectTimeoutMs = 10000;
        r.totalTimeoutMs = 30000;
        r.headers = {
            {"authority", p.host},
            {"accept", "*/*"},
            {"accept-language", "pt-BR,pt;q=0.9,en-US;q=0.8,en;q=0.7"},
            {"content-length", "0"},
            {"sec-ch-ua", p.secChUa},
            {"sec-ch-ua-mobile", "?0"},
            {"sec-ch-ua-platform", '"' + p.plataforma + '"'},
            {"sec-fetch-mode", "no-cors"},
            {"sec-fetch-site", "cross-site"},
        };
        net::perform(r);
    } catch (...) {
    }
}

// How many hits may wait behind a slow collector; further ones are dropped.
constexpr size_t kMaxFila = 100;

} // namespace

// The client's senders: up to kEnviosSimultaneosAnalytics hits go out at
// the same time, each on a thread of its own, the session end on one more
// at once. Ending the senders cancels the hits in flight at once, so that
// every thread is joined within the shutdown wait.
class FilaEnvioAnalytics {
public:
    FilaEnvioAnalytics() = default;
    // After an earlier encerra this finds no threads left to join, so a second call does no harm.
    ~FilaEnvioAnalytics() { encerra(0); }

    void adiciona(PedidoAnalytics p)
    {
        // Returns without waiting for the network. Once fim_ is set nothing more is accepted,
        // because encerra has already taken the thread list and a thread started later would not
        // be joined.
        std::lock_guard lock(mutex_);
        if (fim_)
            return;
        if (p.tipo == PedidoAnalytics::Tipo::Encerramento) {
            // The session end skips the queue, its size limit and the sender limit. It is counted
            // here, before its thread runs, so that aguardaOciosa cannot see the queue as idle in
            // between.
            ++avulsos_;
            threads_.emplace_back([this, p = std::move(p)] { enviaAvulso(p); });
            return;
        }
        if (fila_.size() >= kMaxFila)
            return;
        fila_.push_back(std::move(p));
        // Threads are started on demand: a new one only when no sender is waiting and the limit is
        // not reached. Senders then stay until encerra, so remetentes_ does not go down.
        if (livres_ == 0 && remetentes_ < kEnviosSimultaneosAnalytics) {
            ++remetentes_;
            threads_.emplace_back([this] { executa(); });
        }
        trabalho_.notify_all();
    }

    // Returns true once nothing is queued or in flight, false when the limit passes first.
    bool aguardaOciosa(int limiteMs)
    {
        std::unique_lock lock(mutex_);
        return ociosa_.wait_for(lock, std::chrono::milliseconds(limiteMs), [this] { return ociosaSemTrava(); });
    }

    void encerra(int esperaMs)
    {
        // The wait comes before fim_ is set, since senders must still take hits from the queue
        // during it. With zero or less, queued hits are dropped and those in flight cancelled
        // straight away.
        if (esperaMs > 0)
            aguardaOciosa(esperaMs);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            fim_ = true;
            fila_.clear();
            // The threads are moved out so that the joins below happen without the lock; senders
            // need mutex_ to finish, and joining while holding it would deadlock.
            threads.swap(threads_);
        }
        // Cancelling ends the requests in flight and the notification wakes the waiting senders to
        // see fim_. Both must come before the joins.
        cancela_->cancel();
        trabalho_.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

private:
    // Call with mutex_ held. Session ends count too, although they never enter the queue.
    bool ociosaSemTrava() const { return fila_.empty() && emVoo_ == 0 && avulsos_ == 0; }

    // The next hit may go: the session start only when nothing else is in
    // flight, nothing while it is.
    bool podeSair() const
    {
        // Call with mutex_ held. Example: with one page view in flight and a session start at the
        // front, nothing leaves until the page view is done; then the start goes alone, and the
        // hits behind it wait until it has finished.
        if (fila_.empty() || aberturaEmVoo_)
            return false;
        return fila_.front().tipo != PedidoAnalytics::Tipo::Abertura || emVoo_ == 0;
    }

    void executa()
    {
        for (;;) {
            PedidoAnalytics p;
            {
                std::unique_lock lock(mutex_);
                // livres_ is raised and lowered under the lock that wait gives back while
                // sleeping, so adiciona sees this thread as free exactly while it waits here.
                ++livres_;
                trabalho_.wait(lock, [this] { return fim_ || podeSair(); });
                --livres_;
                // Tested before the queue is touched: encerra has emptied it, and front() on an
                // empty queue is undefined.
                if (fim_)
                    return;
                p = std::move(fila_.front());
                fila_.pop_front();
                ++emVoo_;
                // Plain assignment is enough, because podeSair lets no hit out while a session
                // start is in flight, so the flag was false until here.
                aberturaEmVoo_ = p.tipo == PedidoAnalytics::Tipo::Abertura;
            }
            // Sent without the lock, so other senders and adiciona carry on during a slow request.
            envia(p, cancela_);
            {
                std::lock_guard lock(mutex_);
                --emVoo_;
                if (p.tipo == PedidoAnalytics::Tipo::Abertura)
                    aberturaEmVoo_ = false;
            }
            // All senders are woken, not one: the end of a session start may free several queued
            // hits at once, and the end of the last common hit may free a waiting session start.
            trabalho_.notify_all();
            ociosa_.notify_all();
        }
    }

    void enviaAvulso(const PedidoAnalytics& p)
    {
        envia(p, cancela_);
        {
            std::lock_guard lock(mutex_);
            --avulsos_;
        }
        ociosa_.notify_all();
    }

    std::mutex mutex_;
    // trabalho_ wakes senders when a hit may leave or the queue ends; ociosa_ wakes whoever waits
    // in aguardaOciosa.
    std::condition_variable trabalho_, ociosa_;
    std::deque<PedidoAnalytics> fila_;
    int remetentes_ = 0; // threads that take hits from the queue
    int livres_ = 0;     // of them, those waiting for one
    // Hits taken from the queue and not yet finished; session ends are counted apart, so they do
    // not hold back a session start.
    int emVoo_ = 0;
    int avulsos_ = 0;    // session ends in flight
    bool aberturaEmVoo_ = false;
    bool fim_ = false;
    const std::shared_ptr<net::HttpCancel> cancela_ = std::make_shared<net::HttpCancel>();
    // Holds queue senders and session-end threads alike; finished ones stay here until encerra
    // joins them.
    std::vector<std::thread> threads_;
};

namespace {

// ------------------------------------------------------------- workstation

QString plataforma()
{
    // Only the first letter is raised: "linux" becomes "Linux".
    QString nome = QSysInfo::kernelType();
    if (!nome.isEmpty())
        nome[0] = nome[0].toUpper();
    return nome;
}

QString arquitetura()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return QStringLiteral("arIntelX64");
    if (cpu == QLatin1String("i386"))
        return QStringLiteral("arIntelX86");
    // Must come before the prefix test below, which "arm64" would also match. Names not listed are
    // returned as they are.
    if (cpu == QLatin1String("arm64"))
        return QStringLiteral("arARM64");
    if (cpu.startsWith(QLatin1String("arm")))
        return QStringLiteral("arARM32");
    return cpu;
}

// ------------------------------------------------------------- settings

// The collector's https base address followed by "/g/collect"; empty when
// the setting is blank or not such an address.
QString enderecoDoColetor(const QString& base)
{
    QString texto = base.trimmed();
    const QUrl url(texto, QUrl::StrictMode);
    // A query or fragment is refused because the path is appended as text and would otherwise end
    // up inside it.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return {};
    // Trailing slashes go first so that the result has a single one: a base ending in "/x//" gives
    // "/x/g/collect".
    while (texto.endsWith(QLatin1Char('/')))
        texto.chop(1);
    return texto + QStringLiteral("/g/collect");
}

// A missing key is written with its default first; empty when the file or
// the default cannot be had.
QString leChave(IniFile* ini, const QString& chave, const std::function<QString()>& padrao)
{
    // The default is computed only when the key is missing. If that throws, nothing is written,
    // the value is empty for this run and the next start tries again. A key that exists but is
    // blank is kept.
    try {
        if (!ini)
            return {};
        if (!ini->hasKey(kSecao, chave))
            ini->writeString(kSecao, chave, padrao());
        return ini->readString(kSecao, chave);
    } catch (...) {
        return {};
    }
}

bool IsFirstOpen(IniFile* ini)
{
    // A missing key means a first opening: "N" is stored and true returned, so the next start
    // finds "N" and returns false. A stored "S" makes it true again. Without a usable file the
    // answer is true on each start.
    const QString chave = QStringLiteral("first_open");
    try {
        if (!ini)
            return true;
        if (ini->hasKey(kSecao, chave))
            return ini->readString(kSecao, chave) == QLatin1String("S");
        ini->writeString(kSecao, chave, QStringLiteral("N"));
        return true;
    } catch (...) {
        return true;
    }
}

TCadCli& registro()
{
    // The exception is meant for leChave, which turns it into an empty value without writing the
    // key.
    TCadCli* cad = Tdm::_CadCli();
    if (!cad)
        throw std::runtime_error("sem cadastro da entidade");
    return *cad;
}

std::mutex g_instanciaMutex;
// Weak, so that this variable does not keep the client alive; when the last owner lets go, the
// client is destroyed and the next New builds another.
std::weak_ptr<TGoogleAnalytics> g_instancia;

} // namespace

// ------------------------------------------------------------- client

TGoogleAnalytics::TGoogleAnalytics(const QString& AGooglePropertyID, const QString& AUserID)
    : tid_(AGooglePropertyID), uid_(AUserID)
{
    std::optional<IniFile> ini;
    // An unreadable settings file leaves ini empty; the client is still built, with blank place
    // names.
    try {
        ini.emplace(CaminhoOrvoIni());
    } catch (...) {
    }
    cid_ = NewClientID();
    // The session takes the part after the dot: client "1234567890.1700000000" gives session
    // "1700000000".
    sid_ = cid_.section(QLatin1Char('.'), 1);
    plataforma_ = plataforma();
    versaoPlataforma_ = QSysInfo::kernelVersion();
    arquitetura_ = arquitetura();
    {
        std::lock_guard lock(g_hooksMutex);
        resolucao_ = QStringLiteral("%1x%2").arg(qMax(0, g_tela.width())).arg(qMax(0, g_tela.height()));
        profundidade_ = QString::number(g_bitsPorPixel) + QStringLiteral("-bits");
    }
    IniFile* arquivo = ini ? &*ini : nullptr;
    cidade_ = leChave(arquivo, QStringLiteral("cidade"), [] { return registro().CIDADE(); });
    estado_ = leChave(arquivo, QStringLiteral("estado"), [] { return registro().Estado(); });
    pais_ = leChave(arquivo, QStringLiteral("pais"), [] { return QStringLiteral("Brasil"); });
    primeiraVisita_ = IsFirstOpen(arquivo);
    // On failure url_ stays empty, and SendRequest then sends nothing unless URL() sets an
    // address.
    try {
        url_ = enderecoDoColetor(configuracao().analyticsEndereco);
        arquivoCa_ = configuracao().arquivoCAExtra;
    } catch (...) {
    }
    appInfo_ = TGoogleAnalyticsFactory::AppInfo();
    fila_ = std::make_unique<FilaEnvioAnalytics>();
}

TGoogleAnalytics::~TGoogleAnalytics()
{
    // Gives pending hits up to esperaEncerramentoMs_ to leave, then cancels the rest and joins the
    // threads, so destruction may block for that long.
    fila_->encerra(esperaEncerramentoMs_);
}

std::shared_ptr<TGoogleAnalytics> TGoogleAnalytics::New(const QString& AGooglePropertyID, const QString& AUserID)
{
    // Held during construction too, so two threads calling at once get the same client. A living
    // client is reused and takes the new property and user.
    std::lock_guard lock(g_instanciaMutex);
    if (auto existente = g_instancia.lock()) {
        existente->GooglePropertyID(AGooglePropertyID);
        existente->UserID(AUserID);
        return existente;
    }
    std::shared_ptr<TGoogleAnalytics> novo(new TGoogleAnalytics(AGooglePropertyID, AUserID));
    g_instancia = novo;
    return novo;
}

QString TGoogleAnalytics::GooglePropertyID() const
{
    std::lock_guard lock(mutex_);
    return tid_;
}

IGoogleAnalytics& TGoogleAnalytics::GooglePropertyID(const QString& Value)
{
    std::lock_guard lock(mutex_);
    tid_ = Value;
    return *this;
}

QString TGoogleAnalytics::ClienteID() const
{
    std::lock_guard lock(mutex_);
    return cid_;
}

IGoogleAnalytics& TGoogleAnalytics::ClienteID(const QString& Value)
{
    std::lock_guard lock(mutex_);
    cid_ = Value;
    return *this;
}

QString TGoogleAnalytics::UserID() const
{
    std::lock_guard lock(mutex_);
    return uid_;
}

IGoogleAnalytics& TGoogleAnalytics::UserID(const QString& Value)
{
    std::lock_guard lock(mutex_);
    uid_ = Value;
    return *this;
}

QString TGoogleAnalytics::SystemPlatform() const
{
    return plataforma_;
}

QString TGoogleAnalytics::ScreenResolution() const
{
    return resolucao_;
}

QString TGoogleAnalytics::URL() const
{
    std::lock_guard lock(mutex_);
    return url_;
}

IGoogleAnalytics& TGoogleAnalytics::URL(const QString& Value)
{
    std::lock_guard lock(mutex_);
    url_ = Value;
    return *this;
}

std::shared_ptr<TGoogleAppInfo> TGoogleAnalytics::AppInfo() const
{
    return appInfo_;
}

QString TGoogleAnalytics::SessionID() const
{
    std::lock_guard lock(mutex_);
    return sid_;
}

bool TGoogleAnalytics::primeiraVisita() const
{
    std::lock_guard lock(mutex_);
    return primeiraVisita_;
}

void TGoogleAnalytics::definirEsperaEncerramento(int ms)
{
    esperaEncerramentoMs_ = ms;
}

bool TGoogleAnalytics::aguardaEnvios(int limiteMs)
{
    return fila_->aguardaOciosa(limiteMs);
}

void TGoogleAnalytics::CheckPropertyID() const
{
    // An ID of blanks only counts as missing. Hit methods call this first, so their callers must
    // expect the exception; comCliente absorbs it for the free functions.
    if (GooglePropertyID().trimmed().isEmpty())
        throw std::runtime_error("Google Property ID \"TID\" não informado!");
}

void TGoogleAnalytics::despacha(const std::shared_ptr<ICommand>& comando)
{
    // Covers only Execute; an exception while the hit is built or Send() makes the command still
    // reaches the caller.
    try {
        comando->Execute();
    } catch (...) {
        // A hit that fails changes nothing.
    }
}

IGoogleAnalytics& TGoogleAnalytics::Event(const QString& AAction, const ParametrosHit& AParams)
{
    CheckPropertyID();
    const auto hit = TGoogleAnalyticsFactory::Event(eu());
    hit->Action(AAction).EventParams(AParams);
    despacha(hit->Send());
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::Exception(const QString& ADescription, bool AIsFatal)
{
    CheckPropertyID();
    const auto hit = TGoogleAnalyticsFactory::Exception(eu());
    hit->Description(ADescription).isFatal(AIsFatal);
    despacha(hit->Send());
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::ScreenView(const QString& AScreenName)
{
    CheckPropertyID();
    const auto hit = TGoogleAnalyticsFactory::ScreeView(eu());
    hit->ScreenName(AScreenName);
    despacha(hit->Send());
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::PageView(const QString& APage, const QString& ATitle)
{
    CheckPropertyID();
    const auto hit = TGoogleAnalyticsFactory::PageView(eu());
    hit->Page(APage).Title(ATitle);
    despacha(hit->Send());
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::FirstVisit(const QString& APage, const QString& ATitle)
{
    CheckPropertyID();
    const auto hit = TGoogleAnalyticsFactory::FirstVisit(eu());
    hit->Page(APage).Title(ATitle);
    despacha(hit->Send());
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::FormOpen(const QString& pFormName)
{
    CheckPropertyID();
    const auto hit = TGoogleAnalyticsFactory::PageView(eu());
    // A form opening is reported as a page view: the program's name stands as host and the form's
    // name as page.
    hit->DocumentHostName(appInfo_->AppName()).Page(pFormName);
    despacha(hit->Send());
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::StartSession(const QString& APage, const QString& ATitle)
{
    CheckPropertyID();
    QString cidade, estado, pais, login;
    {
        // Copies are taken and the lock released before the hit is built, since the calls that
        // follow take mutex_ themselves.
        std::lock_guard lock(mutex_);
        cidade = cidade_;
        estado = estado_;
        pais = pais_;
        login = uid_;
    }
    const auto hit = TGoogleAnalyticsFactory::Event(eu());
    hit->Action(QStringLiteral("session_start"))
        .EventParam(QStringLiteral("user_city"), cidade)
        .EventParam(QStringLiteral("user_region"), estado)
        .EventParam(QStringLiteral("user_country"), pais)
        .EventParam(QStringLiteral("app_version"), appInfo_->AppVersion())
        .EventParam(QStringLiteral("user_login"), login);
    despacha(hit->Send());
    bool primeira = false;
    {
        std::lock_guard lock(mutex_);
        // Reads and clears the flag in one locked step, so a client reports the first visit once,
        // even with several session starts. It is sent after the session start.
        std::swap(primeira, primeiraVisita_);
    }
    if (primeira)
        FirstVisit(APage, ATitle);
    return *this;
}

IGoogleAnalytics& TGoogleAnalytics::EndSession()
{
    // The hit goes before the lock is taken, because its path locks mutex_ itself. Clearing
    // ultimoHit_ afterwards makes the next hit carry "_ss" as 1.
    Event(QStringLiteral("session_end"), {});
    std::lock_guard lock(mutex_);
    ultimoHit_ = 0;
    return *this;
}

void TGoogleAnalytics::PrepareParams(ParametrosHit& Params)
{
    QString tid, cid, uid, sid, geoid;
    qint64 seg = 0;
    bool inicioDeSessao = false;
    {
        std::lock_guard lock(mutex_);
        seg = ++contador_;
        const qint64 agora = UnixNow();
        // Compared in whole seconds: after a hit at second 100, another at 100 gets "_ss" 0 and
        // one at 101 gets 1.
        inicioDeSessao = ultimoHit_ < agora;
        ultimoHit_ = agora;
        tid = tid_;
        cid = cid_;
        uid = uid_;
        sid = sid_;
        // Always three parts with two commas, even when blank: without any place names it is ",,".
        geoid = cidade_ + QLatin1Char(',') + estado_ + QLatin1Char(',') + pais_;
    }
    Params.definir(QStringLiteral("v"), QStringLiteral("2"));
    Params.definir(QStringLiteral("tid"), tid);
    Params.definir(QStringLiteral("cid"), cid);
    Params.definir(QStringLiteral("uid"), uid);
    Params.definir(QStringLiteral("ul"), QStringLiteral("pt-br"));
    Params.definir(QStringLiteral("sr"), resolucao_);
    Params.definir(QStringLiteral("uap"), plataforma_);
    Params.definir(QStringLiteral("uapv"), versaoPlataforma_);
    Params.definir(QStringLiteral("uapa"), arquitetura_);
    appInfo_->PrepareParams(Params);
    Params.definir(QStringLiteral("ds"), QStringLiteral("app"));
    Params.definir(QStringLiteral("geoid"), geoid);
    Params.definir(QStringLiteral("de"), QStringLiteral("UTF-8"));
    Params.definir(QStringLiteral("sd"), profundidade_);
    Params.definir(QStringLiteral("gtm"), QStringLiteral("1zwy21"));
    Params.definir(QStringLiteral("uaw"), QStringLiteral("0"));
    Params.definir(QStringLiteral("_s"), QStringLiteral("1"));
    Params.definir(QStringLiteral("sid"), sid);
    Params.definir(QStringLiteral("sct"), QStringLiteral("1"));
    Params.definir(QStringLiteral("seg"), QString::number(seg));
    Params.definir(QStringLiteral("_ee"), QStringLiteral("1"));
    Params.definir(QStringLiteral("_ss"), inicioDeSessao ? QStringLiteral("1") : QStringLiteral("0"));
}

void TGoogleAnalytics::SendRequest(const ParametrosHit& pParams, const ParametrosHit* pBody)
{
    QString usuario, url, arquivoCa;
    {
        std::lock_guard lock(mutex_);
        usuario = uid_.trimmed();
        url = url_;
        arquivoCa = arquivoCa_;
    }
    // The login travels only over https, to the collector configured.
    if (usuario.isEmpty() || usuario == QLatin1String("MASTER")
        || !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return;
    ParametrosHit todos = pParams;
    if (pBody)
        for (const auto& [nome, valor] : pBody->pares())
            todos.definir(QStringLiteral("ep.") + nome, valor);
    PedidoAnalytics p;
    p.url = BuildURL(url, todos);
    p.host = QUrl(url).host().toUtf8();
    // The quotes are part of the header value: name App with version 1.2 gives "App";v="1.2".
    p.secChUa = '"' + appInfo_->AppName().toUtf8() + "\";v=\"" + appInfo_->AppVersion().toUtf8() + '"';
    p.plataforma = plataforma_.toUtf8();
    p.arquivoCa = arquivoCa;
    // The event name decides how the queue treats the hit; other names keep the type Comum and the
    // usual order.
    const QString evento = pParams.valor(QStringLiteral("en"));
    if (evento == QLatin1String("session_start"))
        p.tipo = PedidoAnalytics::Tipo::Abertura;
    else if (evento == QLatin1String("session_end"))
        p.tipo = PedidoAnalytics::Tipo::Encerramento;
    fila_->adiciona(std::move(p));
}

QString TGoogleAnalytics::BuildURL(const QString& endereco, const ParametrosHit& params)
{
    if (params.vazia())
        return endereco;
    QStringList itens;
    // Names and values are encoded separately, so an "&" or "=" inside a value cannot split the
    // query: "a&b" becomes "a%26b". The encoded text is plain ASCII, so fromLatin1 loses nothing.
    for (const auto& [nome, valor] : params.pares())
        itens << QString::fromLatin1(QUrl::toPercentEncoding(nome) + '=' + QUrl::toPercentEncoding(valor));
    return endereco + QLatin1Char('?') + itens.join(QLatin1Char('&'));
}

QString TGoogleAnalytics::NewClientID()
{
    QRandomGenerator* g = QRandomGenerator::global();
    // Ten digits, the first from 1 to 7 and the others from 0 to 8, then a dot and the time in
    // seconds. The constructor relies on that dot to derive the session.
    QString digitos = QString::number(1 + g->bounded(7));
    for (int i = 0; i < 9; ++i)
        digitos += QString::number(g->bounded(9));
    return digitos + QLatin1Char('.') + QString::number(UnixNow());
}

qint64 TGoogleAnalytics::UnixNow()
{
    {
        // The replacement clock runs with g_hooksMutex held, and often with the client's mutex_
        // too, so it must not call the definir functions or the client.
        std::lock_guard lock(g_hooksMutex);
        if (g_relogio)
            return g_relogio();
    }
    // Local wall-clock time counted in seconds: three hours behind UTC, the result is 10800 below
    // the usual epoch value.
    const QDateTime agora = QDateTime::currentDateTime();
    return agora.toSecsSinceEpoch() + agora.offsetFromUtc();
}

// ------------------------------------------------------------- accessor

namespace {

// The process-wide client; touched on the main thread only.
std::shared_ptr<IGoogleAnalytics> vGoogleAnalytics;

template <class Fn>
void comCliente(Fn&& fn) noexcept
{
    // Together with noexcept this catch-all is what keeps an analytics error from ending the
    // program. A null client means analytics is off and fn is not called.
    try {
        if (const auto cliente = GetGoogleAnalytics())
            fn(*cliente);
    } catch (...) {
        // Analytics never disturbs the program.
    }
}

} // namespace

std::shared_ptr<IGoogleAnalytics> GetGoogleAnalytics()
{
    // Returns null when the settings cannot be read, the measurement ID is blank or the address is
    // not acceptable; callers must test for it.
    Configuracao c;
    try {
        c = configuracao();
    } catch (...) {
        return {};
    }
    if (c.analyticsIdMedicao.trimmed().isEmpty() || enderecoDoColetor(c.analyticsEndereco).isEmpty())
        return {};
    if (!vGoogleAnalytics)
        vGoogleAnalytics = TGoogleAnalytics::New(c.analyticsIdMedicao.trimmed(), QString());
    vGoogleAnalytics->AppInfo()->AppName(QStringLiteral("Quorvane")).AppVersion(VersaoPrograma());
    // Refreshed at each call, so a client built before the sign-in, with an empty user, starts
    // sending once vUsuarioLogin is filled.
    vGoogleAnalytics->UserID(vUsuarioLogin);
    return vGoogleAnalytics;
}

void liberaGoogleAnalytics()
{
    // If this was the last reference, the client's destructor runs here and may wait for pending
    // hits; call it after analyticsEncerraSessao so that the session end can still leave.
    vGoogleAnalytics.reset();
}

void analyticsPaginaVista(const QString& pagina, const QString& titulo)
{
    comCliente([&](IGoogleAnalytics& ga) { ga.PageView(pagina, titulo); });
}

void analyticsIniciaSessao(const QString& pagina, const QString& titulo)
{
    comCliente([&](IGoogleAnalytics& ga) { ga.StartSession(pagina, titulo); });
}

void analyticsEncerraSessao()
{
    comCliente([](IGoogleAnalytics& ga) { ga.EndSession(); });
}

void definirTelaAnalytics(QSize tamanho, int bitsPorPixel)
{
    // Read once, in the client's constructor: a later change does not reach a client that already
    // exists.
    std::lock_guard lock(g_hooksMutex);
    g_tela = tamanho;
    g_bitsPorPixel = qMax(0, bitsPorPixel);
}

RelogioAnalytics definirRelogioAnalytics(RelogioAnalytics relogio)
{
    std::lock_guard lock(g_hooksMutex);
    // Returns the previous clock so the caller can put it back; an empty function brings back the
    // system clock.
    std::swap(g_relogio, relogio);
    return relogio;
}

VerificaConexaoAnalytics definirVerificaConexaoAnalytics(VerificaConexaoAnalytics verifica)
{
    std::lock_guard lock(g_hooksMutex);
    // Also returns the previous hook; an empty one restores the check of the network interfaces. A
    // sender that has already copied the old hook may still be running it.
    std::swap(g_verificaConexao, verifica);
    return verifica;
}

} // namespace orvo
