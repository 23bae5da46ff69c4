/*
 * Lays out a frameless dialog with two pages, the rows of a folder and the files waiting to be
 * sent, and moves between them. Work on the service is left to callbacks set from outside; the
 * window passes its pending rows to the send and compress ones and handles the response it gets
 * back. FFilesList is the record of those rows, so it has to change together with the upload
 * layout and the empty-list label. While the window is visible it holds a TBlockUI made for its
 * owner, taken on show and dropped on hide.
 */
#include "documents/FileManagerWindow.h"

#include "documents/FileManagerDragDrop.h"
#include "documents/FileManagerFrames.h"
#include "documents/FileManagerIcons.h"
#include "toolkit/Dialogos.h"
#include "toolkit/DialogsFactory.h"
#include "toolkit/ResponseHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvo {

namespace {

constexpr int kLargura = 800;
constexpr int kAltura = 470;
const char* const kEstiloCabecalho = "QFrame#%1 { background: rgb(0, 96, 96); } QLabel { color: white; }";

QLabel* titulo(QWidget* parent, const QString& texto)
{
    auto* l = new QLabel(texto, parent);
    QFont f(QStringLiteral("Segoe UI Semibold"));
    f.setPixelSize(16);
    l->setFont(f);
    return l;
}

TRotuloAcao* imagem(QWidget* parent, const char* nome, TDMImagens::Imagem qual)
{
    auto* i = new TRotuloAcao(parent, nome);
    QPixmap p = TDMImagens::instancia().imagem(qual);
    // White on the dark header.
    QPixmap branca(p.size());
    // A new pixmap holds undefined pixels. It starts transparent, receives the icon, and the
    // SourceIn fill then puts white where the icon is opaque: a half transparent edge becomes half
    // transparent white, and the empty area stays clear.
    branca.fill(Qt::transparent);
    {
        QPainter pintor(&branca);
        pintor.drawPixmap(0, 0, p);
        pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
        pintor.fillRect(branca.rect(), Qt::white);
    }
    i->setPixmap(branca);
    i->setFixedSize(24, 24);
    i->setAlignment(Qt::AlignCenter);
    i->setCursor(Qt::PointingHandCursor);
    return i;
}

QFrame* cabecalho(QWidget* parent, const char* nome, std::initializer_list<QWidget*> partes)
{
    auto* c = new QFrame(parent);
    c->setObjectName(QLatin1String(nome));
    c->setStyleSheet(QString::fromLatin1(kEstiloCabecalho).arg(QLatin1String(nome)));
    c->setFixedHeight(44);
    auto* l = new QHBoxLayout(c);
    l->setContentsMargins(10, 4, 10, 4);
    // A null entry stands for a stretch: in {back, title, nullptr, close} the close image is
    // pushed to the right edge. The widgets were made with the tab as parent and move to the
    // header here.
    for (QWidget* w : partes) {
        if (!w) {
            l->addStretch();
            continue;
        }
        w->setParent(c);
        l->addWidget(w);
    }
    return c;
}

QPushButton* botao(QWidget* parent, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nome));
    b->setMinimumWidth(110);
    b->setAutoDefault(false);
    return b;
}

// Hands back the scroll area and, through the two references, the content widget and layout that
// the row methods fill. The stretch added at the end keeps rows at the top and must remain the
// last item, because rows are inserted at count() - 1.
QScrollArea* lista(QWidget* parent, const char* nome, QWidget*& conteudo, QVBoxLayout*& layout)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(nome));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("%1Conteudo").arg(QLatin1String(nome)));
    conteudo->setAutoFillBackground(true);
    QPalette p = conteudo->palette();
    p.setColor(QPalette::Window, Qt::white);
    conteudo->setPalette(p);
    layout = new QVBoxLayout(conteudo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addStretch();
    area->setWidget(conteudo);
    return area;
}

QLabel* caminho(QWidget* parent, const char* nome)
{
    auto* l = new QLabel(QStringLiteral("Arquivos"), parent);
    l->setObjectName(QLatin1String(nome));
    l->setTextFormat(Qt::PlainText); // folder names from the service
    l->setContentsMargins(10, 4, 10, 4);
    return l;
}

} // namespace

TFrmFileControl::TFrmFileControl(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmFileControl"));
    setWindowTitle(QStringLiteral("File Control"));
    // Closing destroys the object, so it must be created with new, and pointers to it are dead
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kLargura, kAltura);
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - QPoint(kLargura / 2, kAltura / 2));

    pclFileControl = new QTabWidget(this);
    pclFileControl->setObjectName(QStringLiteral("pclFileControl"));
    pclFileControl->tabBar()->hide();
    pclFileControl->setDocumentMode(true);
    // These two calls set the public widget pointers; the connection, the drop area and the
    // btnNovaPasta line below depend on them.
    tabFilesList = montaLista();
    tabUploadFiles = montaEnvio();
    pclFileControl->addTab(tabFilesList, QString());
    pclFileControl->addTab(tabUploadFiles, QString());
    // Covers a tab change made directly on pclFileControl, which does not pass through
    // MostraEnvio.
    connect(pclFileControl, &QTabWidget::currentChanged, this, [this](int i) {
        if (pclFileControl->widget(i) == tabUploadFiles)
            lblCurrentPath2->setText(lblCurrentPath->text());
    });
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(pclFileControl);

    FDragDropArea = TFrmDragDropArea::Create(pnlDragToUpload, [this](const QString& path) { AddFileItem(path); });
    FDragDropArea->ConfigureToProportionalImage(10, 10, 6, 6);
    FPastaDoDialogo = QDir::homePath();
    btnNovaPasta->setVisible(TFileManagerConfig::GetInstance().ShowNovaPasta());
    MostraLista();
}

TFrmFileControl::~TFrmFileControl()
{
    // When the window is destroyed while visible, the base destructor can no longer reach this
    // class's hideEvent, so the block on the owner is released here.
    FBlockUI.reset();
}

QWidget* TFrmFileControl::montaLista()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabFilesList"));
    imgPreviousFolder = imagem(tab, "imgPreviousFolder", TDMImagens::Imagem::Voltar);
    imgPreviousFolder->hide();
    imgClose01 = imagem(tab, "imgClose01", TDMImagens::Imagem::Fechar);
    auto* topo = cabecalho(tab, "pnlTopoLista",
                           {imgPreviousFolder, titulo(tab, QStringLiteral("Lista de Documentos")), nullptr, imgClose01});
    lblCurrentPath = caminho(tab, "lblCurrentPath");

    auto* colunas = new QWidget(tab);
    auto* lc = new QHBoxLayout(colunas);
    lc->setContentsMargins(TFrameFileManagerBase::kMargem, 0, TFrameFileManagerBase::kMargem, 0);
    auto* icone = new QWidget(colunas);
    icone->setFixedWidth(TFrameFileManagerBase::kColunaIcone);
    lc->addWidget(icone);
    // A width of 0 means the column takes the space left over; the others use the fixed widths of
    // TFrameFileManagerBase, so that titles and rows can line up.
    auto col = [&](const QString& t, int largura) {
        auto* l = new QLabel(t, colunas);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        if (largura > 0)
            l->setFixedWidth(largura);
        lc->addWidget(l, largura > 0 ? 0 : 1);
        return l;
    };
    col(QStringLiteral("Descrição"), 0);
    col(QStringLiteral("Tamanho"), TFrameFileManagerBase::kColunaTamanho);
    col(QStringLiteral("Data Inclusão"), TFrameFileManagerBase::kColunaData);
    col(QStringLiteral("*"), TFrameFileManagerBase::kColunaAcoes);

    pnlFileList = lista(tab, "pnlFileList", FListaConteudo, FListaLayout);
    btnUpload = botao(tab, "btnUpload", QStringLiteral("Novo Arquivo"));
    btnNovaPasta = botao(tab, "btnNovaPasta", QStringLiteral("Nova Pasta"));
    auto* rodape = new QHBoxLayout;
    rodape->setContentsMargins(10, 6, 10, 8);
    rodape->addStretch();
    rodape->addWidget(btnUpload);
    rodape->addWidget(btnNovaPasta);

    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(topo);
    l->addWidget(lblCurrentPath);
    l->addWidget(colunas);
    l->addWidget(pnlFileList, 1);
    l->addLayout(rodape);

    connect(imgClose01, &TRotuloAcao::clicked, this, &QWidget::close);
    // The callback is read at the click, so one set after construction works and one that was
    // cleared is simply skipped.
    connect(imgPreviousFolder, &TRotuloAcao::clicked, this, [this] {
        if (FPreviousFolder)
            FPreviousFolder();
    });
    connect(btnNovaPasta, &QPushButton::clicked, this, [this] {
        if (FCreateFolder)
            FCreateFolder();
    });
    connect(btnUpload, &QPushButton::clicked, this, &TFrmFileControl::MostraEnvio);
    return tab;
}

QWidget* TFrmFileControl::montaEnvio()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabUploadFiles"));
    imgBack = imagem(tab, "imgBack", TDMImagens::Imagem::Voltar);
    imgClose02 = imagem(tab, "imgClose02", TDMImagens::Imagem::Fechar);
    auto* topo = cabecalho(tab, "pnlTopoEnvio",
                           {imgBack, titulo(tab, QStringLiteral("Manutenção de Documentos")), nullptr, imgClose02});
    lblCurrentPath2 = caminho(tab, "lblCurrentPath2");
    pnlDragToUpload = new QWidget(tab);
    pnlDragToUpload->setObjectName(QStringLiteral("pnlDragToUpload"));
    pnlDragToUpload->setFixedHeight(110);

    pnlContentFiles = lista(tab, "pnlContentFiles", FEnvioConteudo, FEnvioLayout);
    lblZeroFiles = new QLabel(QStringLiteral("Nenhum Arquivo Anexado"), FEnvioConteudo);
    lblZeroFiles->setObjectName(QStringLiteral("lblZeroFiles"));
    lblZeroFiles->setAlignment(Qt::AlignCenter);
    lblZeroFiles->setMinimumHeight(40);
    FEnvioLayout->insertWidget(0, lblZeroFiles);

    btnAnexar = botao(tab, "btnAnexar", QStringLiteral("Procurar"));
    btnEnviar = botao(tab, "btnEnviar", QStringLiteral("Enviar"));
    btnComprimir = botao(tab, "btnComprimir", QStringLiteral("Comprimir"));
    auto* rodape = new QHBoxLayout;
    rodape->setContentsMargins(10, 6, 10, 8);
    rodape->addWidget(btnAnexar);
    rodape->addStretch();
    rodape->addWidget(btnEnviar);
    rodape->addWidget(btnComprimir);

    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(topo);
    l->addWidget(lblCurrentPath2);
    l->addWidget(pnlDragToUpload);
    l->addWidget(pnlContentFiles, 1);
    l->addLayout(rodape);

    connect(imgClose02, &TRotuloAcao::clicked, this, &QWidget::close);
    connect(imgBack, &TRotuloAcao::clicked, this, &TFrmFileControl::voltaParaLista);
    connect(btnAnexar, &QPushButton::clicked, this, &TFrmFileControl::anexa);
    // The member is passed at the click. Binding its value here would freeze the empty function it
    // holds during construction.
    connect(btnEnviar, &QPushButton::clicked, this, [this] { envia(FUploadFiles); });
    connect(btnComprimir, &QPushButton::clicked, this, [this] { envia(FCompressFiles); });
    return tab;
}

void TFrmFileControl::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // hideEvent drops the block, so a new showing makes a fresh one; a repeated show event keeps
    // the one in place.
    if (!FBlockUI)
        FBlockUI = std::make_unique<TBlockUI>(parentWidget());
    // Above the owner's overlay.
    QTimer::singleShot(0, this, [this] {
        // Runs on a later turn of the event loop, once the showing is done; with this as context,
        // the call is dropped if the window is destroyed first.
        raise();
        activateWindow();
    });
}

void TFrmFileControl::hideEvent(QHideEvent* e)
{
    FBlockUI.reset();
    QDialog::hideEvent(e);
}

void TFrmFileControl::LimpaCallbacks()
{
    // For a window that outlives its manager: after this the buttons find empty functions and do
    // nothing, while closing, switching tabs and removing rows still work.
    FCreateFolder = nullptr;
    FPreviousFolder = nullptr;
    FRefreshFolder = nullptr;
    FGetCurrentFolder = nullptr;
    FGetNewFrameName = nullptr;
    FUploadFiles = nullptr;
    FCompressFiles = nullptr;
}

void TFrmFileControl::MostraLista()
{
    pclFileControl->setCurrentWidget(tabFilesList);
}

void TFrmFileControl::MostraEnvio()
{
    pclFileControl->setCurrentWidget(tabUploadFiles);
    // currentChanged does not fire when the tab is already current, so the path is copied here as
    // well.
    lblCurrentPath2->setText(lblCurrentPath->text());
}

void TFrmFileControl::voltaParaLista()
{
    MostraLista();
    if (FCanRefresh) {
        // Lowered before the call, so a callback that raises the flag again is not undone and the
        // next return to the list refreshes once more.
        FCanRefresh = false;
        if (FRefreshFolder)
            FRefreshFolder();
    }
}

// ------------------------------------------------------------ list rows

void TFrmFileControl::AdicionaLinha(QWidget* row)
{
    row->setParent(FListaConteudo);
    FListaLayout->insertWidget(FListaLayout->count() - 1, row); // before the closing stretch
    row->show();
}

void TFrmFileControl::RemoveLinha(QWidget* row)
{
    if (!row)
        return;
    FListaLayout->removeWidget(row);
    row->hide();
    row->deleteLater(); // a row may be asking for its own removal
}

void TFrmFileControl::RemoveLinhas()
{
    for (QWidget* w : Linhas())
        RemoveLinha(w);
}

std::vector<QWidget*> TFrmFileControl::Linhas() const
{
    std::vector<QWidget*> linhas;
    // The closing stretch is also a layout item, but its widget() is null, which leaves it out.
    for (int i = 0; i < FListaLayout->count(); ++i)
        if (QWidget* w = FListaLayout->itemAt(i)->widget())
            linhas.push_back(w);
    return linhas;
}

// ------------------------------------------------------------ pending rows

void TFrmFileControl::AddFileItem(const QString& APath)
{
    lblZeroFiles->hide();
    auto* row = new TFrameFileUpload(FEnvioConteudo, FGetNewFrameName ? FGetNewFrameName() : QString());
    // Folder, view mode and permissions are those of this moment; the setters do not revisit rows
    // already added. The same path added twice gives two rows.
    row->LoadFileData(APath, FGetCurrentFolder ? FGetCurrentFolder() : QString(), FUploadFileViewMode, FFilePermissions);
    row->SetDeleteFile([this](TFrameFileUpload* r) { RemoveFileItem(r); });
    // The label is item 0 and the stretch is last: with one row present count() is 3, so the new
    // row enters at index 2, after the earlier one.
    FEnvioLayout->insertWidget(FEnvioLayout->count() - 1, row);
    row->show();
    FFilesList.push_back(row);
    FPastaDoDialogo = QFileInfo(APath).absolutePath();
}

void TFrmFileControl::RemoveFileItem(TFrameFileUpload* ARow)
{
    const auto it = std::find(FFilesList.begin(), FFilesList.end(), ARow);
    if (it == FFilesList.end())
        return;
    FFilesList.erase(it);
    FEnvioLayout->removeWidget(ARow);
    ARow->hide();
    // The request can come from the row itself, through the function set in AddFileItem, so it
    // must outlive the current call.
    ARow->deleteLater();
    if (FFilesList.empty())
        lblZeroFiles->show();
}

void TFrmFileControl::RemoveFileItems()
{
    // A copy, since RemoveFileItem erases from FFilesList and would invalidate the iterators of a
    // loop over it.
    const Pendentes todas = FFilesList;
    for (TFrameFileUpload* r : todas)
        RemoveFileItem(r);
}

void TFrmFileControl::anexa()
{
    const QStringList escolhidos = dialogos().escolhaArquivos(QString(), FPastaDoDialogo, filtroQt(filtroDoTipo(TFileTypes::ALL)));
    for (const QString& path : escolhidos)
        if (QFileInfo(path).isFile())
            AddFileItem(path);
}

void TFrmFileControl::envia(const Envio& acao)
{
    if (!acao)
        return;
    // The action receives FFilesList itself, not a copy: if it removes rows while it walks them,
    // the list changes under its loop. A null response means there is nothing to report.
    const ResponsePtr r = acao(FFilesList, FWaitAll);
    if (r)
        TResponseHandler::New(this)->HandleResponse(r);
}

} // namespace orvo
