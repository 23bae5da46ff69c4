#pragma once
// A fluent JSON request to the document-flow service: base URL, resource,
// query parameters, headers and body, then one verb. It carries the
// operator's access token, renews it once when the service refuses it
// (403) and may fill a dataset from the answer.
#include "net/Http.h"
#include "net/Json.h"
#include "toolkit/Response.h"

#include <QFlags>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orvo {

class DataSet;
using net::Json;

enum class THeaderOption { DoNotEncode = 0x1 };
Q_DECLARE_FLAGS(THeaderOptions, THeaderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(THeaderOptions)

enum class TParamKind { Query };

// A body that holds a password, a login or a token goes only over https.
enum class TBodyKind { Plain, Credentials };

class IQuillboxRequestContract {
public:
    virtual ~IQuillboxRequestContract() = default;

    virtual IQuillboxRequestContract& AddBody(Json body, TBodyKind kind = TBodyKind::Plain) = 0;
    // Nothing happens for a blank name or value. Values are never
    // URL-encoded; one with a line break is refused.
    virtual IQuillboxRequestContract& AddHeader(const QString& name, const QString& value,
                                                THeaderOptions options = THeaderOption::DoNotEncode) = 0;
    // A multipart file part; the file name is the part name; the stream is
    // read from its start.
    virtual IQuillboxRequestContract& AddFile(const QString& name, QIODevice& stream) = 0;
    virtual IQuillboxRequestContract& AddParam(const QString& name, const QString& value,
                                               TParamKind kind = TParamKind::Query) = 0;
    virtual IQuillboxRequestContract& BasicAuthentication(const QString& user, const QString& password) = 0;
    virtual IQuillboxRequestContract& ClearBody() = 0;
    virtual IQuillboxRequestContract& ClearHeaders() = 0;
    virtual IQuillboxRequestContract& ClearParams() = 0;
    virtual IQuillboxRequestContract& ClearAll() = 0;
    // The last answer as JSON; nullptr when it is none. An answer nested
    // too deep raises net::JsonError.
    virtual const Json* JSONValue() = 0;
    virtual QByteArray RawBytes() const = 0;
    virtual int StatusCode() const = 0;
    virtual IQuillboxRequestContract& BaseURL(const QString& url) = 0;
    virtual IQuillboxRequestContract& Resource(const QString& path) = 0;
    virtual IQuillboxRequestContract& ResourceSuffix(const QString& segment) = 0;
    // Filled from every answer; not owned.
    virtual IQuillboxRequestContract& DataSetAdapter(DataSet* dataSet) = 0;
    virtual IQuillboxRequestContract& Timeout(int ms) = 0;
    // The last answer's text, decoded by its charset.
    virtual QString Content() const = 0;
    // Each runs the verb; true when the final status is below 400.
    // Transport failures raise net::HttpError.
    virtual bool Get() = 0;
    virtual bool Delete() = 0;
    virtual bool Post() = 0;
    virtual bool Put() = 0;
    virtual bool Patch() = 0;

    // The last answer for the response object (TResponse::FromRESTResponse),
    // with the secrets masked; a JSON answer nested too deep raises
    // net::JsonError.
    virtual RestReply Reply() const = 0;
};

using QuillboxRequestPtr = std::shared_ptr<IQuillboxRequestContract>;

class TQuillboxRequest final : public IQuillboxRequestContract {
public:
    // With AUseToken and a stored access token, Authorization carries it
    // as stored.
    static QuillboxRequestPtr New(bool AUseToken = true);

    IQuillboxRequestContract& AddBody(Json body, TBodyKind kind = TBodyKind::Plain) override;
    IQuillboxRequestContract& AddHeader(const QString& name, const QString& value,
                                        THeaderOptions options = THeaderOption::DoNotEncode) override;
    IQuillboxRequestContract& AddFile(const QString& name, QIODevice& stream) override;
    IQuillboxRequestContract& AddParam(const QString& name, const QString& value,
                                       TParamKind kind = TParamKind::Query) override;
    IQuillboxRequestContract& BasicAuthentication(const QString& user, const QString& password) override;
    IQuillboxRequestContract& ClearBody() override;
    IQuillboxRequestContract& ClearHeaders() override;
    IQuillboxRequestContract& ClearParams() override;
    IQuillboxRequestContract& ClearAll() override;
    const Json* JSONValue() override;
    QByteArray RawBytes() const override { return FResponse.body; }
    int StatusCode() const override { return FResponse.statusCode; }
    IQuillboxRequestContract& BaseURL(const QString& url) override;
    IQuillboxRequestContract& Resource(const QString& path) override;
    IQuillboxRequestContract& ResourceSuffix(const QString& segment) override;
    IQuillboxRequestContract& DataSetAdapter(DataSet* dataSet) override;
    IQuillboxRequestContract& Timeout(int ms) override;
    QString Content() const override;
    bool Get() override { return Execute(2); }
    bool Delete() override { return Execute(3); }
    bool Post() override { return Execute(0); }
    bool Put() override { return Execute(1); }
    bool Patch() override { return Execute(4); }
    RestReply Reply() const override;

    // The URL the next verb goes to (base, resource, suffix and query).
    QString FullUrl() const;

private:
    TQuillboxRequest();
    // Verb codes: 0 POST, 1 PUT, 2 GET, 3 DELETE, 4 PATCH.
    bool Execute(int verb);
    bool RenewAccessToken();
    net::HttpRequest build(int verb) const;
    void keepCookies();
    void fillDataSet();
    void fillDataSetFromAnswer();

    DataSet* FDataSet = nullptr;
    net::HttpResponse FResponse;
    std::optional<Json> FJson; // parsed on demand
    bool FJsonParsed = false;

    QString FBaseUrl, FResource, FSuffix;
    std::vector<std::pair<QString, QString>> FParams;
    std::vector<net::HttpHeader> FHeaders;
    std::optional<QByteArray> FBody;
    bool FBodyHoldsCredentials = false;
    std::vector<net::MultipartPart> FFiles;
    QString FUser, FPassword;
    int FTimeout;
    // Cookies the service set on this request's answers ("name=value").
    std::vector<QByteArray> FCookies;
};

// "name=value" pairs, both percent-encoded, joined by "&".
QByteArray encodeQuery(const std::vector<std::pair<QString, QString>>& params);

// The answer as the response object reads it.
RestReply toRestReply(const net::HttpResponse& r);

// The answer's body in UTF-8, decoded by its declared charset.
QByteArray corpoUtf8(const net::HttpResponse& r);

// The largest JSON answer read, in bytes (the settings' limit).
qint64 limiteRespostaJson();

// Fills the dataset from a JSON answer: the member "data" when present,
// else the object or array itself. The dataset keeps its columns when it
// has any, else gets one per member of the first record. A number past
// 64 bits raises net::JsonError.
void carregarDataSetJson(DataSet& ds, const Json& answer);

} // namespace orvo
