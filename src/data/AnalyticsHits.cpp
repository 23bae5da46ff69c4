/*
 * Builds the analytics hits and hands them to the client. Each Execute locks its weak client
 * pointer for the length of the call, has PrepareParams fill the common parameters, sets the event
 * name and passes the list to SendRequest. Values special to an event or screen travel in a
 * separate body, while those of a page go in the main list. The factory binds each new command to
 * the client given.
 */
#include "data/AnalyticsHits.h"

#include "data/Analytics.h"

namespace orvo {

void ParametrosHit::definir(const QString& nome, const QString& valor)
{
    // Only the first pair with the name changes; acrescentar may have added others.
    for (qsizetype i = 0; i < pares_.size(); ++i)
        if (pares_[i].first == nome) {
            if (valor.isEmpty())
                pares_.removeAt(i);
            else
                pares_[i].second = valor;
            return;
        }
    // An empty value for an absent name adds nothing.
    if (!valor.isEmpty())
        pares_.append({nome, valor});
}

void ParametrosHit::acrescentar(const QString& nome, const QString& valor)
{
    // No lookup here: repeated names and empty values stay in the list.
    pares_.append({nome, valor});
}

QString ParametrosHit::valor(const QString& nome) const
{
    for (const auto& p : pares_)
        if (p.first == nome)
            return p.second;
    // The same result as for a pair appended with an empty value; contem tells the two apart.
    return {};
}

bool ParametrosHit::contem(const QString& nome) const
{
    for (const auto& p : pares_)
        if (p.first == nome)
            return true;
    return false;
}

void TGoogleAppInfo::PrepareParams(ParametrosHit& Params) const
{
    Params.definir(QStringLiteral("an"), FAppName + QLatin1Char(' ') + FAppVersion);
}

namespace {

// The common parameters, then the event name.
ParametrosHit inicio(IGoogleAnalytics& cliente, const QString& evento)
{
    ParametrosHit p;
    // Called once per hit, because it also decides the hit's counter and session start.
    cliente.PrepareParams(p);
    p.definir(QStringLiteral("en"), evento);
    return p;
}

} // namespace

TGoogleAnalyticsEvent& TGoogleAnalyticsEvent::EventParam(const QString& Name, const QString& Value)
{
    // Appended, so a name given twice is sent twice.
    FParams.acrescentar(Name, Value);
    return *this;
}

void TGoogleAnalyticsEvent::Execute()
{
    const auto cliente = FParent.lock();
    if (!cliente)
        return;
    cliente->SendRequest(inicio(*cliente, FAction), &FParams);
}

void TGoogleAnalyticsException::Execute()
{
    const auto cliente = FParent.lock();
    if (!cliente)
        return;
    ParametrosHit corpo;
    corpo.definir(QStringLiteral("description"), FDescription);
    // Sent as text; "0" is not empty, so definir keeps it, while an empty description is left out.
    corpo.definir(QStringLiteral("fatal"), FisFatal ? QStringLiteral("-1") : QStringLiteral("0"));
    cliente->SendRequest(inicio(*cliente, QStringLiteral("error")), &corpo);
}

void TGoogleAnalyticsPagina::Execute()
{
    const auto cliente = FParent.lock();
    if (!cliente)
        return;
    // An empty page or title removes whatever PrepareParams had set under that name.
    ParametrosHit p = inicio(*cliente, FEvento);
    p.definir(QStringLiteral("dl"), FPage);
    p.definir(QStringLiteral("dt"), FTitle);
    cliente->SendRequest(p, nullptr);
}

void TGoogleAnalyticsScreenView::Execute()
{
    const auto cliente = FParent.lock();
    if (!cliente)
        return;
    ParametrosHit corpo;
    // Read when the command runs, not when it was created.
    corpo.definir(QStringLiteral("app_name"), cliente->AppInfo()->AppName());
    corpo.definir(QStringLiteral("screen_name"), FScreenName);
    cliente->SendRequest(inicio(*cliente, QStringLiteral("screen_view")), &corpo);
}

std::shared_ptr<TGoogleAppInfo> TGoogleAnalyticsFactory::AppInfo()
{
    return std::make_shared<TGoogleAppInfo>();
}

std::shared_ptr<TGoogleAnalyticsScreenView> TGoogleAnalyticsFactory::ScreeView(const ClienteAnalytics& AParent)
{
    return std::make_shared<TGoogleAnalyticsScreenView>(AParent);
}

std::shared_ptr<TGoogleAnalyticsPageView> TGoogleAnalyticsFactory::PageView(const ClienteAnalytics& AParent)
{
    return std::make_shared<TGoogleAnalyticsPagina>(AParent, QStringLiteral("page_view"));
}

std::shared_ptr<TGoogleAnalyticsFirstVisit> TGoogleAnalyticsFactory::FirstVisit(const ClienteAnalytics& AParent)
{
    return std::make_shared<TGoogleAnalyticsPagina>(AParent, QStringLiteral("first_visit"));
}

std::shared_ptr<TGoogleAnalyticsEvent> TGoogleAnalyticsFactory::Event(const ClienteAnalytics& AParent)
{
    return std::make_shared<TGoogleAnalyticsEvent>(AParent);
}

std::shared_ptr<TGoogleAnalyticsException> TGoogleAnalyticsFactory::Exception(const ClienteAnalytics& AParent)
{
    return std::make_shared<TGoogleAnalyticsException>(AParent);
}

} // namespace orvo
