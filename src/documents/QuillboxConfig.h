#pragma once
// The document-flow client's process-wide configuration: the service's
// addresses and the signed-in operator's tokens. Every value is read and
// written under one lock, so the start-up task and the main thread may use
// it at the same time.
#include <QString>
#include <QStringList>
#include <mutex>

namespace orvo {

class TQuillboxConfig {
public:
    static TQuillboxConfig& GetInstance();

    // Base URL of the service API; paths are appended without a separator.
    // The setters add a final "/" when missing; an empty address is refused
    // (QuillboxError), since "/" would send every call to a relative path.
    QString QuillboxApiUrl() const;
    void SetQuillboxApiUrl(const QString& value);
    // Base URL of the service's web front end.
    QString QuillboxUrl() const;
    void SetQuillboxUrl(const QString& value);
    // Forget both addresses (an entity without them): every request then
    // fails with its message until they are set again.
    void LimpaEnderecos();
    QString CallbackUrl() const;
    void SetCallbackUrl(const QString& value);

    // "Bearer " and the token, as sent in Authorization; empty when nobody
    // is signed in. A token holding a line break or another control
    // character would break every request's headers: it is refused
    // (QuillboxError) and the stored one kept.
    QString AccessToken() const;
    void SetAccessToken(const QString& value);
    QString RefreshToken() const;
    void SetRefreshToken(const QString& value);

    // Timeouts of the JSON requests and of the file transfers, in ms.
    int RequestTimeout() const;
    void SetRequestTimeout(int ms);
    int FileTimeout() const;
    void SetFileTimeout(int ms);

    // Back to the state of a new process (signing out, tests).
    void Clear();

    // The text with every secret the program's two clients of the service
    // know (this client's tokens, the file manager's tokens, the fallback
    // account, the debug password) and the other secrets given (the
    // operator's password, a login key) masked, also in their JSON-escaped
    // forms; for every text built from the service's answers.
    QString OcultarSegredos(QString text, const QStringList& outros = {}) const;

    // Raises QuillboxError when a token that arrived from the service holds
    // a control character; `qual` names it ("de acesso", "de renovação").
    static void ValidarToken(const QString& token, const char* qual);
    static bool TokenValido(const QString& token);

    static constexpr int kRequestTimeoutMs = 120000;
    static constexpr int kFileTimeoutMs = 900000;

private:
    TQuillboxConfig() = default;
    static QString comBarraFinal(const QString& value, const char* what);

    mutable std::mutex FLock;
    QString FQuillboxApiUrl;
    QString FAccessToken;
    QString FRefreshToken;
    QString FQuillboxUrl;
    QString FCallbackUrl;
    int FRequestTimeout = kRequestTimeoutMs;
    int FFileTimeout = kFileTimeoutMs;
};

} // namespace orvo
