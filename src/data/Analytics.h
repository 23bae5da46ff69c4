#pragma once
// The analytics client: the identity of the installation and of the session,
// and the hits (session start and end, first visit, page views) sent to the
// collector the installation configures. Sending is fire-and-forget: a hit
// is prepared on the caller's thread and sent by one of the client's
// sending threads (a few at a time); every sending error is ignored and
// nothing waits for an answer. The session start goes before the hits that
// follow it; the session end goes at once, so that it reaches the collector
// within the shutdown wait even behind a slow one.
//
// The measurement id and the collector's https address are settings of the
// program's own file (Configuracao); either one blank turns analytics off.
// City, region, country and the first-visit flag live in section
// "analytics" of ORVO.INI, whose missing keys are written with defaults.
#include "data/AnalyticsHits.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace orvo {

class IGoogleAnalytics {
public:
    virtual ~IGoogleAnalytics() = default;

    virtual QString GooglePropertyID() const = 0;
    virtual IGoogleAnalytics& GooglePropertyID(const QString& Value) = 0;
    virtual QString ClienteID() const = 0;
    virtual IGoogleAnalytics& ClienteID(const QString& Value) = 0;
    virtual QString UserID() const = 0;
    virtual IGoogleAnalytics& UserID(const QString& Value) = 0;
    virtual QString SystemPlatform() const = 0;
    virtual QString ScreenResolution() const = 0;
    virtual QString URL() const = 0;
    virtual IGoogleAnalytics& URL(const QString& Value) = 0;
    // Name and version are set on the main thread, by the accessor.
    virtual std::shared_ptr<TGoogleAppInfo> AppInfo() const = 0;

    // Hits. Each throws std::runtime_error on the caller's thread when the
    // measurement id is blank, before anything is sent.
    virtual IGoogleAnalytics& Event(const QString& AAction, const ParametrosHit& AParams) = 0;
    virtual IGoogleAnalytics& Exception(const QString& ADescription, bool AIsFatal) = 0;
    virtual IGoogleAnalytics& ScreenView(const QString& AScreenName) = 0;
    virtual IGoogleAnalytics& PageView(const QString& APage, const QString& ATitle) = 0;
    virtual IGoogleAnalytics& FirstVisit(const QString& APage, const QString& ATitle) = 0;
    virtual IGoogleAnalytics& FormOpen(const QString& pFormName) = 0;
    // "session_start" with the places, the version and the login, then the
    // first visit when this start counts as one.
    virtual IGoogleAnalytics& StartSession(const QString& APage, const QString& ATitle) = 0;
    // "session_end"; the next hit starts a new session.
    virtual IGoogleAnalytics& EndSession() = 0;

    // The common parameters of one hit, its counter value and its session
    // start decided together under the client's lock.
    virtual void PrepareParams(ParametrosHit& Params) = 0;
    // Hands one hit to the senders, the custom parameters (pBody, may be
    // null) as "ep." + name. Nothing goes out for the user "MASTER" or
    // an empty user.
    virtual void SendRequest(const ParametrosHit& pParams, const ParametrosHit* pBody) = 0;
};

class FilaEnvioAnalytics;

// Hits sent at the same time (the session end goes besides them).
constexpr int kEnviosSimultaneosAnalytics = 4;

class TGoogleAnalytics final : public IGoogleAnalytics, public std::enable_shared_from_this<TGoogleAnalytics> {
public:
    // The client of the process: the existing one, given the measurement id
    // and user id, or a new one.
    static std::shared_ptr<TGoogleAnalytics> New(const QString& AGooglePropertyID, const QString& AUserID);
    // Gives the hits in flight up to the shutdown wait to finish, then ends
    // the ones still running and the sending thread.
    ~TGoogleAnalytics() override;

    QString GooglePropertyID() const override;
    IGoogleAnalytics& GooglePropertyID(const QString& Value) override;
    QString ClienteID() const override;
    IGoogleAnalytics& ClienteID(const QString& Value) override;
    QString UserID() const override;
    IGoogleAnalytics& UserID(const QString& Value) override;
    QString SystemPlatform() const override;
    QString ScreenResolution() const override;
    QString URL() const override;
    IGoogleAnalytics& URL(const QString& Value) override;
    std::shared_ptr<TGoogleAppInfo> AppInfo() const override;

    IGoogleAnalytics& Event(const QString& AAction, const ParametrosHit& AParams) override;
    IGoogleAnalytics& Exception(const QString& ADescription, bool AIsFatal) override;
    IGoogleAnalytics& ScreenView(const QString& AScreenName) override;
    IGoogleAnalytics& PageView(const QString& APage, const QString& ATitle) override;
    IGoogleAnalytics& FirstVisit(const QString& APage, const QString& ATitle) override;
    IGoogleAnalytics& FormOpen(const QString& pFormName) override;
    IGoogleAnalytics& StartSession(const QString& APage, const QString& ATitle) override;
    IGoogleAnalytics& EndSession() override;
    void PrepareParams(ParametrosHit& Params) override;
    void SendRequest(const ParametrosHit& pParams, const ParametrosHit* pBody) override;

    QString SessionID() const;
    bool primeiraVisita() const;

    // 500 ms unless changed.
    void definirEsperaEncerramento(int ms);
    // Waits until every hit handed over was sent or dropped, at most
    // limiteMs; true when none is left.
    bool aguardaEnvios(int limiteMs);

    // The collector address and "?" and the parameters, each name and value
    // percent-encoded on its own.
    static QString BuildURL(const QString& endereco, const ParametrosHit& params);
    // Ten digits (the first from 1 to 7, the others from 0 to 8), "." and
    // UnixNow.
    static QString NewClientID();
    // The current local time as Unix seconds (see definirRelogioAnalytics).
    static qint64 UnixNow();

private:
    TGoogleAnalytics(const QString& AGooglePropertyID, const QString& AUserID);
    void CheckPropertyID() const;
    void despacha(const std::shared_ptr<ICommand>& comando);
    ClienteAnalytics eu() { return weak_from_this(); }

    mutable std::mutex mutex_;
    QString tid_, cid_, sid_, uid_;
    QString plataforma_, versaoPlataforma_, arquitetura_, resolucao_, profundidade_;
    qint64 contador_ = 0;
    qint64 ultimoHit_ = 0;
    QString cidade_, estado_, pais_;
    bool primeiraVisita_ = true;
    QString url_;
    QString arquivoCa_;
    std::shared_ptr<TGoogleAppInfo> appInfo_;
    int esperaEncerramentoMs_ = 500;
    std::unique_ptr<FilaEnvioAnalytics> fila_;
};

// The process-wide client, created on the first call; null while analytics
// is off (blank measurement id or collector address, or an address that is
// not https). Each call sets the application's name and version and the
// signed-in operator's login as user id.
std::shared_ptr<IGoogleAnalytics> GetGoogleAnalytics();
// Releases the process-wide client (it waits for its hits in flight).
void liberaGoogleAnalytics();

// The program's hooks: the page view of a window shown, the main window's
// session start and end. They do nothing while analytics is off and never
// raise.
void analyticsPaginaVista(const QString& pagina, const QString& titulo);
void analyticsIniciaSessao(const QString& pagina, const QString& titulo);
void analyticsEncerraSessao();

// The screen the client reports (width x height in pixels, bits per pixel);
// set by the program before the client is created. Unknown: "0x0", "0-bits".
void definirTelaAnalytics(QSize tamanho, int bitsPorPixel);
// Tests replace the clock of UnixNow and the online check (which receives
// the collector's host name); each returns the previous one.
using RelogioAnalytics = std::function<qint64()>;
RelogioAnalytics definirRelogioAnalytics(RelogioAnalytics relogio);
using VerificaConexaoAnalytics = std::function<bool(const QString& host)>;
VerificaConexaoAnalytics definirVerificaConexaoAnalytics(VerificaConexaoAnalytics verifica);

} // namespace orvo
