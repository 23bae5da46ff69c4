#pragma once
// The file server's endpoints as the file manager uses them: files
// (TArquivo), registrations (TCadastro) and folders (TPasta), gathered in
// the process-wide TServer. Paths are below the configuration's
// FileServerURL; identifiers travel in decimal.
//
// TServer and its parts are shared: background jobs hold the part they run
// on, so releasing the server (as every file manager does when it goes)
// never frees one while a job runs; the next use makes a new server.
#include "documents/FileManagerConfig.h"
#include "documents/FileManagerRequest.h"
#include "documents/FileServerModels.h"
#include "toolkit/Response.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvo {

class TArquivo : public std::enable_shared_from_this<TArquivo> {
public:
    using ArquivoPtr = std::shared_ptr<TGrArquivo>;
    using AoTerminar = std::function<void(ResponsePtr, ArquivoPtr)>;
    using AoResponder = std::function<void(ResponsePtr)>;

    TArquivo() = default;
    ~TArquivo(); // deletes the files opened for viewing
    TArquivo(const TArquivo&) = delete;
    TArquivo& operator=(const TArquivo&) = delete;

    // Upload limit in bytes; 0: none.
    qint64 MaxFileSize() const;
    void SetMaxFileSize(qint64 bytes);

    // The file's record; an empty one when the call fails.
    TGrArquivo GetFile(qint64 AIdRegister);
    // The registration's files; empty when the call fails.
    std::vector<TGrArquivo> GetFiles(qint64 AIdRegister);
    // Multipart POST of the file and its record; on success AFile.Id is the
    // new "cod_arq". A file past the limit is refused without a call.
    ResponsePtr UploadFile(TGrArquivo& AFile, ResponsePtr AResponse);
    // One upload after the other, one shared response.
    ResponsePtr UploadFiles(std::vector<TGrArquivo>& AFiles);
    // The compressed PDF in a file of its own in the private temporary
    // folder; AFile.Path and Tamanho then describe it. An answer that is
    // not a PDF (200, application/pdf, "%PDF") keeps the original.
    ResponsePtr CompressFile(TGrArquivo& AFile, ResponsePtr AResponse);
    // Saves the content in ADownloadPath (the private temporary folder when
    // blank) under AFile.Nome reduced to a plain file name, and returns that
    // path; a file already there keeps its place and the new one gets a
    // free name ("nome (2).pdf"). Without a path the file is then opened
    // and deleted with this object. Needs status 200 (else QuillboxError
    // with the service's text); a name with no plain file name in it is
    // refused, and so is, before any call, a file to open whose type the
    // program does not open (TFunctions::PodeAbrirTipo). The content may not
    // pass the size listed (AFile.Tamanho, when above 0) nor the download
    // limit. Network errors, those limits and a cancel (ACancel) raise
    // net::HttpError; a failed download leaves no file.
    QString DownloadFile(const TGrArquivo& AFile, const QString& ADownloadPath,
                         const std::shared_ptr<net::HttpCancel>& ACancel = {});
    // The content in a private temporary file, rewound; the caller owns it.
    std::unique_ptr<QIODevice> DownloadFile(bool AGerarLinkAssinatura, qint64 AFileId,
                                            const std::shared_ptr<net::HttpCancel>& ACancel = {});
    // Every file of the registration into the folder, each as above.
    void DownloadFiles(qint64 AIdRegister, const QString& ADownloadPath);
    ResponsePtr EditFile(const TGrArquivo& AFile, ResponsePtr AResponse);
    // True when the call and the response succeeded.
    bool DeleteFileById(qint64 AFileId);

    // Background jobs (main thread): each runs the call with a fresh
    // response on the thread pool and calls back on the main thread.
    void UploadFile(ArquivoPtr AFileItem, AoTerminar ACallBack);
    void CompressFile(ArquivoPtr AFileItem, AoTerminar ACallBack);
    void EditFile(ArquivoPtr AFile, AoResponder ACallBack);
    void DeleteFiles(qint64 AIdFile, AoResponder ACallBack);

    // Opens a downloaded file with the desktop (tests replace it).
    using Abridor = std::function<void(const QString& path)>;
    static Abridor definirAbridor(Abridor abridor);
    // Opens a local file through that opener, on the main thread.
    static void Abrir(const QString& path);

private:
    void emSegundoPlano(std::function<void()> trabalho, std::function<void()> depois);

    mutable std::mutex FLock;
    qint64 FMaxFileSize = 0;
    QStringList FTempFiles;
};

class TCadastro {
public:
    // On success the registration gets its identifiers, origin, table,
    // system and main folder from the answer; unchanged otherwise.
    TGrCadastro& CreateRegister(TGrCadastro& ARegister);
    // The registrations of the answer on success; else the given ones.
    std::vector<TGrCadastro> InsertRegisterBatch(std::vector<TGrCadastro> ACadastros);
    ResponsePtr DeleteRegister(const QString& AIdRegister);
    bool HasFiles(const QString& AIdRegister);
    ResponsePtr MakeRelation(const std::vector<TGrCadastro>& ARegisters, const QString& AChildRegister);
    bool RegisterExists(const QString& AIdRegister);
};

class TPasta {
public:
    TFolderPermissions GetFolderPermisions(const QString& AFolderId);
    // "cod_pas" of the registration's root folder; empty on failure.
    QString GetMainFolderId(const QString& AFatherRegister);
    bool HasRelation(const QString& AFolderFather, const QString& AFolderChild);
    // Relates the father registration's main folder to the child folder;
    // nothing is sent when the relation exists.
    ResponsePtr MakeRelation(const QString& AFatherRegister, const QString& AFolderChild);
    ResponsePtr EditFolder(const Json& AFolderData);
    ResponsePtr DeleteFolder(const QString& AIdFolder);
};

class TServer {
public:
    static std::shared_ptr<TServer> GetInstance();
    // Drops the process's server; holders keep theirs.
    static void Release();

    TServer();
    std::shared_ptr<TCadastro> Cadastro() const { return FCadastro; }
    std::shared_ptr<TPasta> Pasta() const { return FPasta; }
    std::shared_ptr<TArquivo> Arquivo() const { return FArquivo; }

private:
    std::shared_ptr<TCadastro> FCadastro;
    std::shared_ptr<TPasta> FPasta;
    std::shared_ptr<TArquivo> FArquivo;
};

// Megabytes as the file manager counts them (1048577 bytes each).
constexpr qint64 kBytesPorMegabyte = 1048577;

} // namespace orvo
