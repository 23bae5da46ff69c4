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

// The columns that tell one row of the table: its key, or every column
// that may locate it when it has none.
std::vector<const Column*> identityColumns(DataSet& ds, const std::vector<Column>& cols, const Provider& provider)
{
    const QStringList keys = keyList(provider);
    std::vector<const Column*> out;
    for (const Column& c : cols)
        if (!c.blob && isKeyColumn(ds, c, keys))
            out.push_back(&c);
    if (out.empty())
        for (const Column& c : cols)
            if (!c.blob && ds.field(c.index).providerFlags.inWhere)
                out.push_back(&c);
    if (out.empty())
        throw DataSetError("Unable to find record. No key specified");
    return out;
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

namespace {

std::shared_ptr<const UnconfirmedWrite> unconfirmedOf(const RowRecord& before, RowRecord written, UpdateKind kind)
{
    written.unconfirmed.reset();
    return std::make_shared<const UnconfirmedWrite>(UnconfirmedWrite{before.values, std::move(written), kind});
}

} // namespace

// Whether the database holds the row as an earlier apply wrote it: for a new
// row, its key (taken from a generator, so no other row has it); for a
// change, the row with the values written; for a deletion, no such row.
bool Provider::holdsWritten(DataSet& ds, const UnconfirmedWrite& u, fbx::Transaction& tx, StatementCache& cache)
{
    cache.prepare(*this, ds);
    const RowRecord& w = u.written;
    const PackedRow& located = u.kind == UpdateKind::Delete && !w.original.empty() ? w.original : w.values;
    std::vector<std::pair<const Column*, const PackedRow*>> terms;
    for (const Column* c : identityColumns(ds, cache.cols, *this))
        terms.emplace_back(c, &located);
    if (u.kind == UpdateKind::Modify)
        for (const Column& c : cache.cols)
            if (w.assigned.at(size_t(c.index)))
                terms.emplace_back(&c, &w.values);
    QStringList sql;
    std::vector<fbx::Value> values;
    for (const auto& [c, row] : terms) {
        const bool isNull = row->isNull(size_t(c->index));
        sql << quoteIdentifier(c->name) + (isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        if (!isNull)
            values.push_back(boundValue(*row, *c, tx));
    }
    fbx::Statement st(tx, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                              .arg(quoteIdentifier(cache.table), sql.join(QStringLiteral(" AND ")))
                              .toStdString());
    for (size_t i = 0; i < values.size(); ++i)
        st.set(i, values[i]);
    st.execute(tx);
    const bool found = st.fetch() && st.get(0).toInt64() > 0;
    return u.kind == UpdateKind::Delete ? !found : found;
}

// A row whose earlier write may have been committed: true when the database
// holds it as written and the operator changed nothing since, so that
// nothing is written again. When it holds it and he did change something,
// the row becomes a change of what was written; when it does not, the row
// is applied as it stands.
bool Provider::alreadyWritten(DataSet& ds, RowRecord& row, fbx::Transaction& tx, StatementCache& cache)
{
    const std::shared_ptr<const UnconfirmedWrite> u = row.unconfirmed;
    if (!holdsWritten(ds, *u, tx, cache)) {
        row.unconfirmed.reset();
        return false;
    }
    if (u->kind == UpdateKind::Delete)
        return true;
    const PackedRow& w = u->written.values;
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
    if (same)
        return true;
    row.original = w;
    row.status = UpdateStatus::Modified;
    row.assigned = changedSince;
    row.unconfirmed.reset();
    ds.calculate(row);
    return false;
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
void Provider::restore(const std::weak_ptr<RowStore>& store, quint64 generation, std::vector<Applied>& applied,
                       bool unconfirmed)
{
    const std::shared_ptr<RowStore> s = store.lock();
    if (!s || s->generation != generation || s->views.empty())
        return; // closed, merged or dropped since: nothing waits for these rows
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
    StatementCache cache;
    try {
        for (size_t i = 0; i < changed.size(); ++i) {
            RowRecord& row = *changed[i];
            if (row.unconfirmed) {
                kinds[i] = row.unconfirmed->kind;
                if (alreadyWritten(ds, row, tx, cache))
                    continue;
            }
            const UpdateKind kind = kinds[i] = kindOf(row);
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
    std::vector<Applied> applied;
    if (!tooMany)
        for (size_t i = 0; i < changed.size(); ++i)
            if (!failed[i])
                applied.push_back({changed[i], before[i], *changed[i], kinds[i]});
    try {
        tooMany ? scope.undo() : scope.keep();
    } catch (const fbx::Error& e) {
        undoAll();
        // The link lost during our own commit: the server may have committed it.
        if (scope.ownTransaction() && e.isConnectionLost())
            for (Applied& a : applied)
                a.row->unconfirmed = unconfirmedOf(a.before, a.written, a.kind);
        throw;
    } catch (...) {
        undoAll();
        throw;
    }
    if (tooMany) {
        for (size_t i = 0; i < changed.size(); ++i)
            *changed[i] = before[i];
    } else {
        leaveLog(ds, applied); // refused rows stay
        if (!scope.ownTransaction() && !applied.empty()) {
            auto pending = std::make_shared<std::vector<Applied>>(std::move(applied));
            conn->aoFimDaTransacao([store = std::weak_ptr<RowStore>(ds.shared()), generation = ds.store().generation,
                                    pending](Connection::FimDaTransacao fim) {
                if (fim != Connection::FimDaTransacao::Confirmada)
                    restore(store, generation, *pending, fim == Connection::FimDaTransacao::Incerta);
            });
        }
    }
    if (refused)
        *refused = std::move(refusals);
    ds.notifyViews(nullptr);
    return errors;
}

} // namespace orvo
