/*
 * Turns calls on files, registrations and folders into HTTP requests to the file server and its
 * JSON answers back into the models. Identifiers pass through idDoCaminho before they enter a
 * path. Plain JSON calls go through TFileManagerRequest, while downloads and PDF compression build
 * a net::HttpRequest whose body streams straight to disk. Failures reach the caller as an
 * exception, as errors in a ResponsePtr or as an empty or false result, depending on the method.
 * The background overloads run their blocking namesakes and share one response between the job and
 * its callback. The server instance and the opener are process-wide, each behind its own mutex.
 */
#include "documents/FileServer.h"

#include "documents/PastaTemporaria.h"
#include "documents/QuillboxError.h"
#include "documents/QuillboxFiles.h"
#include "documents/QuillboxRequest.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/Wait.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>
#include <atomic>

namespace orvo {

namespace {

std::mutex g_servidorLock;
// Null before the first GetInstance and again after Release; read and written under
// g_servidorLock.
std::shared_ptr<TServer> g_servidor;

std::mutex g_abridorLock;
// Replaceable through definirAbridor, so access needs g_abridorLock. An empty function is allowed
// and turns opening into a no-op.
TArquivo::Abridor g_abridor = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

// The desktop is asked on the main thread, also from a background job.
void abre(const QString& path)
{
    TArquivo::Abridor a;
    {
        // The opener is copied under the lock and called after it is released. The mutex is not
        // recursive, so an opener that called definirAbridor while it was held would deadlock.
        std::lock_guard lock(g_abridorLock);
        a = g_abridor;
    }
    // Calling an empty std::function would throw. The lambda borrows a and path by reference, so
    // it has to finish before this function returns.
    if (a)
        naThreadPrincipal([&] { a(path); });
}

// Identifiers go into paths: only decimal digits pass.
QString idDoCaminho(const QString& id)
{
    const QString t = id.trimmed();
    bool ok = false;
    // The whole trimmed text has to parse as a 64-bit number, and printing the number again gives
    // one canonical form: " 0012 " becomes "12", while "12/3", "" and "-1" throw. Zero passes.
    const qint64 n = t.toLongLong(&ok);
    if (!ok || n < 0)
        throw QuillboxError(QStringLiteral("Identificador inválido: \"%1\".").arg(id));
    return QString::number(n);
}

// Numeric twin of the check above: the sign is the one thing left to test, since a qint64 prints
// as plain digits.
QString idDoCaminho(qint64 id)
{
    if (id < 0)
        throw QuillboxError(QStringLiteral("Identificador inválido: \"%1\".").arg(id));
    return QString::number(id);
}

// For id 12 and "/download" the path below FileServerURL is "arquivos/12/download". A negative id
// throws here, before a request exists.
QString urlDoArquivo(qint64 id, const QString& sufixo)
{
    return juntaUrl(TFileManagerConfig::GetInstance().FileServerURL(), QStringLiteral("arquivos/") + idDoCaminho(id) + sufixo);
}

// Gives null for a non-object, a missing member or a JSON null, so callers test one pointer. The
// result points into j and is valid only while j lives.
const Json* membroDe(const Json& j, const char* name)
{
    return j.is_object() && j.contains(name) && !j[name].is_null() ? &j[name] : nullptr;
}

// Trimmed and compared without regard to case, so " s " counts as yes. A missing member counts as
// no.
bool marcadoSim(const Json& j, const char* name)
{
    const Json* v = membroDe(j, name);
    return v && net::jsonText(*v, name).trimmed().toUpper() == QLatin1String("S");
}

// The headers alone don't decide: the saved file must also start with the four bytes "%PDF". A
// file shorter than that reads fewer bytes and fails the comparison.
bool ehPdf(const net::HttpResponse& answer, const QString& path)
{
    if (answer.statusCode != 200 || toRestReply(answer).mediaType() != QLatin1String("application/pdf"))
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == "%PDF";
}

// The counter separates names made in this process and the eight UUID digits separate those of
// other processes sharing the folder. "Relatório.pdf" gives "comprimido-1-", eight hex digits,
// then "-relatorio.pdf". The last two values go in through a single arg call, so a "%2" inside the
// file name is not taken for a placeholder.
QString nomeComprimido(const QString& original)
{
    static std::atomic<int> serie{0};
    const QString base = QFileInfo(original).completeBaseName();
    return QStringLiteral("comprimido-%1-%2-%3.pdf")
        .arg(++serie)
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8), TGrArquivo::FormatFileName(base));
}

} // namespace

// ------------------------------------------------------------ TArquivo

TArquivo::Abridor TArquivo::definirAbridor(Abridor abridor)
{
    // After the swap the parameter holds the previous opener, which is returned so that the caller
    // can put it back later.
    std::lock_guard lock(g_abridorLock);
    std::swap(g_abridor, abridor);
    return abridor;
}

void TArquivo::Abrir(const QString& path)
{
    abre(path);
}

TArquivo::~TArquivo()
{
    // Runs when the last shared_ptr goes. The background jobs below capture one, so this cannot
    // happen in the middle of such a job, and no lock is taken.
    for (const QString& f : FTempFiles)
        QFile::remove(f);
}

qint64 TArquivo::MaxFileSize() const
{
    // Locked because an upload on a pool thread may read the limit while another thread sets it.
    std::lock_guard lock(FLock);
    return FMaxFileSize;
}

void TArquivo::SetMaxFileSize(qint64 bytes)
{
    std::lock_guard lock(FLock);
    // A negative limit is stored as 0, so UploadFile has a single value meaning "no limit".
    FMaxFileSize = bytes > 0 ? bytes : 0;
}

// AIdRegister is used as a file identifier here, unlike in GetFiles, where it names a
// registration. A negative one throws instead of giving the empty record.
TGrArquivo TArquivo::GetFile(qint64 AIdRegister)
{
    FileManagerRequestPtr r = TFileManagerRequest::New();
    if (!r->Resource(QStringLiteral("arquivos/") + idDoCaminho(AIdRegister)).Get())
        return {};
    return TGrArquivo::fromJson(r->JSONValue());
}

// Array elements that are not objects are skipped by arquivosDoJson, so the list can be shorter
// than the answer.
std::vector<TGrArquivo> TArquivo::GetFiles(qint64 AIdRegister)
{
    FileManagerRequestPtr r = TFileManagerRequest::New();
    if (!r->Resource(QStringLiteral("cadastros/") + idDoCaminho(AIdRegister) + QStringLiteral("/arquivos")).Get())
        return {};
    return arquivosDoJson(r->JSONValue());
}

// Adds its errors to the response passed in, or to a new one when that is null, which lets
// UploadFiles collect several uploads in one object.
ResponsePtr TArquivo::UploadFile(TGrArquivo& AFile, ResponsePtr AResponse)
{
    if (!AResponse)
        AResponse = TResponse::New();
    const qint64 limite = MaxFileSize();
    // Compares the Tamanho held in the record, not the size on disk. With a limit of 1000, a
    // Tamanho of 1000 goes through and 1001 is refused.
    if (limite > 0 && AFile.Tamanho > limite) {
        AResponse->AddError(QStringLiteral("O tamanho máximo permitido é de ") + TFunctions::FormatFileSize(limite),
                            QString());
        return AResponse;
    }
    FileManagerRequestPtr r = TFileManagerRequest::New(AResponse);
    r->Clear().Resource(QStringLiteral("arquivos")).AddFile(AFile.Path).AddBody(AFile.toJson());
    if (r->Post()) {
        // The file has already been posted at this point, so an unreadable "cod_arq" becomes an
        // error in the response instead of an exception, and AFile.Id keeps its old value. A
        // missing or null "cod_arq" also leaves it unchanged, without an error.
        try {
            const Json& answer = r->JSONValue();
            if (const Json* id = membroDe(answer, "cod_arq"))
                AFile.Id = idDoServico(*id, "cod_arq");
        } catch (const std::exception& e) {
            AResponse->AddError(QString::fromUtf8(e.what()), QString());
        }
    }
    return AResponse;
}

ResponsePtr TArquivo::UploadFiles(std::vector<TGrArquivo>& AFiles)
{
    ResponsePtr r = TResponse::New();
    // A file refused for its size adds an error and the loop goes on to the next one.
    for (TGrArquivo& f : AFiles)
        UploadFile(f, r);
    return r;
}

// AFile is changed only in the last two assignments, after the result is on disk and has passed
// ehPdf, so every earlier exit leaves it pointing at the original. Exceptions end up as errors in
// the response.
ResponsePtr TArquivo::CompressFile(TGrArquivo& AFile, ResponsePtr AResponse)
{
    if (!AResponse)
        AResponse = TResponse::New();
    try {
        if (!QFileInfo(AFile.Path).isFile())
            throw QuillboxError(QStringLiteral("O arquivo %1 não foi encontrado.").arg(AFile.Path));
        const QString destino = CaminhoSeguroEm(PastaTemporariaPrivada(), nomeComprimido(AFile.Path));
        net::HttpRequest req = TFunctions::GetNewHTTPRequest(
            juntaUrl(TFileManagerConfig::GetInstance().FileServerURL(), QStringLiteral("arquivos/pdf/compress")));
        req.method = "POST";
        // A multipart body needs a Content-Type naming its own boundary; one set beforehand would
        // not match the parts.
        req.removeHeader("Content-Type");
        net::MultipartPart file;
        file.name = "file";
        file.fileName = QFileInfo(AFile.Path).fileName().toUtf8();
        file.filePath = AFile.Path;
        file.contentType = "application/pdf";
        file.transferEncoding = "binary";
        req.parts = {file};
        // QSaveFile writes to a temporary file and puts it at destino only on commit, so an
        // exception or an error status leaves nothing there.
        QSaveFile saida(destino);
        if (!saida.open(QIODevice::WriteOnly))
            throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo comprimido (%1).").arg(saida.errorString()));
        req.bodySink = &saida;
        const net::HttpResponse answer = net::perform(req);
        if (answer.statusCode != 200) {
            saida.cancelWriting();
            AResponse->AddError(textoErroResposta(answer), QString());
            return AResponse;
        }
        if (!saida.commit())
            throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo comprimido (%1).").arg(saida.errorString()));
        // Must come after commit, because ehPdf reopens the file by its final path.
        if (!ehPdf(answer, destino)) {
            QFile::remove(destino);
            AResponse->AddError(QStringLiteral("O serviço não devolveu um PDF comprimido; o arquivo original foi mantido."),
                                QString());
            return AResponse;
        }
        AFile.Path = destino;
        AFile.Tamanho = QFileInfo(destino).size();
    } catch (const std::exception& e) {
        AResponse->AddError(QString::fromUtf8(e.what()), QString());
    }
    return AResponse;
}

namespace {

// The size the listing gave, when it gave one.
qint64 tamanhoListado(const TGrArquivo& a)
{
    return a.Tamanho > 0 ? a.Tamanho : -1;
}

// The content written to `destino` as it arrives; on any failure the file
// is removed, so nothing partial is kept.
void baixaPara(net::HttpRequest req, const QString& destino)
{
    // Clears the destination path on each exit that does not set manter, exceptions included. It
    // is declared before saida and therefore destroyed after it, so the QSaveFile has dropped its
    // own temporary file by the time the path is removed.
    struct Reserva {
        QString caminho;
        bool manter = false;
        ~Reserva()
        {
            if (!manter)
                QFile::remove(caminho);
        }
    } reserva{destino};
    QSaveFile saida(destino);
    if (!saida.open(QIODevice::WriteOnly))
        throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo %1 (%2).").arg(destino, saida.errorString()));
    req.bodySink = &saida;
    const net::HttpResponse answer = net::perform(req);
    if (answer.statusCode != 200) {
        saida.cancelWriting();
        throw QuillboxError(textoErroResposta(answer), answer.statusCode);
    }
    if (!saida.commit())
        throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo %1 (%2).").arg(destino, saida.errorString()));
    // Only a committed file is kept; moving this line above commit would leave a leftover behind
    // when commit fails.
    reserva.manter = true;
}

} // namespace

// Checks and request building come before ReservaArquivoEm, so a refused name, a disallowed type
// or a negative id throws before a destination is reserved.
QString TArquivo::DownloadFile(const TGrArquivo& AFile, const QString& ADownloadPath,
                               const std::shared_ptr<net::HttpCancel>& ACancel)
{
    // A path of blanks counts as no path and selects the open-and-delete-later mode.
    const bool temporario = ADownloadPath.trimmed().isEmpty();
    const QString pasta = temporario ? TFunctions::GetTempDirectory() : ADownloadPath;
    const QString nome = NomeSimplesDeArquivo(AFile.Nome());
    // What is opened for viewing is a document of a known kind, never a
    // program or a page that runs scripts.
    if (temporario && !TFunctions::PodeAbrirTipo(nome))
        throw QuillboxError(QStringLiteral("O arquivo %1 não pode ser aberto: o tipo de arquivo não é permitido.").arg(nome));
    net::HttpRequest req = TFunctions::GetNewHTTPRequest(urlDoArquivo(AFile.Id, QStringLiteral("/download")));
    req.announcedBytes = tamanhoListado(AFile);
    req.cancel = ACancel;
    const QString destino = ReservaArquivoEm(pasta, nome);
    baixaPara(std::move(req), destino);
    if (temporario) {
        {
            // The lock covers the append alone. abre goes through the main thread, which may
            // itself be waiting for FLock in MaxFileSize. The path is listed before opening, so it
            // is deleted later even when EhCopiaDoPrograma says no.
            std::lock_guard lock(FLock);
            FTempFiles.append(destino);
        }
        if (EhCopiaDoPrograma(destino))
            abre(destino);
    }
    return destino;
}

// Nothing is opened or added to FTempFiles here. QTemporaryFile deletes its file when destroyed,
// so the returned pointer owns the data on disk too, and a throw on the way out cleans up by
// itself.
std::unique_ptr<QIODevice> TArquivo::DownloadFile(bool AGerarLinkAssinatura, qint64 AFileId,
                                                  const std::shared_ptr<net::HttpCancel>& ACancel)
{
    const QString sufixo = AGerarLinkAssinatura ? QStringLiteral("/download?gerar_link_assinatura=S") : QStringLiteral("/download");
    net::HttpRequest req = TFunctions::GetNewHTTPRequest(urlDoArquivo(AFileId, sufixo));
    req.cancel = ACancel;
    auto arquivo = std::make_unique<QTemporaryFile>(TFunctions::GetTempDirectory() + QStringLiteral("download-XXXXXX"));
    if (!arquivo->open())
        throw QuillboxError(QStringLiteral("Não foi possível criar o arquivo temporário do download (%1).")
                                .arg(arquivo->errorString()));
    req.bodySink = arquivo.get();
    const net::HttpResponse answer = net::perform(req);
    if (answer.statusCode != 200)
        throw QuillboxError(textoErroResposta(answer), answer.statusCode);
    // Receiving the body leaves the position at its end; without the seek the caller's first read
    // would return nothing.
    if (!arquivo->flush() || !arquivo->seek(0))
        throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo recebido (%1).").arg(arquivo->errorString()));
    return arquivo;
}

// Runs in sequence and stops at the first exception; files already saved to a given folder stay
// there.
void TArquivo::DownloadFiles(qint64 AIdRegister, const QString& ADownloadPath)
{
    for (const TGrArquivo& f : GetFiles(AIdRegister))
        DownloadFile(f, ADownloadPath);
}

// Sends the whole record, not just the changed fields, so AFile should come filled in. A negative
// Id ends as an error in the response, since idDoCaminho runs inside the try.
ResponsePtr TArquivo::EditFile(const TGrArquivo& AFile, ResponsePtr AResponse)
{
    if (!AResponse)
        AResponse = TResponse::New();
    try {
        TFileManagerRequest::New(AResponse)->Resource(QStringLiteral("arquivos/") + idDoCaminho(AFile.Id)).AddBody(AFile.toJson()).Put();
    } catch (const std::exception& e) {
        AResponse->AddError(QString::fromUtf8(e.what()), QString());
    }
    return AResponse;
}

bool TArquivo::DeleteFileById(qint64 AFileId)
{
    // Answers false for a negative id, where idDoCaminho would throw.
    if (AFileId < 0)
        return false;
    ResponsePtr r = TResponse::New();
    const bool ok = TFileManagerRequest::New(r)->Resource(QStringLiteral("arquivos/") + idDoCaminho(AFileId)).Delete();
    return ok && r->Succeeded();
}

void TArquivo::emSegundoPlano(std::function<void()> trabalho, std::function<void()> depois)
{
    TWait::Create(QString())->SetShowScreen(false).SetMainProcess(std::move(trabalho)).SetFinallyProcess(std::move(depois)).Start();
}

// Call it on an object owned by a shared_ptr, as TServer does, or shared_from_this throws.
// AFileItem must not be null; the job writes to it on another thread, so leave it alone until the
// callback. Both lambdas hold the same r, which is how the callback sees the job's errors.
void TArquivo::UploadFile(ArquivoPtr AFileItem, AoTerminar ACallBack)
{
    ResponsePtr r = TResponse::New();
    emSegundoPlano([self = shared_from_this(), AFileItem, r] { self->UploadFile(*AFileItem, r); },
                   [r, AFileItem, ACallBack] {
                       if (ACallBack)
                           ACallBack(r, AFileItem);
                   });
}

// Same sharing of r and AFileItem as in the background UploadFile; Path and Tamanho may change
// while the job runs.
void TArquivo::CompressFile(ArquivoPtr AFileItem, AoTerminar ACallBack)
{
    ResponsePtr r = TResponse::New();
    emSegundoPlano([self = shared_from_this(), AFileItem, r] { self->CompressFile(*AFileItem, r); },
                   [r, AFileItem, ACallBack] {
                       if (ACallBack)
                           ACallBack(r, AFileItem);
                   });
}

void TArquivo::EditFile(ArquivoPtr AFile, AoResponder ACallBack)
{
    ResponsePtr r = TResponse::New();
    emSegundoPlano([self = shared_from_this(), AFile, r] { self->EditFile(*AFile, r); },
                   [r, ACallBack] {
                       if (ACallBack)
                           ACallBack(r);
                   });
}

// Deletes a single file despite the plural. It makes its own request instead of using
// DeleteFileById because that one returns a bool and would lose the error texts meant for the
// callback.
void TArquivo::DeleteFiles(qint64 AIdFile, AoResponder ACallBack)
{
    ResponsePtr r = TResponse::New();
    emSegundoPlano(
        [self = shared_from_this(), AIdFile, r] {
            try {
                TFileManagerRequest::New(r)->Resource(QStringLiteral("arquivos/") + idDoCaminho(AIdFile)).Delete();
            } catch (const std::exception& e) {
                r->AddError(QString::fromUtf8(e.what()), QString());
            }
        },
        [r, ACallBack] {
            if (ACallBack)
                ACallBack(r);
        });
}

// ------------------------------------------------------------ TCadastro

TGrCadastro& TCadastro::CreateRegister(TGrCadastro& ARegister)
{
    FileManagerRequestPtr r = TFileManagerRequest::New();
    if (!r->Resource(QStringLiteral("cadastros")).AddBody(ARegister.toJson()).Post())
        return ARegister;
    // Parsed completely before the first assignment, so an unreadable answer throws with ARegister
    // still untouched. Only the fields below are copied; others, such as FatherRegisters, keep the
    // caller's values.
    const TGrCadastro criado = TGrCadastro::fromJson(r->JSONValue());
    ARegister.Id = criado.Id;
    ARegister.Origem = criado.Origem;
    ARegister.Tabela = criado.Tabela;
    ARegister.Sistema = criado.Sistema;
    ARegister.MainFolder.Id = criado.MainFolder.Id;
    ARegister.MainFolder.Descricao = criado.DescricaoPasta;
    ARegister.MainFolder.IdCadastro = criado.Id;
    return ARegister;
}

// On failure the caller's list comes back as it was, so check the identifiers to tell the two
// outcomes apart.
std::vector<TGrCadastro> TCadastro::InsertRegisterBatch(std::vector<TGrCadastro> ACadastros)
{
    FileManagerRequestPtr r = TFileManagerRequest::New();
    if (!r->Resource(QStringLiteral("cadastros/lote")).AddBody(cadastrosParaJson(ACadastros)).Post())
        return ACadastros;
    return cadastrosDoJson(r->JSONValue());
}

ResponsePtr TCadastro::DeleteRegister(const QString& AIdRegister)
{
    return comResposta([&](const ResponsePtr& r) {
        TFileManagerRequest::New(r)->Resource(QStringLiteral("cadastros/") + idDoCaminho(AIdRegister)).Delete();
    });
}

// False also stands for a failed call or an unreadable answer, so it does not prove that the
// registration is empty. An invalid identifier still throws, as it is checked outside the try.
bool TCadastro::HasFiles(const QString& AIdRegister)
{
    FileManagerRequestPtr r = TFileManagerRequest::New(TResponse::New());
    if (!r->Resource(QStringLiteral("cadastros/") + idDoCaminho(AIdRegister) + QStringLiteral("/possuiarquivos")).Get())
        return false;
    try {
        const Json* v = membroDe(r->JSONValue(), "possui_arquivos");
        return v && net::jsonBool(*v, "possui_arquivos");
    } catch (const std::exception&) {
        return false;
    }
}

ResponsePtr TCadastro::MakeRelation(const std::vector<TGrCadastro>& ARegisters, const QString& AChildRegister)
{
    return comResposta([&](const ResponsePtr& r) {
        TFileManagerRequest::New(r)
            ->Resource(QStringLiteral("cadastros/") + idDoCaminho(AChildRegister) + QStringLiteral("/relacionar"))
            .AddBody(cadastrosParaJson(ARegisters))
            .Post();
    });
}

bool TCadastro::RegisterExists(const QString& AIdRegister)
{
    // A blank identifier means "no registration" and costs no request; other text that is not a
    // number throws in idDoCaminho.
    if (AIdRegister.trimmed().isEmpty())
        return false;
    return TFileManagerRequest::New(TResponse::New())->Resource(QStringLiteral("cadastros/") + idDoCaminho(AIdRegister)).Get();
}

// ------------------------------------------------------------ TPasta

TFolderPermissions TPasta::GetFolderPermisions(const QString& AFolderId)
{
    TFolderPermissions p;
    FileManagerRequestPtr r = TFileManagerRequest::New(TResponse::New());
    try {
        if (!r->Resource(QStringLiteral("pastas/") + idDoCaminho(AFolderId)).Get())
            return p;
        const Json& j = r->JSONValue();
        p.setFlag(TFolderPermission::UPDATE, marcadoSim(j, "alterar_pas"));
        p.setFlag(TFolderPermission::DELETE, marcadoSim(j, "excluir_pas"));
        p.setFlag(TFolderPermission::CREATE, marcadoSim(j, "criar_pas"));
        p.setFlag(TFolderPermission::OPEN, marcadoSim(j, "abrir_pas"));
        p.setFlag(TFolderPermission::UPLOAD, marcadoSim(j, "upload_pas"));
    } catch (const std::exception&) {
        // Returns a fresh empty set rather than p, which may already hold flags set before the
        // exception.
        return {};
    }
    return p;
}

// Asks for the root folders with raiz=S and takes the first element: [{"cod_pas": 42}] gives "42".
// An empty array, an answer of another shape or an exception gives an empty string, which
// MakeRelation reports as a missing parent.
QString TPasta::GetMainFolderId(const QString& AFatherRegister)
{
    try {
        FileManagerRequestPtr r = TFileManagerRequest::New(TResponse::New());
        r->Resource(QStringLiteral("cadastros/") + idDoCaminho(AFatherRegister) + QStringLiteral("/pastas"))
            .AddQueryParam(QStringLiteral("raiz"), QStringLiteral("S"));
        if (!r->Get())
            return {};
        const Json& j = r->JSONValue();
        if (!j.is_array() || j.empty())
            return {};
        const Json* id = membroDe(j.front(), "cod_pas");
        return id ? QString::number(idDoServico(*id, "cod_pas")) : QString();
    } catch (const std::exception&) {
        return {};
    }
}

// The success of the call is itself the answer; the body is not read. A failed request therefore
// looks the same as "no relation".
bool TPasta::HasRelation(const QString& AFolderFather, const QString& AFolderChild)
{
    return TFileManagerRequest::New(TResponse::New())
        ->Resource(QStringLiteral("pastas/") + idDoCaminho(AFolderFather) + QStringLiteral("/relacionamentopastas/")
                   + idDoCaminho(AFolderChild) + QStringLiteral("/possuirelacionamento"))
        .Get();
}

ResponsePtr TPasta::MakeRelation(const QString& AFatherRegister, const QString& AFolderChild)
{
    return comResposta([&](const ResponsePtr& r) {
        const QString pai = GetMainFolderId(AFatherRegister);
        if (pai.isEmpty()) {
            r->AddError(QStringLiteral("Não foi possível encontrar a pasta pai!"), QString());
            return;
        }
        // HasRelation is also false when its call fails, in which case the POST below is still
        // tried.
        if (HasRelation(pai, AFolderChild))
            return;
        Json body = Json::object();
        // Both identifiers are sent as JSON strings of digits, not as numbers.
        body["pai_pas_rep"] = net::toStd(pai);
        body["filho_pas_rep"] = net::toStd(idDoCaminho(AFolderChild));
        TFileManagerRequest::New(r)->Resource(QStringLiteral("relacionamentopastas")).AddBody(body).Post();
    });
}

ResponsePtr TPasta::EditFolder(const Json& AFolderData)
{
    return comResposta([&](const ResponsePtr& r) {
        const Json* id = membroDe(AFolderData, "cod_pas");
        // The path is built from the body's own "cod_pas", so without it there is no folder to
        // address.
        if (!id)
            throw QuillboxError(QStringLiteral("A pasta não tem código (cod_pas)."));
        TFileManagerRequest::New(r)
            ->Resource(QStringLiteral("pastas/") + idDoCaminho(idDoServico(*id, "cod_pas")))
            .AddBody(AFolderData)
            .Put();
    });
}

ResponsePtr TPasta::DeleteFolder(const QString& AIdFolder)
{
    return comResposta([&](const ResponsePtr& r) {
        TFileManagerRequest::New(r)->Resource(QStringLiteral("pastas/") + idDoCaminho(AIdFolder)).Delete();
    });
}

// ------------------------------------------------------------ TServer

TServer::TServer()
    : FCadastro(std::make_shared<TCadastro>()), FPasta(std::make_shared<TPasta>()), FArquivo(std::make_shared<TArquivo>())
{
}

std::shared_ptr<TServer> TServer::GetInstance()
{
    // Held over both the test and the creation, so two threads arriving together get the same
    // server.
    std::lock_guard lock(g_servidorLock);
    if (!g_servidor)
        g_servidor = std::make_shared<TServer>();
    return g_servidor;
}

void TServer::Release()
{
    // Declared outside the locked block so that a last reference dies after the mutex is free,
    // because destroying TArquivo deletes files. The move leaves g_servidor null, and the server
    // made next starts with no upload limit until SetMaxFileSize is called again.
    std::shared_ptr<TServer> velho;
    {
        std::lock_guard lock(g_servidorLock);
        velho = std::move(g_servidor);
    }
}

} // namespace orvo
