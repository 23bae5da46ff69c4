#pragma once
// The file manager's window: the list of a folder's sub folders and files
// ("Lista de Documentos") and the upload tab ("Manutenção de Documentos")
// where local files, chosen or dropped, wait in rows to be sent or
// compressed. What it does with the service it asks of its file manager
// through the callbacks it is given. Made on the main thread; it frees
// itself when it closes.
#include "documents/FileManagerConfig.h"
#include "toolkit/BlockUI.h"
#include "toolkit/Response.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace orvo {

class TFrameFileUpload;
class TFrmDragDropArea;
class TRotuloAcao;

class TFrmFileControl : public QDialog {
    Q_OBJECT
public:
    using Pendentes = std::vector<TFrameFileUpload*>;
    using Envio = std::function<ResponsePtr(const Pendentes& rows, bool waitAll)>;

    explicit TFrmFileControl(QWidget* owner = nullptr);
    ~TFrmFileControl() override;

    // Rows of the list tab, in order, aligned to the top.
    QWidget* ListaConteudo() const { return FListaConteudo; }
    void AdicionaLinha(QWidget* row);
    void RemoveLinhas();
    void RemoveLinha(QWidget* row);
    std::vector<QWidget*> Linhas() const;

    // Pending rows of the upload tab.
    void AddFileItem(const QString& APath);
    void RemoveFileItem(TFrameFileUpload* ARow);
    void RemoveFileItems();
    const Pendentes& FilesList() const { return FFilesList; }

    bool CanRefresh() const { return FCanRefresh; }
    TFilePermissions FilePermissions() const { return FFilePermissions; }
    bool UploadWaitAll() const { return FWaitAll; }
    TViewMode UploadFileViewMode() const { return FUploadFileViewMode; }
    TFrmDragDropArea* DragDropArea() const { return FDragDropArea; }

    void SetCanRefresh(bool AValue) { FCanRefresh = AValue; }
    void SetCompressFiles(Envio AValue) { FCompressFiles = std::move(AValue); }
    void SetCreateFolder(std::function<void()> AValue) { FCreateFolder = std::move(AValue); }
    void SetFilePermissions(TFilePermissions AValue) { FFilePermissions = AValue; }
    void SetGetCurrentFolder(std::function<QString()> AValue) { FGetCurrentFolder = std::move(AValue); }
    void SetGetNewFrameName(std::function<QString()> AValue) { FGetNewFrameName = std::move(AValue); }
    void SetPreviousFolder(std::function<void()> AValue) { FPreviousFolder = std::move(AValue); }
    void SetRefreshFolder(std::function<void()> AValue) { FRefreshFolder = std::move(AValue); }
    void SetUploadFiles(Envio AValue) { FUploadFiles = std::move(AValue); }
    void SetUploadFileViewMode(TViewMode AValue) { FUploadFileViewMode = AValue; }
    void SetUploadWaitAll(bool AValue) { FWaitAll = AValue; }
    // Forgets every callback (its file manager is going).
    void LimpaCallbacks();

    // The list tab and the upload tab.
    void MostraLista();
    void MostraEnvio();

    QTabWidget* pclFileControl;
    QWidget* tabFilesList;
    QWidget* tabUploadFiles;
    TRotuloAcao* imgClose01;
    TRotuloAcao* imgPreviousFolder;
    QLabel* lblCurrentPath;
    QScrollArea* pnlFileList;
    QPushButton* btnUpload;
    QPushButton* btnNovaPasta;
    TRotuloAcao* imgBack;
    TRotuloAcao* imgClose02;
    QLabel* lblCurrentPath2;
    QWidget* pnlDragToUpload;
    QScrollArea* pnlContentFiles;
    QLabel* lblZeroFiles;
    QPushButton* btnAnexar;
    QPushButton* btnEnviar;
    QPushButton* btnComprimir;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* montaLista();
    QWidget* montaEnvio();
    void anexa();
    void envia(const Envio& acao);
    void voltaParaLista();

    Pendentes FFilesList;
    std::unique_ptr<TBlockUI> FBlockUI;
    TFrmDragDropArea* FDragDropArea = nullptr;
    bool FCanRefresh = false;
    TViewMode FUploadFileViewMode = TViewMode::LARGE;
    bool FWaitAll = false;
    TFilePermissions FFilePermissions;
    QString FPastaDoDialogo; // where the file dialog starts

    std::function<void()> FCreateFolder, FPreviousFolder, FRefreshFolder;
    std::function<QString()> FGetCurrentFolder, FGetNewFrameName;
    Envio FUploadFiles, FCompressFiles;

    QWidget* FListaConteudo = nullptr;
    QVBoxLayout* FListaLayout = nullptr;
    QWidget* FEnvioConteudo = nullptr;
    QVBoxLayout* FEnvioLayout = nullptr;
};

} // namespace orvo
