#pragma once
// The rows of the file manager's window: a folder, a file on the service
// and a local file waiting to be sent. Each row is a frame aligned to the
// top of its list, named with the file manager's next row name, light grey
// under the mouse. Main thread.
#include "documents/FileManagerConfig.h"
#include "documents/FileServerModels.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <functional>
#include <future>
#include <memory>

class QProgressBar;

namespace orvo {

// A label or picture that reports clicks and double clicks.
class TRotuloAcao : public QLabel {
    Q_OBJECT
public:
    explicit TRotuloAcao(QWidget* parent, const char* nome);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TFrameFileManagerBase : public QFrame {
    Q_OBJECT
public:
    static constexpr int kLargura = 593;
    static constexpr int kAltura = 87;
    // Widths of the columns under "Tamanho", "Data Inclusão" and "*".
    static constexpr int kColunaTamanho = 100;
    static constexpr int kColunaData = 110;
    static constexpr int kColunaAcoes = 64;
    static constexpr int kColunaIcone = 40;
    static constexpr int kMargem = 10; // left and right of a row's contents
    static const QColor kCorRealce; // under the mouse (15856371)

    explicit TFrameFileManagerBase(QWidget* parent, const QString& nome);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    virtual void aoEntrar() {}
    virtual void aoSair() {}
    void pinta(const QColor& cor);
    TRotuloAcao* imagem(const char* nome, int qual);
};

class TFramePasta : public TFrameFileManagerBase {
    Q_OBJECT
public:
    explicit TFramePasta(QWidget* parent, const QString& nome);

    // The folder as the service writes it ("cod_pas", "descr_pas",
    // "dta_inc_pas", "alterar_pas", ...): shown, and its permissions taken.
    void LoadFolderData(const Json& AData);
    const Json& FolderData() const { return FFolderData; }
    TFolderPermissions FolderPermissions() const { return FFolderPermissions; }
    QString FolderId() const;

    std::function<void(const QString& id, const QString& nome)> OnOpenFolder;
    // The folder's data with the new name; true when the service took it.
    std::function<bool(const Json& data)> OnEditFolder;
    std::function<void(const QString& id, TFramePasta* row)> OnDeleteFolder;

    QLabel* imgFolder;
    TRotuloAcao* lblFolderName;
    QLabel* lblDataInclusao;
    QLabel* lblTamanho;
    TRotuloAcao* imgEdit;
    TRotuloAcao* imgDelete;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void aoEntrar() override;
    void aoSair() override;

private:
    void abre();
    void renomeia();

    Json FFolderData = Json::object();
    TFolderPermissions FFolderPermissions;
    bool FAberta = false; // it opened its folder once: the list is going
};

class TFrameArquivo : public TFrameFileManagerBase {
    Q_OBJECT
public:
    explicit TFrameArquivo(QWidget* parent, const QString& nome);

    void SetFile(const TGrArquivo& AFile);
    const TGrArquivo& File() const { return FFile; }
    TFilePermissions FilePermissions() const { return FFilePermissions; }

    std::function<void(const QString& id)> OnDownloadFile;
    // The file with its new description; the answer says whether the
    // service took it.
    std::function<void(const TGrArquivo& file, std::function<void(bool)> answer)> OnEditFile;
    std::function<void(const QString& id, TFrameArquivo* row)> OnDeleteFile;

    QLabel* imgFileKind;
    TRotuloAcao* lblFileName;
    QLabel* lblFileSize;
    QLabel* lblDataInclusao;
    TRotuloAcao* imgEdit;
    TRotuloAcao* imgDelete;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void aoEntrar() override;
    void aoSair() override;

private:
    void baixa();
    void renomeia();

    TGrArquivo FFile;
    TFilePermissions FFilePermissions;
};

class TFrameFileUpload : public TFrameFileManagerBase {
    Q_OBJECT
public:
    static constexpr int kAlturaCompacta = 30;

    explicit TFrameFileUpload(QWidget* parent, const QString& nome);
    ~TFrameFileUpload() override;

    // Shows the local file and fills its record in the background (folder,
    // type, name, description, size, permissions, path).
    void LoadFileData(const QString& APath, const QString& AIdPasta, TViewMode AViewMode,
                      TFilePermissions APermissions);
    // The file's record, once the background filling has ended (it waits
    // for it): what is sent, compressed and renamed.
    TGrArquivo& File();
    QString Path() const { return FPath; }
    QString NomeExibido() const;
    TViewMode ViewMode() const { return FViewMode; }

    // An upload (or compression) in progress: the activity shows.
    void StartUpload();
    // Its end: a file sent shows the done image and the row goes 500 ms
    // later; otherwise it can be renamed, removed or sent again.
    void EndUpload(bool ASent);
    bool Busy() const { return FBusy; }
    bool Sent() const { return FSent; }
    bool Compressed() const { return FFileCompressed; }
    void SetCompressed(bool AValue) { FFileCompressed = AValue; }
    void SetErrorMessage(const QString& AText);
    void SetSizeText(const QString& AText);

    void SetDeleteFile(std::function<void(TFrameFileUpload*)> ADeleteFile) { FDeleteFile = std::move(ADeleteFile); }

    QLabel* imgFileKind;
    TRotuloAcao* lblFileName;
    QLabel* lblFileSize;
    QLabel* lblErrorMessage;
    QProgressBar* ActivityIndicator;
    TRotuloAcao* imgEdit;
    TRotuloAcao* imgRemoveFile;
    QLabel* imgOK;

private:
    void compacta();
    void remove();
    void renomeia();

    QString FPath;
    std::shared_ptr<TGrArquivo> FFile;
    std::future<TGrArquivo> FPreenchimento; // the background filling
    std::function<void(TFrameFileUpload*)> FDeleteFile;
    TViewMode FViewMode = TViewMode::LARGE;
    bool FFileCompressed = false;
    bool FBusy = false;
    bool FSent = false;
};

// The record of a local file for a folder (0 when the folder is no
// number): type by its extension, name, size, path and the permissions as
// "S"/"N"; the description as given.
TGrArquivo arquivoLocal(const QString& APath, const QString& AIdPasta, const QString& ADescricao,
                        TFilePermissions APermissions);
// A file name without its extension (every occurrence, letter case aside).
QString nomeSemExtensao(const QString& ANomeArquivo);

} // namespace orvo
