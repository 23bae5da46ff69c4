#pragma once
// The program's database connection: read-committed, record-version, wait
// transactions; an explicit transaction stays open until committed or rolled
// back, while a statement run outside one gets a transaction of its own that
// ends with the statement (a read, one of the shared read transaction: see
// comLeitura); disconnecting commits what is still open.
#include "data/DesfechoDoCommit.h"
#include "db/fbx.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvo {

// Rows read by Connection::select, fully fetched.
struct ResultSet {
    std::vector<fbx::Column> columns;
    std::vector<std::vector<fbx::Value>> rows;

    int indexOf(const QString& nameOrAlias) const; // -1 when none
    bool empty() const { return rows.empty(); }
    // Value of a column of a row; throws fbx::UsageError for an unknown column.
    const fbx::Value& value(size_t row, const QString& column) const;
    QString text(size_t row, const QString& column) const; // null gives ""
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Parameters as "Name=Value" lines, in the order they were given. Read:
    // Database, User_Name, Password, CharacterSet (WIN1252 when absent),
    // RoleName, SQLDialect.
    QStringList& params() { return params_; }
    const QStringList& params() const { return params_; }
    QString param(const QString& name) const;
    void setParam(const QString& name, const QString& value);

    bool loginPrompt = false;
    // Free for the owner (the application exception handler marks a
    // reconnection with it).
    int tag = 0;
    // Runs before every connection attempt; may change the parameters or
    // throw to stop the attempt.
    std::function<void(Connection&)> beforeConnect;

    // Told once per attachment when the link to the server is found lost, on
    // the thread whose call found it, just before that call throws; it must
    // not use the connection. Read at each connect().
    std::function<void(const fbx::Error&)> aoPerder;
    // Runs after every attachment that connect() makes.
    std::function<void(Connection&)> afterConnect;
    // connect() reopens the connection when its link was found lost, or is
    // found lost by a ping after another link of the program was: the next
    // action that needs it works once the server answers. Off for a
    // connection whose owner reopens it itself.
    bool reabreQuandoPerdida = true;

    // Runs beforeConnect, then attaches (afterConnect), then finds the
    // outcome of the commits whose answer was lost (see apuraDesfechos).
    void connect();
    void disconnect(); // commits an open transaction, then detaches
    // Still attached (connected() is true) but its link to the server was
    // found lost: every call fails until it is closed and opened again.
    bool perdida() const;
    bool connected() const;
    void setConnected(bool on) { on ? connect() : disconnect(); }

    void startTransaction();
    // Of a lost link both end the transaction (the server rolled it back
    // with the link); rollback() then does not throw. onde, when given, runs
    // the commit (e.g. off the paint path); those told of its end are told
    // on the calling thread, afterwards.
    using Onde = std::function<void(const std::function<void()>&)>;
    void commit(const Onde& onde = {});
    void rollback();
    bool inTransaction() const;

    // How the explicit transaction ended, for those who wrote in it.
    enum class FimDaTransacao {
        Confirmada, // committed
        Desfeita,   // rolled back, by its owner or with a link lost before the commit
        Incerta,    // the link was lost during the commit: the server may have committed it
        // After Incerta, when even the transaction's rows cannot tell.
        Indeterminada,
    };
    // Told once, on the thread that ends it, when the explicit transaction
    // now open ends (commit, rollback, disconnect). One that ends Incerta is
    // told again once its outcome is known (see apuraDesfechos): Confirmada,
    // Desfeita or Indeterminada. Throws fbx::UsageError when none is open.
    void aoFimDaTransacao(std::function<void(FimDaTransacao)> aviso);

    // A row the explicit transaction (number transacao) wrote: the witness
    // that tells whether its commit happened if the commit's answer is lost.
    void anotaEscrita(int64_t transacao, EscritaTestemunha testemunha);
    // A transaction of the caller's own on this connection's attachment
    // whose commit lost its answer: aviso is told Incerta now, and its
    // outcome as the explicit transaction's is.
    void aguardaDesfecho(int64_t transacao, std::vector<EscritaTestemunha> testemunhas,
                         std::function<void(FimDaTransacao)> aviso);
    // Finds the outcome of each commit whose answer was lost, from the
    // transaction itself (DesfechoDoCommit.h), and tells those who wrote in
    // it. Runs at every connect(); until then nothing of those rows is
    // written again. Throws DesfechoIndeterminado when an outcome cannot be
    // found (its rows were read again), and what the link throws.
    void apuraDesfechos();
    bool temDesfechoPendente() const { return !pendentes_.empty(); }
    // Runs f once every outcome pending now has been found and told, with
    // that outcome (Confirmada or Desfeita when all agree, else
    // Indeterminada); at once, with Confirmada, when none is pending.
    void aposDesfechos(std::function<void(FimDaTransacao)> f);

    // Sets a value of the session's context (SET_CONTEXTO keeps one per
    // attachment) and keeps it: every later attachment of this connection,
    // each reconnection's included, gets the values set so far, in the order
    // they were first set, before any statement runs on it. A value the
    // database refuses throws and is not kept.
    void defineContexto(const QString& nome, const QString& valor);
    // The explicit transaction; throws fbx::UsageError when none is open.
    fbx::Transaction& transaction();

    // Runs a statement in the explicit transaction, or in one of its own that
    // is committed right after it (rolled back on error).
    int64_t execSql(const QString& sql, const std::vector<fbx::Value>& values = {});
    // Same with ":NAME" parameters.
    int64_t execSql(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& named);
    ResultSet select(const QString& sql, const std::vector<fbx::Value>& values = {});
    ResultSet select(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& named);

    fbx::Attachment& attachment(); // throws fbx::UsageError when not connected

    // Runs work in the explicit transaction, or in one of its own that is
    // committed afterwards (rolled back when work throws). Connects first.
    void withTransaction(const std::function<void(fbx::Transaction&)>& work);

    // Runs a read (select and the datasets' reads use it), connecting first: in
    // the explicit transaction when one is open, else in a read-only,
    // read-committed transaction, whose start does not wait for the disk in
    // Firebird's SuperServer, embedded or served (a read-write one writes the
    // file's header, with forced writes waiting for the disk; in Classic a
    // read-only one does too). It still takes a transaction number, which the
    // next read-write start or commit on the file must write with the header:
    // sharing it keeps those writes rare. The reads
    // of the main thread, and of the work it hands to the worker (see
    // SegundoPlano.h), share one, which ends once no read has used it for a
    // moment: no transaction of the program stays open while it is idle (an open
    // one keeps the tables it read in use, which Firebird then refuses to alter
    // or drop, for every user); the next read starts another. A read of the
    // monitoring tables (retratoProprio, see leMonitoramento) gets one of its
    // own, since their snapshot lasts as long as the transaction that took it. A
    // statement that turns out to write (a selectable procedure that inserts)
    // runs again in a read-write transaction of its own, so leitura must start
    // afresh each time it is called. onde, when given, runs the read (e.g. off
    // the paint path); the transaction starts there.
    void comLeitura(const std::function<void(fbx::Transaction&)>& leitura, const Onde& onde = {},
                    bool retratoProprio = false);
    // Whether a statement reads the monitoring tables (MON$...).
    static bool leMonitoramento(const QString& sql);
    // Whether the shared read transaction is open. It ends before an
    // explicit transaction starts and before a change of the database's
    // structure (an open transaction keeps the tables it read in use).
    bool leituraAberta() const;
    // Milliseconds without a read after which the shared read transaction
    // ends (2000 by default); returns the previous value.
    static int definirOciosidadeLeitura(int ms);
    // Milliseconds after its start from which the next read gives the shared
    // read transaction way to a new one, however busy it is (30000 by
    // default); returns the previous value.
    static int definirIdadeMaximaLeitura(int ms);

    // A statement its caller runs again and again, prepared in tx the first
    // time and kept with the attachment; its parameters are as the last run
    // left them. Kept statements go when the connection closes or at
    // esquecePreparadas(): each holds its tables, whose structure cannot
    // change meanwhile.
    fbx::Statement& preparada(fbx::Transaction& tx, const QString& sql);
    void esquecePreparadas();

private:
    struct LeituraPartilhada;
    class UsoDaLeitura;
    template <class Bind> int64_t run(const QString& sql, Bind bind, ResultSet* out);
    template <class Bind> void read(const QString& sql, Bind bind, ResultSet& out);
    fbx::Transaction& leituraPartilhada();
    void encerraLeituraParada();
    fbx::ConnectParams connectParams() const;
    bool ligacaoSeFoi();
    void restauraContextos();
    void executaSetContexto(const QString& nome, const QString& valor);
    void terminaTransacao(FimDaTransacao fim);
    static void avisaTodos(const std::vector<std::function<void(FimDaTransacao)>>& avisos, FimDaTransacao fim);
    void ficaIncerta(int64_t transacao);
    int64_t numeroDaTransacao();

    // A commit whose answer was lost, until its outcome is known.
    struct Pendente {
        int64_t transacao = 0;
        std::vector<EscritaTestemunha> testemunhas;
        std::vector<std::function<void(FimDaTransacao)>> avisos;
    };

    QStringList params_;
    fbx::Attachment att_;
    std::shared_ptr<std::atomic<bool>> perdida_; // of att_; its hook may outlive this object
    uint64_t perdasVistas_ = 0; // ligacoesPerdidas() when att_ was last known to hold its link
    std::optional<fbx::Transaction> tx_;
    std::vector<std::function<void(FimDaTransacao)>> aoFim_; // of tx_
    int64_t numeroTx_ = 0;                                     // of tx_, once known
    std::vector<EscritaTestemunha> testemunhas_;               // of tx_
    std::vector<Pendente> pendentes_;
    std::vector<std::function<void(FimDaTransacao)>> aposDesfechos_;
    std::optional<FimDaTransacao> desfechoDosPendentes_; // what the pendings found so far
    bool apurando_ = false;
    std::vector<std::pair<QString, QString>> contextos_;       // set through defineContexto
    std::map<QString, fbx::Statement> preparadas_; // of att_
    // Used by the main thread's reads, and by the timer that ends it (only
    // from the main thread's own event loop, when no work runs for it).
    std::shared_ptr<LeituraPartilhada> leitura_;
};

// How many links to a server the program has found lost so far (any
// connection's or attachment's); each loss is counted once. A holder of a
// raw fbx::Attachment counts its own losses (onLost) and, when the count
// has moved, pings before it trusts its link again.
uint64_t ligacoesPerdidas();
void contaLigacaoPerdida();

// Text of a column value, decoded; null gives "".
QString textoDe(const fbx::Value& v);

} // namespace orvo
