#pragma once
// fbx: a thin C++ layer over the Firebird 3 OO API (libfbclient).
//
// Texts cross this API as UTF-8; every attachment speaks WIN1252 and fbx
// converts with the exact cp1252 codec (a character outside cp1252 raises
// cp1252::EncodeError, nothing is ever stored as "?"). Binary data (BLOB
// SUB_TYPE 0, CHAR/VARCHAR of CHARACTER SET OCTETS) crosses as raw bytes.
//
// Handles are cheap to move; an Attachment shares its state with the
// transactions, statements and blobs made from it, so they may outlive the
// Attachment object (they fail cleanly once it is detached).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fbx {

// ---------------------------------------------------------------- errors

// Status-vector codes the program looks at.
namespace code {
constexpr intptr_t io_error = 335544344;          // I/O error for file
constexpr intptr_t lock_conflict = 335544345;     // lock conflict on no wait transaction
constexpr intptr_t deadlock = 335544336;          // deadlock (first code of an update conflict)
constexpr intptr_t update_conflict = 335544451;   // update conflicts with concurrent update
constexpr intptr_t unique_key_violation = 335544665;
constexpr intptr_t foreign_key = 335544466;
constexpr intptr_t check_constraint = 335544558;
constexpr intptr_t not_null = 335544347;          // validation error for column
constexpr intptr_t network_error = 335544721;     // Unable to complete network request to host
constexpr intptr_t net_read_error = 335544726;
constexpr intptr_t net_write_error = 335544727;
constexpr intptr_t conn_lost = 335544648;         // Connection lost to pipe server
constexpr intptr_t lost_db_connection = 335544741; // Connection lost to database
constexpr intptr_t net_server_shutdown = 335544971; // the server shut the connection down
constexpr intptr_t shutdown = 335544528;          // database shutdown
constexpr intptr_t att_shutdown = 335544856;      // connection shutdown
constexpr intptr_t dsql_error = 335544569;        // Dynamic SQL Error
constexpr intptr_t no_such_table = 335544580;     // Table unknown
constexpr intptr_t bad_db_format = 335544323;
constexpr intptr_t login = 335544472;             // Your user name and password are not defined
constexpr intptr_t arith_except = 335544321;      // arithmetic exception, numeric overflow, or string truncation
constexpr intptr_t numeric_out_of_range = 335544916;
constexpr intptr_t convert_error = 335544334;     // conversion error from string
constexpr intptr_t date_range_exceeded = 335544810; // value exceeds the range for valid dates
constexpr intptr_t read_only_trans = 335544361;   // attempted update during read-only transaction
constexpr intptr_t cancelled = 335544794;         // operation was cancelled
constexpr intptr_t sing_select = 335544652;       // multiple rows in singleton select
} // namespace code

class Error : public std::runtime_error {
public:
    // what() is the message lines joined by "\n".
    Error(std::vector<intptr_t> codes, int sqlCode, std::vector<std::string> lines,
          std::string operation = {});

    // Every error code of the status vector (isc_arg_gds entries), in order.
    const std::vector<intptr_t>& codes() const { return codes_; }
    // The first code, 0 when none.
    intptr_t code() const { return codes_.empty() ? 0 : codes_.front(); }
    bool hasCode(intptr_t c) const;
    // The SQL code (isc_sqlcode), e.g. -803 for a unique-key violation.
    int sqlCode() const { return sqlCode_; }
    // Firebird's message lines (UTF-8), as isql prints them.
    const std::vector<std::string>& lines() const { return lines_; }
    // What fbx was doing ("attach", "prepare", "execute", "fetch", ...), and the
    // statement when there was one.
    const std::string& operation() const { return operation_; }

    // True for the codes that mean the connection to the server is gone.
    bool isConnectionLost() const;

private:
    std::vector<intptr_t> codes_;
    int sqlCode_;
    std::vector<std::string> lines_;
    std::string operation_;
};

// A misuse of the API (unknown parameter name, column out of range, wrong
// value kind for a column, closed handle...). Not a Firebird status.
class UsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// ---------------------------------------------------------------- values

struct Date {
    int year = 0, month = 0, day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct Time {
    int hour = 0, minute = 0, second = 0;
    int fraction = 0; // ten-thousandths of a second, as Firebird keeps them
    friend bool operator==(const Time&, const Time&) = default;
};

struct Timestamp {
    Date date;
    Time time;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// Exact scaled integer: the number is value * 10^scale (scale <= 0).
struct Decimal {
    int64_t value = 0;
    int scale = 0;

    // "1234567890123.45", "-0.05", "12" (no exponent, '.' as separator).
    std::string toString() const;
    // Accepts an optional sign, digits and one '.'; throws UsageError otherwise.
    static Decimal parse(std::string_view text);
    // The same number at another scale (rounding half away from zero when the
    // scale shrinks); throws UsageError on overflow.
    Decimal rescaled(int newScale) const;
    // The double at the given scale as Firebird converts it (0.125 gives 0.13,
    // 1.005 gives 1.01, 2.5 gives 3, -2.5 gives -3). Throws UsageError when it
    // is not finite or does not fit in 64 bits.
    static Decimal fromDouble(double v, int scale);
    friend bool operator==(const Decimal& a, const Decimal& b); // numeric equality
};

// Raw bytes for binary columns and binary blobs.
struct Bytes {
    std::string data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// A blob's id, as read from a column when the statement is in reference mode
// or written by a BlobWriter.
struct BlobId {
    uint32_t high = 0, low = 0;
    bool isNull() const { return high == 0 && low == 0; }
    friend bool operator==(const BlobId&, const BlobId&) = default;
};

enum class Type {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Numeric, // NUMERIC and DECIMAL of any scale (DECIMAL(18,0) too)
    Float,
    Double,
    Date,
    Time,
    Timestamp,
    Char,
    VarChar,
    Boolean,
    Blob,
};

// One value crossing the API. Integers come back as int64 (their column says
// which integer type); NUMERIC/DECIMAL as Decimal; text as UTF-8 std::string;
// binary as Bytes; blobs as std::string (text blob), Bytes (binary blob) or
// BlobId (reference mode).
class Value {
public:
    using Storage = std::variant<std::monostate, bool, int64_t, Decimal, double, Date, Time,
                                 Timestamp, std::string, Bytes, BlobId>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(int64_t(v)) {}
    Value(int64_t v) : v_(v) {}
    Value(Decimal v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(Date v) : v_(v) {}
    Value(Time v) : v_(v) {}
    Value(Timestamp v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Bytes v) : v_(std::move(v)) {}
    Value(BlobId v) : v_(v) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    const Storage& storage() const { return v_; }
    template <class T> bool is() const { return std::holds_alternative<T>(v_); }
    template <class T> const T& as() const; // throws UsageError on another kind

    // Convenience conversions; throw UsageError when the kind does not fit.
    int64_t toInt64() const;          // integers, and Decimal with no fraction
    double toDouble() const;          // numbers
    std::string toText() const;       // text as is; numbers, dates and times in SQL form
    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage v_;
};

// ---------------------------------------------------------------- metadata

struct Column {
    std::string name;     // field name (empty for an expression)
    std::string alias;    // alias as the select list gives it
    std::string relation; // table or view name (empty for an expression)
    std::string owner;
    Type type = Type::Unknown;
    int subType = 0;      // blob sub-type (0 binary, 1 text)
    unsigned length = 0;  // bytes for CHAR/VARCHAR (characters in WIN1252), 8 for BIGINT...
    int scale = 0;        // <= 0
    bool nullable = true;
    unsigned charSet = 0; // Firebird character set id (1 = OCTETS, 53 = WIN1252)
    bool isBinary() const; // OCTETS text or binary blob
};

// ---------------------------------------------------------------- attachment

struct ConnectParams {
    // "path" (embedded, opened in-process), "server:path" or "server/port:path".
    std::string database;
    std::string user;     // may be empty for embedded
    std::string password; // never logged or shown
    std::string role;
    std::string charset = "WIN1252";
    int dialect = 3;
};

struct CreateParams {
    int pageSize = 8192;
    std::string defaultCharset = "WIN1252";
};

struct DatabaseInfo {
    std::string serverVersion; // e.g. "LI-V3.0.11.33637 Firebird 3.0"
    int odsMajor = 0, odsMinor = 0;
    int pageSize = 0;
};

// What an attachment has started and opened so far (tests and benches
// count with it).
struct Counters {
    int64_t transactions = 0;          // started, of any kind
    int64_t readWriteTransactions = 0; // started read-write: each start writes the database header
    int64_t blobsOpened = 0;           // opened for reading or created
};

struct TxOptions {
    enum class Isolation { ReadCommitted, Snapshot, Consistency };
    Isolation isolation = Isolation::ReadCommitted;
    bool recordVersion = true; // read committed only
    bool wait = true;
    int lockTimeout = -1;      // seconds, with wait; -1 = wait forever
    bool readOnly = false;

    // Read committed and read only: in Firebird 3 its start does not wait
    // for the disk, but the transaction number it takes is written with the
    // header by the next read-write start or commit on the file.
    static TxOptions readOnlyCommitted()
    {
        TxOptions o;
        o.readOnly = true;
        return o;
    }
};

class Transaction;
class Statement;
class BlobReader;
class BlobWriter;

namespace detail {
struct AttachmentState;
struct TransactionState;
struct StatementState;
struct BlobState;
} // namespace detail

class Attachment {
public:
    Attachment();
    ~Attachment(); // detaches when still attached (errors ignored)
    Attachment(Attachment&&) noexcept;
    Attachment& operator=(Attachment&&) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    static Attachment attach(const ConnectParams& params);
    static Attachment create(const ConnectParams& params, const CreateParams& create = {});

    // True from attach until detach(), also after the connection was lost.
    bool attached() const;
    // Detaches; open transactions are rolled back first (callers commit what
    // they want kept). Never throws on a lost connection.
    void detach();
    void dropDatabase();
    // A quick round trip to the server; false when the link is gone.
    //
    // Once any call (a ping too) has found the connection lost, every later
    // call through this attachment and its transactions, statements and blobs
    // throws that same Error (isConnectionLost()) until detach().
    bool ping();
    // Called once, on the thread whose call found the connection lost, just
    // before that call throws; it must not use this attachment.
    void onLost(std::function<void(const Error&)> hook);

    DatabaseInfo info();
    Counters counters() const;

    // Stops what the attachment runs at the moment it is called (a
    // statement's execute or fetch, a commit) from another thread: that call
    // then fails with code::cancelled. Held apart from the attachment, it
    // may be called while the attachment is busy, and once it is detached
    // (then it does nothing); errors are ignored.
    class Cancelamento {
    public:
        void operator()() const;

    private:
        friend class Attachment;
        std::shared_ptr<void> att_;
    };
    // Throws UsageError when not attached.
    Cancelamento cancelamento();

    Transaction startTransaction(const TxOptions& options = {});

    // Runs one statement in a transaction of its own that is committed when the
    // statement has finished (rolled back on error); returns affected rows.
    int64_t execute(std::string_view sql, const std::vector<Value>& params = {});

    const ConnectParams& params() const;

private:
    friend class Transaction;
    friend class Statement;
    friend class BlobReader;
    friend class BlobWriter;
    std::shared_ptr<detail::AttachmentState> s_;
};

class Transaction {
public:
    Transaction();
    ~Transaction(); // rolls back when still active (errors ignored)
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const;
    void commit();
    void rollback();
    void commitRetaining();
    // Firebird's own transaction number (MON$TRANSACTION_ID).
    int64_t id();

    // Runs one statement in this transaction; returns affected rows.
    int64_t execute(std::string_view sql, const std::vector<Value>& params = {});

private:
    friend class Attachment;
    friend class Statement;
    friend class BlobReader;
    friend class BlobWriter;
    std::shared_ptr<detail::TransactionState> s_;
};

enum class StatementType { Select, SelectForUpdate, Insert, Update, Delete, Ddl, ExecProcedure,
                           StartTransaction, Commit, Rollback, SetGenerator, SavePoint, Other };

enum class BlobMode {
    Load,      // blob columns come back whole (std::string for text, Bytes for binary)
    Reference, // blob columns come back as BlobId; read them with BlobReader
};

// A prepared statement. Parameters are ":NAME" (case-insensitive, may repeat,
// never inside string literals, quoted identifiers or comments) or "?"; the
// two kinds do not mix in one statement.
class Statement {
public:
    Statement();
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares in the given transaction (which must stay active while the
    // statement runs in it).
    Statement(Transaction& tx, std::string_view sql);
    // Prepares in a short transaction of its own; run it later with
    // execute(Transaction&) or execute() (statement-scoped transaction).
    Statement(Attachment& att, std::string_view sql);

    StatementType type() const;
    const std::string& sql() const; // as given, with ":NAME" intact
    bool isSelect() const;          // has a result set (select, or a selectable procedure)

    // Parameters (values are converted to the parameter's type: numbers,
    // exact decimals, text for dates and numbers, text/bytes for blobs...).
    // A value the type cannot hold is refused as Firebird refuses it, with an
    // Error whose last line names the parameter: code::arith_except for a
    // number out of range, code::convert_error for an impossible date or time
    // (code::date_range_exceeded for a year outside 1 to 9999). A value of a
    // kind that does not convert at all is a UsageError.
    size_t paramCount() const;
    const std::vector<std::string>& paramNames() const; // upper case, distinct, in first-use order
    const std::vector<Column>& params() const;
    void set(size_t index, const Value& v);          // 0-based, positional statements
    void set(std::string_view name, const Value& v); // every use of :NAME
    void clearParams();                              // all null

    void setBlobMode(BlobMode mode);

    // Runs in the given transaction. A select opens its cursor; call fetch().
    void execute(Transaction& tx);
    // Runs in a statement-scoped transaction: committed when a non-select has
    // run, or when a select's cursor reaches its end or is closed.
    void execute();

    bool fetch();   // next row; false at the end (the cursor is then closed)
    void close();   // closes an open cursor (commits a statement-scoped transaction)

    const std::vector<Column>& columns() const;
    size_t columnCount() const;
    int columnIndex(std::string_view nameOrAlias) const; // -1 when none; case-insensitive
    bool isNull(size_t col) const;
    Value get(size_t col) const;
    // The same, but a blob read whole is moved out rather than copied (a
    // later get of that column of this row gives null).
    Value take(size_t col);
    Value get(std::string_view nameOrAlias) const;

    // Rows changed by the last execute of an INSERT, UPDATE, DELETE (or a
    // MERGE / EXECUTE BLOCK, where Firebird counts them).
    int64_t affectedRows() const;

private:
    std::shared_ptr<detail::StatementState> s_;
};

// Streamed blob reading in segments (blobs of any size).
class BlobReader {
public:
    BlobReader(Transaction& tx, BlobId id);
    ~BlobReader();
    BlobReader(BlobReader&&) noexcept;
    BlobReader& operator=(BlobReader&&) noexcept;

    int64_t totalLength();
    // Reads up to max bytes into out (replacing its content); false at the end.
    bool read(std::string& out, size_t max = 65535);
    std::string readAll();
    void close();

private:
    std::shared_ptr<detail::BlobState> s_;
};

// Streamed blob writing in segments; bind the id to a BLOB parameter.
class BlobWriter {
public:
    explicit BlobWriter(Transaction& tx);
    ~BlobWriter();
    BlobWriter(BlobWriter&&) noexcept;
    BlobWriter& operator=(BlobWriter&&) noexcept;

    void write(std::string_view bytes); // any size; split into segments
    BlobId close();

private:
    std::shared_ptr<detail::BlobState> s_;
};

// Splits an SQL script into statements and runs them: "SET TERM x ;" changes
// the terminator; "--" and "/* */" comments are skipped; terminators inside
// string literals, quoted identifiers and comments do not split; "COMMIT" and
// "ROLLBACK" end the current transaction; "SET SQL DIALECT", "SET NAMES",
// "SET AUTODDL" and "CONNECT"/"CREATE DATABASE" lines are ignored. Every
// statement runs in the script's transaction, committed after each DDL
// statement and at the end. An error carries the statement's line number.
struct ScriptStatement {
    std::string sql;
    int line = 0; // 1-based line where the statement starts
};
std::vector<ScriptStatement> splitScript(std::string_view script);
void runScript(Attachment& att, std::string_view script);
void runScriptFile(Attachment& att, const std::string& path);

// The ":NAME" parameters of a statement: distinct, upper case, in first-use
// order (what Statement::paramNames gives, without preparing).
std::vector<std::string> parameterNames(std::string_view sql);

// Version of the client library ("3.0") and whether it loads at all.
std::string clientVersion();

// The engine's end, at the end of a process: first the work registered
// with beforeShutdown (the last registered first), then fb_shutdown. No
// attachment works afterwards. Threads of the layers above that may still
// be attaching or detaching must be over by then: the engine would go from
// under them.
void shutdown();
// Work that shutdown() runs before the engine ends; it must return once
// that layer's attachments are closed. Callable from any thread.
void beforeShutdown(std::function<void()> work);

} // namespace fbx
