// The database side of the datasets: queries, providers and the client
// dataset's own behaviour (key columns, temporary keys, database number).
#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetInterno.h"
#include "data/Espera.h"
#include "data/LeituraDeLinhas.h"
#include "data/SegundoPlano.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include <sys/resource.h>

namespace orvo {

quint32 aleatorio32();

namespace {

bool isTechnicalKey(const QString& name)
{
    const QString n = name.toUpper();
    return n.startsWith(QLatin1String("PK_")) || n == QLatin1String("DB");
}

int numeroDoBanco()
{
    TCadCli* c = Tdm::_CadCli();
    return c ? c->DB() : -1;
}

} // namespace

// ---------------------------------------------------------------- query

Query::Query(QObject* parent) : DataSet(parent)
{
    readOnly = true;
}

Query::~Query() = default;

void Query::setCachedUpdates(bool on)
{
    cachedUpdates_ = on;
    readOnly = !on;
}

Provider& Query::updater()
{
    if (!updater_) {
        updater_ = std::make_unique<Provider>();
        updater_->setObjectName(name());
        updater_->dataSet = this;
        updater_->updateMode = Provider::UpdateMode::WhereAll;
    }
    return *updater_;
}

int Query::applyUpdates(int maxErrors)
{
    requireActive();
    if (!cachedUpdates_)
        throw DataSetError(("Cached updates are not enabled (" + name() + ")").toStdString());
    checkBrowseMode();
    if (changeCount() == 0)
        return 0;
    return updater().applyUpdates(*this, maxErrors);
}

void Query::setSQL(const QString& sql)
{
    close();
    sql_ = sql;
    // Keep the values of parameters that the new statement still has.
    Params next;
    for (const std::string& n : fbx::parameterNames(sql.toStdString())) {
        Param& p = next.add(QString::fromStdString(n));
        if (Param* old = params_.findParam(p.name()); old && old->bound)
            p.setValue(old->value);
    }
    params_ = std::move(next);
}

void Query::bindParams(fbx::Statement& st)
{
    for (const auto& p : params_.list())
        st.set(p->name().toStdString(), toFbx(p->value));
}

namespace {

std::vector<FieldDef> defsOf(const std::vector<fbx::Column>& cols)
{
    QString updateTable;
    for (const auto& c : cols)
        if (!c.relation.empty()) {
            updateTable = QString::fromStdString(c.relation);
            break;
        }
    const bool keepRequired = modoDesign().design && !modoDesign().ignoraPk;
    std::vector<FieldDef> defs;
    defs.reserve(cols.size());
    for (const auto& c : cols) {
        FieldDef d;
        d.name = QString::fromStdString(c.alias.empty() ? c.name : c.alias);
        d.originTable = QString::fromStdString(c.relation);
        d.originField = QString::fromStdString(c.name);
        d.type = fieldTypeOf(c);
        d.size = int(c.length);
        d.scale = -c.scale;
        // Joined and computed columns are never written, so never required.
        d.required = !c.nullable && d.originTable == updateTable;
        if (isTechnicalKey(d.name) && !keepRequired)
            d.required = false;
        defs.push_back(d);
    }
    return defs;
}

} // namespace

namespace {

Connection& connectionOf(Connection* connection, const QString& name)
{
    if (!connection)
        throw DataSetError(("Connection not assigned (" + name + ")").toStdString());
    return *connection;
}

} // namespace

namespace {

// A word of a statement outside parentheses, string literals and quoted
// names.
struct Palavra {
    QString texto; // upper case
    qsizetype inicio, fim;
    bool chamada; // "(" right after it
};

// The words outside parentheses, or nothing for a statement with comments.
std::optional<std::vector<Palavra>> palavrasDeFora(const QString& sql)
{
    std::vector<Palavra> out;
    int profundidade = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype fim = sql.indexOf(c, i + 1);
            if (fim < 0)
                return std::nullopt;
            i = fim + 1;
            continue;
        }
        const QChar prox = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if ((c == QLatin1Char('-') && prox == QLatin1Char('-')) || (c == QLatin1Char('/') && prox == QLatin1Char('*')))
            return std::nullopt;
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            qsizetype fim = i;
            while (fim < sql.size() && (sql[fim].isLetterOrNumber() || sql[fim] == QLatin1Char('_') || sql[fim] == QLatin1Char('$')))
                ++fim;
            if (profundidade == 0) {
                qsizetype k = fim;
                while (k < sql.size() && sql[k].isSpace())
                    ++k;
                out.push_back({sql.mid(i, fim - i).toUpper(), i, fim, k < sql.size() && sql[k] == QLatin1Char('(')});
            }
            i = fim;
            continue;
        }
        if (c == QLatin1Char('('))
            ++profundidade;
        else if (c == QLatin1Char(')'))
            --profundidade;
        ++i;
    }
    return out;
}

bool umaDe(const QString& w, std::initializer_list<const char*> lista)
{
    for (const char* x : lista)
        if (w == QLatin1String(x))
            return true;
    return false;
}

// What counts the rows of a select: its FROM onwards without the final
// ORDER BY when nothing else at its top needs the select list or the order
// (no DISTINCT, grouping, union, aggregate, FIRST/SKIP/ROWS...); otherwise
// the whole statement as a derived table, still without a final order when
// no row limit depends on it. Counting then evaluates no column and sorts
// nothing.
QString textoDaContagem(const QString& sql)
{
    const QString inteira = QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral("\n)");
    const std::optional<std::vector<Palavra>> ws = palavrasDeFora(sql);
    if (!ws || ws->empty() || ws->front().texto != QLatin1String("SELECT"))
        return inteira;
    bool limite = false, lista = false;
    qsizetype de = -1, ordem = -1;
    for (size_t k = 0; k < ws->size(); ++k) {
        const Palavra& w = (*ws)[k];
        if (umaDe(w.texto, {"FIRST", "SKIP", "ROWS", "FETCH", "OFFSET"}))
            limite = true;
        if (umaDe(w.texto, {"DISTINCT", "GROUP", "HAVING", "UNION", "WITH", "WINDOW", "PLAN", "FOR"}))
            lista = true;
        if (de < 0 && w.chamada && umaDe(w.texto, {"COUNT", "SUM", "MIN", "MAX", "AVG", "LIST"}))
            lista = true;
        if (de < 0 && w.texto == QLatin1String("FROM"))
            de = w.inicio;
        if (w.texto == QLatin1String("BY") && k > 0 && (*ws)[k - 1].texto == QLatin1String("ORDER"))
            ordem = (*ws)[k - 1].inicio;
    }
    if (limite)
        return inteira;
    const QString semOrdem = ordem < 0 ? sql : sql.left(ordem);
    if (lista || de < 0)
        return QStringLiteral("SELECT COUNT(*) FROM (") + semOrdem + QStringLiteral("\n)");
    return QStringLiteral("SELECT COUNT(*) ") + semOrdem.mid(de);
}

} // namespace

// The rows a select will give, for the wait window's progress; 0 when the
// statement cannot be counted.
qint64 Query::countRows(fbx::Transaction& tx)
{
    if (!sql_.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        return 0;
    try {
        fbx::Statement st(tx, textoDaContagem(sql_).toStdString());
        // A parameter of the select list alone is not in the count.
        const std::vector<std::string>& nomes = st.paramNames();
        for (const auto& p : params_.list())
            if (std::find(nomes.begin(), nomes.end(), p->name().toUpper().toStdString()) != nomes.end())
                st.set(p->name().toStdString(), toFbx(p->value));
        st.execute(tx);
        const qint64 n = st.fetch() ? st.get(size_t(0)).toInt64() : 0;
        st.close();
        return n;
    } catch (const std::exception&) {
        return 0; // the progress goes without a total; the read reports its own errors
    }
}

// The count of a read that lasts, on an attachment of its own beside the
// read: the wait window gets its total while the rows arrive, and a read
// that ends sooner counts nothing (nor waits for a count). The count gives
// the processor to the read and the painting first.
class Query::Contagem {
public:
    Contagem(Query& q, const fbx::ConnectParams& params) : total_(-1)
    {
        t_ = std::thread([this, &q, params] {
            setpriority(PRIO_PROCESS, 0, 19); // this thread only, on Linux
            try {
                fbx::Attachment a = fbx::Attachment::attach(params);
                fbx::Transaction tx = a.startTransaction(fbx::TxOptions::readOnlyCommitted());
                total_ = q.countRows(tx);
                tx.commit();
                a.detach();
            } catch (const std::exception&) {
                total_ = 0; // the progress goes without a total
            }
        });
    }
    ~Contagem() { fim(); }
    Contagem(const Contagem&) = delete;
    Contagem& operator=(const Contagem&) = delete;
    qint64 total() const { return total_.load(); }
    // Waits for the count.
    qint64 fim()
    {
        if (t_.joinable())
            t_.join();
        return total_.load();
    }

private:
    std::atomic<qint64> total_;
    std::thread t_;
};

void Query::readRows(std::vector<FieldDef>& defs, std::vector<PackedRow>& rows)
{
    Connection& conn = connectionOf(connection, name());
    conn.connect(); // here: a reconnection may ask the operator
    // The sort before the first row and the fetch block in the database:
    // they run off the paint path, and the progress follows the rows as
    // they arrive.
    const bool contar = esperaVisivel();
    const fbx::ConnectParams params = conn.attachment().params();
    // A read within a second or so (25 of the window's steps) needs no
    // total: a count beside it would slow it down by more than the gauge is
    // worth, since both read the same pages.
    const qint64 semContagemAte = qint64(intervaloEspera()) * 25;
    QElapsedTimer relogio;
    relogio.start();
    std::atomic<qint64> lidas{0};
    std::optional<Contagem> contagem;
    if (contar && semContagemAte == 0)
        contagem.emplace(*this, params);
    std::optional<PassoEspera> passo;
    auto progresso = [&] {
        if (!contar)
            return;
        if (!contagem) {
            if (relogio.elapsed() < semContagemAte)
                return;
            contagem.emplace(*this, params);
        }
        const qint64 t = contagem->total();
        if (t < 0)
            return;
        if (!passo)
            passo.emplace(t);
        passo->avanca(lidas.load());
    };
    conn.comLeitura(
        [&](fbx::Transaction& tx) {
            rows.clear();
            fetchAll(tx, defs, rows, lidas);
        },
        [&](const std::function<void()>& leitura) { emSegundoPlano(leitura, progresso); },
        Connection::leMonitoramento(sql_));
    if (contagem) {
        contagem->fim();
        progresso(); // the window ends on the rows read
    }
}

void Query::fetchAll(fbx::Transaction& tx, std::vector<FieldDef>& defs, std::vector<PackedRow>& rows,
                     std::atomic<qint64>& lidas)
{
    std::vector<fbx::Column> columns;
    leTodasAsLinhas(tx, sql_.toStdString(), [this](fbx::Statement& st) { bindParams(st); }, columns, rows, lidas);
    defs = defsOf(columns);
}

void Query::open()
{
    if (active())
        return;
    DataSet::open();
    std::vector<FieldDef> defs;
    std::vector<PackedRow> rows;
    readRows(defs, rows);
    load(std::move(defs), std::move(rows));
}

QByteArray Query::readBlob()
{
    Connection& conn = connectionOf(connection, name());
    conn.connect();
    QByteArray out;
    conn.comLeitura(
        [&](fbx::Transaction& tx) {
            out = QByteArray();
            fbx::Statement st(tx, sql_.toStdString());
            st.setBlobMode(fbx::BlobMode::Reference);
            bindParams(st);
            st.execute(tx);
            if (!st.fetch() || st.isNull(0))
                return;
            const fbx::Value v = st.get(size_t(0));
            if (!v.is<fbx::BlobId>()) {
                const std::string bytes = v.toText();
                out = QByteArray(bytes.data(), qsizetype(bytes.size()));
                return;
            }
            fbx::BlobReader r(tx, v.as<fbx::BlobId>());
            out.reserve(qsizetype(r.totalLength()));
            out.resize(0); // not null: an empty blob is an empty value
            std::string segmento;
            while (r.read(segmento))
                out.append(segmento.data(), qsizetype(segmento.size()));
            r.close();
            st.close();
        },
        [](const std::function<void()>& leitura) { emSegundoPlano(leitura); });
    return out;
}

qint64 Query::execSQL()
{
    std::vector<std::pair<QString, fbx::Value>> values;
    for (const auto& p : params_.list())
        values.emplace_back(p->name(), toFbx(p->value));
    return connectionOf(connection, name()).execSql(sql_, values);
}

std::vector<FieldDef> Query::describe()
{
    std::vector<FieldDef> defs;
    connectionOf(connection, name()).comLeitura([&](fbx::Transaction& tx) {
        defs = defsOf(fbx::Statement(tx, sql_.toStdString()).columns());
    });
    return defs;
}

// ---------------------------------------------------------------- provider

Provider::Provider(QObject* parent) : QObject(parent) {}

void Provider::provide(Params& params, std::vector<FieldDef>& defs, std::vector<PackedRow>& rows)
{
    if (!dataSet)
        throw DataSetError(("Missing data provider or data packet (" + objectName() + ")").toStdString());
    for (const auto& p : params.list())
        if (Param* q = dataSet->params().findParam(p->name()); q && p->bound)
            q->setValue(p->value);
    dataSet->readRows(defs, rows);
}

QString Provider::tableName(const DataSet& ds) const
{
    if (!updateTableName.isEmpty())
        return updateTableName.toUpper(); // an unquoted name, as Firebird stores it
    for (const FieldDef& d : ds.fieldDefs())
        if (!d.originTable.isEmpty())
            return d.originTable;
    throw DataSetError("Unable to resolve the table of the changes");
}

namespace {

struct Column {
    int index;
    QString name; // the table's own column name
    bool blob;
};

// The columns of ds that belong to the table being written.
std::vector<Column> writableColumns(DataSet& ds, const QString& table)
{
    std::vector<Column> out;
    const auto& defs = ds.fieldDefs();
    for (size_t i = 0; i < defs.size(); ++i) {
        const FieldDef& d = defs[i];
        if (d.kind != FieldKind::Data || d.originField.isEmpty()
            || d.originTable.compare(table, Qt::CaseInsensitive) != 0 || !ds.field(int(i)).providerFlags.inUpdate)
            continue;
        out.push_back({int(i), d.originField, isBlobType(d.type)});
    }
    return out;
}

// The columns that locate a row of this kind of change.
std::vector<const Column*> whereColumns(DataSet& ds, const std::vector<Column>& cols, DeltaRow& delta,
                                        const Provider& provider)
{
    const QStringList keys = provider.keyFields.toUpper().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    auto isKey = [&](const Column& c) {
        return keys.isEmpty() ? ds.field(c.index).providerFlags.inKey
                              : keys.contains(ds.field(c.index).fieldName().toUpper());
    };
    std::vector<const Column*> where;
    for (const Column& c : cols) {
        if (c.blob)
            continue;
        const ProviderFlags& f = ds.field(c.index).providerFlags;
        const auto mode = provider.updateMode;
        const bool use = mode == Provider::UpdateMode::WhereAll ? f.inWhere
            : mode == Provider::UpdateMode::WhereChanged       ? (isKey(c) || delta.isAssigned(c.index))
                                                               : isKey(c);
        if (use)
            where.push_back(&c);
    }
    if (where.empty())
        throw DataSetError("Unable to find record. No key specified");
    return where;
}

} // namespace

// What one apply prepares once: the table's columns and a statement per
// shape of change (which columns are written, which old values are null).
struct Provider::StatementCache {
    QString table;
    std::vector<Column> cols;
    struct Entry {
        std::string shape;
        fbx::Statement statement;
        std::vector<int> returning; // dataset columns read back after an insert
    };
    std::vector<Entry> entries;

    Entry* find(const std::string& shape)
    {
        for (Entry& e : entries)
            if (e.shape == shape)
                return &e;
        return nullptr;
    }
};

namespace {

std::string shapeKey(char kind, const std::vector<int>& written, const std::vector<std::pair<int, bool>>& where)
{
    std::string k(1, kind);
    for (int i : written)
        k += std::to_string(i) + ',';
    k += '|';
    for (const auto& [i, isNull] : where)
        k += std::to_string(i) + (isNull ? "n," : ",");
    return k;
}

} // namespace

namespace {

constexpr size_t kEscritaLonga = 256 * 1024;

// A long binary value goes to the database straight from its shared buffer.
fbx::Value boundValue(const PackedRow& values, const Column& c, fbx::Transaction& tx)
{
    const size_t i = size_t(c.index);
    bool binary = false;
    const QByteArray* shared = c.blob ? values.sharedAt(i, &binary) : nullptr;
    if (!shared || !binary)
        return values[i];
    fbx::BlobWriter w(tx);
    const std::string_view bytes(shared->constData(), size_t(shared->size()));
    // A document of some megabytes is written off the paint path.
    if (bytes.size() >= kEscritaLonga)
        emSegundoPlano([&] { w.write(bytes); });
    else
        w.write(bytes);
    return w.close();
}

} // namespace

void Provider::applyRow(DataSet& ds, RowRecord& row, UpdateKind kind, fbx::Transaction& tx, StatementCache& cache)
{
    DeltaRow delta(ds, row, kind, &tx);
    if (cache.table.isEmpty()) {
        cache.table = tableName(ds);
        cache.cols = writableColumns(ds, cache.table);
    }
    const std::vector<Column>& cols = cache.cols;

    std::vector<int> written;      // indexes into cols
    std::vector<fbx::Value> values;
    if (kind == UpdateKind::Insert) {
        for (size_t k = 0; k < cols.size(); ++k)
            if (!row.values.isNull(size_t(cols[k].index))) // no copy of a document to ask
                written.push_back(int(k));
    } else if (kind == UpdateKind::Modify) {
        for (size_t k = 0; k < cols.size(); ++k)
            if (delta.isAssigned(cols[k].index))
                written.push_back(int(k));
        if (written.empty())
            return; // nothing of this table changed
    }
    bool documento = false; // a long blob: the database copies it into the row
    for (int k : written) {
        values.push_back(boundValue(row.values, cols[size_t(k)], tx));
        const QByteArray* longo = cols[size_t(k)].blob ? row.values.sharedAt(size_t(cols[size_t(k)].index)) : nullptr;
        documento = documento || (longo && size_t(longo->size()) >= kEscritaLonga);
    }

    std::vector<std::pair<int, bool>> where;
    if (kind != UpdateKind::Insert)
        for (const Column* c : whereColumns(ds, cols, delta, *this)) {
            const fbx::Value old = (row.original.empty() ? row.values : row.original)[size_t(c->index)];
            where.emplace_back(int(c - cols.data()), old.isNull());
            if (!old.isNull())
                values.push_back(old);
        }

    const char tag = kind == UpdateKind::Insert ? 'I' : (kind == UpdateKind::Modify ? 'U' : 'D');
    const std::string shape = shapeKey(tag, written, where);
    StatementCache::Entry* entry = cache.find(shape);
    if (!entry) {
        const QString target = quoteIdentifier(cache.table);
        QString sql;
        std::vector<int> returning;
        if (kind == UpdateKind::Insert) {
            QStringList names, marks;
            for (int k : written) {
                names << quoteIdentifier(cols[size_t(k)].name);
                marks << QStringLiteral("?");
            }
            sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target)
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            // Read back what the database fills: the technical key columns and
            // whatever the row left empty.
            QStringList back;
            for (size_t k = 0; k < cols.size(); ++k) {
                const Column& c = cols[k];
                const bool given = std::find(written.begin(), written.end(), int(k)) != written.end();
                if (!c.blob && (isTechnicalKey(c.name) || !given)) {
                    back << quoteIdentifier(c.name);
                    returning.push_back(c.index);
                }
            }
            if (!back.isEmpty())
                sql += QStringLiteral(" RETURNING ") + back.join(QStringLiteral(", "));
        } else {
            if (kind == UpdateKind::Modify) {
                QStringList sets;
                for (int k : written)
                    sets << quoteIdentifier(cols[size_t(k)].name) + QStringLiteral(" = ?");
                sql = QStringLiteral("UPDATE %1 SET %2").arg(target, sets.join(QStringLiteral(", ")));
            } else {
                sql = QStringLiteral("DELETE FROM %1").arg(target);
            }
            QStringList terms;
            for (const auto& [k, isNull] : where)
                terms << quoteIdentifier(cols[size_t(k)].name) + (isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
            sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
        }
        cache.entries.push_back({shape, fbx::Statement(tx, sql.toStdString()), std::move(returning)});
        entry = &cache.entries.back();
    }

    fbx::Statement& stmt = entry->statement;
    for (size_t i = 0; i < values.size(); ++i)
        stmt.set(i, values[i]);
    if (documento)
        emSegundoPlano([&] { stmt.execute(tx); });
    else
        stmt.execute(tx);
    if (stmt.affectedRows() != 1)
        throw DataSetError("Record not found or changed by another user");
    for (size_t i = 0; i < entry->returning.size(); ++i)
        row.values.set(size_t(entry->returning[i]), stmt.get(i));
}

namespace {

// Where one apply writes: a transaction of its own, or a savepoint in the
// caller's, so that an undone apply leaves nothing written either way.
class ApplyScope {
public:
    explicit ApplyScope(Connection& conn)
    {
        if (!conn.inTransaction()) {
            own_ = conn.attachment().startTransaction();
            tx_ = &*own_;
            return;
        }
        static QAtomicInt next;
        tx_ = &conn.transaction();
        savepoint_ = "ORVO_APLICA_" + std::to_string(next.fetchAndAddRelaxed(1));
        tx_->execute("SAVEPOINT " + savepoint_);
    }
    ~ApplyScope()
    {
        if (!done_)
            try {
                undo();
            } catch (...) {
                // A transaction of our own is rolled back by its destructor.
            }
    }
    fbx::Transaction& tx() { return *tx_; }
    void keep()
    {
        done_ = true;
        if (own_)
            own_->commit();
        else
            tx_->execute("RELEASE SAVEPOINT " + savepoint_);
    }
    void undo()
    {
        done_ = true;
        if (own_)
            own_->rollback();
        else
            tx_->execute("ROLLBACK TO SAVEPOINT " + savepoint_);
    }

private:
    std::optional<fbx::Transaction> own_;
    fbx::Transaction* tx_ = nullptr;
    std::string savepoint_;
    bool done_ = false;
};

UpdateKind kindOf(const RowRecord& row)
{
    return row.status == UpdateStatus::Inserted ? UpdateKind::Insert
        : row.status == UpdateStatus::Deleted   ? UpdateKind::Delete
                                                : UpdateKind::Modify;
}

} // namespace

int Provider::applyUpdates(DataSet& ds, int maxErrors, std::vector<RefusedRow>* refused)
{
    Connection* conn = dataSet ? dataSet->connection : nullptr;
    if (!conn)
        throw DataSetError(("Missing data provider or data packet (" + objectName() + ")").toStdString());
    conn->connect();

    std::vector<std::shared_ptr<RowRecord>> changed;
    for (const auto& r : ds.store().rows)
        if (r->status != UpdateStatus::Unmodified)
            changed.push_back(r);
    std::stable_sort(changed.begin(), changed.end(),
                     [](const auto& a, const auto& b) { return a->changeOrder < b->changeOrder; });
    // The rows as they were: the handlers and the database write new values
    // into them while they are applied. Long values are shared, not copied.
    std::vector<RowRecord> before;
    before.reserve(changed.size());
    for (const auto& r : changed)
        before.push_back(*r);
    ApplyScope scope(*conn);
    // Everything as it was before the apply, in memory and in the database.
    auto undoAll = [&] {
        for (size_t i = 0; i < changed.size(); ++i)
            *changed[i] = before[i];
        try {
            scope.undo();
        } catch (...) {
            // The error that stopped the apply is the one to report.
        }
    };
    fbx::Transaction& tx = scope.tx();
    std::vector<RefusedRow> refusals;
    std::vector<bool> failed(changed.size(), false);
    StatementCache cache;
    try {
        for (size_t i = 0; i < changed.size(); ++i) {
            RowRecord& row = *changed[i];
            const UpdateKind kind = kindOf(row);
            DeltaRow delta(ds, row, kind, &tx);
            try {
                bool applied = false;
                if (beforeUpdateRecord)
                    beforeUpdateRecord(delta, applied);
                if (!applied)
                    applyRow(ds, row, kind, tx, cache);
                if (afterUpdateRecord)
                    afterUpdateRecord(delta);
            } catch (const std::exception& e) {
                if (onUpdateError && onUpdateError(e, delta) == ErrorResponse::Abort)
                    throw;
                row = before[i]; // stays in the change log as it was
                failed[i] = true;
                refusals.push_back({changed[i], kind, std::current_exception()});
                if (maxErrors >= 0 && int(refusals.size()) > maxErrors)
                    break;
            }
        }
    } catch (...) {
        undoAll();
        throw;
    }

    const int errors = int(refusals.size());
    const bool tooMany = maxErrors >= 0 && errors > maxErrors;
    try {
        tooMany ? scope.undo() : scope.keep();
    } catch (...) {
        undoAll();
        throw;
    }
    if (tooMany) {
        for (size_t i = 0; i < changed.size(); ++i)
            *changed[i] = before[i];
    } else {
        // Applied rows leave the change log; refused ones stay.
        ds.anchorViews();
        auto& rows = ds.store().rows;
        for (size_t i = 0; i < changed.size(); ++i) {
            if (failed[i])
                continue;
            RowRecord& r = *changed[i];
            if (r.status == UpdateStatus::Deleted) {
                rows.erase(std::remove(rows.begin(), rows.end(), changed[i]), rows.end());
                continue;
            }
            r.status = UpdateStatus::Unmodified;
            r.original.clear();
            r.assigned.clear();
            r.changeOrder = 0;
        }
    }
    if (refused)
        *refused = std::move(refusals);
    ds.notifyViews(nullptr);
    return errors;
}

// ---------------------------------------------------------------- client dataset

ClientDataSet::ClientDataSet(QObject* parent) : DataSet(parent) {}

void ClientDataSet::open()
{
    if (active())
        return;
    DataSet::open();
    if (active())
        return; // an in-memory table with the rows it kept
    if (!provider)
        throw DataSetError(("Missing data provider or data packet (" + name() + ")").toStdString());
    std::vector<FieldDef> defs;
    std::vector<PackedRow> rows;
    provider->provide(params_, defs, rows);
    load(std::move(defs), std::move(rows));
}

void ClientDataSet::doBeforeOpen()
{
    // The database-number parameter always follows the entity register.
    if (Param* p = params_.findParam(QStringLiteral("DB")))
        p->setValue(qlonglong(numeroDoBanco()));
    if (provider && provider->dataSet)
        if (Param* p = provider->dataSet->params().findParam(QStringLiteral("DB")))
            p->setValue(qlonglong(numeroDoBanco()));
}

void ClientDataSet::doAfterOpen()
{
    LocalizaPK();
    LocalizaDB();
}

QString ClientDataSet::LocalizaPK()
{
    if (!fpk_.isEmpty() && findField(fpk_)) {
        MarcaCampoChave(fpk_); // the fields are new on every open
        return fpk_;
    }
    for (const FieldDef& d : fieldDefs()) {
        const QString n = d.name.toUpper();
        if (n.startsWith(QLatin1String("PK_")) && n != QLatin1String("PK_AD_REQ") && n != QLatin1String("PK_ORIGEM")) {
            MarcaCampoChave(d.name);
            fpk_ = d.name;
            break;
        }
    }
    return fpk_;
}

QString ClientDataSet::LocalizaDB()
{
    if (!fdb_.isEmpty())
        MarcaCampoChave(fdb_);
    if (fdb_.isEmpty())
        for (const FieldDef& d : fieldDefs())
            if (d.name.toUpper() == QLatin1String("DB")) {
                MarcaCampoChave(d.name);
                fdb_ = d.name;
                break;
            }
    return fdb_;
}

void ClientDataSet::MarcaCampoChave(const QString& name)
{
    if (fieldCount() == 0)
        return;
    if (Field* f = findField(name)) {
        f->providerFlags.inUpdate = true;
        f->providerFlags.inWhere = true;
        f->providerFlags.inKey = true;
    }
}

void ClientDataSet::doNewRecord()
{
    DataSet::doNewRecord();
    try {
        if (Field* db = fdb_.isEmpty() ? nullptr : findField(fdb_); db && db->isNull())
            db->setValue(qlonglong(numeroDoBanco()));
        if (Field* pk = fpk_.isEmpty() ? nullptr : findField(fpk_); pk && (pk->isNull() || pk->asLargeInt() < 0))
            GeraChaveNegativa();
    } catch (const std::exception&) {
        // A new row never fails for want of its technical columns.
    }
}

void ClientDataSet::GeraChaveNegativa()
{
    Field& pk = fieldByName(fpk_);
    const int col = pk.index();
    auto taken = [&](qlonglong candidate) {
        for (const auto& r : store().rows) {
            const fbx::Value v = r->values[size_t(col)];
            if (!v.isNull() && v.is<int64_t>() && v.as<int64_t>() == candidate)
                return true;
        }
        return false;
    };
    for (;;) {
        qlonglong candidate;
        if (pk.isNull()) {
            candidate = qlonglong(qint32(aleatorio32())) + 1;
            if (candidate > 0)
                candidate = -candidate;
            if (candidate == 0)
                continue;
        } else {
            candidate = pk.asLargeInt();
        }
        if (taken(candidate)) {
            pk.clear();
            continue;
        }
        pk.setValue(candidate);
        return;
    }
}

void ClientDataSet::doBeforePost()
{
    DataSet::doBeforePost();
    ValidaCamposRequeridos();
}

void ClientDataSet::ValidaCamposRequeridos()
{
    if (!modoDesign().design)
        return;
    try {
        QString linhas;
        for (int i = 0; i < fieldCount(); ++i) {
            Field& f = field(i);
            if (f.kind() == FieldKind::Data && f.def().required && f.isNull())
                linhas += f.fieldName() + QStringLiteral("()") + QLatin1Char('\r');
        }
        if (!linhas.isEmpty())
            mostraAviso(QStringLiteral("** ANALISE APENAS EM DESIGN        **\r** CAMPOS REQUERIDOS SEM PREENCHER **\r**")
                            + name() + QStringLiteral("**\r") + linhas,
                        QStringLiteral("Atenção"), IconeAviso::Informacao);
    } catch (...) {
        // The report is for developers; the post goes on.
    }
}

void ClientDataSet::setCommandText(const QString& sql)
{
    if (!provider || !provider->dataSet)
        throw DataSetError(("Missing data provider or data packet (" + name() + ")").toStdString());
    close();
    Query& q = *provider->dataSet;
    q.setSQL(sql);
    // Values of the old statement never reach the new one.
    q.params().clear();
    params_.clear();
    for (const std::string& n : fbx::parameterNames(sql.toStdString())) {
        q.params().add(QString::fromStdString(n));
        params_.add(QString::fromStdString(n));
    }
}

QString ClientDataSet::commandText() const
{
    return provider && provider->dataSet ? provider->dataSet->sql() : QString();
}

int ClientDataSet::applyUpdates(int maxErrors)
{
    requireActive();
    checkBrowseMode();
    if (changeCount() == 0)
        return 0;
    if (!provider)
        throw DataSetError(("Missing data provider or data packet (" + name() + ")").toStdString());
    std::vector<Provider::RefusedRow> refused;
    const int errors = provider->applyUpdates(*this, maxErrors, &refused);
    reconcile(refused);
    return errors;
}

void ClientDataSet::reconcile(std::vector<Provider::RefusedRow>& refused)
{
    if (!onReconcileError)
        return;
    for (Provider::RefusedRow& r : refused) {
        DeltaRow delta(*this, *r.row, r.kind);
        ReconcileAction action = ReconcileAction::Skip;
        try {
            std::rethrow_exception(r.error);
        } catch (const std::exception& e) {
            action = onReconcileError(e, delta);
        } catch (...) {
        }
        if (action == ReconcileAction::Abort)
            return;
        if (action == ReconcileAction::Cancel)
            cancelRow(r.row);
    }
}

// Drops the changes of one row of the log: a new row goes, a changed or
// deleted one is as it was read.
void ClientDataSet::cancelRow(const std::shared_ptr<RowRecord>& row)
{
    auto& rows = store().rows;
    if (std::find(rows.begin(), rows.end(), row) == rows.end() || row->status == UpdateStatus::Unmodified)
        return;
    anchorViews();
    if (row->status == UpdateStatus::Inserted) {
        rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    } else {
        if (!row->original.empty())
            row->values = row->original;
        row->status = UpdateStatus::Unmodified;
        row->original.clear();
        row->assigned.clear();
        row->changeOrder = 0;
        calculate(*row);
    }
    notifyViews(nullptr);
}

void ClientDataSet::refresh()
{
    if (!active())
        return;
    checkBrowseMode();
    if (changeCount() > 0)
        throw DataSetError("Must apply updates before refreshing data");
    const int at = recNo();
    close();
    open();
    if (at > 0 && at <= recordCount())
        setRecNo(at);
}

} // namespace orvo
