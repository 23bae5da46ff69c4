#pragma once
// The hits of the analytics client: their parameter lists, the application
// description, one small command class per hit kind and the factory that
// makes them. A command fills the hit's parameters through its client and
// hands them to the client's SendRequest.
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace orvo {

class IGoogleAnalytics;

// A hit's name=value pairs in insertion order.
class ParametrosHit {
public:
    // Sets a value: an empty one removes the name; a name already there keeps
    // its place.
    void definir(const QString& nome, const QString& valor);
    // Appends one pair as it is.
    void acrescentar(const QString& nome, const QString& valor);
    QString valor(const QString& nome) const;
    bool contem(const QString& nome) const;
    bool vazia() const { return pares_.isEmpty(); }
    const QList<QPair<QString, QString>>& pares() const { return pares_; }

private:
    QList<QPair<QString, QString>> pares_;
};

// The application description; only name and version are sent.
class TGoogleAppInfo {
public:
    QString AppName() const { return FAppName; }
    TGoogleAppInfo& AppName(const QString& v) { FAppName = v; return *this; }
    QString AppVersion() const { return FAppVersion; }
    TGoogleAppInfo& AppVersion(const QString& v) { FAppVersion = v; return *this; }
    QString AppID() const { return FAppID; }
    TGoogleAppInfo& AppID(const QString& v) { FAppID = v; return *this; }
    QString AppInstalerID() const { return FAppInstalerID; }
    TGoogleAppInfo& AppInstalerID(const QString& v) { FAppInstalerID = v; return *this; }
    QString AppLicense() const { return FAppLicense; }
    TGoogleAppInfo& AppLicense(const QString& v) { FAppLicense = v; return *this; }
    QString AppEdition() const { return FAppEdition; }
    TGoogleAppInfo& AppEdition(const QString& v) { FAppEdition = v; return *this; }

    // "an": the name, a blank and the version.
    void PrepareParams(ParametrosHit& Params) const;

private:
    QString FAppName, FAppVersion, FAppID, FAppInstalerID, FAppLicense, FAppEdition;
};

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void Execute() = 0;
};

// Every command refers to its client without keeping it alive: once the
// client is gone, Execute does nothing.
using ClienteAnalytics = std::weak_ptr<IGoogleAnalytics>;

class TGoogleAnalyticsEvent : public ICommand, public std::enable_shared_from_this<TGoogleAnalyticsEvent> {
public:
    explicit TGoogleAnalyticsEvent(ClienteAnalytics AParent) : FParent(std::move(AParent)) {}
    QString Action() const { return FAction; }
    TGoogleAnalyticsEvent& Action(const QString& v) { FAction = v; return *this; }
    const ParametrosHit& EventParams() const { return FParams; }
    TGoogleAnalyticsEvent& EventParams(const ParametrosHit& v) { FParams = v; return *this; }
    TGoogleAnalyticsEvent& EventParam(const QString& Name, const QString& Value);
    std::shared_ptr<ICommand> Send() { return shared_from_this(); }
    void Execute() override;

private:
    ClienteAnalytics FParent;
    QString FAction;
    ParametrosHit FParams;
};

class TGoogleAnalyticsException : public ICommand, public std::enable_shared_from_this<TGoogleAnalyticsException> {
public:
    explicit TGoogleAnalyticsException(ClienteAnalytics AParent) : FParent(std::move(AParent)) {}
    QString Description() const { return FDescription; }
    TGoogleAnalyticsException& Description(const QString& v) { FDescription = v; return *this; }
    bool isFatal() const { return FisFatal; }
    TGoogleAnalyticsException& isFatal(bool v) { FisFatal = v; return *this; }
    std::shared_ptr<ICommand> Send() { return shared_from_this(); }
    void Execute() override;

private:
    ClienteAnalytics FParent;
    QString FDescription;
    bool FisFatal = false;
};

// The page view and the first visit carry the same fields; they differ in
// their event name.
class TGoogleAnalyticsPagina : public ICommand, public std::enable_shared_from_this<TGoogleAnalyticsPagina> {
public:
    TGoogleAnalyticsPagina(ClienteAnalytics AParent, QString evento)
        : FParent(std::move(AParent)), FEvento(std::move(evento)) {}
    // Kept, not sent.
    QString DocumentHostName() const { return FHostName; }
    TGoogleAnalyticsPagina& DocumentHostName(const QString& v) { FHostName = v; return *this; }
    QString Page() const { return FPage; }
    TGoogleAnalyticsPagina& Page(const QString& v) { FPage = v; return *this; }
    QString Title() const { return FTitle; }
    TGoogleAnalyticsPagina& Title(const QString& v) { FTitle = v; return *this; }
    std::shared_ptr<ICommand> Send() { return shared_from_this(); }
    void Execute() override;

private:
    ClienteAnalytics FParent;
    QString FEvento;
    QString FHostName, FPage, FTitle;
};
using TGoogleAnalyticsPageView = TGoogleAnalyticsPagina;
using TGoogleAnalyticsFirstVisit = TGoogleAnalyticsPagina;

class TGoogleAnalyticsScreenView : public ICommand, public std::enable_shared_from_this<TGoogleAnalyticsScreenView> {
public:
    explicit TGoogleAnalyticsScreenView(ClienteAnalytics AParent) : FParent(std::move(AParent)) {}
    QString ScreenName() const { return FScreenName; }
    TGoogleAnalyticsScreenView& ScreenName(const QString& v) { FScreenName = v; return *this; }
    std::shared_ptr<ICommand> Send() { return shared_from_this(); }
    void Execute() override;

private:
    ClienteAnalytics FParent;
    QString FScreenName;
};

// Each returns a new object bound to the client given.
struct TGoogleAnalyticsFactory {
    static std::shared_ptr<TGoogleAppInfo> AppInfo();
    static std::shared_ptr<TGoogleAnalyticsScreenView> ScreeView(const ClienteAnalytics& AParent);
    static std::shared_ptr<TGoogleAnalyticsPageView> PageView(const ClienteAnalytics& AParent);
    static std::shared_ptr<TGoogleAnalyticsFirstVisit> FirstVisit(const ClienteAnalytics& AParent);
    static std::shared_ptr<TGoogleAnalyticsEvent> Event(const ClienteAnalytics& AParent);
    static std::shared_ptr<TGoogleAnalyticsException> Exception(const ClienteAnalytics& AParent);
};

} // namespace orvo
