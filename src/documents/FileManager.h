#pragma once
// The file manager: a facade over the file server for registrations with
// their main folders, files and folders. Console mode (what the program's
// integration uses) makes its calls synchronously on the calling thread
// and touches no window; the window mode builds on the same core and is
// made through TFileManagerUtils::GetNew once a window factory has been
// installed.
#include "documents/FileManagerConfig.h"
#include "documents/FileServer.h"
#include "documents/FileServerModels.h"
#include "toolkit/Response.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orvo {

struct TConnectionSettings {
    QString server;
    QString port;
    QString database;
};

class IFileManager {
public:
    virtual ~IFileManager() = default;

    virtual IFileManager& AddFilePermission(TFilePermission p) = 0;
    virtual IFileManager& AddFolderPermission(TFolderPermission p) = 0;
    // Upload limit: megabytes × 1048577 bytes.
    virtual IFileManager& SetMaxFileSize(int megabytes) = 0;
    virtual QString GetRegister() const = 0;
    virtual std::vector<TGrArquivo> GetFiles(qint64 idRegister) = 0;
    // Identifiers filled on success; unchanged when the service refuses.
    virtual TGrCadastro& CreateRegister(TGrCadastro& registro) = 0;
    virtual IFileManager& ClearPermissions() = 0;
    virtual bool RegisterExists(const QString& id) = 0;
    virtual bool HasFiles(const QString& id) = 0;
    // GET "ping"; false on any error.
    virtual bool Ping() = 0;
    // "server", "port" and "database" of GET "configuracoes/conexao";
    // empty when the call fails.
    virtual TConnectionSettings GetConnectionSettings() = 0;
    // "Frame_1", "Frame_2", ...
    virtual QString GetNewFrameName() = 0;
    virtual bool DeleteFileById(qint64 idArquivo) = 0;
    virtual ResponsePtr UploadFiles(std::vector<TGrArquivo>& arquivos) = 0;
    virtual ResponsePtr UploadFile(TGrArquivo& arquivo) = 0;
    virtual QString GetMainFolderId(const QString& idRegistro) = 0;
    virtual ResponsePtr MakeRelation(const std::vector<TGrCadastro>& registros, const QString& idFilho) = 0;
    virtual std::vector<TGrCadastro> InsertRegisterBatch(std::vector<TGrCadastro> registros) = 0;
    // A new model of a local file for the folder.
    virtual TGrArquivo NewFile(const QString& path, qint64 idPasta) = 0;
    virtual ResponsePtr DeleteRegister(const QString& id) = 0;
    virtual std::unique_ptr<QIODevice> DownloadFile(bool gerarLinkAssinatura, qint64 idArquivo) = 0;
    virtual TGrArquivo GetFile(qint64 idArquivo) = 0;
    virtual void DownloadFiles(qint64 idRegistro, const QString& pasta) = 0;
    // Opens the window on an existing registration (window mode only).
    virtual void Start(const QString& idCadastro, const QString& idPasta) = 0;

    virtual TFilePermissions FilePermissions() const = 0;
    virtual TFolderPermissions FolderPermissions() const = 0;
};

using FileManagerPtr = std::shared_ptr<IFileManager>;

// The core every file manager shares. Going away, it releases the
// process's file server (its jobs keep the parts they run on).
class TFileManager : public IFileManager {
public:
    explicit TFileManager(bool console);
    ~TFileManager() override;
    TFileManager(const TFileManager&) = delete;
    TFileManager& operator=(const TFileManager&) = delete;

    static FileManagerPtr New(bool console);

    IFileManager& AddFilePermission(TFilePermission p) override;
    IFileManager& AddFolderPermission(TFolderPermission p) override;
    IFileManager& SetMaxFileSize(int megabytes) override;
    QString GetRegister() const override { return FRegister; }
    std::vector<TGrArquivo> GetFiles(qint64 idRegister) override;
    TGrCadastro& CreateRegister(TGrCadastro& registro) override;
    IFileManager& ClearPermissions() override;
    bool RegisterExists(const QString& id) override;
    bool HasFiles(const QString& id) override;
    bool Ping() override;
    TConnectionSettings GetConnectionSettings() override;
    QString GetNewFrameName() override;
    bool DeleteFileById(qint64 idArquivo) override;
    ResponsePtr UploadFiles(std::vector<TGrArquivo>& arquivos) override;
    ResponsePtr UploadFile(TGrArquivo& arquivo) override;
    QString GetMainFolderId(const QString& idRegistro) override;
    ResponsePtr MakeRelation(const std::vector<TGrCadastro>& registros, const QString& idFilho) override;
    std::vector<TGrCadastro> InsertRegisterBatch(std::vector<TGrCadastro> registros) override;
    TGrArquivo NewFile(const QString& path, qint64 idPasta) override;
    ResponsePtr DeleteRegister(const QString& id) override;
    std::unique_ptr<QIODevice> DownloadFile(bool gerarLinkAssinatura, qint64 idArquivo) override;
    TGrArquivo GetFile(qint64 idArquivo) override;
    void DownloadFiles(qint64 idRegistro, const QString& pasta) override;
    // Console mode has no window: raises QuillboxError.
    void Start(const QString& idCadastro, const QString& idPasta) override;

    TFilePermissions FilePermissions() const override { return FFilePermissions; }
    TFolderPermissions FolderPermissions() const override { return FFolderPermissions; }
    bool console() const { return FConsole; }

protected:
    std::shared_ptr<TServer> servidor() const { return FServer; }
    void setRegister(const QString& id) { FRegister = id; }

private:
    bool FConsole;
    std::shared_ptr<TServer> FServer;
    int FFrameCount = 0;
    QString FRegister;
    TFilePermissions FFilePermissions;
    TFolderPermissions FFolderPermissions;
};

struct TFileManagerUtils {
    // A file manager pointed at the document-flow client's API address
    // (FileServerURL: that address + "api/files", AuthServerURL: + "api/auth")
    // with the client's tokens, and the upload limit in megabytes. The
    // window mode needs an installed window factory (QuillboxError else).
    static FileManagerPtr GetNew(int AMaxFileSize, bool AConsole);
    // A registration with that origin and table, system "ORVO" and a main
    // folder of that name.
    static TGrCadastro GetNewRegister(const QString& AOrigem, const QString& ATabela, const QString& AMainFolderName);
    // Creates the registration (limit 5 MB) and gives its identifier as text.
    static QString GetNewIndex(const QString& ATableName, const QString& AIdOrigin, const QString& AFolderName);
    static QString GetMainFolder(const QString& AIdCadastro);

    // The window mode's maker; the previous one is returned.
    using FabricaJanela = std::function<FileManagerPtr()>;
    static FabricaJanela definirFabricaJanela(FabricaJanela fabrica);
};

} // namespace orvo
