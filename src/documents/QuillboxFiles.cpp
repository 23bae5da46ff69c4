/*
 * Turns the file store's operations into HTTP calls, over two transports. Record operations use
 * the JSON requests of NovaRequisicao; uploads, file updates and downloads use the raw requests of
 * NovoClienteHTTP, and both choose the operator's token first and the fallback account second.
 * Refused create, update and lookup calls return false or 0, and a refused download gives an empty
 * device. Refused upload, signing, change and delete calls throw QuillboxError with the HTTP
 * status, after the service's text has been masked.
 */
#include "documents/QuillboxFiles.h"

#include "data/Configuracao.h"
#include "documents/Filter.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryFile>

namespace orvo {

using net::toStd;

namespace {

// These paths have no leading slash because the configured base address already ends with one.
const QString kArquivos = QStringLiteral("api/files/arquivos");
const QString kCadastros = QStringLiteral("api/files/cadastros");
const QString kPastas = QStringLiteral("api/files/pastas");
const QString kRelacionamentos = QStringLiteral("api/files/relacionamentopastas");

constexpr const char* kUserAgent = "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                   "(KHTML, like Gecko) Chrome/58.0.3029.96 Safari/537.36";
// Counts the characters kept from the body; the "..." comes on top, so an excerpt has at most 203.
constexpr qsizetype kExcerptChars = 200;

QString id(qint64 v)
{
    return QString::number(v);
}

QString apiUrl()
{
    // Read again for each request, so a changed address takes effect at the next call.
    return TQuillboxConfig::GetInstance().QuillboxApiUrl();
}

QuillboxRequestPtr requisicaoArquivos(const QString& resource)
{
    // Each operation gets a new request, so no suffix, parameter or body carries over from an
    // earlier one, and the credentials are those of the moment.
    QuillboxRequestPtr r = TQuillboxFiles::NovaRequisicao();
    r->BaseURL(apiUrl()).Resource(resource);
    return r;
}

// The first record of a list answer: an array, or an object with "data".
const Json* primeiroElemento(const Json* answer)
{
    // The result points into the answer and must not outlive it. No answer, something other than a
    // list, and an empty list all give null, which membroId turns into 0.
    if (!answer)
        return nullptr;
    const Json* list = answer;
    if (answer->is_object() && answer->contains("data"))
        list = &(*answer)["data"];
    if (!list->is_array() || list->empty())
        return nullptr;
    return &list->front();
}

qint64 membroId(const Json* obj, const char* name)
{
    // A missing member gives 0, the same value the callers return for a refused request.
    if (!obj || !obj->is_object() || !obj->contains(name))
        return 0;
    return net::jsonId((*obj)[name], name);
}

QString mascarar(const QString& text)
{
    return TQuillboxConfig::GetInstance().OcultarSegredos(text);
}

// Masked whole, then cut: a secret across the cut must not show in part.
QString excerto(const net::HttpResponse& r)
{
    // simplified() folds line breaks and runs of spaces into single spaces, so a whole error page
    // reads as one line.
    QString text = mascarar(toRestReply(r).content().simplified());
    if (text.size() > kExcerptChars)
        text = text.left(kExcerptChars) + QStringLiteral("...");
    return text;
}

QString linhaStatus(const net::HttpResponse& r)
{
    // The reason phrase may be empty, as it is in HTTP/2; the result is then "404" alone instead
    // of "404 Not Found".
    const QString reason = QString::fromUtf8(r.statusText).trimmed();
    return reason.isEmpty() ? QString::number(r.statusCode) : QString::number(r.statusCode) + QLatin1Char(' ') + reason;
}

QString statusEExcerto(const net::HttpResponse& r)
{
    const QString body = excerto(r);
    // The reason phrase is the server's text, so it is masked too. The body is appended after
    // arg() has run, so a "%1" inside it is not taken for a placeholder.
    QString text = QStringLiteral("O serviço respondeu %1").arg(mascarar(linhaStatus(r)));
    return body.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + body;
}

bool ehJson(const net::HttpResponse& r)
{
    return toRestReply(r).mediaType() == QLatin1String("application/json");
}

// The "error" members of an answer; empty when it has none.
QStringList errosDoJson(const Json& j)
{
    QStringList out;
    // A null "error" counts as none. In a list, each element is checked in order:
    // [{"error":"A"},{"x":1},{"error":"B"}] gives A and B.
    auto take = [&](const Json& obj) {
        if (obj.is_object() && obj.contains("error") && !obj["error"].is_null())
            out.append(net::toQString(obj["error"]));
    };
    if (j.is_array())
        for (const Json& e : j)
            take(e);
    else
        take(j);
    return out;
}

// The error text of a failed JSON request: "error" when present, else the
// answer's text.
QString erroDaRequisicao(IQuillboxRequestContract& r)
{
    if (const Json* j = r.JSONValue()) {
        const QStringList errors = errosDoJson(*j);
        if (!errors.isEmpty())
            return mascarar(errors.join(QStringLiteral("\r\n")));
    }
    // Reached when the answer is not JSON or has no "error". The text is masked but not shortened;
    // a blank one is replaced by the status, so the user never gets an empty message.
    const QString content = r.Content();
    if (content.trimmed().isEmpty())
        return QStringLiteral("O serviço respondeu %1.").arg(r.StatusCode());
    return mascarar(content);
}

void comCredenciais(net::HttpRequest& r)
{
    // The stored token already starts with "Bearer " and is sent as it is. This is the same choice
    // NovaRequisicao makes for JSON requests, so a change to the rule belongs in both.
    const QString token = TQuillboxConfig::GetInstance().AccessToken();
    if (!token.trimmed().isEmpty()) {
        r.setHeader("Authorization", token.toUtf8());
    } else if (usaContaReserva()) {
        r.basicUser = configuracao().quillboxUsuarioReserva;
        r.basicPassword = configuracao().quillboxSenhaReserva;
    }
}

} // namespace

QString tipoMimeDoArquivo(const QString& path)
{
    // MatchExtension looks only at the name and does not open the file: a PDF renamed to .txt
    // counts as text/plain.
    const QMimeType t = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return t.isValid() && !t.isDefault() ? t.name() : QStringLiteral("application/octet-stream");
}

net::HttpRequest clienteHttpArquivos(int timeoutMs)
{
    net::HttpRequest r;
    r.connectTimeoutMs = timeoutMs;
    r.idleTimeoutMs = timeoutMs;
    r.userAgent = kUserAgent;
    r.followRedirects = true;
    r.extraCaFile = configuracao().arquivoCAExtra;
    // The two limits are separate, so a large download written to a sink is not held to the size
    // allowed for a JSON answer.
    r.maxBodyBytes = limiteRespostaJson();
    r.maxSinkBytes = limiteDownload();
    r.setHeader("Connection", "Keep-Alive");
    // A default for JSON bodies: the multipart callers remove it and baixar replaces it.
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    r.setHeader("Content-Encoding", "utf-8");
    return r;
}

qint64 limiteDownload()
{
    // Shifting by 20 multiplies by 1048576, so 100 MB gives 104857600. The cast comes first
    // because 4096 MB would already overflow a 32-bit int.
    return qint64(configuracao().limiteDownloadMB) << 20;
}

bool usaContaReserva()
{
    // Basic authentication only encodes the password, so the account goes out over https alone. An
    // empty address fails the prefix test as well.
    return !configuracao().quillboxUsuarioReserva.isEmpty()
           && apiUrl().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString textoErroResposta(const net::HttpResponse& resposta)
{
    // An answer of another type, such as a proxy's HTML page, gives only its status line, for
    // example "502 Bad Gateway", without the body.
    if (!ehJson(resposta))
        return mascarar(linhaStatus(resposta));
    const Json j = net::parseOrNull(corpoUtf8(resposta));
    // A body that does not parse is treated like JSON without "error": the status and an excerpt
    // are shown.
    const QStringList errors = j.is_discarded() ? QStringList() : errosDoJson(j);
    if (errors.isEmpty())
        return statusEExcerto(resposta);
    return mascarar(errors.join(QStringLiteral("\r\n")));
}

QuillboxFilesPtr TQuillboxFiles::New()
{
    return std::make_shared<TQuillboxFiles>();
}

// ------------------------------------------------------------ transport

QuillboxRequestPtr TQuillboxFiles::NovaRequisicao()
{
    if (!TQuillboxConfig::GetInstance().AccessToken().trimmed().isEmpty())
        return TQuillboxRequest::New(true);
    // The fallback account is only put on a request created with false, so it never meets the
    // operator's token on the same request.
    QuillboxRequestPtr r = TQuillboxRequest::New(false);
    if (usaContaReserva())
        r->BasicAuthentication(configuracao().quillboxUsuarioReserva, configuracao().quillboxSenhaReserva);
    return r;
}

net::HttpRequest TQuillboxFiles::NovoClienteHTTP()
{
    // Uses the file timeout, whose default is 900000 ms against 120000 ms for JSON requests,
    // because contents take longer to transfer.
    net::HttpRequest r = clienteHttpArquivos(TQuillboxConfig::GetInstance().FileTimeout());
    comCredenciais(r);
    return r;
}

void TQuillboxFiles::LevantarErroResposta(const net::HttpResponse& resposta)
{
    // The status travels with the text so that isConflict() can recognise a 409.
    throw QuillboxError(textoErroResposta(resposta), resposta.statusCode);
}

std::vector<net::MultipartPart> TQuillboxFiles::CorpoMultipart(const TQuillboxFilesArquivo& arquivo)
{
    // Checked before anything is sent; a folder fails as well as a missing path. The exception
    // also leaves AtualizarArquivo, which otherwise reports failure by returning false.
    if (!QFileInfo(arquivo.Arquivo).isFile())
        throw QuillboxError(QStringLiteral("O arquivo %1 não foi encontrado.").arg(arquivo.Arquivo));
    net::MultipartPart file;
    file.name = "file";
    // Only the last part of the path is used as the part's name: "docs/a.pdf" is sent as "a.pdf".
    file.fileName = QFileInfo(arquivo.Arquivo).fileName().toUtf8();
    // The part holds the path and not the bytes, so the file must stay in place until the request
    // has been performed.
    file.filePath = arquivo.Arquivo;
    file.contentType = tipoMimeDoArquivo(arquivo.Arquivo).toUtf8();
    file.transferEncoding = "binary";
    net::MultipartPart json;
    json.name = "json";
    json.data = QByteArray::fromStdString(arquivo.toJson().dump());
    json.contentType = "application/json; charset=utf-8";
    json.transferEncoding = "8bit";
    return {file, json};
}

// ------------------------------------------------------------ operations

bool TQuillboxFiles::AtualizarArquivo(std::unique_ptr<TQuillboxFilesArquivo> arquivo)
{
    net::HttpRequest r = NovoClienteHTTP();
    r.method = "PATCH";
    r.url = apiUrl() + kArquivos + QLatin1Char('/') + id(arquivo->Id);
    // The default JSON type must go, because a multipart body needs its own Content-Type naming
    // the boundary between the parts.
    r.removeHeader("Content-Type");
    r.parts = CorpoMultipart(*arquivo);
    const net::HttpResponse answer = net::perform(r);
    return answer.statusCode == 200 || answer.statusCode == 204;
}

bool TQuillboxFiles::AtualizarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro)
{
    // The record must not be null. The function owns it and frees it on return, whatever the
    // outcome.
    auto r = requisicaoArquivos(kCadastros);
    return r->ResourceSuffix(id(cadastro->Id)).AddBody(cadastro->toJson()).Put();
}

// The content goes to disk as it arrives, never whole into memory.
std::unique_ptr<QIODevice> TQuillboxFiles::baixar(const QString& caminho)
{
    // The X's are replaced to make a unique name. QTemporaryFile deletes its file when destroyed,
    // so an exception further down removes it as the unique_ptr unwinds.
    auto arquivo = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvane-XXXXXX")));
    if (!arquivo->open())
        throw QuillboxError(QStringLiteral("Não foi possível criar o arquivo temporário do download (%1).")
                                .arg(arquivo->errorString()));
    net::HttpRequest r = NovoClienteHTTP();
    r.url = apiUrl() + caminho;
    r.setHeader("Content-Type", "application/octed-stream");
    // The request borrows this pointer; the device stays owned here and outlives the perform()
    // call.
    r.bodySink = arquivo.get();
    r.cancel = std::make_shared<net::HttpCancel>(); // the wait window may offer to cancel it
    const net::HttpResponse answer = net::perform(r);
    // On another status the sink may hold the service's error page; emptying it keeps the caller
    // from taking that page for the file.
    if (answer.statusCode != 200)
        arquivo->resize(0);
    // Flushing makes a late write error, such as a full disk, show up here and not in the caller.
    // The rewind lets the caller read from the first byte.
    if (!arquivo->flush() || !arquivo->seek(0))
        throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo recebido (%1).").arg(arquivo->errorString()));
    return arquivo;
}

std::unique_ptr<QIODevice> TQuillboxFiles::DownloadArquivo(qint64 idArquivo)
{
    return baixar(kArquivos + QLatin1Char('/') + id(idArquivo) + QStringLiteral("/download"));
}

std::unique_ptr<QIODevice> TQuillboxFiles::DownloadArquivoPAdES(qint64 idArquivo)
{
    return baixar(kArquivos + QLatin1Char('/') + id(idArquivo) + QStringLiteral("/download/pades"));
}

qint64 TQuillboxFiles::CriarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro)
{
    auto r = requisicaoArquivos(kCadastros);
    if (!r->AddBody(cadastro->toJson()).Post())
        return 0;
    // An accepted answer without "cod_cad" also gives 0.
    return membroId(r->JSONValue(), "cod_cad");
}

bool TQuillboxFiles::RelacionarPastas(const QString& idPastaPai, const QString& idPastaFilho)
{
    Json body = Json::object();
    // The ids are sent as JSON strings, whereas ExcluirRelacionamentoPastas takes numbers and puts
    // them in the path.
    body["pai_pas_rep"] = toStd(idPastaPai);
    body["filho_pas_rep"] = toStd(idPastaFilho);
    return requisicaoArquivos(kRelacionamentos)->AddBody(body).Post();
}

qint64 TQuillboxFiles::CriarPastaNoCadastro(std::unique_ptr<TQuillboxFilesPasta> pasta)
{
    // Two requests in sequence: the first finds the root folder of the registration named in the
    // record, the second creates the new folder under it.
    const qint64 raiz = ConsultarPastaRaiz(pasta->Cadastro);
    auto r = requisicaoArquivos(kPastas);
    if (!r->ResourceSuffix(id(raiz)).AddBody(pasta->toJson()).Post())
        return 0;
    return membroId(r->JSONValue(), "cod_pas");
}

qint64 TQuillboxFiles::CriarSubPasta(std::unique_ptr<TQuillboxFilesPasta> pasta, qint64 idPastaPai)
{
    // The caller already knows the parent here, so the root lookup of CriarPastaNoCadastro is not
    // needed.
    auto r = requisicaoArquivos(kPastas);
    if (!r->ResourceSuffix(id(idPastaPai)).AddBody(pasta->toJson()).Post())
        return 0;
    return membroId(r->JSONValue(), "cod_pas");
}

qint64 TQuillboxFiles::UploadArquivo(std::unique_ptr<TQuillboxFilesArquivo> arquivo)
{
    net::HttpRequest r = NovoClienteHTTP();
    r.method = "POST";
    r.url = apiUrl() + kArquivos;
    r.removeHeader("Content-Type");
    r.parts = CorpoMultipart(*arquivo);
    // The parts already hold the path and the finished JSON text, so the record can be released
    // before a long transfer.
    arquivo.reset();
    const net::HttpResponse answer = net::perform(r);
    if (answer.statusCode != 200 && answer.statusCode != 201 && answer.statusCode != 204)
        LevantarErroResposta(answer);
    const Json j = net::parseOrNull(corpoUtf8(answer));
    // Here the service has already accepted the upload. The exception carries the 2xx status,
    // which tells this case from a refusal.
    if (!j.is_object() || !j.contains("cod_arq"))
        throw QuillboxError(QStringLiteral("O serviço aceitou o arquivo mas não informou o seu código (cod_arq)."),
                            answer.statusCode);
    return net::jsonId(j["cod_arq"], "cod_arq");
}

QString TQuillboxFiles::JuntarFiltros(const QStringList& filtros)
{
    QString out;
    for (const QString& f : filtros) {
        // The separator goes only between filters: "a,eq,1" and "b,eq,2" give "a,eq,1;b,eq,2", and
        // an empty list gives an empty string.
        if (!out.isEmpty())
            out += QLatin1Char(';');
        out += f;
    }
    return out;
}

qint64 TQuillboxFiles::ConsultarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro)
{
    QStringList filtros;
    // A blank field is left out, which widens the search instead of looking for blank values.
    // Origem "X" and Sistema "Y" with no Tabela give "origem_cad,eq,X;sistema_cad,eq,Y". Each
    // value is checked first, as it is placed unescaped among the "," and ";" separators.
    auto linha = [&](const char* campo, const QString& valor) {
        if (valor.trimmed().isEmpty())
            return;
        validarValorFiltro(valor);
        filtros.append(QLatin1String(campo) + QStringLiteral(",eq,") + valor);
    };
    linha("origem_cad", cadastro->Origem);
    linha("tabela_cad", cadastro->Tabela);
    linha("sistema_cad", cadastro->Sistema);
    // The filters hold their own copies of the values, so the record is no longer needed.
    cadastro.reset();

    auto r = requisicaoArquivos(kCadastros);
    if (!filtros.isEmpty())
        r->AddParam(QStringLiteral("fields"), JuntarFiltros(filtros));
    if (!r->Get())
        return 0;
    const Json* answer = r->JSONValue();
    if (!answer)
        return 0;
    // Unwraps "data" as primeiroElemento does, but keeps the whole list because its size matters
    // below.
    const Json* list = answer->is_object() && answer->contains("data") ? &(*answer)["data"] : answer;
    if (!list->is_array() || list->empty())
        return 0;
    // An ambiguous match raises instead of picking one, so the caller never works on the wrong
    // registration.
    if (list->size() > 1)
        throw QuillboxError(QStringLiteral("A consulta retornou mais de 1 cadastro!"));
    return membroId(&list->front(), "cod_cad");
}

qint64 TQuillboxFiles::ConsultarPastaRaiz(qint64 idCadastro)
{
    auto r = requisicaoArquivos(kCadastros + QLatin1Char('/') + id(idCadastro) + QStringLiteral("/pastas"));
    // Asks only for the folder marked as root; 0 means that the request was refused or that no
    // such folder came back.
    r->AddParam(QStringLiteral("fields"), QStringLiteral("raiz_pas,eq,S"));
    if (!r->Get())
        return 0;
    return membroId(primeiroElemento(r->JSONValue()), "cod_pas");
}

qint64 TQuillboxFiles::ConsultarPastaPorDescricao(const QString& descricao, qint64 idCadastro)
{
    // The description becomes part of the filter text, so it is checked before the request is
    // built. If several folders share it, the first in the answer is used, unlike in
    // ConsultarCadastro.
    validarValorFiltro(descricao);
    auto r = requisicaoArquivos(kCadastros + QLatin1Char('/') + id(idCadastro) + QStringLiteral("/pastas"));
    r->AddParam(QStringLiteral("fields"), QStringLiteral("descr_pas,eq,") + descricao);
    if (!r->Get())
        return 0;
    return membroId(primeiroElemento(r->JSONValue()), "cod_pas");
}

QString TQuillboxFiles::CertificadoBase64(QIODevice& certificado)
{
    // The device may have been read before, so it is rewound; a sequential one, such as a pipe,
    // cannot seek and is read from where it stands.
    if (!certificado.isSequential())
        certificado.seek(0);
    return QString::fromLatin1(certificado.readAll().toBase64());
}

void TQuillboxFiles::AssinarArquivo(QIODevice& certificado, const QString& senhaCertificado, qint64 idArquivo)
{
    Json body = Json::object();
    body["senha"] = toStd(senhaCertificado);
    body["certificado"] = toStd(CertificadoBase64(certificado));
    auto r = requisicaoArquivos(kArquivos + QLatin1Char('/') + id(idArquivo) + QStringLiteral("/assinar"));
    // The body holds the certificate and its password, so it is marked as credentials.
    if (r->AddBody(body, TBodyKind::Credentials).Post())
        return;
    // The configuration does not know this password, so it is passed along to be masked in case
    // the service repeats it in its answer.
    QString text = TQuillboxConfig::GetInstance().OcultarSegredos(r->Content(), {senhaCertificado});
    if (text.trimmed().isEmpty())
        text = QStringLiteral("O serviço respondeu %1 à assinatura do arquivo.").arg(r->StatusCode());
    throw QuillboxError(text, r->StatusCode());
}

void TQuillboxFiles::AlterarArquivo(const Json& alteracao, qint64 idArquivo)
{
    // The body holds just the members to change. A normal return means the change was accepted; a
    // refusal raises with the service's text.
    auto r = requisicaoArquivos(kArquivos + QLatin1Char('/') + id(idArquivo));
    if (!r->AddBody(alteracao).Patch())
        throw QuillboxError(erroDaRequisicao(*r), r->StatusCode());
}

void TQuillboxFiles::MarcarParaAssinar(qint64 idArquivo)
{
    // The inner pair starts with a string, so the JSON library builds an object,
    // {"assinar_arq":"S"}, and not an array.
    AlterarArquivo(Json{{"assinar_arq", "S"}}, idArquivo);
}

void TQuillboxFiles::OcultarArquivo(qint64 idArquivo)
{
    AlterarArquivo(Json{{"oculto_arq", "S"}}, idArquivo);
}

void TQuillboxFiles::MoverArquivo(qint64 idArquivo, qint64 idPasta)
{
    // The folder id is sent as a JSON number: folder 12 gives {"cod_pas_arq":12}.
    AlterarArquivo(Json{{"cod_pas_arq", idPasta}}, idArquivo);
}

void TQuillboxFiles::excluir(const QString& caminho)
{
    // Shared by all the delete operations, which differ only in the path; a refusal raises, so
    // returning means the service accepted it.
    auto r = requisicaoArquivos(caminho);
    if (!r->Delete())
        throw QuillboxError(erroDaRequisicao(*r), r->StatusCode());
}

void TQuillboxFiles::ExcluirArquivo(qint64 idArquivo)
{
    excluir(kArquivos + QLatin1Char('/') + id(idArquivo));
}

void TQuillboxFiles::ExcluirPasta(qint64 idPasta)
{
    excluir(kPastas + QLatin1Char('/') + id(idPasta));
}

void TQuillboxFiles::ExcluirCadastro(qint64 idCadastro)
{
    excluir(kCadastros + QLatin1Char('/') + id(idCadastro));
}

void TQuillboxFiles::ExcluirRelacionamentoPastas(qint64 idPastaPai, qint64 idPastaFilho)
{
    // The order matters, parent first: parent 5 and child 8 give
    // "api/files/relacionamentopastas/pastas/5/8".
    excluir(kRelacionamentos + QStringLiteral("/pastas/") + id(idPastaPai) + QLatin1Char('/') + id(idPastaFilho));
}

} // namespace orvo
