#pragma once
// The file manager's request to the file server: a fluent builder over the
// HTTP transport (resource below FileServerURL, query, JSON body or a file
// sent as multipart), one verb, the answer kept as text and, when asked,
// loaded into a dataset. A refused token (403) is renewed once and the
// call repeated. Failures are reported through the Boolean result and,
// when the request has one, through its response object.
#include "net/Http.h"
#include "net/Json.h"
#include "toolkit/Response.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvo {

class DataSet;
using net::Json;

class IFileManagerRequest {
public:
    virtual ~IFileManagerRequest() = default;

    virtual IFileManagerRequest& AddBody(const Json& body) = 0; // an object or an array
    // The local file, sent as the multipart part "file" with a POST (the
    // body goes as the part "json").
    virtual IFileManagerRequest& AddFile(const QString& path) = 0;
    virtual IFileManagerRequest& AddQueryParam(const QString& name, const QString& value) = 0;
    virtual IFileManagerRequest& ClearBody() = 0;
    virtual IFileManagerRequest& ClearParams() = 0;
    virtual IFileManagerRequest& Clear() = 0;
    // The answer kept (a JSON answer's text) parsed once; a text that starts
    // with neither "{" nor "[" raises "The return content is not a valid
    // JSON value." (QuillboxError).
    virtual const Json& JSONValue() = 0;
    virtual IFileManagerRequest& Resource(const QString& path) = 0;
    // Receives every JSON answer; not owned.
    virtual IFileManagerRequest& DataSet(orvo::DataSet* dataSet) = 0;
    // Each runs the verb: true for 200 or 204 (with a response object: the
    // response's success after the answer's errors were added).
    virtual bool Get(bool ignore404 = false) = 0;
    virtual bool Delete() = 0;
    virtual bool Post() = 0;
    virtual bool Put() = 0;

    virtual int StatusCode() const = 0;
    // The kept answer text (JSON answers only).
    virtual QString Return() const = 0;
    // The full URL of the next verb, percent-encoded.
    virtual QString Url() const = 0;
};

using FileManagerRequestPtr = std::shared_ptr<IFileManagerRequest>;

class TFileManagerRequest final : public IFileManagerRequest {
public:
    // The response collects the errors; none: transport errors raise.
    static FileManagerRequestPtr New(ResponsePtr AResponse = nullptr);

    IFileManagerRequest& AddBody(const Json& body) override;
    IFileManagerRequest& AddFile(const QString& path) override;
    IFileManagerRequest& AddQueryParam(const QString& name, const QString& value) override;
    IFileManagerRequest& ClearBody() override;
    IFileManagerRequest& ClearParams() override;
    IFileManagerRequest& Clear() override;
    const Json& JSONValue() override;
    IFileManagerRequest& Resource(const QString& path) override;
    IFileManagerRequest& DataSet(orvo::DataSet* dataSet) override;
    bool Get(bool ignore404 = false) override { return Execute("GET", ignore404); }
    bool Delete() override { return Execute("DELETE", false); }
    bool Post() override { return Execute("POST", false); }
    bool Put() override { return Execute("PUT", false); }
    int StatusCode() const override { return FStatus; }
    QString Return() const override { return FReturn; }
    QString Url() const override;

    // Renews the access token with the refresh token; true on 200 with an
    // "access" text. Renewals run one at a time: when the token refused
    // (as sent) is no longer the one in store, another job has renewed it
    // meanwhile, and its token is taken without asking again.
    static bool RenewAccessToken(const QString& refused = QString());

private:
    explicit TFileManagerRequest(ResponsePtr response) : FResponse(std::move(response)) {}
    bool Execute(const QByteArray& method, bool ignore404);
    bool send(const QByteArray& method, bool ignore404);
    net::HttpRequest build(const QByteArray& method) const;
    void checkErrors(const net::HttpResponse& answer);

    ResponsePtr FResponse;
    std::optional<QByteArray> FBody;
    std::vector<std::pair<QString, QString>> FQueryParams;
    QString FFile;
    orvo::DataSet* FDataSet = nullptr;
    std::optional<Json> FJSONValue;
    QString FResource;
    QString FReturn;
    int FStatus = 0;
};

struct TFunctions {
    // "###0.##" and a unit: Bytes up to 1024, then KB, MB, GB, ... YB;
    // the decimal separator of the default locale.
    static QString FormatFileSize(qint64 size);
    // By the file's extension; "application/octet-stream" when unknown.
    static QString GetFileMIMEType(const QString& path);
    // Bytes; -1 when the file cannot be opened for reading.
    static qint64 GetFileSize(const QString& path);
    // A request configured for the file server: timeouts, headers and the
    // token (or, with none, the fallback account, only over https).
    static net::HttpRequest GetNewHTTPRequest(const QString& url = {});
    // The folder where the file manager writes its downloads and compressed
    // files (the program's private temporary folder), with a final separator.
    static QString GetTempDirectory();
    // Whether a file of this name is of a kind the program opens with the
    // desktop after a download: documents, sheets, presentations, pictures,
    // sound, video and archives; never programs, scripts or web pages.
    static bool PodeAbrirTipo(const QString& nomeArquivo);
};

// Joins a base address and a path with exactly one "/" between them.
QString juntaUrl(const QString& base, const QString& path);

} // namespace orvo
