#include "documents/QuillboxConfig.h"

#include "data/Configuracao.h"
#include "documents/QuillboxError.h"

namespace orvo {

TQuillboxConfig& TQuillboxConfig::GetInstance()
{
    static TQuillboxConfig instance;
    return instance;
}

QString TQuillboxConfig::comBarraFinal(const QString& value, const char* what)
{
    if (value.trimmed().isEmpty())
        throw QuillboxError(QStringLiteral("O endereço %1 do Quillbox não foi informado.").arg(QLatin1String(what)));
    return value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
}

QString TQuillboxConfig::QuillboxApiUrl() const
{
    std::lock_guard lock(FLock);
    return FQuillboxApiUrl;
}

void TQuillboxConfig::SetQuillboxApiUrl(const QString& value)
{
    const QString v = comBarraFinal(value, "da API");
    std::lock_guard lock(FLock);
    FQuillboxApiUrl = v;
}

QString TQuillboxConfig::QuillboxUrl() const
{
    std::lock_guard lock(FLock);
    return FQuillboxUrl;
}

void TQuillboxConfig::SetQuillboxUrl(const QString& value)
{
    const QString v = comBarraFinal(value, "do portal");
    std::lock_guard lock(FLock);
    FQuillboxUrl = v;
}

QString TQuillboxConfig::CallbackUrl() const
{
    std::lock_guard lock(FLock);
    return FCallbackUrl;
}

void TQuillboxConfig::SetCallbackUrl(const QString& value)
{
    std::lock_guard lock(FLock);
    FCallbackUrl = value;
}

QString TQuillboxConfig::AccessToken() const
{
    std::lock_guard lock(FLock);
    return FAccessToken;
}

void TQuillboxConfig::SetAccessToken(const QString& value)
{
    std::lock_guard lock(FLock);
    FAccessToken = value;
}

QString TQuillboxConfig::RefreshToken() const
{
    std::lock_guard lock(FLock);
    return FRefreshToken;
}

void TQuillboxConfig::SetRefreshToken(const QString& value)
{
    std::lock_guard lock(FLock);
    FRefreshToken = value;
}

int TQuillboxConfig::RequestTimeout() const
{
    std::lock_guard lock(FLock);
    return FRequestTimeout;
}

void TQuillboxConfig::SetRequestTimeout(int ms)
{
    std::lock_guard lock(FLock);
    FRequestTimeout = ms > 0 ? ms : kRequestTimeoutMs;
}

int TQuillboxConfig::FileTimeout() const
{
    std::lock_guard lock(FLock);
    return FFileTimeout;
}

void TQuillboxConfig::SetFileTimeout(int ms)
{
    std::lock_guard lock(FLock);
    FFileTimeout = ms > 0 ? ms : kFileTimeoutMs;
}

void TQuillboxConfig::Clear()
{
    std::lock_guard lock(FLock);
    FQuillboxApiUrl.clear();
    FAccessToken.clear();
    FRefreshToken.clear();
    FQuillboxUrl.clear();
    FCallbackUrl.clear();
    FRequestTimeout = kRequestTimeoutMs;
    FFileTimeout = kFileTimeoutMs;
}

namespace {

void mask(QString& text, const QString& secret)
{
    // Short values would mask ordinary words.
    if (secret.trimmed().size() >= 4)
        text.replace(secret, QStringLiteral("***"));
}

QString semBearer(const QString& token)
{
    return token.startsWith(QLatin1String("Bearer ")) ? token.mid(7) : token;
}

} // namespace

QString TQuillboxConfig::OcultarSegredos(QString text) const
{
    QString access, refresh;
    {
        std::lock_guard lock(FLock);
        access = FAccessToken;
        refresh = FRefreshToken;
    }
    mask(text, semBearer(access));
    mask(text, semBearer(refresh));
    const Configuracao& c = configuracao();
    mask(text, c.quillboxSenhaReserva);
    mask(text, c.quillboxUsuarioReserva);
    return text;
}

} // namespace orvo
