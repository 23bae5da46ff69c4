#include "documents/FileManager.h"

#include "documents/FileManagerRequest.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"

#include <QFileInfo>
#include <mutex>

namespace orvo {

namespace {

constexpr TFilePermissions kTodasArquivo = TFilePermissions(TFilePermission::UPDATE) | TFilePermission::DELETE
                                           | TFilePermission::DOWNLOAD;
constexpr TFolderPermissions kTodasPasta = TFolderPermissions(TFolderPermission::UPDATE) | TFolderPermission::DELETE
                                           | TFolderPermission::CREATE | TFolderPermission::OPEN
                                           | TFolderPermission::UPLOAD;

std::mutex g_fabricaLock;
TFileManagerUtils::FabricaJanela g_fabrica;

} // namespace

TFileManager::TFileManager(bool console)
    : FConsole(console), FServer(TServer::GetInstance()), FFilePermissions(kTodasArquivo), FFolderPermissions(kTodasPasta)
{
}

TFileManager::~TFileManager()
{
    TServer::Release();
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

bool TFileManager::Ping()
{
    try {
        return TFileManagerRequest::New()->Resource(QStringLiteral("ping")).Get();
    } catch (const std::exception&) {
        return false;
    }
}

TConnectionSettings TFileManager::GetConnectionSettings()
{
    try {
        FileManagerRequestPtr r = TFileManagerRequest::New();
        if (!r->Resource(QStringLiteral("configuracoes/conexao")).Get())
            return {};
        const Json& j = r->JSONValue();
        auto texto = [&](const char* nome) {
            return j.is_object() && j.contains(nome) ? net::jsonText(j[nome], nome) : QString();
        };
        return {texto("server"), texto("port"), texto("database")};
    } catch (const std::exception&) {
        return {};
    }
}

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

void TFileManager::Start(const QString&, const QString&)
{
    throw QuillboxError(QStringLiteral("O gerenciador de arquivos em modo console não abre janela."));
}

// ------------------------------------------------------------ utilities

TFileManagerUtils::FabricaJanela TFileManagerUtils::definirFabricaJanela(FabricaJanela fabrica)
{
    std::lock_guard lock(g_fabricaLock);
    std::swap(g_fabrica, fabrica);
    return fabrica;
}

FileManagerPtr TFileManagerUtils::GetNew(int AMaxFileSize, bool AConsole)
{
    FileManagerPtr fm;
    if (AConsole) {
        fm = TFileManager::New(true);
    } else {
        FabricaJanela fabrica;
        {
            std::lock_guard lock(g_fabricaLock);
            fabrica = g_fabrica;
        }
        if (!fabrica)
            throw QuillboxError(QStringLiteral("A janela do gerenciador de arquivos não está disponível nesta versão."));
        fm = fabrica();
    }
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

} // namespace orvo
