/*
 * Turns a desktop drop into one callback call for each local file. A drag is accepted as soon as
 * it holds one local address; the stricter test, regular files only, waits until TFileCatcher
 * reads the drop. The picture shown is rescaled on resize once proportional mode is on.
 */
#include "documents/FileManagerDragDrop.h"

#include "documents/FileManagerIcons.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace orvo {

namespace {

bool temArquivos(const QMimeData* m)
{
    // The disk is not consulted during the drag, so a folder is accepted here and left out at the
    // drop.
    if (!m || !m->hasUrls())
        return false;
    for (const QUrl& u : m->urls())
        if (u.isLocalFile())
            return true;
    return false;
}

} // namespace

TFileCatcher::TFileCatcher(const QDropEvent& ADrop) : FDropPoint(ADrop.position().toPoint())
{
    if (const QMimeData* m = ADrop.mimeData())
        for (const QUrl& u : m->urls()) {
            // Only files: a folder or a remote address is nothing to upload.
            const QString path = u.isLocalFile() ? u.toLocalFile() : QString();
            // isFile is also false for a path that no longer exists. Two files dropped with a
            // folder give two paths.
            if (!path.isEmpty() && QFileInfo(path).isFile())
                FFiles << path;
        }
}

TFrmDragDropArea::TFrmDragDropArea(QWidget* parent, TAddFile callBack) : QWidget(parent), FAddFile(std::move(callBack))
{
    setObjectName(QStringLiteral("FrmDragDropArea"));
    setAcceptDrops(true);
    imgDragToUpload = new QLabel(this);
    imgDragToUpload->setObjectName(QStringLiteral("imgDragToUpload"));
    imgDragToUpload->setAlignment(Qt::AlignCenter);
    // Otherwise the label would ask for its picture's size, and a zone once enlarged could not
    // shrink again.
    imgDragToUpload->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgDragToUpload->setMinimumSize(1, 1);
    imgDragToUpload->setPixmap(TDMImagens::instancia().imagem(TDMImagens::Imagem::Arrastar));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imgDragToUpload);
}

TFrmDragDropArea* TFrmDragDropArea::Create(QWidget* AParent, TAddFile ACallBack)
{
    auto* zona = new TFrmDragDropArea(AParent, std::move(ACallBack));
    if (AParent) {
        // A widget holds one layout only, so an existing one is reused.
        auto* layout = AParent->layout() ? AParent->layout() : new QVBoxLayout(AParent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(zona);
    }
    zona->show();
    return zona;
}

void TFrmDragDropArea::ConfigureToProportionalImage(int ALeft, int ARight, int ABottom, int ATop)
{
    FProporcional = true;
    // The parameters come as left, right, bottom, top; Qt wants left, top, right, bottom.
    if (auto* l = layout())
        l->setContentsMargins(ALeft, ATop, ARight, ABottom);
    ajustaImagem();
}

void TFrmDragDropArea::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ajustaImagem();
}

void TFrmDragDropArea::ajustaImagem()
{
    if (!FProporcional)
        return;
    // Scaling starts from the original each time, so repeated resizing does not blur it. A 400x200
    // picture in a 100x100 area becomes 100x50.
    const QPixmap original = TDMImagens::instancia().imagem(TDMImagens::Imagem::Arrastar);
    const QSize area = imgDragToUpload->contentsRect().size();
    if (area.width() > 0 && area.height() > 0)
        imgDragToUpload->setPixmap(original.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFrmDragDropArea::dragEnterEvent(QDragEnterEvent* e)
{
    if (temArquivos(e->mimeData()))
        e->acceptProposedAction();
}

void TFrmDragDropArea::dragMoveEvent(QDragMoveEvent* e)
{
    if (temArquivos(e->mimeData()))
        e->acceptProposedAction();
}

void TFrmDragDropArea::dropEvent(QDropEvent* e)
{
    const TFileCatcher arquivos(*e);
    e->acceptProposedAction();
    for (int i = 0; i < arquivos.FileCount(); ++i)
        if (FAddFile)
            FAddFile(arquivos.GetFile(i));
}

} // namespace orvo
