#include "data/Connection.h"

#include "data/Espera.h"
#include "data/EventosPendentes.h"
#include "data/SegundoPlano.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <mutex>

namespace orvo {

namespace {

using Relogio = std::chrono::steady_clock;

std::atomic<int> g_ociosidadeMs{2000};
// A read transaction kept busy by reads that never pause is renewed at the
// next read after this long, so that it never keeps tables in use for long
// either.
std::atomic<int> g_idadeMaximaMs{30000};

} // namespace

int ResultSet::indexOf(const QString& nameOrAlias) const
{
    const std::string n = nameOrAlias.toUpper().toStdString();
    for (size_t i = 0; i < columns.size(); ++i)
        if (QString::fromStdString(columns[i].alias).toUpper().toStdString() == n)
            return int(i);
    for (size_t i = 0; i < columns.size(); ++i)
        if (QString::fromStdString(columns[i].name).toUpper().toStdString() == n)
            return int(i);
    return -1;
}

const fbx::Value& ResultSet::value(size_t row, const QString& column) const
{
    const int i = indexOf(column);
    if (i < 0)
        throw fbx::UsageError("Field '" + column.toStdString() + "' not found");
    return rows.at(row).at(size_t(i));
}

QString ResultSet::text(size_t row, const QString& column) const
{
    return textoDe(value(row, column));
}

QString textoDe(const fbx::Value& v)
{
    return v.isNull() ? QString() : QString::fromStdString(v.toText());
}

Connection::~Connection()
{
    try {
        disconnect();
    } catch (...) {
        // Destruction must not throw; a lost link has nothing left to commit.
    }
}

QString Connection::param(const QString& name) const
{
    for (const QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

void Connection::setParam(const QString& name, const QString& value)
{
    for (QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            line = name + QLatin1Char('=') + value;
            return;
        }
    }
    params_ << name + QLatin1Char('=') + value;
}

fbx::ConnectParams Connection::connectParams() const
{
    fbx::ConnectParams p;
    p.database = param(QStringLiteral("Database")).toStdString();
    p.user = param(QStringLiteral("User_Name")).toStdString();
    p.password = param(QStringLiteral("Password")).toStdString();
    p.role = param(QStringLiteral("RoleName")).toStdString();
    const QString cs = param(QStringLiteral("CharacterSet"));
    if (!cs.isEmpty())
        p.charset = cs.toStdString();
    return p;
}

namespace {
std::atomic<uint64_t> g_perdas{0};
} // namespace

uint64_t ligacoesPerdidas()
{
    return g_perdas.load();
}

void contaLigacaoPerdida()
{
    ++g_perdas;
}

void Connection::connect()
{
    if (connected()) {
        if (!reabreQuandoPerdida || !ligacaoSeFoi()) {
            apuraDesfechos();
            return;
        }
        disconnect(); // a lost link has nothing left to commit
    }
    if (beforeConnect)
        beforeConnect(*this);
    att_ = fbx::Attachment::attach(connectParams());
    auto perdida = std::make_shared<std::atomic<bool>>(false);
    perdida_ = perdida;
    perdasVistas_ = ligacoesPerdidas();
    att_.onLost([perdida, aviso = aoPerder](const fbx::Error& e) {
        perdida->store(true);
        contaLigacaoPerdida();
        if (aviso)
            aviso(e);
    });
    restauraContextos();
    if (afterConnect)
        afterConnect(*this);
    apuraDesfechos();
}

void Connection::executaSetContexto(const QString& nome, const QString& valor)
{
    execSql(QStringLiteral("EXECUTE PROCEDURE SET_CONTEXTO(:NOME, :VALOR)"),
            {{QStringLiteral("NOME"), fbx::Value(nome.toStdString())},
             {QStringLiteral("VALOR"), fbx::Value(valor.toStdString())}});
}

// A new attachment is a new session: it takes the context the earlier ones
// had before anything else runs on it (a trigger that reads _DB, say).
void Connection::restauraContextos()
{
    try {
        for (const auto& [nome, valor] : contextos_)
            executaSetContexto(nome, valor);
    } catch (...) {
        disconnect(); // a session without its context must not be used
        throw;
    }
}

void Connection::defineContexto(const QString& nome, const QString& valor)
{
    executaSetContexto(nome, valor);
    for (auto& [n, v] : contextos_)
        if (n == nome) {
            v = valor;
            return;
        }
    contextos_.emplace_back(nome, valor);
}

// Found lost here, or by a ping once another link of the program was found
// lost since this one was last looked at (a server that went away took
// them all). Never while the explicit transaction is open: its owner must
// learn from its next statement that the work is gone.
bool Connection::ligacaoSeFoi()
{
    if (inTransaction())
        return false;
    if (perdida())
        return true;
    const uint64_t perdas = ligacoesPerdidas();
    if (perdas == perdasVistas_)
        return false;
    perdasVistas_ = perdas;
    return !att_.ping();
}

bool Connection::perdida() const
{
    return att_.attached() && perdida_ && perdida_->load();
}

void Connection::disconnect()
{
    if (!att_.attached())
        return;
    esquecePreparadas();
    const bool jaPerdida = perdida();
    perdida_.reset();
    const bool aberta = tx_ && tx_->active();
    int64_t numero = 0;
    try {
        if (aberta) {
            numero = numeroDaTransacao();
            tx_->commit();
        }
    } catch (const fbx::Error& e) {
        tx_.reset();
        att_.detach();
        if (e.isConnectionLost() && !jaPerdida && numero)
            ficaIncerta(numero);
        else
            terminaTransacao(FimDaTransacao::Desfeita);
        if (!e.isConnectionLost()) // a lost link has nothing left to commit
            throw;
        return;
    } catch (...) {
        tx_.reset();
        att_.detach();
        terminaTransacao(FimDaTransacao::Desfeita);
        throw;
    }
    tx_.reset();
    att_.detach();
    if (aberta)
        terminaTransacao(FimDaTransacao::Confirmada);
}

bool Connection::connected() const
{
    return att_.attached();
}

fbx::Attachment& Connection::attachment()
{
    if (!att_.attached())
        throw fbx::UsageError("the connection is not open");
    return att_;
}

void Connection::startTransaction()
{
    if (inTransaction())
        throw fbx::UsageError("a transaction is already active");
    encerraLeituraParada(); // the work may change the structure of a table the reads used
    aoFim_.clear();
    numeroTx_ = 0;
    testemunhas_.clear();
    tx_ = attachment().startTransaction();
}

// The explicit transaction's number, asked of the server unless a write
// already told it.
int64_t Connection::numeroDaTransacao()
{
    if (!numeroTx_)
        numeroTx_ = tx_->id();
    return numeroTx_;
}

// A commit that found the link lost itself may have reached the server; one
// whose link was already known lost never left this program, nor one lost
// before it was sent.
void Connection::commit(const Onde& onde)
{
    fbx::Transaction& tx = transaction();
    const bool jaPerdida = perdida();
    int64_t numero = 0;
    try {
        numero = numeroDaTransacao();
        if (onde)
            onde([&tx] { tx.commit(); });
        else
            tx.commit();
    } catch (const fbx::Error& e) {
        if (e.isConnectionLost()) {
            tx_.reset();
            if (jaPerdida || !numero)
                terminaTransacao(FimDaTransacao::Desfeita);
            else
                ficaIncerta(numero);
        }
        throw; // any other error leaves the transaction open, for its owner to end
    }
    tx_.reset();
    terminaTransacao(FimDaTransacao::Confirmada);
}

void Connection::rollback()
{
    fbx::Transaction& tx = transaction();
    try {
        tx.rollback();
    } catch (const fbx::Error& e) {
        tx_.reset();
        terminaTransacao(FimDaTransacao::Desfeita);
        if (!e.isConnectionLost()) // with the link, the server rolled it back
            throw;
        return;
    }
    tx_.reset();
    terminaTransacao(FimDaTransacao::Desfeita);
}

void Connection::aoFimDaTransacao(std::function<void(FimDaTransacao)> aviso)
{
    (void)transaction();
    aoFim_.push_back(std::move(aviso));
}

void Connection::avisaTodos(const std::vector<std::function<void(FimDaTransacao)>>& avisos, FimDaTransacao fim)
{
    for (const auto& aviso : avisos) {
        try {
            aviso(fim);
        } catch (...) {
            // The transaction has ended either way; one listener's failure
            // must not keep the others from hearing it.
        }
    }
}

void Connection::terminaTransacao(FimDaTransacao fim)
{
    std::vector<std::function<void(FimDaTransacao)>> avisos;
    avisos.swap(aoFim_);
    avisaTodos(avisos, fim);
}

void Connection::anotaEscrita(int64_t transacao, EscritaTestemunha testemunha)
{
    (void)transaction();
    numeroTx_ = transacao;
    testemunhas_.push_back(std::move(testemunha));
}

// Those who wrote hear now that the outcome is unknown, and hear it again
// once it is found.
void Connection::ficaIncerta(int64_t transacao)
{
    Pendente p{transacao, std::move(testemunhas_), std::move(aoFim_)};
    testemunhas_.clear();
    aoFim_.clear();
    pendentes_.push_back(p);
    avisaTodos(p.avisos, FimDaTransacao::Incerta);
}

void Connection::aguardaDesfecho(int64_t transacao, std::vector<EscritaTestemunha> testemunhas,
                                 std::function<void(FimDaTransacao)> aviso)
{
    Pendente p{transacao, std::move(testemunhas), {}};
    if (aviso)
        p.avisos.push_back(std::move(aviso));
    pendentes_.push_back(p);
    avisaTodos(p.avisos, FimDaTransacao::Incerta);
}

namespace {
Connection::FimDaTransacao fimDe(Desfecho d)
{
    switch (d) {
    case Desfecho::Confirmada:
        return Connection::FimDaTransacao::Confirmada;
    case Desfecho::Desfeita:
        return Connection::FimDaTransacao::Desfeita;
    case Desfecho::Indeterminada:
        break;
    }
    return Connection::FimDaTransacao::Indeterminada;
}
} // namespace

void Connection::apuraDesfechos()
{
    if (apurando_ || pendentes_.empty() || !connected())
        return;
    apurando_ = true;
    struct Fim {
        bool& marca;
        ~Fim() { marca = false; }
    } fim{apurando_};
    bool semResposta = false;
    while (!pendentes_.empty()) {
        Desfecho d = Desfecho::Indeterminada;
        {
            const Pendente& p = pendentes_.front();
            // The wait for a transaction still running on the server keeps
            // the window painting.
            emSegundoPlano([&] { d = apuraDesfecho(att_, p.transacao, p.testemunhas); });
        }
        Pendente p = std::move(pendentes_.front());
        pendentes_.erase(pendentes_.begin());
        semResposta = semResposta || (d == Desfecho::Indeterminada && !p.avisos.empty());
        const FimDaTransacao fim = fimDe(d);
        desfechoDosPendentes_ = !desfechoDosPendentes_ || *desfechoDosPendentes_ == fim ? fim
                                                                                        : FimDaTransacao::Indeterminada;
        avisaTodos(p.avisos, fim);
    }
    const FimDaTransacao apurado = desfechoDosPendentes_.value_or(FimDaTransacao::Confirmada);
    desfechoDosPendentes_.reset();
    std::vector<std::function<void(FimDaTransacao)>> depois;
    depois.swap(aposDesfechos_);
    for (const auto& f : depois) {
        try {
            f(apurado);
        } catch (...) {
            // Each hears it; the outcomes are told already.
        }
    }
    if (semResposta)
        throw DesfechoIndeterminado();
}

void Connection::aposDesfechos(std::function<void(FimDaTransacao)> f)
{
    if (pendentes_.empty())
        f(FimDaTransacao::Confirmada);
    else
        aposDesfechos_.push_back(std::move(f));
}

bool Connection::inTransaction() const
{
    return tx_ && tx_->active();
}

fbx::Transaction& Connection::transaction()
{
    if (!inTransaction())
        throw fbx::UsageError("no transaction is active");
    return *tx_;
}

void Connection::withTransaction(const std::function<void(fbx::Transaction&)>& work)
{
    connect();
    if (inTransaction()) {
        work(*tx_);
        return;
    }
    fbx::Transaction own = attachment().startTransaction();
    work(own); // an exception rolls the transaction back as it goes
    own.commit();
}

fbx::Statement& Connection::preparada(fbx::Transaction& tx, const QString& sql)
{
    auto it = preparadas_.find(sql);
    if (it == preparadas_.end())
        it = preparadas_.emplace(sql, fbx::Statement(tx, sql.toStdString())).first;
    return it->second;
}

void Connection::esquecePreparadas()
{
    preparadas_.clear();
}

namespace {
void fetchInto(fbx::Statement& st, ResultSet& out)
{
    out.columns = st.columns();
    while (st.fetch()) {
        std::vector<fbx::Value> row;
        row.reserve(st.columnCount());
        for (size_t i = 0; i < st.columnCount(); ++i)
            row.push_back(st.get(i));
        out.rows.push_back(std::move(row));
    }
}
} // namespace

template <class Bind> int64_t Connection::run(const QString& sql, Bind bind, ResultSet* out)
{
    int64_t affected = 0;
    withTransaction([&](fbx::Transaction& tx) {
        fbx::Statement st(tx, sql.toStdString());
        bind(st);
        if (st.type() == fbx::StatementType::Ddl)
            encerraLeituraParada();
        st.execute(tx);
        if (out)
            fetchInto(st, *out);
        affected = st.isSelect() ? 0 : st.affectedRows();
    });
    return affected;
}

template <class Bind> void Connection::read(const QString& sql, Bind bind, ResultSet& out)
{
    comLeitura(
        [&](fbx::Transaction& tx) {
            out = ResultSet{};
            fbx::Statement st(tx, sql.toStdString());
            bind(st);
            st.execute(tx);
            fetchInto(st, out);
        },
        {}, leMonitoramento(sql));
}

namespace {
auto positional(const std::vector<fbx::Value>& values)
{
    return [&values](fbx::Statement& st) {
        for (size_t i = 0; i < values.size(); ++i)
            st.set(i, values[i]);
    };
}
auto named(const std::vector<std::pair<QString, fbx::Value>>& values)
{
    return [&values](fbx::Statement& st) {
        for (const auto& [name, v] : values)
            st.set(name.toStdString(), v);
    };
}
} // namespace

int64_t Connection::execSql(const QString& sql, const std::vector<fbx::Value>& values)
{
    return run(sql, positional(values), nullptr);
}

int64_t Connection::execSql(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& values)
{
    return run(sql, named(values), nullptr);
}

ResultSet Connection::select(const QString& sql, const std::vector<fbx::Value>& values)
{
    ResultSet rs;
    read(sql, positional(values), rs);
    return rs;
}

ResultSet Connection::select(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& values)
{
    ResultSet rs;
    read(sql, named(values), rs);
    return rs;
}

// ---------------------------------------------------------------- reads

// Ends the shared read transaction once the connection has been idle long
// enough. The timer runs on the main thread; it does nothing while a read
// holds the transaction or while some work pumps the events (the worker may
// be using the connection then).
struct Connection::LeituraPartilhada : std::enable_shared_from_this<LeituraPartilhada> {
    std::mutex m;
    std::optional<fbx::Transaction> tx;
    Relogio::time_point inicio, ultimoUso;
    int emUso = 0;
    bool relogioArmado = false;

    void liberada()
    {
        const std::lock_guard<std::mutex> l(m);
        --emUso;
        ultimoUso = Relogio::now();
        if (!tx || relogioArmado || !QCoreApplication::instance())
            return;
        relogioArmado = true;
        const std::weak_ptr<LeituraPartilhada> w = weak_from_this();
        const auto ms = std::chrono::milliseconds(g_ociosidadeMs.load());
        if (naLinhaPrincipal())
            agenda(w, ms);
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [w, ms] { agenda(w, ms); }, Qt::QueuedConnection);
    }

    static void agenda(const std::weak_ptr<LeituraPartilhada>& w, std::chrono::milliseconds ms)
    {
        QTimer::singleShot(ms, QCoreApplication::instance(), [w] {
            if (const auto p = w.lock())
                p->verificaOcio();
        });
    }

    void verificaOcio()
    {
        std::optional<fbx::Transaction> fim;
        {
            const std::lock_guard<std::mutex> l(m);
            relogioArmado = false;
            if (!tx)
                return;
            const auto resta = std::chrono::milliseconds(g_ociosidadeMs.load())
                - std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - ultimoUso);
            if (emUso > 0 || bombeandoEventos() || resta.count() > 0) {
                relogioArmado = true;
                agenda(weak_from_this(), std::max(resta, std::chrono::milliseconds(50)));
                return;
            }
            fim.swap(tx);
        }
        encerra(fim);
    }

    // Takes the transaction away when no read holds it.
    std::optional<fbx::Transaction> retira()
    {
        std::optional<fbx::Transaction> fim;
        const std::lock_guard<std::mutex> l(m);
        if (emUso == 0)
            fim.swap(tx);
        return fim;
    }

    static void encerra(std::optional<fbx::Transaction>& fim)
    {
        try {
            if (fim && fim->active())
                fim->commit();
        } catch (...) {
            // Nothing was written; a lost link is for the next action to report.
        }
    }
};

// An open transaction keeps the tables it read in use: Firebird refuses to
// drop or alter them meanwhile.
void Connection::encerraLeituraParada()
{
    std::optional<fbx::Transaction> fim = leitura_->retira();
    LeituraPartilhada::encerra(fim);
}

Connection::Connection() : leitura_(std::make_shared<LeituraPartilhada>()) {}

// A read holding the shared transaction.
class Connection::UsoDaLeitura {
public:
    explicit UsoDaLeitura(LeituraPartilhada& p) : p_(p)
    {
        const std::lock_guard<std::mutex> l(p_.m);
        ++p_.emUso;
    }
    ~UsoDaLeitura() { p_.liberada(); }
    UsoDaLeitura(const UsoDaLeitura&) = delete;
    UsoDaLeitura& operator=(const UsoDaLeitura&) = delete;

private:
    LeituraPartilhada& p_;
};

fbx::Transaction& Connection::leituraPartilhada()
{
    LeituraPartilhada& p = *leitura_;
    std::optional<fbx::Transaction> velha;
    const std::lock_guard<std::mutex> l(p.m);
    // One closed by a reconnection, or kept open too long by reads that
    // never paused, gives way to a new one.
    const auto idadeMaxima = std::chrono::milliseconds(g_idadeMaximaMs.load());
    if (p.tx && (!p.tx->active() || (p.emUso == 1 && Relogio::now() - p.inicio > idadeMaxima)))
        velha.swap(p.tx);
    if (velha && velha->active()) {
        try {
            velha->commit();
        } catch (const fbx::Error&) {
            // It wrote nothing; the start below reports a lost link.
        }
    }
    if (!p.tx) {
        p.tx = attachment().startTransaction(fbx::TxOptions::readOnlyCommitted());
        p.inicio = Relogio::now();
    }
    return *p.tx;
}

bool Connection::leMonitoramento(const QString& sql)
{
    return sql.contains(QLatin1String("MON$"), Qt::CaseInsensitive);
}

void Connection::comLeitura(const std::function<void(fbx::Transaction&)>& leitura, const Onde& onde,
                            bool retratoProprio)
{
    connect();
    auto roda = [&onde](const std::function<void()>& f) { onde ? onde(f) : f(); };
    if (inTransaction()) {
        fbx::Transaction& tx = *tx_;
        roda([&] { leitura(tx); });
        return;
    }
    try {
        if (trabalhoDaLinhaPrincipal() && !retratoProprio) {
            UsoDaLeitura uso(*leitura_);
            roda([&] { leitura(leituraPartilhada()); });
        } else {
            // Off the main thread no timer would end a shared one.
            roda([&] {
                fbx::Transaction propria = attachment().startTransaction(fbx::TxOptions::readOnlyCommitted());
                leitura(propria);
                propria.commit();
            });
        }
    } catch (const fbx::Error& e) {
        if (!e.hasCode(fbx::code::read_only_trans))
            throw;
        roda([&] { withTransaction(leitura); });
    }
}

bool Connection::leituraAberta() const
{
    const std::lock_guard<std::mutex> l(leitura_->m);
    return leitura_->tx && leitura_->tx->active();
}

int Connection::definirOciosidadeLeitura(int ms)
{
    return g_ociosidadeMs.exchange(ms);
}

int Connection::definirIdadeMaximaLeitura(int ms)
{
    return g_idadeMaximaMs.exchange(ms);
}

} // namespace orvo
