/*
 * Keeps the way back as stacks of folder ids and names, and edits the path label's text in step
 * with them. Next pushes the folder being left before replacing it, and Previous pops it. The id
 * stack decides whether there is a way back.
 */
#include "documents/FileManagerPathControl.h"

namespace orvo {

namespace {

const QString kSeparador = QStringLiteral(" > ");

} // namespace

TPathControl::TPathControl(QLabel* APathTree, QWidget* APreviousImage)
    : FPathTree(APathTree), FPreviousImage(APreviousImage)
{
    atualizaImagem();
}

void TPathControl::Next(const QString& AFolderId, const QString& AFolderName)
{
    // Taken before the pushes and assignments below, which would make it false.
    const bool primeira = FCurrentFolderId.trimmed().isEmpty() && FPreviousFolderId.isEmpty();
    if (!FCurrentFolderId.trimmed().isEmpty())
        FPreviousFolderId.push(FCurrentFolderId);
    if (!FCurrentFolderName.trimmed().isEmpty())
        FPreviousFolderName.push(FCurrentFolderName);
    FCurrentFolderId = AFolderId;
    FCurrentFolderName = AFolderName;
    if (FPathTree) {
        // The window's own caption stands until the first folder opens: the
        // path then starts with that folder.
        const QString atual = primeira ? QString() : FPathTree->text().trimmed();
        FPathTree->setText(atual.isEmpty() ? AFolderName : atual + kSeparador + AFolderName);
    }
    atualizaImagem();
}

bool TPathControl::Previous()
{
    if (FPreviousFolderId.isEmpty())
        return false;
    if (FPathTree) {
        QString texto = FPathTree->text();
        // Only the last step is cut: with "2024" current, "Arquivos > Atas > 2024" becomes
        // "Arquivos > Atas". This must run before the pop replaces the current name.
        const QString ultimo = kSeparador + FCurrentFolderName;
        if (texto.endsWith(ultimo))
            texto.chop(ultimo.size());
        FPathTree->setText(texto);
    }
    FCurrentFolderId = FPreviousFolderId.pop();
    FCurrentFolderName = FPreviousFolderName.isEmpty() ? QString() : FPreviousFolderName.pop();
    atualizaImagem();
    return true;
}

void TPathControl::atualizaImagem()
{
    if (FPreviousImage)
        FPreviousImage->setVisible(!FPreviousFolderId.isEmpty());
}

} // namespace orvo
