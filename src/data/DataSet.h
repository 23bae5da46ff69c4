#pragma once
// Datasets: rows in memory with a cursor, fields, states, events, indexes,
// filters and a change log. A Query fills one from a statement; a Provider
// turns a ClientDataSet's change log into INSERT, UPDATE and DELETE.
//
// Values cross as QVariant: integers as qlonglong, NUMERIC/DECIMAL as
// fbx::Decimal, floats as double, DATE as QDate, TIME as QTime, TIMESTAMP as
// QDateTime, text and text blobs as QString, binary blobs as QByteArray,
// BOOLEAN as bool; null is an invalid QVariant.
#include "data/Connection.h"
#include "db/fbx.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

Q_DECLARE_METATYPE(fbx::Decimal)

namespace orvo {

class Connection;
class DataSet;
class Provider;

// Errors of the dataset layer, with the platform's own texts (the
// exception handler matches them), e.g. "Field 'X' not found".
class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a valid number, date or time (the platform's
// conversion error): the exception handler gives it its conversion message.
class ErroConversao : public DataSetError {
public:
    using DataSetError::DataSetError;
};

// A silent abort: the user has already been told; the operation stops
// without a message box (screens and the exception handler show nothing).
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

enum class FieldType { Unknown, SmallInt, Integer, BigInt, Numeric, Float, Double, Date, Time, Timestamp,
                       String, Boolean, Memo, Blob };
enum class FieldKind { Data, Calculated };
enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class UpdateKind { Modify, Insert, Delete };

// Column definition: as the statement describes it.
struct FieldDef {
    QString name;         // as selected (alias)
    QString originTable;  // table of the column, empty for an expression
    QString originField;  // column in that table
    FieldType type = FieldType::Unknown;
    int size = 0;         // characters for String
    int scale = 0;        // digits after the point for Numeric
    bool required = false;
    FieldKind kind = FieldKind::Data;
};

// Which statements a field takes part in when a provider applies a row.
struct ProviderFlags {
    bool inUpdate = true;
    bool inWhere = true;
    bool inKey = false;
};

FieldType fieldTypeOf(const fbx::Column& c);
bool isBlobType(FieldType t);

// Conversions between the two value forms; a text outside cp1252 is refused
// with a clear message (cp1252::EncodeError).
QVariant toVariant(const fbx::Value& v);
fbx::Value toFbx(const QVariant& v);

class Field {
public:
    Field(DataSet* owner, FieldDef def, int index);

    const QString& fieldName() const { return def_.name; }
    const FieldDef& def() const { return def_; }
    FieldType dataType() const { return def_.type; }
    FieldKind kind() const { return def_.kind; }
    int index() const { return index_; }
    int size() const { return def_.size; }
    DataSet* dataSet() const { return owner_; }

    bool required = false;
    bool readOnly = false;
    bool visible = true;
    QString displayLabel; // the field name when empty
    ProviderFlags providerFlags;
    QString label() const { return displayLabel.isEmpty() ? def_.name : displayLabel; }

    // The current row's value; writing needs edit or insert state.
    QVariant value() const;
    void setValue(const QVariant& v);
    void clear() { setValue(QVariant()); }
    bool isNull() const;
    // The value when the row was read (null for a new row).
    QVariant oldValue() const;
    // The field already keeps v, as it would store it (a value it cannot
    // take is not kept).
    bool holds(const QVariant& v) const;

    QString asString() const;
    void setAsString(const QString& s);
    qlonglong asLargeInt() const;
    int asInteger() const { return int(asLargeInt()); }
    double asFloat() const;
    fbx::Decimal asDecimal() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

private:
    DataSet* owner_;
    FieldDef def_;
    int index_;
};

// Named parameters of a statement (":NAME"), or of a client dataset.
class Param {
public:
    explicit Param(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    QVariant value;
    bool bound = false; // a value was given (null included)
    void setValue(const QVariant& v) { value = v; bound = true; }
    void clear() { value = QVariant(); bound = true; }
    qlonglong asLargeInt() const { return value.toLongLong(); }
    QString asString() const { return value.toString(); }

private:
    QString name_;
};

class Params {
public:
    Param* findParam(const QString& name);
    Param& paramByName(const QString& name); // throws "Parameter 'X' not found"
    Param& add(const QString& name);         // or the existing one
    const std::vector<std::unique_ptr<Param>>& list() const { return params_; }
    int count() const { return int(params_.size()); }
    void clear() { params_.clear(); }

private:
    std::vector<std::unique_ptr<Param>> params_;
};

// The values of one row in a single heap block: a type byte and eight bytes
// per value, short texts and bytes after them. Long texts and bytes (1 KiB or
// more: documents, long memos) stay out of the block in a shared buffer, so a
// copy of the row or a write of another field never copies them.
class PackedRow {
public:
    PackedRow() = default;
    explicit PackedRow(const std::vector<fbx::Value>& values);
    PackedRow(const PackedRow& o);
    PackedRow& operator=(const PackedRow& o);
    PackedRow(PackedRow&& o) noexcept = default;
    PackedRow& operator=(PackedRow&& o) noexcept;
    ~PackedRow();

    size_t size() const;
    bool empty() const { return size() == 0; }
    void clear() { release(); }
    void assign(size_t n, const fbx::Value& v) { *this = PackedRow(std::vector<fbx::Value>(n, v)); }
    fbx::Value operator[](size_t i) const;
    fbx::Value at(size_t i) const;
    bool isNull(size_t i) const;
    void set(size_t i, const fbx::Value& v);
    // Keeps bytes as a binary value, sharing their buffer when it is long.
    void setShared(size_t i, const QByteArray& bytes);
    // The out-of-line buffer of a long value (UTF-8 for texts), or nullptr.
    const QByteArray* sharedAt(size_t i, bool* binary = nullptr) const;
    std::vector<fbx::Value> unpack() const;
    size_t bytes() const; // the block's size, without the shared buffers

private:
    struct Slot;
    static std::unique_ptr<unsigned char[]> build(std::vector<Slot>& parts);
    void put(size_t i, Slot s);
    void release();
    std::unique_ptr<unsigned char[]> block_;
};

// A vector that takes no memory until it is first written.
template <class T> class LazyVector {
public:
    LazyVector() = default;
    LazyVector(const LazyVector& o) : p_(o.p_ ? std::make_unique<std::vector<T>>(*o.p_) : nullptr) {}
    LazyVector& operator=(const LazyVector& o)
    {
        p_ = o.p_ ? std::make_unique<std::vector<T>>(*o.p_) : nullptr;
        return *this;
    }
    LazyVector(LazyVector&&) noexcept = default;
    LazyVector& operator=(LazyVector&&) noexcept = default;

    bool empty() const { return !p_ || p_->empty(); }
    size_t size() const { return p_ ? p_->size() : 0; }
    void assign(size_t n, const T& v) { vec().assign(n, v); }
    void resize(size_t n) { vec().resize(n); }
    void clear() { p_.reset(); }
    T operator[](size_t i) const { return (*p_)[i]; }
    T at(size_t i) const { return p_ ? p_->at(i) : T{}; }
    void set(size_t i, const T& v) { vec().at(i) = v; }

private:
    std::vector<T>& vec()
    {
        if (!p_)
            p_ = std::make_unique<std::vector<T>>();
        return *p_;
    }
    std::unique_ptr<std::vector<T>> p_;
};

struct UnconfirmedWrite;

// One row of a dataset: its current values, the values as read and its
// place in the change log.
struct RowRecord {
    PackedRow values;
    PackedRow original;         // empty for a row inserted here, or never changed
    LazyVector<bool> assigned;  // fields written since the row was read
    LazyVector<QVariant> calc;  // calculated fields
    UpdateStatus status = UpdateStatus::Unmodified;
    quint64 changeOrder = 0;    // order of the first change, for applying
    // Set when the row's change was written by an apply whose commit lost
    // its link: the database may hold it already (see Provider).
    std::shared_ptr<const UnconfirmedWrite> unconfirmed;
};

// A change applied and committed, but whose commit's answer the link took:
// the next apply looks in the database before it writes the row again.
struct UnconfirmedWrite {
    PackedRow pending; // the row's values as the operator left them
    RowRecord written; // the row as that apply wrote it (generated keys included)
    UpdateKind kind;
};

// Rows shared by a dataset and its clones.
struct RowStore {
    std::vector<FieldDef> defs;
    std::vector<std::shared_ptr<RowRecord>> rows; // deleted rows stay until merged
    quint64 nextChange = 1;
    // Moves when the change log is merged or dropped as a whole.
    quint64 generation = 0;
    std::vector<DataSet*> views;                  // datasets over this store
};

// A provider's view of one changed row while it is applied.
class DeltaRow {
public:
    DeltaRow(DataSet& ds, RowRecord& row, UpdateKind kind, fbx::Transaction* tx = nullptr)
        : ds_(ds), row_(row), kind_(kind), tx_(tx) {}
    UpdateKind kind() const { return kind_; }
    // The transaction the row is applied in (handlers read generators in it).
    fbx::Transaction& transaction() const;
    int fieldCount() const;
    int indexOf(const QString& name) const; // -1 when none
    const FieldDef& def(int i) const;
    ProviderFlags& flags(int i);
    QVariant oldValue(int i) const;
    QVariant newValue(int i) const;     // invalid when not assigned (unchanged)
    bool isAssigned(int i) const;       // a new value was given
    QVariant currentValue(int i) const; // new value when assigned, else old
    void setNewValue(int i, const QVariant& v);
    int indexOfOrThrow(const QString& name) const;
    QVariant oldValue(const QString& f) const { return oldValue(indexOfOrThrow(f)); }
    QVariant newValue(const QString& f) const { return newValue(indexOfOrThrow(f)); }
    QVariant currentValue(const QString& f) const { return currentValue(indexOfOrThrow(f)); }
    void setNewValue(const QString& f, const QVariant& v) { setNewValue(indexOfOrThrow(f), v); }
    DataSet& dataSet() { return ds_; }

private:
    DataSet& ds_;
    RowRecord& row_;
    UpdateKind kind_;
    fbx::Transaction* tx_;
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

struct FilterOptions {
    bool caseInsensitive = false; // texts compare and match without regard to case
};

// A filter predicate from a filter text as the screens write them: field
// names, quoted texts ('' for a quote), numbers, UPPER(...), "=", LIKE with
// % and _, AND, OR and parentheses, e.g.
//   (UPPER(MODALIDADE) LIKE '%PREG%') AND (PROCLIC = '000001/25')
// A text compared with a field takes the field's type. Throws DataSetError
// for a text it cannot read; a field the dataset lacks is reported when the
// filter runs.
std::function<bool(DataSet&)> compileFilter(const QString& text, FilterOptions options = {});

class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // The component name of the data module or screen (sqlX, cdsX...).
    QString name() const { return objectName(); }

    virtual void open();
    virtual void close();
    bool active() const { return state_ != DataSetState::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    DataSetState state() const { return state_; }

    // Fields (built on open from the column definitions and the calculated
    // fields declared before).
    int fieldCount() const { return int(fields_.size()); }
    Field& field(int i) { return *fields_.at(size_t(i)); }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const; // throws "Field 'X' not found"
    const std::vector<FieldDef>& fieldDefs() const;
    void addCalculatedField(const QString& name, FieldType type, int size = 0);
    // An in-memory table: the given columns, no rows. Closing it keeps its
    // rows, and opening it again shows them.
    void createDataSet(const std::vector<FieldDef>& defs);

    // Cursor
    int recordCount() const { return int(order_.size()); }
    bool isEmpty() const { return order_.empty(); }
    int recNo() const { return cur_ + 1; } // 1-based, 0 when empty
    void setRecNo(int n);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    bool locate(const QStringList& fields, const QVariantList& values, LocateOptions o = {});
    bool locate(const QString& field, const QVariant& value, LocateOptions o = {})
    {
        return locate(QStringList{field}, QVariantList{value}, o);
    }

    // Editing
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    void checkBrowseMode(); // posts a pending edit
    bool modified() const { return modified_; }
    bool readOnly = false;

    // Change log
    int changeCount() const;
    UpdateStatus updateStatus() const;
    void mergeChangeLog();
    void cancelUpdates();

    // Index and filter of this cursor. Fields separated by ";"; a sort
    // never reorders a pending edit.
    QString indexFieldNames() const { return indexFields_; }
    void setIndexFieldNames(const QString& fields);
    void setDescending(bool on);
    bool descending() const { return descending_; }
    // A filter that throws leaves the rows shown and the cursor as they were
    // (when the rows themselves changed, the filter is switched off) and the
    // error reaches the caller.
    std::function<bool(DataSet&)> filter;
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    // Sets filter from a filter text (see compileFilter); an empty text
    // shows every row. A text that cannot be read changes nothing.
    void setFilterText(const QString& text, FilterOptions options = {});
    const QString& filterText() const { return filterText_; }

    // Another cursor over the same rows (it sees their changes).
    void cloneCursor(DataSet& source);

    // Access to a row of the cursor's order without moving the cursor (for
    // grids): the value of field f in row r (0-based).
    QVariant valueAt(int row, int field) const;
    UpdateStatus statusAt(int row) const;
    int currentRow() const { return cur_; }

    // Data-aware edits write their pending text here before a post; a hook
    // that throws refuses the post.
    int addPostHook(std::function<void()> hook);
    void removePostHook(int id);

    // Events
    std::function<void(DataSet&)> beforeOpen, afterOpen, beforeClose, afterClose, onNewRecord, beforeInsert, afterInsert,
        beforeEdit, afterEdit, beforePost, afterPost, beforeCancel, afterCancel, beforeDelete, afterDelete,
        afterScroll, onCalcFields;

    // Grids and edits observe these.
signals:
    void dataReset();               // opened, closed, sorted, filtered, rows added or removed
    void rowChanged(int row);       // values of a row of the order changed
    void currentChanged(int row);   // the cursor moved
    void stateChanged(DataSetState state);
    void fieldChanged(Field* field); // a field of the current row was written

protected:
    // Loads rows read by a statement (values in column order).
    void load(std::vector<FieldDef> defs, std::vector<PackedRow> rows);
    virtual void doBeforeOpen() {}
    virtual void doAfterOpen() {}
    virtual void doNewRecord();
    virtual void doBeforePost();
    virtual void buildFieldsFromDefs();
    // Whether open() shows the rows an in-memory table kept when it closed.
    virtual bool reopensKeptRows() const { return true; }
    // Before cancelUpdates drops the change log.
    virtual void antesDeDescartarAlteracoes() {}
    RowStore& store() { return *store_; }
    const RowStore& store() const { return *store_; }
    RowRecord* currentRecord() const;
    std::shared_ptr<RowStore> shared() const { return store_; }
    void requireActive() const;
    void anchorViews();                // before rows are added or removed
    void notifyViews(DataSet* except); // after: every view rebuilt, the first error rethrown
    void calculate(RowRecord& r);      // the calculated fields of a row

private:
    friend class Field;
    friend class Provider;
    friend class DeltaRow;
    enum class OnFilterError { KeepOrder, ShowAll };
    void rebuildOrder(OnFilterError onError = OnFilterError::ShowAll);
    std::vector<int> visibleRows();
    void finishOpen();
    void attachStore(std::shared_ptr<RowStore> s);
    void detachStore();
    void storeChanged(); // rows added or removed elsewhere
    void setState(DataSetState s);
    void moveTo(int row);
    void requireBrowse();
    void startInsert(bool atEnd);
    void checkRequired();
    void writeField(int index, const QVariant& v);
    QVariant readField(const RowRecord& r, int index) const;
    int compareRows(const RowRecord& a, const RowRecord& b) const;

    std::shared_ptr<RowStore> store_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<FieldDef> calcDefs_;
    std::vector<int> order_; // indexes into store rows, as this cursor shows them
    int cur_ = -1;
    bool eof_ = true, bof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    bool modified_ = false;
    // Edit buffer: a copy of the row being edited, written back on post.
    std::shared_ptr<RowRecord> editing_;
    bool editingIsNew_ = false;
    int insertAt_ = -1; // position in order_ of an inserted row
    QString indexFields_;
    std::vector<int> indexCols_;
    bool descending_ = false;
    bool filtered_ = false;
    QString filterText_;
    bool inMemory_ = false;                // made by createDataSet
    std::shared_ptr<RowStore> keptRows_;   // an in-memory table's rows while closed
    std::shared_ptr<RowRecord> anchor_;    // the current row while the store changes
    std::vector<std::pair<int, std::function<void()>>> postHooks_;
    int nextHook_ = 1;
};

// A statement on a connection; open() reads every row. The statement runs
// and its rows are read off the paint path (see SegundoPlano.h) while the
// program paints and the wait window's progress follows them (Espera.h).
class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    Connection* connection = nullptr;
    void setSQL(const QString& sql);
    const QString& sql() const { return sql_; }
    Params& params() { return params_; }
    Param& paramByName(const QString& n) { return params_.paramByName(n); }

    void open() override;
    // Runs a statement that returns no rows; returns the rows affected.
    qint64 execSQL();
    // Describes the columns without reading rows.
    std::vector<FieldDef> describe();

    // The first column of the statement's first row as bytes, read from its
    // blob straight into one buffer of the blob's size (a document is never
    // held twice, nor read into the dataset's rows); null when there is no
    // row or the value is null. Off the paint path, like open().
    QByteArray readBlob();

    // Reads the statement's rows (used by open and by providers).
    void readRows(std::vector<FieldDef>& defs, std::vector<PackedRow>& rows);
    // Starts reading the rows of the statement with its parameters as they
    // are now, off the paint path, and returns at once (a screen builds and
    // paints its window meanwhile). The next read of the same statement with
    // the same values on the same connection takes those rows, waiting for
    // the rest as a read does; another statement or other values read anew.
    // Until then the connection is the read's: another dataset's read
    // waits behind it, and the caller reads nothing else on it meanwhile
    // (a screen reads what it needs before it starts its list's read).
    void adiantaLeitura();

    // Cached updates: the rows read may be edited in memory, and
    // applyUpdates writes the changes as a provider does (updater() says how;
    // rows are located by all their columns unless told otherwise).
    void setCachedUpdates(bool on);
    bool cachedUpdates() const { return cachedUpdates_; }
    Provider& updater();
    int applyUpdates(int maxErrors = -1);
    void commitUpdates() { mergeChangeLog(); }

protected:
    bool reopensKeptRows() const override { return false; }

private:
    struct Leitura;
    void bindParams(fbx::Statement& st);
    std::vector<std::pair<std::string, fbx::Value>> valoresDosParametros() const;
    // Hands the statement's read to the worker.
    std::unique_ptr<Leitura> iniciaLeitura();
    // Waits for a read, the wait window's progress following its rows.
    static void aguardaLeitura(Leitura& l);
    static void descarta(std::unique_ptr<Leitura>& l);
    QString sql_;
    Params params_;
    bool cachedUpdates_ = false;
    std::unique_ptr<Provider> updater_;
    std::unique_ptr<Leitura> adiantada_; // see adiantaLeitura
};

// Provider options and update handlers.
class Provider : public QObject {
    Q_OBJECT
public:
    explicit Provider(QObject* parent = nullptr);

    Query* dataSet = nullptr;
    enum class UpdateMode { WhereKeyOnly, WhereAll, WhereChanged };
    UpdateMode updateMode = UpdateMode::WhereKeyOnly;
    QString updateTableName; // the first column's table when empty
    // Columns that locate a row (";"-separated); the fields marked as key
    // when empty.
    QString keyFields;

    // Before a row is applied: may change new values and flags; set
    // applied to true to skip the generated statement.
    std::function<void(DeltaRow& delta, bool& applied)> beforeUpdateRecord;
    // After a row was applied.
    std::function<void(DeltaRow& delta)> afterUpdateRecord;
    // A row the database refused. Abort stops the whole apply and raises
    // the error; Skip (also without a handler) counts the row and goes on.
    enum class ErrorResponse { Abort, Skip };
    std::function<ErrorResponse(const std::exception& e, DeltaRow& delta)> onUpdateError;

    // Fills a client dataset's rows from the query (params copied first).
    void provide(Params& params, std::vector<FieldDef>& defs, std::vector<PackedRow>& rows);

    // A row that stayed in the change log because the database refused it.
    struct RefusedRow {
        std::shared_ptr<RowRecord> row;
        UpdateKind kind;
        std::exception_ptr error;
    };
    // Applies the change log of ds in the connection's transaction (one of its
    // own when none is open) and returns the number of refused rows. A refused
    // row is skipped and stays in the log, as it was, while the others go on;
    // the rows applied leave the log. More than maxErrors refused rows (-1: no
    // limit) undo the whole apply: nothing is written and the log stays whole.
    // An Abort answer undoes it too and raises the error. Never leaves a
    // transaction of its own open.
    //
    // Rows applied in the caller's transaction come back into the log, as
    // they were, when that transaction does not commit. When the link is lost
    // during the commit, the database may hold them or not: the next apply
    // looks, and a row the database holds as it was written leaves the log
    // without being written again.
    int applyUpdates(DataSet& ds, int maxErrors, std::vector<RefusedRow>* refused = nullptr);

    // The rows of one apply, until the end of their transaction is known.
    struct Escritas;

private:
    struct StatementCache;
    struct Applied;
    // How the transaction that holds an apply's rows ended.
    static void fimDasEscritas(Escritas& e, Connection::FimDaTransacao fim);
    // What one row's statement wrote: where the row is, and the number of
    // the transaction (0 when nothing was written).
    struct Escrita {
        int64_t transacao = 0;
        EscritaTestemunha testemunha;
    };
    void applyRow(DataSet& ds, RowRecord& row, UpdateKind kind, fbx::Transaction& tx, StatementCache& cache,
                  Escrita& escrita);
    static void leaveLog(DataSet& ds, std::vector<Applied>& applied);
    static void restore(Escritas& e, bool unconfirmed);
    static void adota(Escritas& e);
    static void desmarca(Escritas& e);
    static void descarta(Escritas& e);
    QString tableName(const DataSet& ds) const;
};

// A dataset filled by a provider; its changes go back through it.
class ClientDataSet : public DataSet {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject* parent = nullptr);

    Provider* provider = nullptr;
    Params& params() { return params_; }
    Param& paramByName(const QString& n) { return params_.paramByName(n); }
    void open() override;
    // Starts the read the next open() takes (see Query::adiantaLeitura),
    // with the parameters as they are now; nothing when open or without a
    // provider.
    void adiantaLeitura();
    // Replaces the provider's statement (the dataset is closed) and makes the
    // parameters afresh from it, without values.
    void setCommandText(const QString& sql);
    QString commandText() const;

    // Applies the change log through the provider (see Provider::applyUpdates)
    // and returns the number of refused rows; each goes to onReconcileError
    // afterwards. An Abort answer of the provider raises the error.
    int applyUpdates(int maxErrors = -1);
    // For each refused row, with the database's error: Skip keeps it in the
    // change log (also without a handler), Cancel drops its changes, Abort
    // keeps it and the rows after it.
    enum class ReconcileAction { Skip, Cancel, Abort };
    std::function<ReconcileAction(const std::exception& e, DeltaRow& row)> onReconcileError;
    void refresh();
    // Drops the changes a failed save left (cancelUpdates). When that save's
    // commit lost its answer, it waits until the outcome is found (see
    // Connection::apuraDesfechos): what was committed stays saved, the rest
    // is dropped then, and depois is told the outcome.
    void descartaFalhaDeGravacao(std::function<void(Connection::FimDaTransacao)> depois = {});
    // Name of the "PK_" and "DB" columns, empty when the dataset has none.
    QString pkField() const { return fpk_; }
    QString dbField() const { return fdb_; }

protected:
    void doBeforeOpen() override;
    void doAfterOpen() override;
    void doNewRecord() override;
    void doBeforePost() override;
    bool reopensKeptRows() const override { return provider == nullptr; }
    // Rows whose last write may have been committed: its outcome is found
    // first, so that what is dropped is what the database does not hold.
    void antesDeDescartarAlteracoes() override;

private:
    void reconcile(std::vector<Provider::RefusedRow>& refused);
    Connection* conexao() const;
    void cancelRow(const std::shared_ptr<RowRecord>& row);
    QString LocalizaPK();
    QString LocalizaDB();
    void MarcaCampoChave(const QString& name);
    void GeraChaveNegativa();
    void ValidaCamposRequeridos();
    Params params_;
    QString fpk_, fdb_;
};

// Developer analysis mode, from the command line: "design" as parameter 2
// and "ignorapk" as parameter 3, compared exactly.
struct ModoDesign {
    bool design = false;
    bool ignoraPk = false;
    static ModoDesign fromArguments(const QStringList& args);
};
const ModoDesign& modoDesign();
void definirModoDesign(const ModoDesign& m);

// The random source of the temporary negative keys.
using GeradorAleatorio = std::function<quint32()>;
GeradorAleatorio definirGeradorAleatorio(GeradorAleatorio g);

// Identifier quoting for generated statements.
QString quoteIdentifier(const QString& name);

} // namespace orvo
