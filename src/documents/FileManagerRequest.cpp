/*
 * Builds HTTP calls to the file server, runs them and keeps the answer. The fluent setters just
 * store their value; a verb then goes through Execute, which can turn an exception into a response
 * error, to send, which builds the request, performs it and keeps status and text. Resource,
 * query, body and file stay in place after a call, so a reused object sends them again until they
 * are cleared or replaced. The access token lives in the shared configuration: requests read it
 * while they are built, and RenewAccessToken writes it.
 */
#include "documents/FileManagerRequest.h"

#include "data/Configuracao.h"
#include "data/DataSet.h"
#include "documents/FileManagerConfig.h"
#include "documents/PastaTemporaria.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"
#include "documents/QuillboxFiles.h"
#include "documents/QuillboxRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <cmath>
#include <mutex>

namespace orvo {

namespace {

constexpr int kTimeoutMs = 900000;

bool blank(const QString& s)
{
    return s.trimmed().isEmpty();
}

TFileManagerConfig& config()
{
    return TFileManagerConfig::GetInstance();
}

// Exception texts and server errors can quote a credential, so both go through here before they
// reach the response object.
QString mascarar(const QString& text)
{
    const TFileManagerConfig& c = config();
    return TQuillboxConfig::GetInstance().OcultarSegredos(text, {c.AccessToken(), c.RefreshToken()});
}

bool ehJson(const net::HttpResponse& r)
{
    return toRestReply(r).mediaType() == QLatin1String("application/json");
}

} // namespace

QString juntaUrl(const QString& base, const QString& path)
{
    // An empty path adds no slash. Otherwise the three cases below turn "srv/" + "/docs", "srv/" +
    // "docs" and "srv" + "docs" into the same "srv/docs".
    if (path.isEmpty())
        return base;
    if (base.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
        return base + path.mid(1);
    if (base.endsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('/')))
        return base + path;
    return base + QLatin1Char('/') + path;
}

// ------------------------------------------------------------ TFunctions

QString TFunctions::FormatFileSize(qint64 size)
{
    static const char* const unidades[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    int e = 0;
    double divisor = 1;
    // The comparison is strict, so 1024 stays "1024 Bytes", while 1536 moves up one unit and gives
    // "1.5 KB". The limit of 8 keeps e inside the nine units.
    while (e < 8 && divisor * 1024 < double(size)) {
        divisor *= 1024;
        ++e;
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString numero = locale.toString(double(size) / divisor, 'f', 2);
    const QString decimal = locale.decimalPoint();
    // Two decimals are printed first, then trimmed: "1.50" becomes "1.5", and "10.00" loses its
    // zeros and then the separator, leaving "10". The zeros of the whole part are out of reach
    // because the loop stops at the separator.
    if (numero.contains(decimal)) {
        while (numero.endsWith(QLatin1Char('0')))
            numero.chop(1);
        if (numero.endsWith(decimal))
            numero.chop(decimal.size());
    }
    return numero + QLatin1Char(' ') + QLatin1String(unidades[e]);
}

QString TFunctions::GetFileMIMEType(const QString& path)
{
    return tipoMimeDoArquivo(path);
}

qint64 TFunctions::GetFileSize(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.size();
}

net::HttpRequest TFunctions::GetNewHTTPRequest(const QString& url)
{
    net::HttpRequest r = clienteHttpArquivos(kTimeoutMs);
    r.url = url;
    r.setHeader("Accept-Charset", "utf-8");
    const QString token = config().AccessToken();
    if (!blank(token)) {
        r.setHeader("Authorization", token.toUtf8());
    } else {
        // The fallback account goes only to a verified https address.
        const Configuracao& c = configuracao();
        if (!c.quillboxUsuarioReserva.isEmpty() && url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            r.basicUser = c.quillboxUsuarioReserva;
            r.basicPassword = c.quillboxSenhaReserva;
        }
    }
    return r;
}

QString TFunctions::GetTempDirectory()
{
    return PastaTemporariaPrivada();
}

bool TFunctions::PodeAbrirTipo(const QString& nomeArquivo)
{
    static const QStringList permitidos = {
        QStringLiteral("pdf"),  QStringLiteral("txt"),  QStringLiteral("csv"),  QStringLiteral("rtf"),
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("odt"),  QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ods"),  QStringLiteral("ppt"),  QStringLiteral("pptx"),
        QStringLiteral("odp"),  QStringLiteral("xml"),  QStringLiteral("json"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),  QStringLiteral("bmp"),
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("webp"), QStringLiteral("ai"),
        QStringLiteral("psd"),  QStringLiteral("mp3"),  QStringLiteral("mp4"),  QStringLiteral("avi"),
        QStringLiteral("zip"),  QStringLiteral("rar"),  QStringLiteral("7z"),
    };
    // Only the text after the last dot counts: "nota.pdf.exe" is judged as "exe" and refused,
    // "FOTO.JPG" is accepted after lowering the case. A name without a dot, or ending in one, is
    // refused.
    const qsizetype ponto = nomeArquivo.lastIndexOf(QLatin1Char('.'));
    return ponto >= 0 && permitidos.contains(nomeArquivo.mid(ponto + 1).trimmed().toLower());
}

// ------------------------------------------------------------ request

FileManagerRequestPtr TFileManagerRequest::New(ResponsePtr AResponse)
{
    return FileManagerRequestPtr(new TFileManagerRequest(std::move(AResponse)));
}

IFileManagerRequest& TFileManagerRequest::AddBody(const Json& body)
{
    FBody = QByteArray::fromStdString(body.dump());
    return *this;
}

IFileManagerRequest& TFileManagerRequest::AddFile(const QString& path)
{
    FFile = path;
    return *this;
}

IFileManagerRequest& TFileManagerRequest::AddQueryParam(const QString& name, const QString& value)
{
    FQueryParams.emplace_back(name, value);
    return *this;
}

IFileManagerRequest& TFileManagerRequest::ClearBody()
{
    // The file goes too, since build sends both in the same multipart request.
    FFile.clear();
    FBody.reset();
    return *this;
}

IFileManagerRequest& TFileManagerRequest::ClearParams()
{
    FQueryParams.clear();
    return *this;
}

IFileManagerRequest& TFileManagerRequest::Clear()
{
    ClearBody();
    return ClearParams();
}

const Json& TFileManagerRequest::JSONValue()
{
    // The parsed value is cached until the next verb, when send resets it, so the returned
    // reference must not be kept across calls.
    if (!FJSONValue) {
        const QString text = FReturn.trimmed();
        if (!text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('[')))
            throw QuillboxError(QStringLiteral("The return content is not a valid JSON value."));
        FJSONValue = net::parseAnswer(text.toUtf8());
    }
    return *FJSONValue;
}

IFileManagerRequest& TFileManagerRequest::Resource(const QString& path)
{
    FResource = path;
    return *this;
}

IFileManagerRequest& TFileManagerRequest::DataSet(orvo::DataSet* dataSet)
{
    FDataSet = dataSet;
    return *this;
}

QString TFileManagerRequest::Url() const
{
    const QString base = config().FileServerURL();
    if (blank(base))
        throw QuillboxError(QStringLiteral("O endereço do servidor de arquivos não está configurado; verifique as "
                                           "configurações de integração."));
    QString url = base;
    // The slash is excluded from encoding so that it still separates folders: "notas 1/a.pdf"
    // becomes "notas%201/a.pdf".
    if (!blank(FResource))
        url = juntaUrl(base, QString::fromLatin1(QUrl::toPercentEncoding(FResource, "/")));
    if (!FQueryParams.empty())
        url += QLatin1Char('?') + QString::fromLatin1(encodeQuery(FQueryParams));
    return url;
}

net::HttpRequest TFileManagerRequest::build(const QByteArray& method) const
{
    // Reads the state without changing it, so send can build the same call twice; the second time
    // the token is read afresh.
    net::HttpRequest r = TFunctions::GetNewHTTPRequest(Url());
    r.method = method;
    if (method == "POST" && !blank(FFile)) {
        if (!QFileInfo(FFile).isFile())
            throw QuillboxError(QStringLiteral("O arquivo %1 não foi encontrado.").arg(FFile));
        // A multipart body needs a type that names its own boundary, so a type set earlier must
        // not stay.
        r.removeHeader("Content-Type");
        net::MultipartPart file;
        file.name = "file";
        file.fileName = QFileInfo(FFile).fileName().toUtf8();
        file.filePath = FFile;
        file.contentType = TFunctions::GetFileMIMEType(FFile).toUtf8();
        file.transferEncoding = "binary";
        net::MultipartPart json;
        json.name = "json";
        json.data = FBody.value_or(QByteArray());
        json.contentType = "application/json; charset=utf-8";
        json.transferEncoding = "8bit";
        r.parts = {file, json};
    } else if ((method == "POST" || method == "PUT") && FBody) {
        r.body = *FBody;
    }
    return r;
}

bool TFileManagerRequest::RenewAccessToken(const QString& refused)
{
    // One lock for the whole process, since the token it protects is shared by the request
    // objects.
    static std::mutex renovacao;
    std::lock_guard lock(renovacao);
    // Two jobs may be refused with the same token T1. The first stores T2; the second, waiting at
    // the lock, then finds T2 instead of T1 and returns true without using the refresh token
    // again. Without a refused token this shortcut is skipped and the server is asked.
    if (!blank(refused)) {
        const QString atual = config().AccessToken();
        if (!blank(atual) && atual != refused)
            return true;
    }
    const QString refresh = config().RefreshToken();
    const QString auth = config().AuthServerURL();
    if (blank(refresh) || blank(auth))
        return false;
    net::HttpRequest r = TFunctions::GetNewHTTPRequest(juntaUrl(auth, QStringLiteral("refresh")));
    // With no access token in store the new request may carry the fallback account, but here the
    // refresh token must be the sole credential.
    r.basicUser.clear();
    r.basicPassword.clear();
    r.setHeader("Authorization", refresh.toUtf8());
    const net::HttpResponse answer = net::perform(r);
    if (answer.statusCode != 200)
        return false;
    const Json j = net::parseOrNull(corpoUtf8(answer));
    if (!j.is_object() || !j.contains("access") || !j["access"].is_string())
        return false;
    const QString access = net::toQString(j["access"]);
    if (blank(access) || !TQuillboxConfig::TokenValido(access))
        return false;
    // The scheme is stored with the token because later requests copy the value straight into the
    // header: an answer of "abc" is kept as "bearer abc".
    config().SetAccessToken(QStringLiteral("bearer ") + access);
    return true;
}

bool TFileManagerRequest::Execute(const QByteArray& method, bool ignore404)
{
    try {
        return send(method, ignore404);
    } catch (const std::exception& e) {
        // Without a response object there is nowhere to put the error, so the caller gets the
        // exception itself.
        if (!FResponse)
            throw;
        FResponse->AddError(mascarar(QString::fromUtf8(e.what())), QString());
        return false;
    }
}

bool TFileManagerRequest::send(const QByteArray& method, bool ignore404)
{
    FReturn.clear();
    FJSONValue.reset();
    const net::HttpRequest request = build(method);
    net::HttpResponse answer = net::perform(request);
    // The header is passed as sent, so the renewal can tell whether the stored token has changed
    // since.
    if (answer.statusCode == 403 && RenewAccessToken(QString::fromUtf8(request.header("Authorization"))))
        answer = net::perform(build(method)); // carries the renewed token; a second 403 stands
    FStatus = answer.statusCode;
    const bool ignorado = ignore404 && answer.statusCode == 404;
    bool result = answer.statusCode == 200 || answer.statusCode == 204 || ignorado;
    // From here on JSON is required: other answers are neither kept nor loaded, and add nothing to
    // the response.
    if (!ehJson(answer))
        return result;
    FReturn = QString::fromUtf8(corpoUtf8(answer));
    // Done for refused answers too, and before checkErrors, which takes the errors from these
    // rows.
    if (FDataSet && !blank(FReturn))
        carregarDataSetJson(*FDataSet, net::parseAnswer(FReturn.toUtf8()));
    if (!FResponse)
        return result;
    if (!result)
        checkErrors(answer);
    return FResponse->Succeeded();
}

// The errors of a refused answer: from the attached dataset's rows, last
// to first (each row removed), else the answer's "error".
void TFileManagerRequest::checkErrors(const net::HttpResponse& answer)
{
    if (FDataSet && FDataSet->active()) {
        FDataSet->last();
        while (!FDataSet->isEmpty()) {
            const Field* erro = FDataSet->findField(QStringLiteral("error"));
            FResponse->AddError(erro ? mascarar(erro->asString())
                                     : QStringLiteral("An error happened, but the error field is not declared in "
                                                      "the dataset!"),
                                QString());
            FDataSet->deleteRecord();
        }
        FDataSet->mergeChangeLog();
        return;
    }
    const Json j = net::parseOrNull(corpoUtf8(answer));
    if (j.is_object() && j.contains("error") && !j["error"].is_null())
        FResponse->AddError(mascarar(net::toQString(j["error"])), QString());
}

} // namespace orvo
