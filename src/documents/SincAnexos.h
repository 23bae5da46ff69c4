#pragma once
// The attachment module: puts one portal record's document on the
// document-flow service. For a record of one of five kinds it finds or
// creates the record's registration and main folder, uploads the file into
// that folder and writes the service's identifiers back into the row; the
// synchronisation run moves the documents stored as blobs to the service,
// row by row, and copies the identifiers into the older years' databases.
//
// Every call to the service goes through the data module's integration
// object; everything runs on the main thread. A document is never lost: a
// blob is cleared only once the service holds that very content (this
// run's upload answered, or the service gives back the blob's bytes) and
// the identifiers are committed. A row's own writes are one transaction,
// committed after the older years hold its identifiers, so a row whose
// identifiers are committed is never left unlinked in an older year; an
// upload that reached the service but not its row (the program killed,
// the answer lost) is recognised by the next run in the row's folder, by
// its name and content, and taken over.
#include "data/BaseDados.h"
#include "data/DataSet.h"
#include "documents/FluxoOrvo.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QProgressBar;
class QThreadPool;

namespace orvo {

// What the module knows of a record kind ("CONTRATO", "LICITACAO",
// "CONVENIO", "TERCEIROSETOR", "ATOS").
struct TipoAnexo {
    QString anexo;          // the kind
    QString tabela;         // TRANSP_CONTRATOS
    QString chave;          // ID_CONTRATO
    QString pasta;          // start of the main folder's name: "Contrato "
    QString descricao;      // the file's description: "Transp Contrato Nº %1"
    QString origem;         // start of the registration's origin: "CONT_TRANSP|"
    // The synchronisation run.
    QString lista;          // MarcarTodas's name of the list: "CONTRATOS"
    QString campoProgresso; // the list's column shown with the counter
    QString subPastaCopia;  // under ANEXOS_COPIA
    QString campoCopia;     // the row's column naming its copy folder
    QString rotuloProgresso;
    QString nadaMarcado;
    QString falhaExecucao;  // followed by the error's text
    QString inicioDanificado; // followed by the key column's value
    QString campoDanificado;
    QString conselho;
    bool paraNoDanificado = false; // a damaged document stops the run

    // "<start> <key>, não sera sincronizado, pois esta corrompido.\r<advice>"
    QString textoDanificado(const QString& chave) const;
};
const std::vector<TipoAnexo>& tiposAnexo();
// nullptr for an unknown kind; the lists' names ("CONTRATOS") are known too.
const TipoAnexo* tipoAnexo(const QString& anexoOuLista);

// The content type sent with an upload: by the text after the local
// file's last dot, cut to four characters and upper-cased; "application/pdf"
// for anything the table does not name.
QString ContentTypeDoArquivo(const QString& caminho);

// The copy's file name: the description with blanks as "_", accents and
// marks replaced (RemoveAcentos), slashes as "-"; a dot; the type without
// dots, trimmed, in lower case.
QString RemovePontos(const QString& texto);
QString RemoveAcentos(const QString& texto);
QString NomeArquivoCopia(const QString& descricao, const QString& tipo);

// ANEXOS_COPIA under the program's folder when that folder can be written,
// else under the user's application data folder.
QString PastaAnexosCopia();

// The database of another exercise year, by the settings' path rules: the
// year folder ARQ<year> of the database folder (as kind "BA" reaches the
// years before the settings' year, and later ones with a negative count)
// and the file ORVO<year>.FDB.
QString CaminhoBaseExercicio(int ano);

// The identifiers of a record on the service, as a row holds them.
struct IdsAnexo {
    std::optional<qint64> pasta, cadastro, arquivo;
};

// How a synchronisation run ended; each handled row is in exactly one
// count (the kept rows are counted by their list).
struct ResumoSincronizacao {
    int enviados = 0;     // uploaded by this run
    int aproveitados = 0; // already on the service, or identifiers taken over from the next year
    int ignorados = 0;    // damaged documents left as they are
    int falhas = 0;       // the run stops at the first
    QString registroComFalha; // the row that failed: its list key and its key
    // Synchronised rows whose blob was not cleared because the service's
    // file is not that content (the record's file was replaced since, say):
    // "<list key> (chave <key>): <why>".
    QStringList mantidos;
    // The program is ending: the run stopped at a row boundary, or cut the
    // row short (its transfer ended) and left it as it was.
    bool interrompida = false;
    QString texto() const;
};

class TdmSincAnexos : public QObject {
    Q_OBJECT
public:
    explicit TdmSincAnexos(QObject* owner = nullptr);
    ~TdmSincAnexos() override;

    qint64 LIdFluxoArquivo = 0; // the file of the row being synchronised
    int Exercicio = 2000;       // the year the per-year copy reached
    qint64 vID_ANEXOS = 0, vID_FX_PASTA = 0, vID_FX_ARQUIVO = 0;
    QString MsgErro;            // the last run's failure text
    QString FAtoDesc;           // acts not yet in their table: the names take this
    bool CopiaAnexo = false;    // keep the copies under ANEXOS_COPIA
    bool ExcluiAnexos = false;  // clear the blobs once they are on the service
    TCadCli* _CadCli() const;

    // Uploads the file of the record of kind vAnexo and key vID and writes
    // the service's identifiers into its row. Direct: the row is read here;
    // otherwise the caller has loaded it into cdsAuxGravacao, and the
    // identifiers are also copied into the older years' databases that
    // hold the row (a year without a database or without the table is
    // skipped; one that refuses the copy raises, after the row took the
    // identifiers). On success the output is the new file's identifier; a
    // failure raises with the reason (the output is then never positive).
    // Returns 0.
    int HabilitaDocumento(qint64& vIdFluxoArquivoOutput, const QString& vCaminhoPdf, const QString& vAnexo,
                          qint64 vID, bool vDireto);

    // The five lists of stored documents (contracts, tenders, agreements,
    // third sector, acts) opened or closed in that order.
    void AbrirDataset(bool vAbre);
    // Every row of one list ("CONTRATOS", "LICITACAO"...) marked "S" or "N".
    void MarcarTodas(const QString& vTabela, const QString& vMarca);
    // Synchronises the marked rows of the kind's list, in list order, and
    // stops at the first failure; each row's own writes are one commit,
    // made once every older year that holds the row has its identifiers
    // (also for a row that was on the service before the run). With
    // ExcluiAnexos a row whose file on the service is not its blob keeps the
    // blob and is named in the counts. Stops at the next row, without a box,
    // when the program is asked to end; a row whose transfer the end cut
    // short is left as it was before it, as a kill would leave it. True
    // when nothing failed and some row ended on the service; else the text
    // for the operator is in MsgErro.
    bool SincAnexos(QLabel* vLbAtu, QLabel* vLbCont, QProgressBar* vPB, const QString& vTipo);
    const ResumoSincronizacao& resumo() const { return resumo_; }

    ClientDataSet* lista(const QString& anexoOuLista);

    // On the data module's connection, bound when they open.
    Query sqlContrato, sqlLicitacao, sqlConvenio, sqlTerceiroSetor, sqlAtos;
    Provider dspContrato, dspLicitacao, dspConvenio, dspTerceiroSetor, dspAtos;
    ClientDataSet cdsContrato, cdsLicitacao, cdsConvenio, cdsTerceiroSetor, cdsAtos;
    // The one row being handled (its document columns, not the content).
    Query sqlAuxGravacao;
    Provider dspAuxGravacao;
    ClientDataSet cdsAuxGravacao;

private:
    enum class Desfecho { Enviado, Aproveitado, Ignorado, Mantido };
    struct Marcada {
        qint64 chave = 0;
        QString progresso;
        QString sinc;
    };
    // The row being handled, as the module reads it: from cdsAuxGravacao,
    // or within a run from a statement kept for every row.
    struct LinhaAux {
        bool carregada = false;
        qint64 chave = 0;
        QString chaveTexto; // the key column as text, trimmed
        IdsAnexo ids;
        QString descricao, tipo;   // ARQUIVO_DESCRICAO, ARQUIVO_TIPO
        QString copia, danificado; // the kind's copy key and damaged-document key
        qint64 tamanho = 0;        // of the document in the database (a run's row)
    };
    // What the clearing found on the service.
    enum class Confirmacao { Mesmo, Diferente };

    Tdm& dados() const;
    TFluxoOrvo& fluxo() const;
    int exercicioAtual() const;
    void ligaCadeia(Query& sql, Provider& dsp, ClientDataSet& cds, const QString& nome);
    void carregaLinha(const TipoAnexo& t, qint64 chave);
    void lePeloConjunto(const TipoAnexo& t);
    bool linhaCarregada() const;
    IdsAnexo idsDaLinha() const;
    QString chaveDaLinha() const;
    bool homologacao();
    int enviaDocumento(qint64& saida, const QString& caminho, const TipoAnexo& t, qint64 vID, bool direto);

    RecordCadPasta ObterPastaRegistro(const TipoAnexo& t, bool direto);
    bool cadastroExiste(const QString& origem, const QString& tabela);
    void gravaPastaRegistro(const TipoAnexo& t, const RecordCadPasta& r, qint64 chave);
    qint64 enviaArquivo(const QString& caminho, const TipoAnexo& t, qint64 pasta, qint64 chave, bool direto);
    qint64 arquivoJaEnviado(const QString& caminho, qint64 pasta, const QString& erroEnvio);
    void gravaArquivo(const TipoAnexo& t, qint64 idArquivo, qint64 chave, bool direto);
    void PropagarIdsExercicio(int ano, qint64 pasta, qint64 cadastro, qint64 arquivo, qint64 chave, const TipoAnexo& t);
    Connection* anoComATabela(int ano, const TipoAnexo& t);
    void gravaIdsNoAno(Connection& c, const TipoAnexo& t, qint64 chave, const IdsAnexo& ids);
    void copiaAosAnosAnteriores(const TipoAnexo& t, qint64 chave, const IdsAnexo& ids);
    class AnosDaLinha;
    void abreAnosDaLinha(const TipoAnexo& t);
    void fechaAnosDaLinha();
    void CriarCampoSeNaoExiste(Connection& c, const QString& tabela, const QString& campo, const QString& tamanho);
    bool temTabela(Connection& c, const QString& tabela);
    bool alcancaExercicio(int ano);
    Connection* conexaoDoExercicio(int ano);

    std::vector<Marcada> marcadas(ClientDataSet& ds, const TipoAnexo& t) const;
    // A run's row read and its copy begun, before the row is handled.
    struct Preparada;
    std::unique_ptr<Preparada> prepara(const TipoAnexo& t, const Marcada& m, const QString& copiaEmUso = {});
    Desfecho sincronizaLinha(const TipoAnexo& t, const Marcada& m, Preparada& p);
    LinhaAux carregaLinhaDaExecucao(const TipoAnexo& t, qint64 chave);
    std::optional<IdsAnexo> ImportarIdsExercicioSeguinte(int ano, qint64 chave, const TipoAnexo& t);
    QString caminhoDaCopia(const TipoAnexo& t, const LinhaAux& linha);
    Connection& leituraDaExecucao();
    void reabreLigacaoPerdida();
    fbx::Transaction& transacaoDaLeitura();
    void encerraLeitura();
    void gravaIdsImportados(const TipoAnexo& t, qint64 chave, const IdsAnexo& ids);
    Confirmacao confirmaNoServico(qint64 idArquivo, const QString& copia, QString& diferenca);
    void limpaAnexo(const TipoAnexo& t, qint64 chave, qint64 idArquivo);

    // A statement run in the connection's transaction (or one of its own),
    // or in the given one; within a run it is prepared once and reused for
    // every row.
    int64_t executa(Connection& c, const QString& sql, const std::vector<fbx::Value>& valores);
    int64_t executaEm(Connection& c, fbx::Transaction& tx, const QString& sql, const std::vector<fbx::Value>& valores);
    void esquecePreparadas();

    // A run's span: the caches below live as long as it.
    struct EmExecucao {
        explicit EmExecucao(TdmSincAnexos& modulo);
        ~EmExecucao();
        EmExecucao(const EmExecucao&) = delete;
        EmExecucao& operator=(const EmExecucao&) = delete;
        TdmSincAnexos& m;
    };

    QString causa_; // why the registration/folder step gave -1
    bool envioAproveitado_ = false; // the last upload found its file already on the service
    ResumoSincronizacao resumo_;
    LinhaAux linha_;
    // Within a run: the years whose database could not be reached, the
    // tables and columns known there, and the copies' folder (the statements
    // it prepares are kept by its connections).
    bool emExecucao_ = false;
    std::optional<bool> homologacao_;
    std::set<int> anosAusentes_;
    std::map<QString, bool> tabelasVistas_;
    std::set<QString> colunasVistas_;
    QString pastaCopia_;
    // The other years' databases a run reaches, each on a connection of its
    // own from its first need to the run's end (a row's copies then cost no
    // attachment); their kept statements go when they close.
    std::map<int, std::unique_ptr<Connection>> conexoesAnos_;
    // The older years that hold each kind's table, and those made ready for
    // the row a run handles.
    std::map<const TipoAnexo*, std::vector<std::pair<int, Connection*>>> anosDoTipo_;
    std::unique_ptr<AnosDaLinha> anosDaLinha_;
    // The run's connection for its reads (each row, and its copy), and what
    // the upload waits for (the row's copy being written). The reads share
    // one read-only transaction: every transaction start moves the
    // database's header, which the next commit must then write to the disk.
    // Not the connection's shared read: a read off the main thread (the
    // copy's) gets a transaction of its own there.
    Connection leitura_;
    std::optional<fbx::Transaction> leituraTx_;
    std::chrono::steady_clock::time_point leituraDesde_;
    uint64_t perdasNaLeitura_ = 0; // ligacoesPerdidas() when it started
    std::function<void()> antesDoEnvio_;
    // What the run does while a row's older years write (the next row's
    // reading and copy).
    std::function<void()> enquantoGravam_;
    // The threads that write a run's copies and its older years, kept
    // between rows.
    std::unique_ptr<QThreadPool> ajudantes_;
};

} // namespace orvo
