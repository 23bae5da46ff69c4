/*
 * Holds one process-wide set of file manager settings: two tokens, two server addresses and two
 * display flags, all guarded by one mutex. Getters return copies made under the lock. Each call
 * locks separately, so values read in two calls may come from different updates.
 */
#include "documents/FileManagerConfig.h"

#include "documents/QuillboxConfig.h"

namespace orvo {

QString PermissaoSN(bool concedida)
{
    return concedida ? QStringLiteral("S") : QStringLiteral("N");
}

TFileManagerConfig& TFileManagerConfig::GetInstance()
{
    // Built on the first call; the language makes that initialisation thread-safe.
    static TFileManagerConfig instance;
    return instance;
}

QString TFileManagerConfig::comBearer(const QString& value)
{
    // Checks the raw text before any prefix is added. Case is ignored: "abc" becomes "bearer abc",
    // while "Bearer abc" stays unchanged.
    TQuillboxConfig::ValidarToken(value, "de acesso");
    return value.toLower().startsWith(QLatin1String("bearer")) ? value : QStringLiteral("bearer ") + value;
}

QString TFileManagerConfig::AccessToken() const
{
    std::lock_guard lock(FLock);
    return FAccessToken;
}

void TFileManagerConfig::SetAccessToken(const QString& value)
{
    // A blank value keeps the previous token; Clear is what empties it.
    if (value.trimmed().isEmpty())
        return;
    const QString v = comBearer(value);
    std::lock_guard lock(FLock);
    FAccessToken = v;
}

QString TFileManagerConfig::RefreshToken() const
{
    std::lock_guard lock(FLock);
    return FRefreshToken;
}

void TFileManagerConfig::SetRefreshToken(const QString& value)
{
    if (value.trimmed().isEmpty())
        return;
    // Runs before locking, so validation never holds up readers.
    const QString v = comBearer(value);
    std::lock_guard lock(FLock);
    FRefreshToken = v;
}

QString TFileManagerConfig::FileServerURL() const
{
    std::lock_guard lock(FLock);
    return FFileServerURL;
}

void TFileManagerConfig::SetFileServerURL(const QString& value)
{
    // Unlike the tokens, an empty address is stored as given.
    std::lock_guard lock(FLock);
    FFileServerURL = value;
}

QString TFileManagerConfig::AuthServerURL() const
{
    std::lock_guard lock(FLock);
    return FAuthServerURL;
}

void TFileManagerConfig::SetAuthServerURL(const QString& value)
{
    std::lock_guard lock(FLock);
    FAuthServerURL = value;
}

bool TFileManagerConfig::ShowNovaPasta() const
{
    std::lock_guard lock(FLock);
    return FShowNovaPasta;
}

void TFileManagerConfig::SetShowNovaPasta(bool value)
{
    std::lock_guard lock(FLock);
    FShowNovaPasta = value;
}

bool TFileManagerConfig::ShowSubPastas() const
{
    std::lock_guard lock(FLock);
    return FShowSubPastas;
}

void TFileManagerConfig::SetShowSubPastas(bool value)
{
    std::lock_guard lock(FLock);
    FShowSubPastas = value;
}

void TFileManagerConfig::Clear()
{
    // One lock spans all six resets, so no getter sees them half done.
    std::lock_guard lock(FLock);
    FAccessToken.clear();
    FRefreshToken.clear();
    FFileServerURL.clear();
    FAuthServerURL.clear();
    // The flags go back to true, not false.
    FShowNovaPasta = true;
    FShowSubPastas = true;
}

} // namespace orvo
