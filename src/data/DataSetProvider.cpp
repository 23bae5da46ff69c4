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

} // namespace orvo
