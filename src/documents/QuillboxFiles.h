#pragma once
// Client of the document-flow service's file store: registrations, their
// folders and the files in them. Operations that take a record consume it.
#include "documents/QuillboxRecords.h"
#include "documents/QuillboxRequest.h"
#include "net/Http.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

namespace orvo {

class IQuillboxFilesContract {
public:
    virtual ~IQuillboxFilesContract() = default;

    // PATCH of the file's record and content; true for 200 and 204.
    virtual bool AtualizarArquivo(std::unique_ptr<TQuillboxFilesArquivo> arquivo) = 0;
    virtual bool AtualizarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro) = 0;
    // A private temporary file, rewound, that the content was written to
    // as it arrived: the content on 200, else empty; an HTTP error never
    // raises. The caller owns it; it goes away with the device. A content
    // past the download limit or its Content-Length, or a transfer the
    // operator cancelled from the wait window, raises net::HttpError and
    // leaves no file.
    virtual std::unique_ptr<QIODevice> DownloadArquivo(qint64 idArquivo) = 0;
    virtual std::unique_ptr<QIODevice> DownloadArquivoPAdES(qint64 idArquivo) = 0;
    // The new registration's "cod_cad"; 0 when refused.
    virtual qint64 CriarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro) = 0;
    virtual bool RelacionarPastas(const QString& idPastaPai, const QString& idPastaFilho) = 0;
    // Under the registration's root folder; the new "cod_pas", 0 when refused.
    virtual qint64 CriarPastaNoCadastro(std::unique_ptr<TQuillboxFilesPasta> pasta) = 0;
    virtual qint64 CriarSubPasta(std::unique_ptr<TQuillboxFilesPasta> pasta, qint64 idPastaPai) = 0;
    // The new file's "cod_arq"; a refusal raises the service's error
    // (QuillboxError, isConflict() for 409).
    virtual qint64 UploadArquivo(std::unique_ptr<TQuillboxFilesArquivo> arquivo) = 0;
    // The one matching registration's "cod_cad", 0 for none; more than one
    // raises.
    virtual qint64 ConsultarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro) = 0;
    virtual qint64 ConsultarPastaRaiz(qint64 idCadastro) = 0;
    virtual qint64 ConsultarPastaPorDescricao(const QString& descricao, qint64 idCadastro) = 0;
    virtual void AssinarArquivo(QIODevice& certificado, const QString& senhaCertificado, qint64 idArquivo) = 0;
    virtual void MarcarParaAssinar(qint64 idArquivo) = 0;
    virtual void OcultarArquivo(qint64 idArquivo) = 0;
    virtual void MoverArquivo(qint64 idArquivo, qint64 idPasta) = 0;
    virtual void ExcluirArquivo(qint64 idArquivo) = 0;
    virtual void ExcluirPasta(qint64 idPasta) = 0;
    virtual void ExcluirCadastro(qint64 idCadastro) = 0;
    virtual void ExcluirRelacionamentoPastas(qint64 idPastaPai, qint64 idPastaFilho) = 0;
};

using QuillboxFilesPtr = std::shared_ptr<IQuillboxFilesContract>;

class TQuillboxFiles final : public IQuillboxFilesContract {
public:
    static QuillboxFilesPtr New();

    bool AtualizarArquivo(std::unique_ptr<TQuillboxFilesArquivo> arquivo) override;
    bool AtualizarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro) override;
    std::unique_ptr<QIODevice> DownloadArquivo(qint64 idArquivo) override;
    std::unique_ptr<QIODevice> DownloadArquivoPAdES(qint64 idArquivo) override;
    qint64 CriarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro) override;
    bool RelacionarPastas(const QString& idPastaPai, const QString& idPastaFilho) override;
    qint64 CriarPastaNoCadastro(std::unique_ptr<TQuillboxFilesPasta> pasta) override;
    qint64 CriarSubPasta(std::unique_ptr<TQuillboxFilesPasta> pasta, qint64 idPastaPai) override;
    qint64 UploadArquivo(std::unique_ptr<TQuillboxFilesArquivo> arquivo) override;
    qint64 ConsultarCadastro(std::unique_ptr<TQuillboxFilesCadastro> cadastro) override;
    qint64 ConsultarPastaRaiz(qint64 idCadastro) override;
    qint64 ConsultarPastaPorDescricao(const QString& descricao, qint64 idCadastro) override;
    void AssinarArquivo(QIODevice& certificado, const QString& senhaCertificado, qint64 idArquivo) override;
    void MarcarParaAssinar(qint64 idArquivo) override;
    void OcultarArquivo(qint64 idArquivo) override;
    void MoverArquivo(qint64 idArquivo, qint64 idPasta) override;
    void ExcluirArquivo(qint64 idArquivo) override;
    void ExcluirPasta(qint64 idPasta) override;
    void ExcluirCadastro(qint64 idCadastro) override;
    void ExcluirRelacionamentoPastas(qint64 idPastaPai, qint64 idPastaFilho) override;

    // Transport of the file store.
    // A JSON request with the operator's token, or else the fallback
    // account (only to an https address; unauthenticated otherwise).
    static QuillboxRequestPtr NovaRequisicao();
    // A request for the multipart uploads and the downloads, configured
    // for the service (timeouts, headers, credentials as above).
    static net::HttpRequest NovoClienteHTTP();
    // Raises the error of a failed answer; never returns.
    [[noreturn]] static void LevantarErroResposta(const net::HttpResponse& resposta);

    // The multipart body of an upload or update: "file" and "json".
    static std::vector<net::MultipartPart> CorpoMultipart(const TQuillboxFilesArquivo& arquivo);

private:
    void AlterarArquivo(const Json& alteracao, qint64 idArquivo);
    static QString CertificadoBase64(QIODevice& certificado);
    static QString JuntarFiltros(const QStringList& filtros);
    std::unique_ptr<QIODevice> baixar(const QString& caminho);
    void excluir(const QString& caminho);
};

// The fallback account, when it may be sent to the configured address.
bool usaContaReserva();

// The MIME type of a local file by its extension; "application/octet-stream"
// when unknown.
QString tipoMimeDoArquivo(const QString& path);

// A request for the service's file transfers with no credentials yet: both
// timeouts, the browser user agent, redirects followed, the extra CA file,
// the answer and download limits and the JSON headers.
net::HttpRequest clienteHttpArquivos(int timeoutMs);

// The largest file a download takes, in bytes (the settings' limit).
qint64 limiteDownload();

// "error" of a JSON answer (several joined by CR LF for an array); else
// the status and a short excerpt of the body; the body decoded by its
// charset. Secrets are masked (before the excerpt is cut).
QString textoErroResposta(const net::HttpResponse& resposta);

} // namespace orvo
