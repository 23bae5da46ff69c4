#pragma once
// Settings of the file manager's own client of the file server: its two
// addresses, the token pair (copied from the document-flow client when a
// file manager is made, renewed by the file manager's requests) and two
// display switches. One instance per process; every value is read and
// written under one lock, since background jobs renew the token while
// others read it.
#include <QFlags>
#include <QString>
#include <mutex>

namespace orvo {

enum class TFilePermission { UPDATE = 0x1, DELETE = 0x2, DOWNLOAD = 0x4 };
Q_DECLARE_FLAGS(TFilePermissions, TFilePermission)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilePermissions)

enum class TFolderPermission { UPDATE = 0x1, DELETE = 0x2, CREATE = 0x4, OPEN = 0x8, UPLOAD = 0x10 };
Q_DECLARE_FLAGS(TFolderPermissions, TFolderPermission)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFolderPermissions)

// How pending uploads are shown in the file manager's window.
enum class TViewMode { LARGE, SMALL };

// A permission as the service writes it: "S" granted, "N" not.
QString PermissaoSN(bool concedida);

class TFileManagerConfig {
public:
    static TFileManagerConfig& GetInstance();

    // As sent in Authorization. A blank value changes nothing; any other
    // gets "bearer " in front unless it starts with it (any case). A value
    // with a control character is refused (QuillboxError).
    QString AccessToken() const;
    void SetAccessToken(const QString& value);
    QString RefreshToken() const;
    void SetRefreshToken(const QString& value);

    QString FileServerURL() const;
    void SetFileServerURL(const QString& value);
    QString AuthServerURL() const;
    void SetAuthServerURL(const QString& value);

    bool ShowNovaPasta() const;
    void SetShowNovaPasta(bool value);
    bool ShowSubPastas() const;
    void SetShowSubPastas(bool value);

    // Back to the state of a new process (tests).
    void Clear();

private:
    TFileManagerConfig() = default;
    static QString comBearer(const QString& value);

    mutable std::mutex FLock;
    QString FAccessToken, FRefreshToken, FFileServerURL, FAuthServerURL;
    bool FShowNovaPasta = true;
    bool FShowSubPastas = true;
};

} // namespace orvo
