#pragma once
// The drop zone of the file manager's upload tab: files dragged from the
// desktop's file manager and dropped on it are handed, one path at a time
// and in the order of the drop, to its callback.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QDropEvent;
class QLabel;

namespace orvo {

// The local files of one drop.
class TFileCatcher {
public:
    explicit TFileCatcher(const QDropEvent& ADrop);
    int FileCount() const { return int(FFiles.size()); }
    QString GetFile(int AIndex) const { return FFiles.value(AIndex); }
    QPoint DropPoint() const { return FDropPoint; }

private:
    QStringList FFiles;
    QPoint FDropPoint;
};

class TFrmDragDropArea : public QWidget {
    Q_OBJECT
public:
    using TAddFile = std::function<void(const QString& path)>;

    // Embedded in the parent, filling it, shown.
    static TFrmDragDropArea* Create(QWidget* AParent, TAddFile ACallBack);
    // The picture keeps its proportions inside these margins.
    void ConfigureToProportionalImage(int ALeft, int ARight, int ABottom, int ATop);

    QLabel* imgDragToUpload;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TFrmDragDropArea(QWidget* parent, TAddFile callBack);
    void ajustaImagem();

    TAddFile FAddFile;
    bool FProporcional = false;
};

} // namespace orvo
