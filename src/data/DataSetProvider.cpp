// The provider: turns a dataset's change log into INSERT, UPDATE and DELETE
// statements inside the caller's transaction.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetInterno.h"
#include "data/SegundoPlano.h"

#include <algorithm>
#include <optional>

namespace orvo {

using interno::isTechnicalKey;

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

QStringList keyList(const Provider& provider)
{
    return provider.keyFields.toUpper().split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool isKeyColumn(DataSet& ds, const Column& c, const QStringList& keys)
{
    return keys.isEmpty() ? ds.field(c.index).providerFlags.inKey : keys.contains(ds.field(c.index).fieldName().toUpper());
}

// The columns that locate a row of this kind of change.
std::vector<const Column*> whereColumns(DataSet& ds, const std::vector<Column>& cols, DeltaRow& delta,
                                        const Provider& provider)
{
    const QStringList keys = keyList(provider);
    std::vector<const Column*> where;
    for (const Column& c : cols) {
        if (c.blob)
            continue;
        const ProviderFlags& f = ds.field(c.index).providerFlags;
        const auto mode = provider.updateMode;
        const bool use = mode == Provider::UpdateMode::WhereAll ? f.inWhere
            : mode == Provider::UpdateMode::WhereChanged       ? (isKeyColumn(ds, c, keys) || delta.isAssigned(c.index))
                                                               : isKeyColumn(ds, c, keys);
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

    void prepare(const Provider& provider, DataSet& ds)
    {
        if (!table.isEmpty())
            return;
        table = provider.tableName(ds);
        cols = writableColumns(ds, table);
    }
    struct Entry {
        std::string shape;
        fbx::Statement statement;
        std::vector<int> returning; // dataset columns read back after an insert
        // For an update: the version of the row it replaces (the returning
        // clause only gives the new one).
        std::optional<fbx::Statement> versao;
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

// The version of the one row the update's terms find (its values follow the
// written ones); 0 when they find none or several.
int64_t versaoAtual(fbx::Statement& st, fbx::Transaction& tx, const std::vector<fbx::Value>& values, size_t escritos)
{
    for (size_t i = escritos; i < values.size(); ++i)
        st.set(i - escritos, values[i]);
    st.execute(tx);
    int64_t versao = st.fetch() ? st.get(0).toInt64() : 0;
    if (versao && st.fetch())
        versao = 0;
    st.close();
    return versao;
}

} // namespace

void Provider::applyRow(DataSet& ds, RowRecord& row, UpdateKind kind, fbx::Transaction& tx, StatementCache& cache,
                        Escrita& escrita)
{
    DeltaRow delta(ds, row, kind, &tx);
    cache.prepare(*this, ds);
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
        QString versao;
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
            // And where the row is, with the transaction that wrote it.
            back << QStringLiteral("RDB$DB_KEY") << QStringLiteral("CURRENT_TRANSACTION");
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
            // Where the row is, the version it had (for an update, read just
            // before it), and the transaction.
            if (kind == UpdateKind::Modify) {
                versao = QStringLiteral("SELECT RDB$RECORD_VERSION FROM %1 WHERE %2")
                             .arg(target, terms.join(QStringLiteral(" AND ")));
                sql += QStringLiteral(" RETURNING RDB$DB_KEY, CURRENT_TRANSACTION");
            } else {
                sql += QStringLiteral(" RETURNING RDB$DB_KEY, CURRENT_TRANSACTION, RDB$RECORD_VERSION");
            }
        }
        cache.entries.push_back({shape, fbx::Statement(tx, sql.toStdString()), std::move(returning), std::nullopt});
        entry = &cache.entries.back();
        if (!versao.isEmpty())
            entry->versao.emplace(tx, versao.toStdString());
    }
    if (entry->versao)
        escrita.testemunha.versaoAntes = versaoAtual(*entry->versao, tx, values, written.size());

    fbx::Statement& stmt = entry->statement;
    for (size_t i = 0; i < values.size(); ++i)
        stmt.set(i, values[i]);
    try {
        if (documento)
            emSegundoPlano([&] { stmt.execute(tx); });
        else
            stmt.execute(tx);
    } catch (const fbx::Error& e) {
        if (e.hasCode(fbx::code::sing_select)) // a returning change that met more than one row
            throw DataSetError("Record not found or changed by another user");
        throw;
    }
    if (stmt.affectedRows() != 1)
        throw DataSetError("Record not found or changed by another user");
    const size_t n = entry->returning.size();
    for (size_t i = 0; i < n; ++i)
        row.values.set(size_t(entry->returning[i]), stmt.get(i));
    using Tipo = EscritaTestemunha::Tipo;
    escrita.testemunha.tabela = cache.table;
    escrita.testemunha.dbKey = stmt.get(n).as<fbx::Bytes>();
    escrita.transacao = stmt.get(n + 1).toInt64();
    escrita.testemunha.tipo = kind == UpdateKind::Insert ? Tipo::Inclusao
        : kind == UpdateKind::Modify                     ? Tipo::Alteracao
                                                         : Tipo::Exclusao;
    if (kind == UpdateKind::Delete)
        escrita.testemunha.versaoAntes = stmt.get(n + 2).toInt64();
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
    bool ownTransaction() const { return own_.has_value(); }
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

// A row this apply wrote, until the transaction that holds it ends.
struct Provider::Applied {
    std::shared_ptr<RowRecord> row;
    RowRecord before;   // as it was before the apply
    RowRecord written;  // as the apply wrote it
    UpdateKind kind;
    long erasedAt = -1; // where a deleted row stood in the store when it left it
};

// The rows of one apply, until the end of the transaction they were
// written in is known.
struct Provider::Escritas {
    std::weak_ptr<RowStore> store;
    quint64 generation = 0;
    std::vector<Applied> applied;
    bool marcadas = false; // back in the change log, waiting for the commit's outcome
};

namespace {

std::shared_ptr<const UnconfirmedWrite> unconfirmedOf(const RowRecord& before, RowRecord written, UpdateKind kind)
{
    written.unconfirmed.reset();
    return std::make_shared<const UnconfirmedWrite>(UnconfirmedWrite{before.values, std::move(written), kind});
}

// The store the rows were applied from, while it still holds them.
std::shared_ptr<RowStore> lojaDas(const Provider::Escritas& e);

} // namespace

void Provider::fimDasEscritas(Escritas& e, Connection::FimDaTransacao fim)
{
    using Fim = Connection::FimDaTransacao;
    switch (fim) {
    case Fim::Confirmada:
        if (e.marcadas)
            adota(e);
        break;
    case Fim::Desfeita:
        if (e.marcadas)
            desmarca(e);
        else
            restore(e, false);
        break;
    case Fim::Incerta:
        e.marcadas = true; // before the views hear of the rows, which may throw
        restore(e, true);
        break;
    case Fim::Indeterminada:
        descarta(e);
        break;
    }
}

namespace {

std::shared_ptr<RowStore> lojaDas(const Provider::Escritas& e)
{
    std::shared_ptr<RowStore> s = e.store.lock();
    if (!s || s->generation != e.generation || s->views.empty())
        return {}; // closed, merged or dropped since: nothing waits for these rows
    return s;
}

bool naLoja(const RowStore& s, const std::shared_ptr<RowRecord>& row)
{
    return std::find(s.rows.begin(), s.rows.end(), row) != s.rows.end();
}

} // namespace

// The commit happened: each row is as that apply wrote it, and only what
// the operator changed since stays to be saved.
void Provider::adota(Escritas& e)
{
    const std::shared_ptr<RowStore> s = lojaDas(e);
    if (!s)
        return;
    DataSet& view = *s->views.front();
    view.anchorViews();
    for (Applied& a : e.applied) {
        if (!naLoja(*s, a.row) || !a.row->unconfirmed)
            continue;
        RowRecord& row = *a.row;
        const std::shared_ptr<const UnconfirmedWrite> u = std::move(row.unconfirmed);
        row.unconfirmed.reset();
        if (u->kind == UpdateKind::Delete) {
            s->rows.erase(std::find(s->rows.begin(), s->rows.end(), a.row));
            continue;
        }
        const PackedRow& w = u->written.values;
        if (row.status == UpdateStatus::Deleted) { // deleted since: what goes is what was written
            row.original = w;
            continue;
        }
        const size_t n = w.size();
        bool same = true;
        LazyVector<bool> changedSince;
        changedSince.assign(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (interno::compareValues(row.values[i], u->pending[i]) == 0 && interno::compareValues(row.values[i], w[i]) != 0)
                row.values.set(i, w[i]); // what the handlers or the database set
            if (interno::compareValues(row.values[i], w[i]) != 0) {
                changedSince.set(i, true);
                same = false;
            }
        }
        if (same) {
            row.status = UpdateStatus::Unmodified;
            row.original.clear();
            row.assigned.clear();
            row.changeOrder = 0;
        } else {
            row.original = w;
            row.status = UpdateStatus::Modified;
            row.assigned = changedSince;
        }
        view.calculate(row);
    }
    view.notifyViews(nullptr);
}

// It never happened: the rows stay to be saved as they stand.
void Provider::desmarca(Escritas& e)
{
    if (const std::shared_ptr<RowStore> s = lojaDas(e))
        for (Applied& a : e.applied)
            if (naLoja(*s, a.row))
                a.row->unconfirmed.reset();
}

// Nothing tells whether it happened: the rows' changes go and the dataset
// reads what the database holds.
void Provider::descarta(Escritas& e)
{
    const std::shared_ptr<RowStore> s = lojaDas(e);
    if (!s || !e.marcadas)
        return;
    DataSet& view = *s->views.front();
    view.anchorViews();
    for (Applied& a : e.applied) {
        if (!naLoja(*s, a.row) || !a.row->unconfirmed)
            continue;
        RowRecord& row = *a.row;
        row.unconfirmed.reset();
        if (row.status == UpdateStatus::Inserted) {
            s->rows.erase(std::find(s->rows.begin(), s->rows.end(), a.row));
            continue;
        }
        if (!row.original.empty())
            row.values = row.original;
        row.status = UpdateStatus::Unmodified;
        row.original.clear();
        row.assigned.clear();
        row.changeOrder = 0;
        view.calculate(row);
    }
    view.notifyViews(nullptr);
    for (DataSet* v : std::vector<DataSet*>(s->views))
        if (auto* c = qobject_cast<ClientDataSet*>(v); c && c->provider && c->state() == DataSetState::Browse
            && c->changeCount() == 0) {
            c->refresh();
            break;
        }
}

// The rows applied leave the change log; a deleted row leaves the store.
void Provider::leaveLog(DataSet& ds, std::vector<Applied>& applied)
{
    ds.anchorViews();
    auto& rows = ds.store().rows;
    for (Applied& a : applied) {
        RowRecord& r = *a.row;
        r.unconfirmed.reset();
        if (r.status == UpdateStatus::Deleted) {
            const auto at = std::find(rows.begin(), rows.end(), a.row);
            if (at != rows.end()) {
                a.erasedAt = long(at - rows.begin());
                rows.erase(at);
            }
            continue;
        }
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
        r.assigned.clear();
        r.changeOrder = 0;
    }
}

// The rows of a transaction that did not commit come back into the change
// log as they were before the apply; with unconfirmed, each also keeps what
// was written, for the next apply to look for.
void Provider::restore(Escritas& e, bool unconfirmed)
{
    const std::shared_ptr<RowStore> s = lojaDas(e);
    if (!s)
        return;
    std::vector<Applied>& applied = e.applied;
    DataSet& view = *s->views.front();
    view.anchorViews();
    for (auto a = applied.rbegin(); a != applied.rend(); ++a)
        if (a->erasedAt >= 0)
            s->rows.insert(s->rows.begin() + std::min<long>(a->erasedAt, long(s->rows.size())), a->row);
    for (Applied& a : applied) {
        if (std::find(s->rows.begin(), s->rows.end(), a.row) == s->rows.end())
            continue;
        *a.row = a.before;
        if (unconfirmed)
            a.row->unconfirmed = unconfirmedOf(a.before, a.written, a.kind);
    }
    view.notifyViews(nullptr);
}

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
    std::vector<UpdateKind> kinds(changed.size(), UpdateKind::Modify);
    std::vector<Escrita> escritas(changed.size());
    StatementCache cache;
    try {
        for (size_t i = 0; i < changed.size(); ++i) {
            RowRecord& row = *changed[i];
            if (row.unconfirmed) // connect() found every outcome it could
                throw DataSetError("Não foi possível saber se a última gravação foi concluída no banco de dados.");
            const UpdateKind kind = kinds[i] = kindOf(row);
            DeltaRow delta(ds, row, kind, &tx);
            try {
                bool applied = false;
                if (beforeUpdateRecord)
                    beforeUpdateRecord(delta, applied);
                if (!applied)
                    applyRow(ds, row, kind, tx, cache, escritas[i]);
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
    auto feitas = std::make_shared<Escritas>();
    feitas->store = ds.shared();
    feitas->generation = ds.store().generation;
    int64_t transacao = 0;
    std::vector<EscritaTestemunha> testemunhas;
    if (!tooMany)
        for (size_t i = 0; i < changed.size(); ++i)
            if (!failed[i]) {
                feitas->applied.push_back({changed[i], before[i], *changed[i], kinds[i]});
                if (escritas[i].transacao) {
                    transacao = escritas[i].transacao;
                    testemunhas.push_back(escritas[i].testemunha);
                }
            }
    auto aoFim = [feitas](Connection::FimDaTransacao fim) { fimDasEscritas(*feitas, fim); };
    try {
        tooMany ? scope.undo() : scope.keep();
    } catch (const fbx::Error& e) {
        undoAll();
        // The link lost during our own commit: the server may have committed
        // it, and the rows wait for its outcome.
        if (scope.ownTransaction() && e.isConnectionLost() && !tooMany && transacao)
            conn->aguardaDesfecho(transacao, std::move(testemunhas), aoFim);
        throw;
    } catch (...) {
        undoAll();
        throw;
    }
    if (tooMany) {
        for (size_t i = 0; i < changed.size(); ++i)
            *changed[i] = before[i];
    } else {
        leaveLog(ds, feitas->applied); // refused rows stay
        if (!scope.ownTransaction() && !feitas->applied.empty()) {
            conn->aoFimDaTransacao(aoFim);
            for (EscritaTestemunha& t : testemunhas)
                conn->anotaEscrita(transacao, std::move(t));
        }
    }
    if (refused)
        *refused = std::move(refusals);
    ds.notifyViews(nullptr);
    return errors;
}

} // namespace orvo
