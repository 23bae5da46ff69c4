#pragma once
// Where the file manager's window stands: the current folder, the folders
// it came through (to go back to), the path shown over the list
// ("Arquivos > Atas > 2024") and the previous-folder image, visible while
// there is a folder to go back to. Main thread.
#include <QLabel>
#include <QPointer>
#include <QStack>
#include <QString>
#include <QWidget>

namespace orvo {

class TPathControl {
public:
    TPathControl(QLabel* APathTree, QWidget* APreviousImage);

    QString GetCurrentFolderId() const { return FCurrentFolderId; }
    QString GetCurrentFolderName() const { return FCurrentFolderName; }
    bool HasPrevious() const { return !FPreviousFolderId.isEmpty(); }
    // The folder becomes current; the one it leaves is kept to go back to.
    void Next(const QString& AFolderId, const QString& AFolderName);
    // Back to the folder before; false when there is none.
    bool Previous();

private:
    void atualizaImagem();

    QString FCurrentFolderId;
    QString FCurrentFolderName;
    QStack<QString> FPreviousFolderId;
    QStack<QString> FPreviousFolderName;
    QPointer<QLabel> FPathTree;
    QPointer<QWidget> FPreviousImage;
};

} // namespace orvo
