/*
 * Builds, sends and interprets HTTP requests to the document-flow service. The fluent setters only
 * store state; a verb turns that state into a net::HttpRequest, performs it, keeps the answer's
 * cookies and, after a 403, may renew the access token and send once more. The final answer stays
 * in the object for the readers of JSON, text and status, and fills the attached dataset if there
 * is one. Tokens live in the shared TQuillboxConfig, so a renewal also serves requests created
 * later.
 */
#include "documents/QuillboxRequest.h"

#include "data/Configuracao.h"
#include "data/DataSet.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"

#include <QUrl>

namespace orvo {

namespace {

// Indexed by the verb code that Get, Post and the others pass to Execute: Get passes 2, which must
// stay "GET". Reordering this list changes what those methods send.
constexpr const char* kVerbs[] = {"POST", "PUT", "GET", "DELETE", "PATCH"};

bool blank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Derives a column from one sample value. Null, objects and arrays tell no simple type and become
// Memo.
FieldDef defFor(const QString& name, const Json& v)
{
    FieldDef d;
    d.name = name;
    if (v.is_boolean())
        d.type = FieldType::Boolean;
    else if (v.is_number_integer() || v.is_number_unsigned())
        d.type = FieldType::BigInt;
    else if (v.is_number_float())
        d.type = FieldType::Double;
    else if (v.is_string())
        d.type = FieldType::String;
    else
        d.type = FieldType::Memo;
    return d;
}

QVariant variantOf(const Json& v, const QString& name)
{
    if (v.is_null())
        return {};
    if (v.is_boolean())
        return v.get<bool>();
    // This test also holds for unsigned values, so they too pass through the range check of jsonId
    // before the conversion to a signed 64-bit number.
    if (v.is_number_integer())
        return qlonglong(net::jsonId(v, net::toStd(name)));
    if (v.is_number_float())
        return v.get<double>();
    return net::toQString(v);
}

const Json* memberCaseBlind(const Json& obj, const QString& name)
{
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (QString::fromStdString(it.key()).compare(name, Qt::CaseInsensitive) == 0)
            return &it.value();
    return nullptr;
}

} // namespace

RestReply toRestReply(const net::HttpResponse& r)
{
    RestReply out;
    out.statusCode = r.statusCode;
    out.statusText = QString::fromUtf8(r.statusText);
    out.contentType = QString::fromUtf8(r.contentType);
    out.body = r.body;
    return out;
}

QByteArray corpoUtf8(const net::HttpResponse& r)
{
    const RestReply reply = toRestReply(r);
    const QString cs = reply.charset();
    // Without a declared charset the bytes are taken as UTF-8 and returned as they are; only
    // another charset costs a decoding and a new encoding.
    if (cs.isEmpty() || cs == QLatin1String("utf-8") || cs == QLatin1String("utf8"))
        return r.body;
    return reply.content().toUtf8();
}

qint64 limiteRespostaJson()
{
    // Megabytes to bytes. Widening before the shift matters: 4096 MB is 4294967296 bytes, which a
    // 32-bit int cannot hold.
    return qint64(configuracao().limiteRespostaJsonMB) << 20;
}

void carregarDataSetJson(DataSet& ds, const Json& answer)
{
    const Json* rows = &answer;
    if (answer.is_object() && answer.contains("data"))
        rows = &answer["data"];
    // These point into the caller's JSON, so nothing is copied. Array elements that are no objects
    // are skipped.
    std::vector<const Json*> records;
    if (rows->is_array()) {
        for (const Json& e : *rows)
            if (e.is_object())
                records.push_back(&e);
    } else if (rows->is_object()) {
        records.push_back(rows);
    }
    std::vector<FieldDef> defs;
    for (const FieldDef& d : ds.fieldDefs())
        if (d.kind == FieldKind::Data)
            defs.push_back(d);
    // Only the first record shapes the columns: with [{"a":1},{"a":2,"b":3}] the dataset gets "a"
    // alone and the "b" of the second record is dropped.
    if (defs.empty() && !records.empty())
        for (const auto& [name, value] : records.front()->items())
            defs.push_back(defFor(QString::fromStdString(name), value));
    // The definitions were copied above, before the close. With neither columns nor records to
    // derive them from, the dataset simply stays closed.
    ds.close();
    if (defs.empty())
        return;
    ds.createDataSet(defs);
    for (const Json* rec : records) {
        ds.append();
        for (int i = 0; i < ds.fieldCount(); ++i) {
            Field& f = ds.field(i);
            if (f.kind() != FieldKind::Data)
                continue;
            // Member names match columns in any letter case. A column the record lacks gets no
            // value here.
            if (const Json* v = memberCaseBlind(*rec, f.fieldName()))
                f.setValue(variantOf(*v, f.fieldName()));
        }
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

TQuillboxRequest::TQuillboxRequest() : FTimeout(TQuillboxConfig::GetInstance().RequestTimeout()) {}

QuillboxRequestPtr TQuillboxRequest::New(bool AUseToken)
{
    std::shared_ptr<TQuillboxRequest> r(new TQuillboxRequest());
    if (AUseToken) {
        const QString token = TQuillboxConfig::GetInstance().AccessToken();
        // With no stored token the request goes out without Authorization; a 403 can still bring
        // one through the renewal in Execute.
        if (!blank(token))
            r->AddHeader(QStringLiteral("Authorization"), token);
    }
    return r;
}

IQuillboxRequestContract& TQuillboxRequest::AddBody(Json body, TBodyKind kind)
{
    // The body is serialized now, so it can be sent again on a retry. A second call replaces both
    // the body and its credentials mark, which build hands to the transport as carriesSecret.
    FBody = QByteArray::fromStdString(body.dump());
    FBodyHoldsCredentials = kind == TBodyKind::Credentials;
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::AddHeader(const QString& name, const QString& value, THeaderOptions)
{
    if (blank(name) || blank(value))
        return *this;
    // A line break ends a header in HTTP, so the rest of the value would be read as a new one. The
    // message names the header but not its value, which may be a token.
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw QuillboxError(QStringLiteral("O cabeçalho %1 tem uma quebra de linha e não pode ser enviado.").arg(name));
    const QByteArray n = name.toUtf8();
    // A header of the same name, in any letter case, is replaced. Execute relies on this to swap
    // the refused Authorization for the renewed one.
    std::erase_if(FHeaders, [&](const net::HttpHeader& h) { return h.name.compare(n, Qt::CaseInsensitive) == 0; });
    FHeaders.push_back({n, value.toUtf8()});
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::AddFile(const QString& name, QIODevice& stream)
{
    net::MultipartPart p;
    p.name = name.toUtf8();
    p.fileName = p.name;
    // A sequential device cannot seek and is read from where it stands. The whole content is held
    // in memory, so the stream is no longer needed when the verb runs or is repeated.
    if (!stream.isSequential())
        stream.seek(0);
    p.data = stream.readAll();
    FFiles.push_back(std::move(p));
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::AddParam(const QString& name, const QString& value, TParamKind)
{
    if (blank(name) || blank(value))
        return *this;
    // Unlike headers, a repeated name is kept, and both pairs go into the query in the order they
    // were added.
    FParams.emplace_back(name, value);
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::BasicAuthentication(const QString& user, const QString& password)
{
    FUser = user;
    FPassword = password;
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::ClearBody()
{
    FBody.reset();
    FBodyHoldsCredentials = false;
    FFiles.clear();
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::ClearHeaders()
{
    FHeaders.clear();
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::ClearParams()
{
    FParams.clear();
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::ClearAll()
{
    // The address, basic credentials, timeout, cookies and dataset survive. Authorization goes
    // with the headers, including the one New added.
    ClearBody();
    ClearParams();
    return ClearHeaders();
}

const Json* TQuillboxRequest::JSONValue()
{
    // The flag records the attempt, not its success, so an answer that is no JSON is not parsed at
    // each call. The returned pointer looks into FJson and holds only until the next verb, which
    // resets it.
    if (!FJsonParsed) {
        FJsonParsed = true;
        Json j = net::parseOrNull(corpoUtf8(FResponse));
        if (!j.is_discarded())
            FJson = std::move(j);
    }
    return FJson ? &*FJson : nullptr;
}

IQuillboxRequestContract& TQuillboxRequest::BaseURL(const QString& url)
{
    FBaseUrl = url;
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::Resource(const QString& path)
{
    FResource = path;
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::ResourceSuffix(const QString& segment)
{
    FSuffix = segment;
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::DataSetAdapter(DataSet* dataSet)
{
    FDataSet = dataSet;
    return *this;
}

IQuillboxRequestContract& TQuillboxRequest::Timeout(int ms)
{
    FTimeout = ms;
    return *this;
}

QString TQuillboxRequest::Content() const
{
    return toRestReply(FResponse).content();
}

RestReply TQuillboxRequest::Reply() const
{
    RestReply out = toRestReply(FResponse);
    // The response object walks a JSON answer recursively: one nested too
    // deep is refused here (net::JsonError).
    if (out.mediaType() == QLatin1String("application/json"))
        net::parseOrNull(corpoUtf8(FResponse));
    const TQuillboxConfig& config = TQuillboxConfig::GetInstance();
    out.statusText = config.OcultarSegredos(out.statusText);
    const QString body = out.content();
    const QString masked = config.OcultarSegredos(body);
    // The body is replaced only when masking changed it, so other answers keep their original
    // bytes. A masked body is now UTF-8, and the content type must say so or it would be decoded
    // with the old charset.
    if (masked != body) {
        out.body = masked.toUtf8();
        out.contentType = out.mediaType() + QStringLiteral("; charset=utf-8");
    }
    return out;
}

QString TQuillboxRequest::FullUrl() const
{
    if (blank(FBaseUrl))
        throw QuillboxError(QStringLiteral("O endereço da API do Quillbox não está configurado; "
                                           "verifique as configurações de integração."));
    // Base and resource are joined as they stand, so the slash between them must come from one of
    // the two. The suffix gets its own: "api/files/pastas/7" with "arquivos" ends in "7/arquivos".
    QString url = FBaseUrl + FResource;
    if (!FSuffix.isEmpty())
        url += QLatin1Char('/') + FSuffix;
    if (!FParams.empty())
        url += QLatin1Char('?') + QString::fromLatin1(encodeQuery(FParams));
    return url;
}

net::HttpRequest TQuillboxRequest::build(int verb) const
{
    net::HttpRequest r;
    r.method = kVerbs[verb];
    r.url = FullUrl();
    r.headers = FHeaders;
    r.connectTimeoutMs = FTimeout;
    r.totalTimeoutMs = FTimeout;
    r.extraCaFile = configuracao().arquivoCAExtra;
    r.maxBodyBytes = limiteRespostaJson();
    r.carriesSecret = FBodyHoldsCredentials;
    r.basicUser = FUser;
    r.basicPassword = FPassword;
    // Defaults for Accept, Cookie and Content-Type apply only where the caller set no such header;
    // a caller's Cookie replaces the kept cookies entirely.
    if (r.header("Accept").isNull())
        r.setHeader("Accept", "application/json");
    if (!FCookies.empty() && r.header("Cookie").isNull())
        r.setHeader("Cookie", QByteArrayList(FCookies.begin(), FCookies.end()).join("; "));
    // Files take precedence: with at least one part added, a body given to AddBody is not sent.
    if (!FFiles.empty()) {
        r.parts = FFiles;
    } else if (FBody) {
        r.body = *FBody;
        if (r.header("Content-Type").isNull())
            r.setHeader("Content-Type", "application/json");
    }
    return r;
}

// A session the service opens (the anonymous sign-in) lives in a cookie;
// it holds for the later verbs of the same request.
void TQuillboxRequest::keepCookies()
{
    for (const QByteArray& set : FResponse.headerValues("Set-Cookie")) {
        // Only the pair before the first semicolon is kept: "sid=abc; Path=/" becomes "sid=abc".
        // Attributes such as path and expiry are not considered.
        const QByteArray pair = set.split(';').front().trimmed();
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray name = pair.left(eq);
        // The "=" in the comparison keeps a new "sid" from removing "sid2=x".
        std::erase_if(FCookies, [&](const QByteArray& c) { return c.startsWith(name + '='); });
        FCookies.push_back(pair);
    }
}

// Runs at most twice. The request is built anew on each pass, so the second carries the renewed
// token and the cookies of the refused answer. A second 403, or a failed renewal, leaves that
// answer as the final one.
bool TQuillboxRequest::Execute(int verb)
{
    for (int run = 0;; ++run) {
        FJson.reset();
        FJsonParsed = false;
        FResponse = net::perform(build(verb));
        keepCookies();
        if (FResponse.statusCode == 403 && run == 0 && RenewAccessToken()) {
            AddHeader(QStringLiteral("Authorization"), TQuillboxConfig::GetInstance().AccessToken());
            continue;
        }
        break;
    }
    // Placed after the loop, so a 403 that was overcome never reaches the dataset, while a final
    // error answer does.
    if (FDataSet)
        fillDataSet();
    return FResponse.statusCode < 400;
}

// An answer that cannot fill the dataset leaves it closed and raises
// net::JsonError (malformed, nested too deep or a value refused).
void TQuillboxRequest::fillDataSet()
{
    try {
        fillDataSetFromAnswer();
    } catch (...) {
        // The failure may come after some rows were appended; closing keeps a partial load from
        // passing for a full answer.
        FDataSet->close();
        throw;
    }
}

void TQuillboxRequest::fillDataSetFromAnswer()
{
    const Json* j = JSONValue();
    if (j && j->is_object() && j->contains("data")) {
        carregarDataSetJson(*FDataSet, *j);
        return;
    }
    const QByteArray text = Content().trimmed().toUtf8();
    // Plain text, HTML, a lone JSON value or an empty answer closes the dataset without an error.
    // Text that starts like JSON goes to parseAnswer, which raises when it is malformed.
    if (!text.startsWith('{') && !text.startsWith('[')) {
        FDataSet->close();
        return;
    }
    carregarDataSetJson(*FDataSet, net::parseAnswer(text));
}

// Works with a local request and answer, so FResponse still holds the 403 when this returns false.
// The refresh token travels in Authorization in place of the access token.
bool TQuillboxRequest::RenewAccessToken()
{
    TQuillboxConfig& config = TQuillboxConfig::GetInstance();
    net::HttpRequest r;
    r.url = config.QuillboxApiUrl() + QStringLiteral("api/auth/refresh");
    if (blank(config.QuillboxApiUrl()))
        return false;
    const QString refresh = config.RefreshToken();
    if (!blank(refresh))
        r.setHeader("Authorization", refresh.toUtf8());
    r.setHeader("Accept", "application/json");
    r.connectTimeoutMs = FTimeout;
    r.totalTimeoutMs = FTimeout;
    r.extraCaFile = configuracao().arquivoCAExtra;
    r.maxBodyBytes = limiteRespostaJson();
    const net::HttpResponse answer = net::perform(r);
    if (answer.statusCode != 200)
        return false;
    const Json j = net::parseOrNull(corpoUtf8(answer));
    if (!j.is_object() || !j.contains("access") || !j["access"].is_string())
        return false;
    // A token that would break the headers counts as a failed renewal.
    const QString access = net::toQString(j["access"]);
    if (!TQuillboxConfig::TokenValido(access))
        return false;
    // Stored with its prefix because New and Execute copy the stored text into the header
    // unchanged.
    config.SetAccessToken(QStringLiteral("Bearer ") + access);
    return true;
}

// Encoding both sides keeps reserved characters from splitting a pair: name "q" with value "a b&c"
// gives "q=a%20b%26c". An empty list gives an empty query.
QByteArray encodeQuery(const std::vector<std::pair<QString, QString>>& params)
{
    QByteArray q;
    for (const auto& [name, value] : params) {
        if (!q.isEmpty())
            q += '&';
        q += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return q;
}

} // namespace orvo
