/*
 * Fronts the document server for the rest of the program, as plain calls in console mode or behind
 * a modal window in window mode. Data calls go through FServer. In window mode, a Start job finds
 * the folder to open, the path control keeps the current folder, and RefreshFolder loads it into
 * the controller, whose lists become rows. Rows and server jobs answer through callbacks that can
 * arrive after the manager or the window has gone. These test a weak reference to FVivo, a
 * QPointer, or both before touching either. The utilities at the end configure a manager and store
 * record ids in datasets.
 */
#include "documents/FileManager.h"

#include "documents/FileManagerController.h"
#include "documents/FileManagerFrames.h"
#include "documents/FileManagerIcons.h"
#include "documents/FileManagerInput.h"
#include "documents/FileManagerPathControl.h"
#include "documents/FileManagerRequest.h"
#include "documents/FileManagerWindow.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/DialogsFactory.h"
#include "toolkit/ResponseHandler.h"
#include "toolkit/Wait.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>

namespace orvo {

namespace {

// Both sets are the starting permissions of a new manager. To grant less, a caller first uses
// ClearPermissions and then adds single flags; adding to the full set changes nothing.
constexpr TFilePermissions kTodasArquivo = TFilePermissions(TFilePermission::UPDATE) | TFilePermission::DELETE
                                           | TFilePermission::DOWNLOAD;
constexpr TFolderPermissions kTodasPasta = TFolderPermissions(TFolderPermission::UPDATE) | TFolderPermission::DELETE
                                           | TFolderPermission::CREATE | TFolderPermission::OPEN
                                           | TFolderPermission::UPLOAD;

const QString kAguarde = QStringLiteral("Aguarde...");
// Name shown in the path for the first folder opened by either Start; deeper levels take the name
// their row passes to OpenFolder.
const QString kPastaPrincipal = QStringLiteral("Arquivos");

// The errors of one step go into the answer of the whole operation.
void acumula(IResponse& total, const ResponsePtr& passo)
{
    // A null step counts as success. Just the message is carried over, so total fails as soon as
    // one step has failed and keeps what the other steps reported.
    if (passo && passo->Failed())
        total.AddError(passo->GetMensagem(), QString());
}

// Goes by the extension and never opens the file. The record's own extension wins; the one taken
// from the name is used when that field is empty. Lower-casing and contains() make "PDF", ".pdf"
// and "pdf" all match.
bool ehPdf(TFrameFileUpload& row)
{
    const TGrArquivo& f = row.File();
    const QString ext = f.Extension.isEmpty() ? extensaoDoNome(f.Nome()) : f.Extension;
    return ext.toLower().contains(QLatin1String("pdf"));
}

} // namespace

// What a window's opening job finds, for its finishing step.
struct TFileManager::Abertura {
    // Starts as an empty answer, so the job's steps can add errors without a null check, and no
    // error means success.
    ResponsePtr resposta = TResponse::New();
    QString pasta;
    // Filled just by the Start that creates a record; the other Start already has the id.
    QString registro;
};

// Starts with all permissions granted. Console mode stops before any widget is made. In window
// mode the widgets must be built on the main thread, and a manager that cannot reach it throws
// rather than exist without a window.
TFileManager::TFileManager(bool console)
    : FConsole(console), FServer(TServer::GetInstance()), FFilePermissions(kTodasArquivo), FFolderPermissions(kTodasPasta)
{
    if (FConsole)
        return;
    if (!naThreadPrincipal([this] { criaJanela(); }))
        throw QuillboxError(QStringLiteral("A janela do gerenciador de arquivos precisa da interface do programa."));
}

TFileManager::~TFileManager()
{
    // Dropped first: from here on the guarded callbacks find their weak reference expired and do
    // nothing, even while the window is being taken down below.
    FVivo.reset();
    if (!FConsole) {
        // The window's parts belong to the main thread.
        naThreadPrincipal([this] {
            if (FFileControl) {
                // Some of the window's callbacks hold a bare this without the FVivo test, so they
                // must be cleared before the window outlives the manager. deleteLater leaves the
                // widget alive until the event loop runs again.
                FFileControl->LimpaCallbacks();
                FFileControl->hide();
                FFileControl->deleteLater();
            }
            // The path control was built on two of the window's widgets. They still exist here,
            // because the deletion asked for above is deferred.
            FPathControl.reset();
            FController.reset();
            TDMImagens::libera();
        });
    }
    // Balances the GetInstance of the constructor, in both modes, after the window's parts have
    // been let go.
    TServer::Release();
}

TFrmFileControl* TFileManager::FileControl() const
{
    return FFileControl;
}

// Runs on the main thread, from the constructor alone. The window comes before the path control,
// which needs its label and its back button image. The image module obtained first is given back
// in the destructor.
void TFileManager::criaJanela()
{
    TDMImagens::instancia();
    FFileControl = new TFrmFileControl(janelaPrincipalAplicacao());
    FPathControl = std::make_unique<TPathControl>(FFileControl->lblCurrentPath, FFileControl->imgPreviousFolder);
    FFileControl->SetPreviousFolder(guardado([this] { PreviousFolder(); }));
    FFileControl->SetCreateFolder(guardado([this] { CreateFolder(); }));
    FFileControl->SetRefreshFolder(guardado([this] { RefreshFolder(); }));
    // Callbacks that return a value do not fit guardado, which wraps functions without a result.
    // They rely on LimpaCallbacks in the destructor instead.
    FFileControl->SetGetNewFrameName([this] { return GetNewFrameName(); });
    FFileControl->SetGetCurrentFolder([this] { return GetCurrentFolder(); });
    FFileControl->SetUploadFiles([this](const TFrmFileControl::Pendentes& rows, bool waitAll) {
        return UploadFileItems(rows, waitAll);
    });
    FFileControl->SetCompressFiles([this](const TFrmFileControl::Pendentes& rows, bool waitAll) {
        return CompressFileItems(rows, waitAll);
    });
    FController = std::make_unique<TControllerFileManager>();
}

// Wraps f so that it becomes a no-op once the manager is destroyed. The weak reference does not
// prolong the manager's life, and it is tested once, before f starts, so f itself must cope with a
// window that closes while it runs.
std::function<void()> TFileManager::guardado(std::function<void()> f) const
{
    return [vivo = std::weak_ptr<char>(FVivo), f = std::move(f)] {
        if (!vivo.expired())
            f();
    };
}

// Called first by the window-mode methods that are open to callers, so that a console manager
// fails with a clear message instead of reaching a null window or controller.
void TFileManager::exigeJanela() const
{
    if (FConsole)
        throw QuillboxError(QStringLiteral("O gerenciador de arquivos em modo console não abre janela."));
}

FileManagerPtr TFileManager::New(bool console)
{
    return std::make_shared<TFileManager>(console);
}

IFileManager& TFileManager::AddFilePermission(TFilePermission p)
{
    FFilePermissions |= p;
    return *this;
}

IFileManager& TFileManager::AddFolderPermission(TFolderPermission p)
{
    FFolderPermissions |= p;
    return *this;
}

// The caller speaks in megabytes, the server object in bytes; the product is computed in 64 bits.
// The limit is kept there and not in this manager, and limiteEmMegabytes reads it back.
IFileManager& TFileManager::SetMaxFileSize(int megabytes)
{
    FServer->Arquivo()->SetMaxFileSize(qint64(megabytes) * kBytesPorMegabyte);
    return *this;
}

IFileManager& TFileManager::ClearPermissions()
{
    FFilePermissions = {};
    FFolderPermissions = {};
    return *this;
}

std::vector<TGrArquivo> TFileManager::GetFiles(qint64 idRegister)
{
    return FServer->Arquivo()->GetFiles(idRegister);
}

// The record is passed by reference because callers read it after the call: GetNewIndex ignores
// the returned reference and takes the new Id from its own variable.
TGrCadastro& TFileManager::CreateRegister(TGrCadastro& registro)
{
    return FServer->Cadastro()->CreateRegister(registro);
}

bool TFileManager::RegisterExists(const QString& id)
{
    return FServer->Cadastro()->RegisterExists(id);
}

bool TFileManager::HasFiles(const QString& id)
{
    return FServer->Cadastro()->HasFiles(id);
}

// Turns a failed request and a thrown error alike into false, so callers can test the connection
// without a try block.
bool TFileManager::Ping()
{
    try {
        return TFileManagerRequest::New()->Resource(QStringLiteral("ping")).Get();
    } catch (const std::exception&) {
        return false;
    }
}

// Never passes on a standard exception: a refused request, a broken answer or a lost connection
// gives empty settings. A field absent from the answer gives an empty text for that field, so a
// caller cannot tell the two cases apart by one field.
TConnectionSettings TFileManager::GetConnectionSettings()
{
    try {
        FileManagerRequestPtr r = TFileManagerRequest::New();
        if (!r->Resource(QStringLiteral("configuracoes/conexao")).Get())
            return {};
        // A reference into the request's own answer, which is why r is kept in a variable until
        // the texts have been read.
        const Json& j = r->JSONValue();
        auto texto = [&](const char* nome) {
            return j.is_object() && j.contains(nome) ? net::jsonText(j[nome], nome) : QString();
        };
        return {texto("server"), texto("port"), texto("database")};
    } catch (const std::exception&) {
        return {};
    }
}

// Counts up before use: with the count at 4 the next row is Frame_5. Nothing here sets the count
// back when rows are removed, so a reloaded folder gets fresh names instead of reusing those of
// rows that may still await deletion.
QString TFileManager::GetNewFrameName()
{
    return QStringLiteral("Frame_%1").arg(++FFrameCount);
}

bool TFileManager::DeleteFileById(qint64 idArquivo)
{
    return FServer->Arquivo()->DeleteFileById(idArquivo);
}

ResponsePtr TFileManager::UploadFiles(std::vector<TGrArquivo>& arquivos)
{
    return FServer->Arquivo()->UploadFiles(arquivos);
}

ResponsePtr TFileManager::UploadFile(TGrArquivo& arquivo)
{
    return FServer->Arquivo()->UploadFile(arquivo, TResponse::New());
}

QString TFileManager::GetMainFolderId(const QString& idRegistro)
{
    return FServer->Pasta()->GetMainFolderId(idRegistro);
}

ResponsePtr TFileManager::MakeRelation(const std::vector<TGrCadastro>& registros, const QString& idFilho)
{
    return FServer->Cadastro()->MakeRelation(registros, idFilho);
}

std::vector<TGrCadastro> TFileManager::InsertRegisterBatch(std::vector<TGrCadastro> registros)
{
    return FServer->Cadastro()->InsertRegisterBatch(std::move(registros));
}

// Describes a local file without sending it. For "/docs/contrato.pdf" both the name and the
// description become "contrato.pdf", while Path keeps the full path for the later upload.
TGrArquivo TFileManager::NewFile(const QString& path, qint64 idPasta)
{
    TGrArquivo a;
    a.IdPasta = idPasta;
    a.ContentType = TFunctions::GetFileMIMEType(path);
    const QString nome = QFileInfo(path).fileName();
    a.SetNome(nome);
    a.Descricao = nome;
    a.Tamanho = TFunctions::GetFileSize(path);
    a.Path = path;
    return a;
}

ResponsePtr TFileManager::DeleteRegister(const QString& id)
{
    return FServer->Cadastro()->DeleteRegister(id);
}

// The caller owns the returned device and has to keep it while reading.
std::unique_ptr<QIODevice> TFileManager::DownloadFile(bool gerarLinkAssinatura, qint64 idArquivo)
{
    return FServer->Arquivo()->DownloadFile(gerarLinkAssinatura, idArquivo);
}

TGrArquivo TFileManager::GetFile(qint64 idArquivo)
{
    return FServer->Arquivo()->GetFile(idArquivo);
}

void TFileManager::DownloadFiles(qint64 idRegistro, const QString& pasta)
{
    FServer->Arquivo()->DownloadFiles(idRegistro, pasta);
}

// ------------------------------------------------------------ window mode

QString TFileManager::GetCurrentFolder() const
{
    exigeJanela();
    // Empty while there is no path control.
    return FPathControl ? FPathControl->GetCurrentFolderId() : QString();
}

// Does nothing when the window has already gone, but still returns the manager so that chained
// calls go on.
IFileManager& TFileManager::SetUploadWaitAll(bool value)
{
    exigeJanela();
    if (FFileControl)
        FFileControl->SetUploadWaitAll(value);
    return *this;
}

IFileManager& TFileManager::SetUploadFileViewMode(TViewMode value)
{
    exigeJanela();
    if (FFileControl)
        FFileControl->SetUploadFileViewMode(value);
    return *this;
}

// True means the caller may go on with its next step; the callers here stop or skip their list
// changes on false.
bool TFileManager::trataResposta(const ResponsePtr& r) const
{
    return TResponseHandler::New(FFileControl)->HandleResponse(r);
}

// Undoes SetMaxFileSize by whole division: a limit set as 5 comes back as 5, and a part of a
// megabyte would be dropped.
int TFileManager::limiteEmMegabytes() const
{
    return int(FServer->Arquivo()->MaxFileSize() / kBytesPorMegabyte);
}

// Opens an existing record. With idPasta blank, the job looks up the record's main folder and
// takes the first one; with idPasta "40", it loads the record and opens folder 40 directly.
void TFileManager::Start(const QString& idCadastro, const QString& idPasta)
{
    exigeJanela();
    if (!emThreadPrincipal()) {
        // The arguments are captured by reference, so this relies on naThreadPrincipal having
        // finished the lambda when it returns.
        naThreadPrincipal([&] { Start(idCadastro, idPasta); });
        return;
    }
    FRegister = idCadastro;
    // Shared by the job's two steps: the first writes the folder and the errors, the finishing one
    // reads them, and the last holder frees it.
    auto a = std::make_shared<Abertura>();
    a->pasta = idPasta.trimmed();
    TControllerFileManager* c = FController.get();
    TWait::Create(kAguarde)
        ->SetMainProcess([a, c, idCadastro] {
            // The record must load before its main folder is asked for, since GetMainFolder takes
            // no id and works on what the controller holds. A failure here leaves the folder empty
            // and is reported by abre.
            acumula(*a->resposta, c->GetRegister(idCadastro));
            if (a->resposta->Failed() || !a->pasta.isEmpty())
                return;
            acumula(*a->resposta, c->GetMainFolder());
            if (a->resposta->Succeeded())
                a->pasta = c->PrimeiraPasta();
        })
        .SetFinallyProcess(guardado([this, a] { abre(a); }))
        .Start();
    mostraJanela();
}

// Creates the record, finds its main folder and, when a parent is given, ties that folder to it.
// Any failed step, the relation included, keeps the folder from being opened and has its message
// shown by abre.
void TFileManager::Start(TGrCadastro registro, const QString& idCadastroPai)
{
    exigeJanela();
    if (!emThreadPrincipal()) {
        naThreadPrincipal([&] { Start(registro, idCadastroPai); });
        return;
    }
    auto sn = [&](TFolderPermission p) { return PermissaoSN(FFolderPermissions.testFlag(p)); };
    // The permissions and the size limit must be in the record before the job copies it, because
    // they travel with CreateRegister. Later changes to FFolderPermissions do not reach this
    // folder: RefreshFolder asks the server for the folder's permissions.
    registro.MainFolder.Alterar = sn(TFolderPermission::UPDATE);
    registro.MainFolder.Excluir = sn(TFolderPermission::DELETE);
    registro.MainFolder.Abrir = sn(TFolderPermission::OPEN);
    registro.MainFolder.Criar = sn(TFolderPermission::CREATE);
    registro.MainFolder.Upload = sn(TFolderPermission::UPLOAD);
    registro.MainFolder.MaxFileSize = limiteEmMegabytes();
    auto a = std::make_shared<Abertura>();
    TControllerFileManager* c = FController.get();
    // Held by the job itself, so that its first step needs no access to this manager.
    const std::shared_ptr<TPasta> pastas = FServer->Pasta();
    TWait::Create(kAguarde)
        ->SetMainProcess([a, c, pastas, registro, idCadastroPai] {
            IResponse& r = *a->resposta;
            acumula(r, c->CreateRegister(registro));
            if (r.Failed())
                return;
            acumula(r, c->GetMainFolder());
            if (r.Failed())
                return;
            // Both are read from the main folder that GetMainFolder has just loaded, so they have
            // to come after it.
            a->pasta = c->PrimeiraPasta();
            a->registro = c->RegistroDaPasta();
            if (!a->pasta.isEmpty() && !idCadastroPai.trimmed().isEmpty())
                acumula(r, pastas->MakeRelation(idCadastroPai, a->pasta));
        })
        .SetFinallyProcess(guardado([this, a] {
            // An id kept from an earlier Start by id is not replaced.
            if (FRegister.isEmpty())
                FRegister = a->registro;
            abre(a);
        }))
        .Start();
    mostraJanela();
}

// The end of an opening job (main thread): the folder found, or why not.
void TFileManager::abre(const std::shared_ptr<Abertura>& a)
{
    // The steps can all succeed and still find no folder. That case is made an error, so that the
    // test below handles it like any other failure and OpenFolder never gets an empty id.
    if (a->resposta->Succeeded() && a->pasta.isEmpty())
        a->resposta->AddError(QStringLiteral("Não foi possível encontrar a pasta principal do cadastro!"), QString());
    if (a->resposta->Failed()) {
        trataResposta(a->resposta);
        return;
    }
    OpenFolder(a->pasta, kPastaPrincipal);
}

void TFileManager::mostraJanela()
{
    if (!FFileControl)
        return;
    // Set just before showing, so that permissions added or cleared between construction and Start
    // still count.
    FFileControl->SetFilePermissions(FFilePermissions);
    // Blocks until the window closes. The manager may lose the window meanwhile, hence the second
    // test. criaJanela is not called again, so showing another window takes a new manager.
    FFileControl->exec();
    if (FFileControl)
        FFileControl->deleteLater();
}

// The path moves first, because RefreshFolder takes the folder to load from the path control and
// not from an argument.
void TFileManager::OpenFolder(const QString& id, const QString& nome)
{
    FPathControl->Next(id, nome);
    RefreshFolder();
}

// Reloads when Previous() has moved the path; otherwise the rows stay as they are.
void TFileManager::PreviousFolder()
{
    exigeJanela();
    if (FPathControl && FPathControl->Previous())
        RefreshFolder();
}

// Reloads the current folder from the server: rows out, buttons set by the folder's permissions,
// then subfolders and files into the controller and from there into rows. MostraLinhas is the
// version without server calls.
void TFileManager::RefreshFolder()
{
    exigeJanela();
    if (!FFileControl)
        return;
    FFileControl->RemoveLinhas();
    const QString atual = FPathControl->GetCurrentFolderId();
    const TFolderPermissions p = FServer->Pasta()->GetFolderPermisions(atual);
    // Tested again after the server calls, since the window can go away while they run.
    if (!FFileControl)
        return;
    FFileControl->btnUpload->setVisible(p.testFlag(TFolderPermission::UPLOAD));
    // Needs both the folder's permission and the program's setting; either one can hide the
    // button.
    FFileControl->btnNovaPasta->setVisible(p.testFlag(TFolderPermission::CREATE)
                                           && TFileManagerConfig::GetInstance().ShowNovaPasta());
    // Subfolders and files are loaded independently: if one fails, the rows of the other still
    // appear. The errors are gathered here and shown once, after the rows are in place.
    const ResponsePtr erros = TResponse::New();
    const ResponsePtr subPastas = FController->GetSubFolders(atual);
    acumula(*erros, subPastas);
    const ResponsePtr arquivos = FController->GetFiles(atual);
    acumula(*erros, arquivos);
    if (!FFileControl)
        return;
    if (subPastas->Succeeded())
        LoadFolders();
    if (arquivos->Succeeded())
        LoadFiles();
    if (erros->Failed())
        trataResposta(erros);
}

// Redraws from the lists the controller already holds. The caller must have checked that the
// window exists.
void TFileManager::MostraLinhas()
{
    FFileControl->RemoveLinhas();
    LoadFolders();
    LoadFiles();
}

// Adds one row per folder held by the controller, without clearing, so the old rows must be
// removed beforehand. The rows have no parent until AdicionaLinha hands them to the window.
void TFileManager::LoadFolders()
{
    for (const Json& pasta : FController->Pastas()) {
        auto* row = new TFramePasta(nullptr, GetNewFrameName());
        row->LoadFolderData(pasta);
        // A row belongs to the window and can outlive the manager, so its callbacks carry this
        // token along with this and test it first.
        const std::weak_ptr<char> vivo = FVivo;
        row->OnOpenFolder = [this, vivo](const QString& id, const QString& nome) {
            if (!vivo.expired())
                OpenFolder(id, nome);
        };
        // A row whose manager has gone is told false, as if the change had been refused.
        row->OnEditFolder = [this, vivo](const Json& dados) { return !vivo.expired() && EditFolder(dados); };
        row->OnDeleteFolder = [this, vivo](const QString& id, TFramePasta* r) {
            if (!vivo.expired())
                DeleteFolder(id, r);
        };
        FFileControl->AdicionaLinha(row);
    }
}

// Adds the files below the folders, since both callers run LoadFolders first. The controller is
// asked by the current folder's id, so the path must already point to the folder on show.
void TFileManager::LoadFiles()
{
    for (const TGrArquivo& arquivo : FController->ArquivosDaPasta(FPathControl->GetCurrentFolderId())) {
        auto* row = new TFrameArquivo(nullptr, GetNewFrameName());
        row->SetFile(arquivo);
        const std::weak_ptr<char> vivo = FVivo;
        row->OnDownloadFile = [this, vivo](const QString& id) {
            if (!vivo.expired())
                DownloadFileView(id);
        };
        // The row gets its result through resposta, not through a return value, because EditFile
        // answers after the server has done so.
        row->OnEditFile = [this, vivo](const TGrArquivo& a, std::function<void(bool)> resposta) {
            if (!vivo.expired())
                EditFile(a, std::move(resposta));
        };
        row->OnDeleteFile = [this, vivo](const QString& id, TFrameArquivo* r) {
            if (!vivo.expired())
                DeleteFile(id, r);
        };
        FFileControl->AdicionaLinha(row);
    }
}

void TFileManager::CreateFolder()
{
    exigeJanela();
    if (!FFileControl)
        return;
    QString nome;
    if (!TDialogsInput::Show(QStringLiteral("Informações da Pasta"), nome, QString(), FFileControl))
        return;
    // The new folder goes under the folder now shown, with this manager's folder permissions and
    // size limit.
    const ResponsePtr r = FController->CreateFolder(GetCurrentFolder(), nome.trimmed(), FFolderPermissions,
                                                    limiteEmMegabytes());
    // The list is redrawn from the controller without a server call, so the new folder must
    // already be in the controller's list. The window is tested again, as it may have closed while
    // the answer was handled.
    if (trataResposta(r) && FFileControl)
        MostraLinhas();
}

void TFileManager::DeleteFolder(const QString& id, QWidget* row)
{
    // The row can be destroyed while the question is open or the request runs; the QPointer then
    // turns null instead of dangling.
    const QPointer<QWidget> linha(row);
    if (!TDialogs::Confirm(QStringLiteral("Deseja realmente excluir essa pasta?\r\n\r\nAo excluir todos os arquivos "
                                          "contidos nela serão excluídos também!")))
        return;
    const ResponsePtr r = FServer->Pasta()->DeleteFolder(id);
    if (!trataResposta(r) || !FFileControl)
        return;
    // The list and the row change after the server has confirmed, and both have to change: a
    // folder left in the controller would come back at the next MostraLinhas.
    FController->RemovePasta(id);
    FFileControl->RemoveLinha(linha);
}

// Waits for the server and returns its result to the row. The controller's copy is updated on
// success alone, so a refused edit does not show up in a later redraw.
bool TFileManager::EditFolder(const Json& pasta)
{
    const bool ok = trataResposta(FServer->Pasta()->EditFolder(pasta));
    if (ok)
        FController->AtualizaPasta(pasta);
    return ok;
}

void TFileManager::DeleteFile(const QString& id, QWidget* row)
{
    bool numero = false;
    const qint64 n = id.toLongLong(&numero);
    const ResponseHandlerPtr handler = TResponseHandler::New(FFileControl);
    // "12a" fails the conversion and "-3" is negative; both end in the message below without a
    // request to the server.
    if (!numero || n < 0) {
        ResponsePtr r = TResponse::New();
        r->AddError(QStringLiteral("Identificador inválido: \"%1\".").arg(id), QString());
        handler->HandleResponse(r);
        return;
    }
    const QPointer<TFrmFileControl> janela = FFileControl;
    const QPointer<QWidget> linha(row);
    const std::weak_ptr<char> vivo = FVivo;
    FServer->Arquivo()->DeleteFiles(n, [this, vivo, handler, janela, linha, id](ResponsePtr r) {
        // HandleResponse comes first on purpose of order: a failure is shown even if the manager
        // has gone meanwhile. The list and the row are then touched only if manager and window
        // both still exist.
        if (!handler->HandleResponse(r) || vivo.expired() || !janela)
            return;
        FController->RemoveArquivo(id);
        janela->RemoveLinha(linha);
    });
}

// Saves in the background. On success the controller's entry takes the new description, and the
// row learns the result through resposta even when the manager no longer exists.
void TFileManager::EditFile(const TGrArquivo& arquivo, std::function<void(bool)> resposta)
{
    const ResponseHandlerPtr handler = TResponseHandler::New(FFileControl);
    const std::weak_ptr<char> vivo = FVivo;
    const qint64 id = arquivo.Id;
    const QString descricao = arquivo.Descricao;
    // The job works on its own copy, because arquivo is a reference that need not last until the
    // answer comes.
    FServer->Arquivo()->EditFile(std::make_shared<TGrArquivo>(arquivo),
                                 [this, vivo, handler, resposta, id, descricao](ResponsePtr r) {
                                     const bool ok = handler->HandleResponse(r);
                                     if (ok && !vivo.expired())
                                         FController->DescreveArquivo(id, descricao);
                                     if (resposta)
                                         resposta(ok);
                                 });
}

void TFileManager::DownloadFileView(const QString& idArquivo)
{
    exigeJanela();
    const ResponseHandlerPtr handler = TResponseHandler::New(FFileControl);
    bool numero = false;
    const qint64 id = idArquivo.toLongLong(&numero);
    // The download needs the full record, so the id must belong to a file the controller holds. A
    // text that is no number ends in the same message as an unknown id.
    const std::optional<TGrArquivo> arquivo = numero ? FController->Arquivo(id) : std::nullopt;
    if (!arquivo) {
        ResponsePtr r = TResponse::New();
        r->AddError(QStringLiteral("O arquivo %1 não está na lista da pasta.").arg(idArquivo), QString());
        handler->HandleResponse(r);
        return;
    }
    // The job gets copies and shared pointers and no this, so it can finish after the manager has
    // gone. The cancel object is shared: the wait's cancel action sets it, the download receives
    // it.
    const std::shared_ptr<TArquivo> servidor = FServer->Arquivo();
    const TGrArquivo modelo = *arquivo;
    const auto cancela = std::make_shared<net::HttpCancel>();
    TWait::Create(QStringLiteral("Baixando o arquivo!"))
        ->SetBlockControl(FFileControl)
        .SetCancel([cancela] { cancela->cancel(); })
        .SetMainProcess([servidor, modelo, handler, cancela] {
            // Errors are turned into an answer inside the job, so that no standard exception
            // leaves it. A cancelled download adds nothing, and r then stays a success.
            ResponsePtr r = TResponse::New();
            try {
                servidor->DownloadFile(modelo, QString(), cancela);
            } catch (const net::HttpError& e) {
                // The operator asked for it: nothing to tell.
                if (e.kind() != net::HttpError::Kind::Cancelled)
                    r->AddError(e.text(), QString());
            } catch (const std::exception& e) {
                r->AddError(QString::fromUtf8(e.what()), QString());
            }
            if (r->Failed())
                handler->HandleResponse(r);
        })
        .Start();
}

// ------------------------------------------------------------ pending rows

ResponsePtr TFileManager::UploadFileItems(const std::vector<TFrameFileUpload*>& rows, bool waitAll)
{
    // With waitAll the returned answer names the files that failed. Without it an empty,
    // successful answer comes back at once, and each failure appears later on its own row.
    exigeJanela();
    if (rows.empty()) {
        ResponsePtr r = TResponse::New();
        r->AddError(QStringLiteral("Não existe nenhum anexo para enviar"), QString());
        return r;
    }
    if (waitAll)
        return enviaComEspera(rows);
    enviaEmSegundoPlano(rows);
    return TResponse::New();
}

ResponsePtr TFileManager::enviaComEspera(const std::vector<TFrameFileUpload*>& rows)
{
    ResponsePtr r = TResponse::New();
    // QPointers in place of the raw pointers, since a row can be destroyed while an earlier one is
    // being sent. Busy and already sent rows are skipped without an error.
    const std::vector<QPointer<TFrameFileUpload>> linhas(rows.begin(), rows.end());
    for (const QPointer<TFrameFileUpload>& linha : linhas) {
        if (!linha || linha->Busy() || linha->Sent())
            continue;
        // The row's record is complete once its filling has ended.
        TGrArquivo& arquivo = linha->File();
        const ResponsePtr envio = FServer->Arquivo()->UploadFile(arquivo, TResponse::New());
        if (envio->Succeeded()) {
            if (FFileControl)
                FFileControl->SetCanRefresh(true);
        } else if (linha) {
            r->AddError(QStringLiteral("O arquivo %1 não foi enviado. Motivo: %2").arg(linha->NomeExibido(), envio->GetMensagem()),
                        QString());
        }
    }
    // After the loop, because the loop still reads the rows and their names.
    if (FFileControl)
        FFileControl->RemoveFileItems();
    return r;
}

void TFileManager::enviaEmSegundoPlano(const std::vector<TFrameFileUpload*>& rows)
{
    const QPointer<TFrmFileControl> janela = FFileControl;
    for (TFrameFileUpload* row : rows) {
        if (!row || row->Busy() || row->Sent())
            continue;
        // Marks the row before the job is queued, so that a second call passes over it.
        row->StartUpload();
        // The job sends a copy: the row may be renamed meanwhile.
        auto copia = std::make_shared<TGrArquivo>(row->File());
        const QPointer<TFrameFileUpload> linha(row);
        FServer->Arquivo()->UploadFile(copia, [linha, janela](ResponsePtr r, std::shared_ptr<TGrArquivo> enviado) {
            if (linha) {
                // The upload ran on the copy, so the id it received must be put back into the
                // row's own record.
                linha->File().Id = enviado->Id;
                linha->EndUpload(r->Succeeded());
                if (r->Failed())
                    linha->SetErrorMessage(r->GetMensagem());
            }
            if (r->Succeeded() && janela)
                janela->SetCanRefresh(true);
        });
    }
}

// Sends on just the rows that are idle, unsent, not yet compressed and PDF. Of "a.pdf" and
// "b.docx" the first is compressed and the second left alone without an error; a list with no PDF
// at all gives a successful answer.
ResponsePtr TFileManager::CompressFileItems(const std::vector<TFrameFileUpload*>& rows, bool waitAll)
{
    exigeJanela();
    if (rows.empty()) {
        ResponsePtr r = TResponse::New();
        r->AddError(QStringLiteral("Não existe nenhum anexo para comprimir"), QString());
        return r;
    }
    std::vector<TFrameFileUpload*> pdfs;
    for (TFrameFileUpload* row : rows)
        if (row && !row->Busy() && !row->Sent() && !row->Compressed() && ehPdf(*row))
            pdfs.push_back(row);
    if (waitAll)
        return comprimeComEspera(pdfs);
    comprimeEmSegundoPlano(pdfs);
    return TResponse::New();
}

ResponsePtr TFileManager::comprimeComEspera(const std::vector<TFrameFileUpload*>& rows)
{
    ResponsePtr r = TResponse::New();
    const std::vector<QPointer<TFrameFileUpload>> linhas(rows.begin(), rows.end());
    for (const QPointer<TFrameFileUpload>& linha : linhas) {
        if (!linha)
            continue;
        TGrArquivo& arquivo = linha->File();
        const ResponsePtr compressao = FServer->Arquivo()->CompressFile(arquivo, TResponse::New());
        // arquivo refers into the row, so this test has to come before its size is read again.
        if (!linha)
            continue;
        if (compressao->Succeeded()) {
            linha->SetCompressed(true);
            linha->SetSizeText(TFunctions::FormatFileSize(arquivo.Tamanho));
            if (FFileControl)
                FFileControl->SetCanRefresh(true);
        } else {
            r->AddError(QStringLiteral("O arquivo %1 não foi comprimido. Motivo: %2")
                            .arg(linha->NomeExibido(), compressao->GetMensagem()),
                        QString());
        }
    }
    return r;
}

void TFileManager::comprimeEmSegundoPlano(const std::vector<TFrameFileUpload*>& rows)
{
    const QPointer<TFrmFileControl> janela = FFileControl;
    for (TFrameFileUpload* row : rows) {
        row->StartUpload();
        auto copia = std::make_shared<TGrArquivo>(row->File());
        const QPointer<TFrameFileUpload> linha(row);
        FServer->Arquivo()->CompressFile(copia, [linha, janela](ResponsePtr r, std::shared_ptr<TGrArquivo> comprimido) {
            if (linha) {
                // False because nothing was sent: the row leaves its working state but must stay
                // open to an upload, which skips sent rows.
                linha->EndUpload(false);
                if (r->Succeeded()) {
                    // Path and size are copied back one by one, so that a name changed in the row
                    // during the compression is kept.
                    linha->File().Path = comprimido->Path;
                    linha->File().Tamanho = comprimido->Tamanho;
                    linha->SetCompressed(true);
                    linha->SetSizeText(TFunctions::FormatFileSize(comprimido->Tamanho));
                } else {
                    linha->SetErrorMessage(r->GetMensagem());
                }
            }
            if (r->Succeeded() && janela)
                janela->SetCanRefresh(true);
        });
    }
}

// ------------------------------------------------------------ utilities

FileManagerPtr TFileManagerUtils::GetNew(int AMaxFileSize, bool AConsole)
{
    // Copies the client's addresses and tokens into the file manager's shared configuration on
    // each call, so a later call replaces what an earlier one set. The manager returned has made
    // no request of its own yet here.
    FileManagerPtr fm = TFileManager::New(AConsole);
    const TQuillboxConfig& cliente = TQuillboxConfig::GetInstance();
    TFileManagerConfig& config = TFileManagerConfig::GetInstance();
    const QString api = cliente.QuillboxApiUrl();
    config.SetFileServerURL(juntaUrl(api, QStringLiteral("api/files")));
    config.SetAuthServerURL(juntaUrl(api, QStringLiteral("api/auth")));
    config.SetAccessToken(cliente.AccessToken());
    config.SetRefreshToken(cliente.RefreshToken());
    fm->SetMaxFileSize(AMaxFileSize);
    return fm;
}

// Fills a record in memory without contacting the server. The folder name goes into two fields,
// the record's folder description and the main folder's own.
TGrCadastro TFileManagerUtils::GetNewRegister(const QString& AOrigem, const QString& ATabela,
                                             const QString& AMainFolderName)
{
    TGrCadastro c;
    c.Origem = AOrigem;
    c.Tabela = ATabela;
    c.Sistema = QStringLiteral("ORVO");
    c.DescricaoPasta = AMainFolderName;
    c.MainFolder.Descricao = AMainFolderName;
    return c;
}

// Creates the record on the server and returns its id as text: Id 37 gives "37", while an Id of 0
// or below gives an empty text. Save treats that empty text as nothing to store.
QString TFileManagerUtils::GetNewIndex(const QString& ATableName, const QString& AIdOrigin, const QString& AFolderName)
{
    TGrCadastro c = GetNewRegister(AIdOrigin, ATableName, AFolderName);
    GetNew(5, true)->CreateRegister(c);
    return c.Id > 0 ? QString::number(c.Id) : QString();
}

QString TFileManagerUtils::GetMainFolder(const QString& AIdCadastro)
{
    return GetNew(5, true)->GetMainFolderId(AIdCadastro);
}

// Writes a record id into a field. A blank id changes nothing and counts as success. A dataset
// already being edited just gets the value, and posting stays with whoever began the edit;
// otherwise the whole cycle of edit, post and apply is done here.
ResponsePtr TFileManagerUtils::Save(const QString& AIndice, Field& AField)
{
    ResponsePtr r = TResponse::New();
    if (AIndice.trimmed().isEmpty())
        return r;
    DataSet& ds = *AField.dataSet();
    if (ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert) {
        AField.setValue(AIndice);
        return r;
    }
    try {
        {
            // Keeps the dataset's signals silent through the edit and the post. The inner braces
            // end the block before rowChanged is emitted; inside them that signal would be lost
            // too, and the views would not show the new value.
            const QSignalBlocker semVistas(ds);
            ds.edit();
            AField.setValue(AIndice);
            ds.post();
            // With these two kinds of dataset a post stays in a local cache, so the change has to
            // be applied as a further step.
            if (auto* cds = qobject_cast<ClientDataSet*>(&ds))
                cds->applyUpdates(-1);
            else if (auto* q = qobject_cast<Query*>(&ds); q && q->cachedUpdates())
                q->applyUpdates(-1);
        }
        emit ds.rowChanged(ds.currentRow());
    } catch (const std::exception& e) {
        // A failure before the post completes leaves the dataset in edit, so it is cancelled back
        // to browsing. If applying fails after the post, the state is already Browse and there is
        // no edit to cancel.
        if (ds.state() != DataSetState::Browse)
            ds.cancel();
        r->AddError(QString::fromUtf8(e.what()), QString());
    }
    return r;
}

} // namespace orvo
