/*
 * Draws the rows of the file manager's lists: a folder, a stored file and a file waiting to be
 * sent. A row keeps its own record and turns mouse actions into callbacks set by its owner; it
 * makes no request itself. A folder or stored file shows a new name only after the owner accepts
 * it, and since a callback may destroy the row, the renames check that it still exists. An upload
 * row builds its record in a background job, collected by File(), and goes through StartUpload and
 * EndUpload; once sent, it asks its owner to remove it.
 */
#include "documents/FileManagerFrames.h"

#include "documents/FileManagerIcons.h"
#include "documents/FileManagerInput.h"
#include "documents/FileManagerRequest.h"
#include "documents/FileServer.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace orvo {

namespace {

// How long a sent row stays visible with its OK picture before it is removed.
constexpr int kEsperaRemocaoMs = 500;

// An absent or null member gives an empty text. A number gives its digits, 57 becoming "57", so
// identifiers can be read with it as well as names.
QString textoDe(const Json& j, const char* nome)
{
    const auto it = j.find(nome);
    if (it == j.end() || it->is_null())
        return {};
    return it->is_string() ? net::toQString(*it) : QString::fromStdString(it->dump());
}

// " s" counts as granted; a missing member or any other text counts as refused, so an incomplete
// answer hides an action instead of offering it.
bool sim(const Json& j, const char* nome)
{
    return textoDe(j, nome).trimmed().toUpper() == QLatin1String("S");
}

QString dataCurta(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Three attempts, from strict to loose. The last reads only the first ten characters as
// yyyy-MM-dd, at midnight, so a day followed by an unreadable time still counts. If that fails too
// the result is invalid and dataCurta shows nothing.
QDateTime dataDoTexto(const QString& s)
{
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
    return d;
}

// Names, descriptions and errors come from the service: shown as they are,
// never as markup.
QLabel* rotulo(QWidget* parent, const char* nome, int largura = 0)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(nome));
    l->setTextFormat(Qt::PlainText);
    if (largura > 0)
        l->setFixedWidth(largura);
    return l;
}

void sublinha(QLabel* l, bool on)
{
    QFont f = l->font();
    f.setUnderline(on);
    l->setFont(f);
}

// The rename and delete pictures of a row, in the "*" column.
QWidget* colunaAcoes(QWidget* parent, std::initializer_list<QWidget*> imagens)
{
    auto* coluna = new QWidget(parent);
    // The width is fixed so that the columns stay aligned when the pictures are hidden.
    coluna->setFixedWidth(TFrameFileManagerBase::kColunaAcoes);
    auto* l = new QHBoxLayout(coluna);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    for (QWidget* w : imagens) {
        w->setParent(coluna);
        l->addWidget(w);
    }
    l->addStretch();
    return coluna;
}

} // namespace

// ------------------------------------------------------------ helpers

QString nomeSemExtensao(const QString& ANomeArquivo)
{
    QString nome = ANomeArquivo;
    const QString ext = extensaoDoNome(nome);
    if (!ext.isEmpty())
        nome.remove(ext, Qt::CaseInsensitive);
    return nome;
}

// Runs in the background job started by LoadFileData, so it must not touch a widget: whatever it
// needs comes in as a parameter. A folder text that is not a number gives IdPasta 0.
TGrArquivo arquivoLocal(const QString& APath, const QString& AIdPasta, const QString& ADescricao,
                        TFilePermissions APermissions)
{
    TGrArquivo a;
    bool ok = false;
    const qint64 pasta = AIdPasta.trimmed().toLongLong(&ok);
    a.IdPasta = ok ? pasta : 0;
    const QString nome = QFileInfo(APath).fileName();
    a.Extension = extensaoDoNome(nome);
    a.ContentType = TFunctions::GetFileMIMEType(APath);
    a.SetNome(nome);
    a.Descricao = ADescricao;
    a.Tamanho = TFunctions::GetFileSize(APath);
    a.Download = PermissaoSN(APermissions.testFlag(TFilePermission::DOWNLOAD));
    a.Alterar = PermissaoSN(APermissions.testFlag(TFilePermission::UPDATE));
    a.Excluir = PermissaoSN(APermissions.testFlag(TFilePermission::DELETE));
    a.Path = APath;
    return a;
}

// ------------------------------------------------------------ TRotuloAcao

TRotuloAcao::TRotuloAcao(QWidget* parent, const char* nome) : QLabel(parent)
{
    setObjectName(QLatin1String(nome));
    setTextFormat(Qt::PlainText);
}

void TRotuloAcao::mousePressEvent(QMouseEvent* e)
{
    // A plain label ignores the press, and Qt would then send the release to the widget behind it;
    // accepting it is what makes the click arrive here.
    e->accept();
}

void TRotuloAcao::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Letting go outside the label cancels the click, as with a button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void TRotuloAcao::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Kept from the row behind, whose own double-click handler would act as well.
    e->accept();
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
}

// ------------------------------------------------------------ base

const QColor TFrameFileManagerBase::kCorRealce = QColor(0xF3, 0xF2, 0xF1); // BGR 15856371

TFrameFileManagerBase::TFrameFileManagerBase(QWidget* parent, const QString& nome) : QFrame(parent)
{
    setObjectName(nome);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(11);
    setFont(f);
    resize(kLargura, kAltura);
    setFixedHeight(kAltura);
    // Without this the Window colour set by pinta would not be painted.
    setAutoFillBackground(true);
    pinta(Qt::white);
}

void TFrameFileManagerBase::pinta(const QColor& cor)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, cor);
    setPalette(p);
}

// The base changes the colour; the derived row shows its pictures and underline in aoEntrar.
// Whatever aoEntrar turns on, aoSair has to turn off.
void TFrameFileManagerBase::enterEvent(QEnterEvent* e)
{
    QFrame::enterEvent(e);
    pinta(kCorRealce);
    aoEntrar();
}

void TFrameFileManagerBase::leaveEvent(QEvent* e)
{
    QFrame::leaveEvent(e);
    pinta(Qt::white);
    aoSair();
}

// Derived constructors call this after making their own labels and before connecting imgEdit and
// imgDelete, which are created here. The name takes the spare width; the fixed widths of the
// others line the rows up as columns.
void TFrameFileManagerBase::montaLinha(QLabel* icone, QWidget* nome, QLabel* tamanho)
{
    icone->setFixedWidth(kColunaIcone);
    lblDataInclusao = rotulo(this, "lblDataInclusao", kColunaData);
    imgEdit = imagem("imgEdit", int(TDMImagens::Imagem::Editar));
    imgDelete = imagem("imgDelete", int(TDMImagens::Imagem::Excluir));
    imgEdit->hide();
    imgDelete->hide();

    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(kMargem, 4, kMargem, 4);
    l->addWidget(icone);
    l->addWidget(nome, 1);
    l->addWidget(tamanho);
    l->addWidget(lblDataInclusao);
    l->addWidget(colunaAcoes(this, {imgEdit, imgDelete}));
}

// qual is a TDMImagens::Imagem value passed as an int.
TRotuloAcao* TFrameFileManagerBase::imagem(const char* nome, int qual)
{
    auto* i = new TRotuloAcao(this, nome);
    i->setPixmap(TDMImagens::instancia().imagem(TDMImagens::Imagem(qual)));
    i->setFixedSize(22, 22);
    i->setAlignment(Qt::AlignCenter);
    i->setCursor(Qt::PointingHandCursor);
    return i;
}

// ------------------------------------------------------------ folder

TFramePasta::TFramePasta(QWidget* parent, const QString& nome) : TFrameFileManagerBase(parent, nome)
{
    imgFolder = rotulo(this, "imgFolder");
    imgFolder->setPixmap(TDMImagens::instancia().imagem(TDMImagens::Imagem::Pasta));
    lblFolderName = new TRotuloAcao(this, "lblFolderName");
    lblTamanho = rotulo(this, "lblTamanho", kColunaTamanho);
    montaLinha(imgFolder, lblFolderName, lblTamanho);

    connect(lblFolderName, &TRotuloAcao::clicked, this, &TFramePasta::abre);
    connect(lblFolderName, &TRotuloAcao::doubleClicked, this, &TFramePasta::abre);
    // The owner receives the row itself and may delete it, so nothing of the row is used after the
    // call.
    connect(imgDelete, &TRotuloAcao::clicked, this, [this] {
        if (OnDeleteFolder)
            OnDeleteFolder(FolderId(), this);
    });
    connect(imgEdit, &TRotuloAcao::clicked, this, &TFramePasta::renomeia);
}

void TFramePasta::LoadFolderData(const Json& AData)
{
    // An answer that is not an object is replaced by an empty one: the texts are blank and no
    // permission is granted.
    FFolderData = AData.is_object() ? AData : Json::object();
    lblFolderName->setText(textoDe(FFolderData, "descr_pas"));
    lblDataInclusao->setText(dataCurta(dataDoTexto(textoDe(FFolderData, "dta_inc_pas"))));
    // Cleared first, so loading other data into the same row keeps nothing of the earlier folder.
    // Only the three permissions the row acts on are read; creating and uploading are not among
    // them.
    FFolderPermissions = {};
    FFolderPermissions.setFlag(TFolderPermission::UPDATE, sim(FFolderData, "alterar_pas"));
    FFolderPermissions.setFlag(TFolderPermission::DELETE, sim(FFolderData, "excluir_pas"));
    FFolderPermissions.setFlag(TFolderPermission::OPEN, sim(FFolderData, "abrir_pas"));
    lblFolderName->setCursor(FFolderPermissions.testFlag(TFolderPermission::OPEN) ? Qt::PointingHandCursor
                                                                                   : Qt::ArrowCursor);
}

QString TFramePasta::FolderId() const
{
    return textoDe(FFolderData, "cod_pas");
}

void TFramePasta::aoEntrar()
{
    // The permissions decide on each entry, so a row without them changes colour and nothing else.
    imgEdit->setVisible(FFolderPermissions.testFlag(TFolderPermission::UPDATE));
    imgDelete->setVisible(FFolderPermissions.testFlag(TFolderPermission::DELETE));
    sublinha(lblFolderName, FFolderPermissions.testFlag(TFolderPermission::OPEN));
}

void TFramePasta::aoSair()
{
    imgEdit->hide();
    imgDelete->hide();
    sublinha(lblFolderName, false);
}

void TFramePasta::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    abre();
}

void TFramePasta::abre()
{
    // One double click on the name sends several signals, all ending here. FAberta lets the first
    // through and stops the rest, and nothing in these methods clears it. A refusal for lack of
    // permission does not set it.
    if (FAberta || !FFolderPermissions.testFlag(TFolderPermission::OPEN) || !OnOpenFolder)
        return;
    // Set before the call, because the callback may replace the list and destroy this row.
    FAberta = true;
    OnOpenFolder(FolderId(), lblFolderName->text());
}

void TFramePasta::renomeia()
{
    QString nome;
    const QString atual = lblFolderName->text();
    // A cancelled dialog or an unchanged name ends here without calling the owner.
    if (!TDialogsInput::Show(QStringLiteral("Informações da Pasta"), nome, atual, window()) || nome == atual)
        return;
    // The callback takes the whole folder object, so the new name goes in before the answer is
    // known. The label keeps the old name meanwhile and serves as the copy to restore from.
    FFolderData["descr_pas"] = net::toStd(nome);
    // The owner may rebuild the list during the call and delete this row; its members may be
    // touched afterwards only if the pointer still holds.
    const QPointer<TFramePasta> vivo(this);
    // No callback counts as a refusal. Renaming "Notas" to "Contas" and being refused leaves the
    // label on "Notas" and puts "Notas" back into the data.
    const bool aceito = OnEditFolder && OnEditFolder(FFolderData);
    if (!vivo)
        return;
    if (aceito)
        lblFolderName->setText(nome);
    else
        FFolderData["descr_pas"] = net::toStd(lblFolderName->text());
}

// ------------------------------------------------------------ file

TFrameArquivo::TFrameArquivo(QWidget* parent, const QString& nome) : TFrameFileManagerBase(parent, nome)
{
    imgFileKind = rotulo(this, "imgFileKind");
    lblFileName = new TRotuloAcao(this, "lblFileName");
    lblFileSize = rotulo(this, "lblFileSize", kColunaTamanho);
    montaLinha(imgFileKind, lblFileName, lblFileSize);

    connect(lblFileName, &TRotuloAcao::clicked, this, &TFrameArquivo::baixa);
    connect(imgDelete, &TRotuloAcao::clicked, this, [this] {
        if (OnDeleteFile)
            OnDeleteFile(QString::number(FFile.Id), this);
    });
    connect(imgEdit, &TRotuloAcao::clicked, this, &TFrameArquivo::renomeia);
}

void TFrameArquivo::SetFile(const TGrArquivo& AFile)
{
    FFile = AFile;
    // A file sent without a description shows its name.
    lblFileName->setText(FFile.Descricao.trimmed().isEmpty() ? FFile.Nome() : FFile.Descricao);
    lblFileSize->setText(TFunctions::FormatFileSize(FFile.Tamanho));
    lblDataInclusao->setText(dataCurta(FFile.DataInclusao));
    // A record may come without its extension; the name then supplies it for choosing the icon.
    const QString ext = FFile.Extension.isEmpty() ? extensaoDoNome(FFile.Nome()) : FFile.Extension;
    imgFileKind->setPixmap(TDMImagens::instancia().icone(FileTypeIconIndex(ext)));
    // Rebuilt from nothing for each file. As with folders, anything other than "S" refuses.
    FFilePermissions = {};
    FFilePermissions.setFlag(TFilePermission::UPDATE, FFile.Alterar.trimmed().toUpper() == QLatin1String("S"));
    FFilePermissions.setFlag(TFilePermission::DELETE, FFile.Excluir.trimmed().toUpper() == QLatin1String("S"));
    FFilePermissions.setFlag(TFilePermission::DOWNLOAD, FFile.Download.trimmed().toUpper() == QLatin1String("S"));
    lblFileName->setCursor(FFilePermissions.testFlag(TFilePermission::DOWNLOAD) ? Qt::PointingHandCursor
                                                                                 : Qt::ArrowCursor);
}

void TFrameArquivo::aoEntrar()
{
    imgEdit->setVisible(FFilePermissions.testFlag(TFilePermission::UPDATE));
    imgDelete->setVisible(FFilePermissions.testFlag(TFilePermission::DELETE));
    sublinha(lblFileName, FFilePermissions.testFlag(TFilePermission::DOWNLOAD));
}

void TFrameArquivo::aoSair()
{
    imgEdit->hide();
    imgDelete->hide();
    sublinha(lblFileName, false);
}

void TFrameArquivo::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    baixa();
}

// Reached by a click on the name and by a double click on the row. The cursor and the underline
// are only hints, so the permission is tested here.
void TFrameArquivo::baixa()
{
    if (FFilePermissions.testFlag(TFilePermission::DOWNLOAD) && OnDownloadFile)
        OnDownloadFile(QString::number(FFile.Id));
}

void TFrameArquivo::renomeia()
{
    QString texto;
    // The comparison is with the description and not with the label, which may be showing the
    // file's name. A missing callback also stops here, before the record is changed.
    if (!TDialogsInput::Show(QStringLiteral("Informações do Arquivo"), texto, FFile.Descricao, window())
        || texto == FFile.Descricao || !OnEditFile)
        return;
    FFile.Descricao = texto;
    const QPointer<TFrameArquivo> vivo(this);
    // The answer comes through a function and may find the row gone, so it captures a guarded
    // pointer and its own copy of the text instead of this. The label changes only on acceptance.
    OnEditFile(FFile, [vivo, texto](bool aceito) {
        if (!vivo)
            return;
        if (aceito)
            vivo->lblFileName->setText(texto);
        else
            vivo->FFile.Descricao = vivo->lblFileName->text();
    });
}

// ------------------------------------------------------------ pending upload

TFrameFileUpload::TFrameFileUpload(QWidget* parent, const QString& nome) : TFrameFileManagerBase(parent, nome)
{
    imgFileKind = rotulo(this, "imgFileKind");
    imgFileKind->setFixedWidth(kColunaIcone);
    lblFileName = new TRotuloAcao(this, "lblFileName");
    lblFileName->setCursor(Qt::PointingHandCursor);
    lblFileSize = rotulo(this, "lblFileSize", kColunaTamanho);
    lblErrorMessage = rotulo(this, "lblErrorMessage");
    lblErrorMessage->setStyleSheet(QStringLiteral("color: rgb(198, 40, 40);"));
    lblErrorMessage->setWordWrap(true);
    ActivityIndicator = new QProgressBar(this);
    ActivityIndicator->setObjectName(QStringLiteral("ActivityIndicator"));
    ActivityIndicator->setRange(0, 0); // turning while shown
    ActivityIndicator->setTextVisible(false);
    ActivityIndicator->setFixedSize(48, 8);
    // The columns stay where they are while it comes and goes.
    QSizePolicy guarda = ActivityIndicator->sizePolicy();
    guarda.setRetainSizeWhenHidden(true);
    ActivityIndicator->setSizePolicy(guarda);
    ActivityIndicator->hide();
    // Unlike the other rows, these pictures do not wait for the mouse. They get their place in a
    // layout only in compacta, so LoadFileData has to follow construction.
    imgEdit = imagem("imgEdit", int(TDMImagens::Imagem::Editar));
    imgRemoveFile = imagem("imgRemoveFile", int(TDMImagens::Imagem::Remover));
    imgOK = rotulo(this, "imgOK");
    imgOK->setPixmap(TDMImagens::instancia().imagem(TDMImagens::Imagem::Ok));
    imgOK->hide();

    // The path is read at the click, so connecting before LoadFileData has set it does no harm.
    connect(lblFileName, &TRotuloAcao::clicked, this, [this] { TArquivo::Abrir(FPath); });
    connect(imgRemoveFile, &TRotuloAcao::clicked, this, &TFrameFileUpload::remove);
    connect(imgEdit, &TRotuloAcao::clicked, this, &TFrameFileUpload::renomeia);
}

// The future comes from std::async, so destroying a row whose job is still running waits for the
// job to end.
TFrameFileUpload::~TFrameFileUpload() = default;

void TFrameFileUpload::LoadFileData(const QString& APath, const QString& AIdPasta, TViewMode AViewMode,
                                    TFilePermissions APermissions)
{
    FPath = APath;
    FViewMode = AViewMode;
    const QString nome = QFileInfo(APath).fileName();
    lblFileName->setText(nomeSemExtensao(nome));
    lblFileSize->setText(TFunctions::FormatFileSize(TFunctions::GetFileSize(APath)));
    // Has to come before compacta, which shrinks the picture it finds on the label.
    imgFileKind->setPixmap(TDMImagens::instancia().iconeDoArquivo(nome));
    compacta();
    // The description is the name shown now; the filling reads no widget.
    const QString descricao = lblFileName->text();
    // The job holds copies only and not the row, so it neither reads a widget nor depends on later
    // changes to one. The window does not wait while the file is examined.
    FPreenchimento = std::async(std::launch::async, [APath, AIdPasta, descricao, APermissions] {
        return arquivoLocal(APath, AIdPasta, descricao, APermissions);
    });
}

void TFrameFileUpload::compacta()
{
    // setLayout does not replace an existing layout, so the old one goes first. Deleting a layout
    // leaves its widgets alive, to be placed again below.
    delete layout();
    auto* linha = new QHBoxLayout;
    linha->addWidget(imgFileKind);
    // The compact form puts the error beside the name on one line; the large form puts it
    // underneath.
    if (FViewMode == TViewMode::SMALL) {
        setFixedHeight(kAlturaCompacta);
        imgFileKind->setFixedSize(24, 24);
        // Proportions are kept inside the 24x24 box: a 32x48 picture becomes 16x24.
        imgFileKind->setPixmap(imgFileKind->pixmap().scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        linha->setContentsMargins(4, 2, 4, 2);
        linha->addWidget(lblFileName, 1);
        linha->addWidget(lblErrorMessage, 1);
    } else {
        linha->setContentsMargins(kMargem, 4, kMargem, 4);
        auto* textos = new QVBoxLayout;
        textos->addWidget(lblFileName);
        textos->addWidget(lblErrorMessage);
        linha->addLayout(textos, 1);
    }
    linha->addWidget(lblFileSize);
    linha->addWidget(ActivityIndicator);
    linha->addWidget(colunaAcoes(this, {imgEdit, imgRemoveFile, imgOK}));
    setLayout(linha);
}

// The first call waits for the background job if it has not finished. A future gives its result
// once, so the record is kept and later calls return the same one, including what renomeia
// changed. Without an earlier LoadFileData the record is empty.
TGrArquivo& TFrameFileUpload::File()
{
    if (!FFile) {
        FFile = std::make_shared<TGrArquivo>(FPreenchimento.valid() ? FPreenchimento.get() : TGrArquivo());
    }
    return *FFile;
}

QString TFrameFileUpload::NomeExibido() const
{
    return lblFileName->text();
}

// Hides the remove picture so that the row cannot be taken away by hand while its file is on its
// way. The message of an earlier attempt is cleared, so a new error has to be set after this call.
void TFrameFileUpload::StartUpload()
{
    FBusy = true;
    imgRemoveFile->hide();
    imgEdit->setVisible(FViewMode != TViewMode::SMALL);
    lblErrorMessage->clear();
    ActivityIndicator->show();
}

void TFrameFileUpload::EndUpload(bool ASent)
{
    FBusy = false;
    FSent = ASent;
    ActivityIndicator->hide();
    imgOK->setVisible(ASent);
    // After a failure the remove and rename pictures come back, so the user can drop the file or
    // change its name. After a success only the OK picture is left.
    imgRemoveFile->setVisible(!ASent);
    imgEdit->setVisible(!ASent);
    // Tying the timer to the row cancels the removal if the row is destroyed sooner.
    if (ASent)
        QTimer::singleShot(kEsperaRemocaoMs, this, &TFrameFileUpload::remove);
}

void TFrameFileUpload::SetErrorMessage(const QString& AText)
{
    lblErrorMessage->setText(AText);
}

void TFrameFileUpload::SetSizeText(const QString& AText)
{
    lblFileSize->setText(AText);
}

// The row does not delete itself: the owner does, since it keeps the list. Both the picture and
// the timer of EndUpload come through here.
void TFrameFileUpload::remove()
{
    if (FDeleteFile)
        FDeleteFile(this);
}

void TFrameFileUpload::renomeia()
{
    QString texto;
    // Fetched before the dialog opens because the present description is needed there; this may
    // wait for the background job.
    TGrArquivo& f = File();
    if (!TDialogsInput::Show(QStringLiteral("Informações do Arquivo"), texto, f.Descricao, window()))
        return;
    // Nothing is sent here, so there is no answer to wait for as in the other rows: record and
    // label change at once, and name and description receive the same text.
    f.SetNome(texto);
    f.Descricao = texto;
    lblFileName->setText(texto);
}

} // namespace orvo
