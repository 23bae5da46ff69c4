#pragma once
// The file manager: a facade over the file server for registrations with
// their main folders, files and folders. Console mode (what the program's
// integration uses for registrations) makes its calls synchronously on the
// calling thread and touches no window. Window mode also has the browsing
// window (made on the main thread), its path, the tables it browses and
// the uploads and compressions of the files waiting in it; Start opens it.
#include "documents/FileManagerConfig.h"
#include "documents/FileServer.h"
#include "documents/FileServerModels.h"
#include "toolkit/Response.h"

#include <QIODevice>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orvo {

class TControllerFileManager;
class TFrameFileUpload;
class TFrmFileControl;
class TPathControl;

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

    // Window mode only (console mode raises QuillboxError):
    // the folder the window shows.
    virtual QString GetCurrentFolder() const = 0;
    virtual IFileManager& SetUploadWaitAll(bool value) = 0;
    virtual IFileManager& SetUploadFileViewMode(TViewMode value) = 0;
    // Sends the pending rows: with waitAll one after the other, the failed
    // ones named in the answer, and every row removed afterwards; without
    // it each row in a background job of its own, reporting in the row.
    virtual ResponsePtr UploadFileItems(const std::vector<TFrameFileUpload*>& rows, bool waitAll) = 0;
    // The same for the PDF rows not compressed yet; the rows stay.
    virtual ResponsePtr CompressFileItems(const std::vector<TFrameFileUpload*>& rows, bool waitAll) = 0;
    // Downloads the file of the list in the background and opens it.
    virtual void DownloadFileView(const QString& idArquivo) = 0;
    virtual void RefreshFolder() = 0;
    // Asks for a name and creates a sub folder of the current one.
    virtual void CreateFolder() = 0;
    virtual void PreviousFolder() = 0;
    // Opens the window on an existing registration, in the folder given or
    // else in its main folder; returns when the window closes.
    virtual void Start(const QString& idCadastro, const QString& idPasta) = 0;
    // Creates the registration (its main folder with this manager's folder
    // permissions and limit), relates it to the parent's main folder when
    // one is given, and opens the window on it.
    virtual void Start(TGrCadastro registro, const QString& idCadastroPai) = 0;

    virtual TFilePermissions FilePermissions() const = 0;
    virtual TFolderPermissions FolderPermissions() const = 0;
};

using FileManagerPtr = std::shared_ptr<IFileManager>;

// Every file manager. Going away, it releases the process's file server
// (its jobs keep the parts they run on) and, in window mode, its window,
// tables and the file-type icons.
class TFileManager : public IFileManager {
public:
    // Window mode makes its window on the main thread (the caller waits).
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

    QString GetCurrentFolder() const override;
    IFileManager& SetUploadWaitAll(bool value) override;
    IFileManager& SetUploadFileViewMode(TViewMode value) override;
    ResponsePtr UploadFileItems(const std::vector<TFrameFileUpload*>& rows, bool waitAll) override;
    ResponsePtr CompressFileItems(const std::vector<TFrameFileUpload*>& rows, bool waitAll) override;
    void DownloadFileView(const QString& idArquivo) override;
    void RefreshFolder() override;
    void CreateFolder() override;
    void PreviousFolder() override;
    void Start(const QString& idCadastro, const QString& idPasta) override;
    void Start(TGrCadastro registro, const QString& idCadastroPai) override;

    TFilePermissions FilePermissions() const override { return FFilePermissions; }
    TFolderPermissions FolderPermissions() const override { return FFolderPermissions; }
    bool console() const { return FConsole; }

    // Window mode: the window while it is open, its path and tables.
    TFrmFileControl* FileControl() const;
    TPathControl* PathControl() const { return FPathControl.get(); }
    TControllerFileManager* Controller() const { return FController.get(); }

private:
    struct Abertura;
    void criaJanela();
    void exigeJanela() const;
    void abre(const std::shared_ptr<Abertura>& a);
    void mostraJanela();
    void OpenFolder(const QString& id, const QString& nome);
    void LoadFolders();
    void LoadFiles();
    void MostraLinhas();
    void DeleteFolder(const QString& id, QWidget* row);
    bool EditFolder(const Json& pasta);
    void DeleteFile(const QString& id, QWidget* row);
    void EditFile(const TGrArquivo& arquivo, std::function<void(bool)> resposta);
    ResponsePtr enviaComEspera(const std::vector<TFrameFileUpload*>& rows);
    void enviaEmSegundoPlano(const std::vector<TFrameFileUpload*>& rows);
    ResponsePtr comprimeComEspera(const std::vector<TFrameFileUpload*>& rows);
    void comprimeEmSegundoPlano(const std::vector<TFrameFileUpload*>& rows);
    bool trataResposta(const ResponsePtr& r) const;
    int limiteEmMegabytes() const;
    // Wraps a callback of the window's so that it does nothing once this
    // file manager has gone.
    std::function<void()> guardado(std::function<void()> f) const;

    bool FConsole;
    std::shared_ptr<TServer> FServer;
    int FFrameCount = 0;
    QString FRegister;
    TFilePermissions FFilePermissions;
    TFolderPermissions FFolderPermissions;
    QPointer<TFrmFileControl> FFileControl;
    std::unique_ptr<TPathControl> FPathControl;
    std::unique_ptr<TControllerFileManager> FController;
    std::shared_ptr<char> FVivo = std::make_shared<char>(); // callbacks check it (main thread)
};

struct TFileManagerUtils {
    // A file manager pointed at the document-flow client's API address
    // (FileServerURL: that address + "api/files", AuthServerURL: + "api/auth")
    // with the client's tokens, and the upload limit in megabytes.
    static FileManagerPtr GetNew(int AMaxFileSize, bool AConsole);
    // A registration with that origin and table, system "ORVO" and a main
    // folder of that name.
    static TGrCadastro GetNewRegister(const QString& AOrigem, const QString& ATabela, const QString& AMainFolderName);
    // Creates the registration (limit 5 MB) and gives its identifier as text.
    static QString GetNewIndex(const QString& ATableName, const QString& AIdOrigin, const QString& AFolderName);
    static QString GetMainFolder(const QString& AIdCadastro);
    // A non-blank identifier into the field: set, posted and applied (no
    // error limit) when its dataset was browsing, with its views held
    // meanwhile; only set while it is being edited. The errors in the answer.
    static ResponsePtr Save(const QString& AIndice, Field& AField);
};

} // namespace orvo
