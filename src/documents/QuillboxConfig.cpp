/*
 * Keeps one process-wide set of addresses, tokens and timeouts, and removes secrets from text. The
 * address and token setters check their value before taking FLock, so a refused value leaves the
 * stored one as it was. Getters return a copy made under the lock, but two getter calls are two
 * separate locks and may see different moments. OcultarSegredos copies the tokens under the lock,
 * adds the secrets held elsewhere and masks the text after releasing it.
 */
#include "documents/QuillboxConfig.h"

#include "data/Configuracao.h"
#include "documents/FileManagerConfig.h"
#include "documents/QuillboxError.h"
#include "net/Json.h"

#include <algorithm>

namespace orvo {

TQuillboxConfig& TQuillboxConfig::GetInstance()
{
    // A function-local static is built once, at the first call, even when several threads arrive
    // together, so no lock is needed here.
    static TQuillboxConfig instance;
    return instance;
}

QString TQuillboxConfig::comBarraFinal(const QString& value, const char* what)
{
    // A blank address is refused before the slash is looked at. "host/api" becomes "host/api/";
    // "host/api/" comes back unchanged.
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

void TQuillboxConfig::LimpaEnderecos()
{
    // Tokens, callback and timeouts stay, unlike in Clear(). With the API address empty,
    // usaContaReserva() is false too.
    std::lock_guard lock(FLock);
    FQuillboxApiUrl.clear();
    FQuillboxUrl.clear();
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
    // An empty token passes this check, so setting one is a valid way to drop the stored token.
    ValidarToken(value, "de acesso");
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
    ValidarToken(value, "de renovação");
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
    // Zero or a negative value brings back the default, so the stored timeout is always positive.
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
    // One lock covers all the resets, so no setter on another thread can slip in between them. A
    // new field must be reset here too.
    std::lock_guard lock(FLock);
    FQuillboxApiUrl.clear();
    FAccessToken.clear();
    FRefreshToken.clear();
    FQuillboxUrl.clear();
    FCallbackUrl.clear();
    FRequestTimeout = kRequestTimeoutMs;
    FFileTimeout = kFileTimeoutMs;
}

bool TQuillboxConfig::TokenValido(const QString& token)
{
    // Refuses units below 0x20 and 0x7f: a tab (0x09) fails, while the space (0x20) in "Bearer x"
    // passes.
    return std::none_of(token.begin(), token.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

void TQuillboxConfig::ValidarToken(const QString& token, const char* qual)
{
    if (!TokenValido(token))
        throw QuillboxError(QStringLiteral("O token %1 recebido do serviço tem uma quebra de linha ou outro caractere "
                                           "de controle e foi recusado; entre novamente.")
                                .arg(QLatin1String(qual)));
}

namespace {

// A secret as it may appear in an answer: as it is, and escaped as a JSON
// text would carry it (with and without non-ASCII escapes).
QStringList formas(const QString& secret)
{
    // dump() returns the text in quotes, and substr cuts the outer pair: a"b is dumped as six
    // characters, of which the middle four, a\"b, are kept. The replace handler keeps invalid
    // UTF-8 from raising an exception.
    const net::Json j = net::toStd(secret);
    QStringList out{secret};
    for (bool ascii : {false, true}) {
        const std::string dumped = j.dump(-1, ' ', ascii, net::Json::error_handler_t::replace);
        const QString inner = QString::fromStdString(dumped.substr(1, dumped.size() - 2));
        if (!out.contains(inner))
            out.append(inner);
    }
    return out;
}

// The length test also drops unset secrets; replacing an empty string would insert asterisks
// between all the characters.
void mask(QString& text, const QString& secret)
{
    // Short values would mask ordinary words.
    if (secret.trimmed().size() < 4)
        return;
    for (const QString& forma : formas(secret))
        text.replace(forma, QStringLiteral("***"));
}

// The file manager stores its tokens as "bearer ...": any case.
QString semBearer(const QString& token)
{
    // Dropping the seven characters of "bearer " lets the token be found where the text quotes it
    // without the prefix.
    return token.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive) ? token.mid(7) : token;
}

} // namespace

QString TQuillboxConfig::OcultarSegredos(QString text, const QStringList& outros) const
{
    QString access, refresh;
    {
        // FLock is not recursive, so this class's own getters must not be called inside this
        // block.
        std::lock_guard lock(FLock);
        access = FAccessToken;
        refresh = FRefreshToken;
    }
    // Longer secrets first: one may hold another. The file manager's client
    // renews its own token: it is masked too, whichever client's text this is.
    const TFileManagerConfig& arquivos = TFileManagerConfig::GetInstance();
    QStringList segredos{semBearer(access), semBearer(refresh), semBearer(arquivos.AccessToken()),
                         semBearer(arquivos.RefreshToken())};
    const Configuracao& c = configuracao();
    segredos << c.quillboxSenhaReserva << c.quillboxUsuarioReserva << c.quillboxDebugSenha;
    for (const QString& s : outros)
        segredos << semBearer(s);
    // With "abcd" masked before "abcdef", the text "abcdef" would become "***ef" and show the end
    // of the longer secret.
    std::sort(segredos.begin(), segredos.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& s : segredos)
        mask(text, s);
    return text;
}

} // namespace orvo
