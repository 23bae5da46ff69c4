#pragma once
// The document handling of the document screens (contracts, tenders,
// agreements, third sector; acts for removal and the TLS report): adding a
// document to a row of the screen's table, previewing it and removing it.
// Each screen describes its table once (DescricaoDocumentos) and supplies
// the columns of its own rows; the checks, the questions, the content, the
// transaction and the service steps live here.
//
// Documents stay in the database while dm()->AnexosAPI is false. In service
// mode the steps that talk to the document-flow service go through
// ServicoAnexos, which the document-management code provides.
#include "data/BaseDados.h"
#include "data/DataSet.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QObject;
class QPdfDocument;
class QWidget;

namespace orvo {

// The service side of the documents: the screen's attachment module and
// the integration object.
class ServicoAnexos {
public:
    virtual ~ServicoAnexos() = default;
    // Uploads the file of the record (kind "CONTRATO", "LICITACAO"...) and
    // writes the service identifiers into its row; returns the new file id
    // (at least 1). Throws with the reason on failure.
    virtual qlonglong HabilitaDocumento(const QString& vCaminhoPdf, const QString& vAnexo, qlonglong vID,
                                        bool vDireto) = 0;
    // Removes a file from the service; false with the service's message.
    virtual bool RemoverArquivo(qlonglong idArquivo, QString& mensagem) = 0;
    // The content of a file, or nothing when the service gave none; throws
    // on a failed request.
    virtual std::optional<QByteArray> DownloadArquivo(qlonglong idArquivo) = 0;

    // Acts upload before their row is saved: a new act (id 0) has its
    // registration named after its file description (FAtoDesc), and the
    // screen copies the identifiers of the upload into the row.
    virtual void definirDescricaoAto(const QString& FAtoDesc) { (void)FAtoDesc; }
    struct Identificadores {
        qlonglong vID_FX_PASTA = 0, vID_ANEXOS = 0, vID_FX_ARQUIVO = 0; // 0: not known
    };
    virtual Identificadores identificadores() const { return {}; }
};

// Creates the service side for a screen (the screen owns it); none is
// installed until the document management is.
using FabricaServicoAnexos = std::function<std::unique_ptr<ServicoAnexos>(QObject* dono)>;
FabricaServicoAnexos definirFabricaServicoAnexos(FabricaServicoAnexos fabrica);
std::unique_ptr<ServicoAnexos> criaServicoAnexos(QObject* dono);

// The "choose a file" step of the screens (an open-file dialog without a
// filter); tests install their own. Returns an empty text when cancelled.
using EscolheArquivo = std::function<QString(QWidget* dono)>;
EscolheArquivo definirEscolheArquivo(EscolheArquivo escolhe);
QString escolheArquivo(QWidget* dono);
// The file button of an entry: the chosen path goes into the edit.
void escolheArquivoPara(QLineEdit* edit);

// What differs between the document tables.
struct DescricaoDocumentos {
    QString tabela;          // "TRANSP_CONTRATOS"
    QString chave;           // "ID_CONTRATO"
    QString tipoRegistro;    // upload kind: "CONTRATO"
    QString pastaPrevia;     // under PASTA_TEMPORARIA: "CONTRATOS"
    QString perguntaExclusao; // "Deseja realmente excluir o documento deste Contrato?"
    // Empty: the question goes through Pergunta (standard caption);
    // otherwise a message box with this caption.
    QString tituloPerguntaExclusao;
    // The "nothing imported from the previous year" question before the
    // table's first row.
    bool verificaPrimeiroDocumento = true;
    // A PDF that cannot be shown reports the download failure when there
    // was one (contracts), or always "Não foi possivel carregar o PDF".
    bool mostraFalhaDownload = false;
};

// The description of the table of a record kind ("CONTRATO", "LICITACAO",
// "CONVENIO", "TERCEIROSETOR", "ATOS"); throws for any other kind.
DescricaoDocumentos descricaoDoTipo(const QString& tipoRegistro);

// A file that the operator chose, read and checked.
struct ArquivoDocumento {
    QString caminho;    // trimmed path
    QString tipo;       // upper-case extension, at most 4 characters
    QByteArray conteudo; // read only when it is stored in the database
};

// ARQUIVO_TIPO of a file: its extension without the dot, first 4
// characters, upper case ("a.jpeg2" -> "JPEG").
QString tipoDoArquivo(const QString& caminho);

// A chosen file that still exists, is readable and not empty; otherwise the
// operator is told why (and foco focused) and nothing is returned. The
// content is not read.
std::optional<ArquivoDocumento> verificaArquivoEscolhido(const QString& caminho, QWidget* foco);
// Reads the whole file; the operator is told when it cannot be read.
std::optional<QByteArray> leArquivo(const QString& caminho, QWidget* foco);

// A link the portal may publish: any address but one that runs code or
// reads local data (javascript:, vbscript:, data:, file: and the like). A
// link typed without a scheme is kept as typed.
bool linkPublicavel(const QString& link);
// The message for a link that is not.
QString textoLinkRecusado();

// The generic insert chain of the data module with a new row of the table
// appended ("CONTRATOS" or "LICITAÇÃO" tells the chain whose keys to take).
ClientDataSet& novaLinhaGenerica(const QString& tabela, const QString& controle);

// The folder of the preview copies, PASTA_TEMPORARIA/<pasta>/ under the
// executable's folder, ending in a separator.
QString pastaPrevia(const QString& pasta);
// Removes that folder when it is empty (and PASTA_TEMPORARIA with it).
void removePastaPreviaVazia(const QString& pasta);

// What a preview did.
struct ResultadoPrevia {
    bool pdf = false;        // the content went to the PDF document
    QString arquivoTemporario; // the copy written for another type (deleted)
    QString falha;           // the download failure text, when there was one
};

class DocumentosAnexos {
public:
    explicit DocumentosAnexos(DescricaoDocumentos descricao);
    ~DocumentosAnexos();

    const DescricaoDocumentos& descricao() const { return descricao_; }
    // The screen's service side (created by the screen, may be null).
    void setServico(ServicoAnexos* servico) { servico_ = servico; }
    ServicoAnexos* servico() const { return servico_; }

    struct Inclusao {
        QString caminho;   // as typed
        QString descricao; // as typed
        QWidget* edArquivo = nullptr;   // focused when the file is refused
        QWidget* edDescricao = nullptr; // focused when the description is missing
        // Gives the dataset with the new row appended (insert state).
        std::function<ClientDataSet&()> novaLinha;
        // Fills the screen's own columns of the new row.
        std::function<void(DataSet&)> preencheLinha;
        // After the row was stored (and uploaded): reopen lists, clear edits.
        std::function<void()> aposIncluir;
    };
    // Adds a document; false when a check, a question or a failure stopped
    // it (the operator has been told).
    bool inclui(const Inclusao& inclusao);

    // Removes the current row of the screen's document list. With
    // aplicaExclusao the screen saves the deletion itself; otherwise it is
    // applied and committed here. False when the operator or the service
    // stopped it.
    bool exclui(ClientDataSet& documentos, const std::function<void()>& aplicaExclusao = {});

    // Reads the row with the key id and shows it: a PDF is loaded into
    // documento (the result arrives through the document's status); another
    // type is written to the preview folder under a name of its own, never
    // one taken from the row, and deleted. The document reads its pages
    // from a copy of its own in that folder, removed as soon as it is open
    // (in memory where no copy can be written), made for each load and
    // released only after the document has let go of it.
    ResultadoPrevia previsualiza(qlonglong id, QPdfDocument& documento);
    // The message for a PDF that could not be loaded.
    QString textoFalhaPdf(const ResultadoPrevia& r) const;

    // The removal question of the table (No as default); true for Yes.
    bool confirmaExclusao();
    // The file's removal from the service after its own question; a file
    // already gone counts as removed. False when the operator or the
    // service stopped it (the failure has been shown).
    bool removeDoServico(qlonglong idArquivo);

    // The upload and removal texts name this mode.
    static QString textoModo();
    // The screen's service side; throws when there is none.
    ServicoAnexos& servicoExigido();

private:
    std::optional<ArquivoDocumento> verificaArquivo(const Inclusao& i);
    std::optional<bool> verificaPrimeiroDocumento();
    qlonglong gravaLinha(const Inclusao& i, const ArquivoDocumento& arquivo, bool primeiro);
    void aposDesfechoDaInclusao(const Inclusao& i, const QPointer<ClientDataSet>& linha, const QString& caminho,
                                bool noBanco, Connection::FimDaTransacao fim);
    void enviaAoServico(const QString& caminho, qlonglong id);
    bool retiradaNaParada(bool noBanco, qlonglong id);
    QByteArray conteudoDoServico(qlonglong idArquivo, QString& falha);

    DescricaoDocumentos descricao_;
    ServicoAnexos* servico_ = nullptr;
};

// Closes a preview document and releases the device it read its pages from.
void fechaPdf(QPdfDocument& documento);

// Applies the dataset's pending changes in the connection's transaction
// (started unless one is open) and commits; on failure rolls back, drops
// the pending changes and rethrows. When the commit's answer was lost, the
// changes wait until the reconnection has found its outcome: what was
// committed stays saved, what was not is dropped then; aposDesfecho is
// told that outcome.
void aplicaEConfirma(ClientDataSet& ds, std::function<void(Connection::FimDaTransacao)> aposDesfecho = {});

// The TLS library report of the document screens: the SSL and crypto
// libraries loaded in the process, their versions and paths.
struct BibliotecaCarregada {
    QString caminho; // "Não encontrada" when none is loaded
    QString versao;  // "N/A" when none is loaded; empty without a version
    bool encontrada = false;
};
struct InformacoesTls {
    BibliotecaCarregada ssl, crypto;
    QString status() const; // "operacional" or "não carregado"
    QStringList linhas() const;
};
InformacoesTls informacoesTls();
// Shows the lines in one plain message (the application's title, no icon).
void mostraInformacoesTls();

} // namespace orvo
