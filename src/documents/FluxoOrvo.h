#pragma once
// The one object through which the program uses the document-flow service:
// it reads the entity's integration settings (INTEGRACAO), signs the
// operator in, makes sure the service holds the cancellation log's
// registration and folder, and offers the document operations of the
// screens and the attachment module. It also tells the attachment mode:
// the flow service, the plain file API, or neither.
//
// Created once per run on the main window's start-up task and kept by the
// data module. It holds no open connection between operations: each one
// opens the object's connection on the calling thread and closes it.
#include "data/BaseDados.h"
#include "data/Connection.h"
#include "documents/Quillbox.h"
#include "documents/QuillboxRecords.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace orvo {

enum class TModoTrabalhoAssinaturaDigital { AssinarOrvo, AssinarAPIArquivosUsuarioOrvo, AssinarAPIQuillbox };

// A folder and its registration on the service; -1: not obtained.
struct RecordCadPasta {
    qint64 IdPasta = -1;
    qint64 IdCad = -1;
};

// "API de Arquivos" / "API Quillbox".
QString ModoTrabalhoAnexoToStr(TModoTrabalhoAnexo modo);

// Whether this build and this run use the integration's debug settings:
// only a build configured for it (QUORVANE_DEPURACAO_FLUXO), and then
// under a debugger or with QUORVANE_DEPURACAO_FLUXO=1 in the environment.
bool modoDepuracaoFluxo();

class TFluxoOrvo {
public:
    // StringConexao: the database as the data module's connection names it.
    // ADB: the register's database number (-1: none). Never fails because
    // of the service: the outcome is in the properties and MsgErroLogin.
    TFluxoOrvo(const QString& StringConexao, const QString& Login, const QString& Senha, const QString& AIdEmpresa,
               int ADB = -1);
    ~TFluxoOrvo();
    TFluxoOrvo(const TFluxoOrvo&) = delete;
    TFluxoOrvo& operator=(const TFluxoOrvo&) = delete;

    QString IdEmpresa() const;
    // A different entity clears the cached settings and the tokens and
    // reads the settings again (signing in again).
    void SetIdEmpresa(const QString& AIdEmpresa);
    bool Integrado() const { return FIntegrado; }
    bool LoginEfetuado() const { return FLoginEfetuado; }
    bool HabilitaServidorArquivos() const { return FLoginEfetuado; }
    bool PermiteProcesso() const { return FLoginEfetuado && FPermiteProcesso; }
    void SetPermiteProcesso(bool v) { FPermiteProcesso = v; }
    // The plain file API applies: the flow service is off and the file API
    // or the digital signature is on, with an API address.
    bool IntegradoAPIArquivos();
    QString MsgErroLogin() const { return FMsgErroLogin; }
    QString Login() const { return FLogin; }
    QString LogInicializacao() const { return FLogInicializacao; }
    QString ConfUrlAPI();
    QString ConfUrlFluxo();

    // A record's registration and folder: a new registration (with its main
    // folder) when ADadosPasta has none, else its root folder or a new sub
    // folder under it. Raises on failure.
    RecordCadPasta CriarPastaVirtualAnexos(std::unique_ptr<TQuillboxFilesPasta> ADadosPasta, const QString& AIdRegistro,
                                           const QString& ATabela, bool ASubPasta, const QString& AIdPastaRaiz);
    RecordCadPasta GetConfBucketCancelamento();
    // "C" deletes the registration, "P" the folder; raises on failure.
    void ExcluirPastaVirtualAnexos(const QString& AId, const QString& ATpId);
    // Opens the file-manager window on the registration and folder.
    void CarregarPastaVirtual(const QString& AIDCadastro, const QString& AIDPasta);
    bool RelacionarPasta(const QString& APastaPai, const QString& APastaFilha);
    bool ExcluirRelacionamentoPasta(const QString& APastaPai, const QString& APastaFilha);
    bool AssinarDocumentos();
    QString TokenAcessoUsuario() const;
    // The new file's id; 0 with the error text out on failure; -1 without a
    // file.
    qint64 UploadArquivo(QString& AMsgErroOutput, std::unique_ptr<TQuillboxFilesArquivo> AArquivo);
    bool RemoverArquivo(QString& AMsgErroOutput, qint64 AIdArquivo);
    bool AssinarArquivoUsuarioLogado(qint64 AIdArquivo, const QString& ACaminhoCertificado, const QString& ASenha,
                                     QString& AMsgErroOutput);
    // The content (the caller owns it), or nullptr when the service gave
    // nothing or failed. A content past its size or the download limit, and
    // a download the operator cancelled, raise net::HttpError instead.
    std::unique_ptr<QIODevice> DownloadArquivo(qint64 AIdArquivo);
    std::unique_ptr<QIODevice> DownloadArquivoPAdES(qint64 AIdArquivo);
    RecordCadPasta CriarBucketLogCancelamento();
    void MoverArquivoPasta(qint64 AIdArquivo, qint64 AIdPasta);
    bool MoverArquivoLogCancelamento(QString& AMsgErroOutput, qint64 AIdArquivo);
    // Uploads the file into a flow registration and opens the service's
    // page to send it. Needs a signed-in operator. The local file is
    // deleted only when it is a copy the program made and the upload was
    // confirmed.
    void Processo(const QString& aNomeArquivo, QWidget* aHandle, bool aNovoProcesso, qint64 aIdFluxo,
                  qint64 aIdCadastro);

    // Opens a link in the browser (tests replace it).
    using AbridorLink = std::function<void(QWidget* dono, const QString& link)>;
    static AbridorLink definirAbridorLink(AbridorLink abridor);

private:
    void SetConexao(const QString& StringConexao);
    void GetParametros();
    void aplicaParametros();
    bool GetToken();
    bool entraNoServico();
    RecordCadPasta CriarCadastroAnexos(const QString& AIdRegistro, const QString& ATabela, const QString& ANomePasta);
    QString GetConfiguracao(const QString& ACampo, const QString& ASistema);
    QString GetConfIntegrado();
    QString GetConfAssinaDigital();
    QString GetConfIntegraAPI();
    QString GetConfUrlCallback();
    void Desconectar();
    void AbrirLink(QWidget* aHandle, const QString& ALink);
    qint64 CriarCadastroDocFluxo();
    qint64 CriarPastaDocFluxo(qint64 AIdCadastro);
    void gravaLogCancelamento(const RecordCadPasta& r);
    void acrescentaErro(const QString& html);
    void registra(const QString& html);
    void aplicaContaDepuracao();
    QuillboxFilesPtr arquivos() const;

    Connection FDConnection;
    QString FStringConexao;
    int FDB = -1;
    QString FExercicio;
    QString FUF;
    QString FLogin;
    QString FLoginFlow;
    QString FSenha;
    QString FConfIntegrado;
    QString FAssinaDigital;
    QString FConfIntegraAPI;
    qint64 FIdEmpresa = -1;
    bool FIntegrado = false;
    bool FLoginEfetuado = false;
    QString FTokenAccess;
    QString FTokenRefresh;
    bool FPermiteProcesso = false;
    QString FMsgErroLogin;
    QString FLogInicializacao;
    QuillboxPtr FQuillboxContract;
};

using FluxoOrvoPtr = std::shared_ptr<TFluxoOrvo>;

} // namespace orvo
