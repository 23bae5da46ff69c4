// Prepared statements: message buffers laid out from IMessageMetadata offsets.
#include "db/cp1252.h"
#include "db/fbx.h"
#include "db/fbx_internal.h"

#include <ibase.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Firebird;

namespace fbx {
namespace detail {

// Prepares statements, binds values, runs them and reads rows through message buffers. prepare()
// describes parameters and columns, coerces them to a few wire types and lays out an input and an
// output Message. set() converts a value to its slot's type and keeps it; run() writes the kept
// values into the input buffer, then opens a cursor or executes at once. fetch() fills the output
// buffer, which get() and take() decode. Calls share the attachment's Status, so a result has to
// be checked or copied before another call reuses it.
constexpr unsigned kMaxVarchar = 32765;

// One field of a message as fbx lays it out (after coercion).
struct Slot {
    // The SQL type without its nullable bit: describe() clears the bit and layout() sets it again.
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
};

// A message: metadata, its buffer and the field offsets.
struct Message {
    IMessageMetadata* meta = nullptr;
    std::vector<uint64_t> storage; // 8-byte aligned
    // Byte positions within data(), one per field: the value and its 2-byte null indicator.
    std::vector<unsigned> offset, nullOffset;

    ~Message() { reset(); }
    // Drops the metadata reference but keeps buffer and offsets. Calling it twice is harmless.
    void reset()
    {
        if (meta)
            meta->release();
        meta = nullptr;
    }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(storage.data()); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(storage.data()); }
    bool isNull(size_t i) const
    {
        int16_t n;
        std::memcpy(&n, data() + nullOffset[i], 2);
        return n != 0;
    }
};

// What a Statement owns behind its pointer. A null stmt means closed, rs is set while a cursor is
// open, and hasRow tells whether the output buffer holds a row that may be read.
struct StatementState {
    std::shared_ptr<AttachmentState> att;
    IStatement* stmt = nullptr;
    std::string sql;
    ParsedSql parsed;
    StatementType type = StatementType::Other;
    bool hasCursor = false;
    BlobMode blobMode = BlobMode::Load;

    // Kept for the statement's whole life, because layout() builds from it again whenever a text
    // slot grows.
    IMessageMetadata* inDescribed = nullptr;
    std::vector<Column> params;
    std::vector<Slot> inSlots;
    std::vector<Value> inValues; // already in the slot's kind (text encoded)
    Message in;
    // Says that inSlots changed since the input buffer was laid out. It must be cleared by a new
    // layout before values are written.
    bool inDirty = true;

    std::vector<Column> columns;
    std::vector<Slot> outSlots;
    Message out;

    IResultSet* rs = nullptr;
    // Holds the transaction while the cursor is open. With ownTx set, closing the cursor also ends
    // that transaction.
    std::shared_ptr<TransactionState> cursorTx;
    bool ownTx = false;
    bool hasRow = false;
    std::vector<Value> loaded; // blob columns of the current row in Load mode
    int64_t affected = 0;
    bool affectedKnown = true; // asked from Firebird only when wanted

    ~StatementState() { abandon(true); }
    void abandon(bool commitCursor);
    void closeCursor(bool commitOwn);
    IStatement* handle()
    {
        if (!stmt)
            throw UsageError("fbx: the statement is closed");
        // Called for its check of the attachment; the returned handle is not needed here.
        att->handle();
        return stmt;
    }
};

// Ends the statement without committing a transaction that its cursor owns.
void abandonStatement(StatementState& s)
{
    s.abandon(false);
}

// Closes the result set, then ends the transaction if the statement started it. Without an open
// cursor it does next to nothing, so callers need not test first.
void StatementState::closeCursor(bool commitOwn)
{
    if (rs) {
        if (att->att) {
            // A successful close gives up the interface. After a failure, or when the attachment
            // is already gone, the reference has to be released by hand.
            rs->close(att->status());
            if (att->status.failed())
                rs->release();
        } else {
            rs->release();
        }
        rs = nullptr;
    }
    hasRow = false;
    // The members are cleared before the commit, which may throw; a later closeCursor then finds
    // nothing left to end.
    auto tx = std::move(cursorTx);
    const bool own = ownTx;
    ownTx = false;
    if (own && tx && tx->active()) {
        if (commitOwn && att->att)
            tx->commit();
        else
            tx->abandon();
    }
}

// Works from the inside out: cursor, statement, then metadata. The destructor runs it, so an Error
// from closing the cursor is swallowed and the rest is still released.
void StatementState::abandon(bool commitCursor)
{
    try {
        closeCursor(commitCursor);
    } catch (const Error&) {
    }
    if (stmt) {
        if (att->att) {
            // As with the cursor, free() gives up the interface on success, and release() is for
            // the other cases.
            stmt->free(att->status());
            if (att->status.failed())
                stmt->release();
        } else {
            stmt->release();
        }
        stmt = nullptr;
    }
    in.reset();
    out.reset();
    if (inDescribed)
        inDescribed->release();
    inDescribed = nullptr;
}

namespace {

// ---------------------------------------------------------------- describing

// Integers declared NUMERIC or DECIMAL carry sub-type 1 or 2, so that
// DECIMAL(18,0) stays a decimal.
Type typeOf(unsigned sqlType, int scale, int subType)
{
    // SQL_LONG with scale -2 is Numeric; with scale 0 and sub-type 0 it is Integer.
    const bool exact = scale < 0 || subType == 1 || subType == 2;
    switch (sqlType) {
    case SQL_SHORT: return exact ? Type::Numeric : Type::SmallInt;
    case SQL_LONG: return exact ? Type::Numeric : Type::Integer;
    case SQL_INT64: return exact ? Type::Numeric : Type::BigInt;
    case SQL_FLOAT: return Type::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Type::Double;
    case SQL_TYPE_DATE: return Type::Date;
    case SQL_TYPE_TIME: return Type::Time;
    case SQL_TIMESTAMP: return Type::Timestamp;
    case SQL_TEXT: return Type::Char;
    case SQL_VARYING: return Type::VarChar;
    case SQL_BOOLEAN: return Type::Boolean;
    case SQL_BLOB: return Type::Blob;
    default: return Type::Unknown;
    }
}

// Fills two parallel lists: Columns for callers, with the types as declared, and Slots for the
// wire. prepare() coerces the slots afterwards, so a SMALLINT column still reports SmallInt
// although it travels as BIGINT.
std::vector<Column> describe(IMessageMetadata* m, Status& st, std::vector<Slot>& slots)
{
    const unsigned n = m->getCount(st());
    st.check("describe");
    std::vector<Column> cols(n);
    slots.assign(n, Slot{});
    for (unsigned i = 0; i < n; ++i) {
        Column& c = cols[i];
        Slot& s = slots[i];
        c.name = cp1252::toUtf8(m->getField(st(), i));
        c.alias = cp1252::toUtf8(m->getAlias(st(), i));
        c.relation = cp1252::toUtf8(m->getRelation(st(), i));
        c.owner = cp1252::toUtf8(m->getOwner(st(), i));
        // The lowest bit is the nullable flag: 449 and 448 both mean SQL_VARYING.
        s.type = m->getType(st(), i) & ~1u;
        s.subType = m->getSubType(st(), i);
        s.length = m->getLength(st(), i);
        s.scale = m->getScale(st(), i);
        // The low byte is the character set; a collation number may sit above it.
        s.charSet = m->getCharSet(st(), i) & 0xFF;
        c.nullable = m->isNullable(st(), i);
        st.check("describe");
        c.type = typeOf(s.type, s.scale, s.subType);
        c.subType = s.subType;
        c.length = s.length;
        c.scale = s.scale;
        c.charSet = s.charSet;
    }
    return cols;
}

// Integers travel as BIGINT (Firebird checks the range), FLOAT as DOUBLE,
// text as VARCHAR in WIN1252 (or OCTETS).
Slot coerced(Slot s, bool input)
{
    switch (s.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // The scale is left alone, so 12.34 in a slot of scale -2 travels as the integer 1234.
        s.type = SQL_INT64;
        s.length = 8;
        break;
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        s.type = SQL_DOUBLE;
        s.length = 8;
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        // A parameter sent as VARCHAR carries its own length and needs no padding. Output CHAR
        // keeps its type and fixed length.
        if (input)
            s.type = SQL_VARYING;
        if (s.charSet != kOctets)
            s.charSet = kWin1252;
        break;
    default:
        break;
    }
    return s;
}

// Starts from the described metadata, overrides the fields with the slots, and takes offsets and
// size from the metadata that results. Earlier buffer contents are lost, so values have to be
// written afterwards.
void layout(Message& msg, IMessageMetadata* described, const std::vector<Slot>& slots, Status& st)
{
    IMetadataBuilder* b = described->getBuilder(st());
    st.check("describe");
    for (unsigned i = 0; i < slots.size(); ++i) {
        const Slot& s = slots[i];
        // Sets the nullable bit on the field, so that NULL can be passed even where the
        // description says not null.
        b->setType(st(), i, s.type | 1u);
        b->setSubType(st(), i, s.subType);
        b->setLength(st(), i, s.length);
        b->setScale(st(), i, s.scale);
        b->setCharSet(st(), i, s.charSet);
        if (st.failed())
            break;
    }
    // On failure m is null, but the check after the builder's release throws before m is used.
    // Checking earlier would leak the builder.
    IMessageMetadata* m = st.failed() ? nullptr : b->getMetadata(st());
    b->release();
    st.check("describe");
    // The old metadata goes once the new one exists, so a failed build leaves the message as it
    // was.
    msg.reset();
    msg.meta = m;
    const unsigned len = m->getMessageLength(st());
    msg.offset.resize(slots.size());
    msg.nullOffset.resize(slots.size());
    for (unsigned i = 0; i < slots.size(); ++i) {
        msg.offset[i] = m->getOffset(st(), i);
        msg.nullOffset[i] = m->getNullOffset(st(), i);
    }
    st.check("describe");
    // Rounds the byte count up to 8-byte words and adds a spare one: 20 bytes give 3 + 1 = 4
    // words. Even an empty message thus has a valid data pointer.
    msg.storage.assign((len + 7) / 8 + 1, 0);
}

// Types without a case here become Other. The script runner relies on Ddl to know when to commit.
StatementType statementType(unsigned t)
{
    switch (t) {
    case isc_info_sql_stmt_select: return StatementType::Select;
    case isc_info_sql_stmt_select_for_upd: return StatementType::SelectForUpdate;
    case isc_info_sql_stmt_insert: return StatementType::Insert;
    case isc_info_sql_stmt_update: return StatementType::Update;
    case isc_info_sql_stmt_delete: return StatementType::Delete;
    case isc_info_sql_stmt_ddl: return StatementType::Ddl;
    case isc_info_sql_stmt_exec_procedure: return StatementType::ExecProcedure;
    case isc_info_sql_stmt_start_trans: return StatementType::StartTransaction;
    case isc_info_sql_stmt_commit: return StatementType::Commit;
    case isc_info_sql_stmt_rollback: return StatementType::Rollback;
    case isc_info_sql_stmt_set_generator: return StatementType::SetGenerator;
    case isc_info_sql_stmt_savepoint: return StatementType::SavePoint;
    default: return StatementType::Other;
    }
}

// ---------------------------------------------------------------- value conversion

// The parameter a value is converted for: its slot, the name messages give
// it (":NAME", or its position from 1) and the statement.
struct Target {
    const Slot& slot;
    std::string label;
    const std::string& sql;
};

[[noreturn]] void wrongKind(const Target& t, const char* what)
{
    throw UsageError("fbx: parameter " + t.label + " needs " + what);
}

// Firebird's own error for a value it refuses (the status vector without its
// end), with a last line naming the parameter.
[[noreturn]] void refused(const Target& t, std::vector<intptr_t> vector)
{
    // The vector is taken by value so that its end mark can be added here; callers pass the codes
    // and arguments alone.
    vector.push_back(isc_arg_end);
    const Error e = makeError(vector.data(), "bind " + t.label, t.sql, TextKind::Utf8);
    auto lines = e.lines();
    lines.push_back("parameter " + t.label);
    throw Error(e.codes(), e.sqlCode(), std::move(lines), e.operation());
}

[[noreturn]] void outOfRange(const Target& t)
{
    refused(t, {isc_arg_gds, isc_arith_except, isc_arg_gds, isc_numeric_out_of_range});
}

[[noreturn]] void notADateOrTime(const Target& t, const std::string& text)
{
    // The vector stores a raw pointer into text. That works because refused() formats the message
    // before this call is left, while the caller's string still lives.
    refused(t, {isc_arg_gds, isc_convert_error, isc_arg_string, intptr_t(text.c_str())});
}

// Removes blanks and tabs but not line breaks, and returns a copy.
std::string trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// Rounded as Firebird rounds: text from its decimal digits, doubles in
// double arithmetic.
int64_t exactValue(const Value& v, const Target& t)
{
    // The scale is zero or negative, and the result is the value in units of that scale: "12.34"
    // at scale -2 gives 1234.
    const int scale = t.slot.scale;
    const auto& st = v.storage();
    int64_t out = 0;
    Rounding r = Rounding::Ok;
    if (auto p = std::get_if<double>(&st)) {
        r = scaledDouble(*p, scale, out) ? Rounding::Ok : Rounding::OutOfRange;
    } else if (auto p = std::get_if<std::string>(&st)) {
        r = roundToScale(trimmed(*p), scale, out);
        if (r == Rounding::NotANumber)
            throw UsageError("fbx: parameter " + t.label + " needs a number, not: " + *p);
    } else {
        Decimal d;
        // Integers, decimals and booleans share one path through Decimal: 5 at scale -2 becomes
        // 500, and true becomes 100.
        if (auto i = std::get_if<int64_t>(&st))
            d = Decimal{*i, 0};
        else if (auto dec = std::get_if<Decimal>(&st))
            d = *dec;
        else if (auto b = std::get_if<bool>(&st))
            d = Decimal{*b ? 1 : 0, 0};
        else
            wrongKind(t, "a number");
        try {
            out = d.rescaled(scale).value;
        } catch (const UsageError&) {
            // A value that does not fit is reported with Firebird's numeric error, like the text
            // and double cases, instead of the UsageError caught here.
            r = Rounding::OutOfRange;
        }
    }
    if (r != Rounding::Ok)
        outOfRange(t);
    return out;
}

double doubleValue(const Value& v, const Target& t)
{
    if (auto p = std::get_if<std::string>(&v.storage())) {
        const std::string s = trimmed(*p);
        double d = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), d);
        // The whole text has to be consumed, so "1.5x" is refused. from_chars ignores the locale:
        // the decimal sign is a point, and a leading plus is not accepted.
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            wrongKind(t, "a number");
        return d;
    }
    try {
        return v.toDouble();
    } catch (const UsageError&) {
        wrongKind(t, "a number");
    }
}

// Reads "12", "12:30", "12:30:05" or "12:30:05.1234" at s; the ranges are
// checked by validTime.
bool parseTime(std::string_view s, Time& t)
{
    int h = 0, m = 0, sec = 0, n = 0;
    const std::string str(s);
    if (std::sscanf(str.c_str(), "%d:%d%n", &h, &m, &n) < 2)
        return false;
    // n is where the scan stopped: 5 for "12:30:05", which leaves ":05" to be read next.
    size_t i = size_t(n);
    if (i < str.size() && str[i] == ':') {
        int k = 0;
        if (std::sscanf(str.c_str() + i, ":%d%n", &sec, &k) < 1)
            return false;
        i += size_t(k);
    }
    int frac = 0;
    if (i < str.size() && str[i] == '.') {
        int digits = 0;
        // The fraction counts ten-thousandths. ".5" reads as 5 and is padded to 5000; ".12345"
        // keeps 1234 and drops the rest, though the extra digits are still stepped over.
        for (++i; i < str.size() && str[i] >= '0' && str[i] <= '9'; ++i, ++digits)
            if (digits < 4)
                frac = frac * 10 + (str[i] - '0');
        for (; digits < 4; ++digits)
            frac *= 10;
    }
    // Characters left over after the last part refuse the text.
    if (i != str.size())
        return false;
    t = Time{h, m, sec, frac};
    return true;
}

// Without rest the text must be a date and nothing more. With it, the remainder is handed back:
// "2024-03-05 10:20" leaves " 10:20". The view points into s, not into the local copy, so it stays
// valid for the caller. Ranges are left to validDate.
bool parseDate(std::string_view s, Date& d, std::string_view* rest)
{
    int y = 0, m = 0, day = 0, n = 0;
    const std::string str(s);
    if (std::sscanf(str.c_str(), "%4d-%2d-%2d%n", &y, &m, &day, &n) < 3)
        return false;
    d = Date{y, m, day};
    if (rest)
        *rest = s.substr(size_t(n));
    return rest || size_t(n) == str.size();
}

bool parseTimestamp(std::string_view s, Timestamp& ts)
{
    std::string_view rest;
    if (!parseDate(s, ts.date, &rest))
        return false;
    // A date alone stands for the start of that day.
    ts.time = Time{};
    if (rest.empty())
        return true;
    if (rest.front() != ' ' && rest.front() != 'T')
        return false;
    return parseTime(rest.substr(1), ts.time);
}

bool validDate(const Date& d)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked first because it indexes the table below.
    if (d.month < 1 || d.month > 12 || d.day < 1)
        return false;
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= (d.month == 2 && leap ? 29 : kDays[d.month - 1]);
}

bool validTime(const Time& t)
{
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0
        && t.second <= 59 && t.fraction >= 0 && t.fraction <= 9999;
}

// Text and typed values alike: an impossible date or time is refused, never
// carried into the next day or month.
Value dateValue(const Value& v, const Target& t)
{
    // Gathers any accepted input in one Timestamp, checks it, then returns the part the slot
    // needs. A DATE slot thus accepts text with a time and drops that part, but an impossible time
    // is still refused.
    const unsigned type = t.slot.type;
    const bool hasDate = type != SQL_TYPE_TIME;
    const auto& st = v.storage();
    Timestamp ts;
    if (auto p = std::get_if<std::string>(&st)) {
        const std::string text = trimmed(*p);
        if (!(hasDate ? parseTimestamp(text, ts) : parseTime(text, ts.time)))
            notADateOrTime(t, *p);
    } else if (auto p = std::get_if<Timestamp>(&st)) {
        // A timestamp also fits a TIME slot; its date is then neither checked nor kept.
        ts = *p;
    } else if (auto p = std::get_if<Date>(&st); p && hasDate) {
        ts.date = *p;
    } else if (auto p = std::get_if<Time>(&st); p && !hasDate) {
        ts.time = *p;
    } else {
        wrongKind(t, hasDate ? "a date" : "a time");
    }
    // Comes before the calendar check so that a year outside 1 to 9999 gets Firebird's date range
    // error, not a conversion error.
    if (hasDate && (ts.date.year < 1 || ts.date.year > 9999))
        refused(t, {isc_arg_gds, isc_date_range_exceeded});
    if ((hasDate && !validDate(ts.date)) || !validTime(ts.time))
        notADateOrTime(t, v.toText());
    if (type == SQL_TYPE_DATE)
        return ts.date;
    if (type == SQL_TYPE_TIME)
        return ts.time;
    return ts;
}

// Accepts a boolean, the integers 0 and 1, and the texts true, false, 1 and 0 in either case. An
// integer such as 2 is refused.
Value boolValue(const Value& v, const Target& t)
{
    if (auto p = std::get_if<bool>(&v.storage()))
        return *p;
    if (auto p = std::get_if<int64_t>(&v.storage()); p && (*p == 0 || *p == 1))
        return *p == 1;
    if (auto p = std::get_if<std::string>(&v.storage())) {
        const std::string s = upperAscii(trimmed(*p));
        if (s == "TRUE" || s == "1")
            return true;
        if (s == "FALSE" || s == "0")
            return false;
    }
    wrongKind(t, "a boolean");
}

// Text for a CHAR/VARCHAR or BLOB: UTF-8 is encoded, bytes pass as they are.
std::string encodedText(const Value& v, bool binary)
{
    if (auto p = std::get_if<Bytes>(&v.storage()))
        return p->data;
    if (auto p = std::get_if<std::string>(&v.storage()))
        return binary ? *p : cp1252::fromUtf8(*p);
    // Numbers, dates and other typed values are bound to text in their printed form.
    return cp1252::fromUtf8(v.toText());
}

// The value converted to what the slot holds; throws before anything is kept.
Value slotValue(const Value& v, const Target& t)
{
    // NULL fits whatever the slot's type is; writeInput then sets the null indicator and writes no
    // value.
    if (v.isNull())
        return {};
    const Slot& s = t.slot;
    switch (s.type) {
    // The value is stored already scaled, so writeSlot can copy the integer as it stands.
    case SQL_INT64: return Decimal{exactValue(v, t), s.scale};
    case SQL_DOUBLE: return doubleValue(v, t);
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: return dateValue(v, t);
    case SQL_BOOLEAN: return boolValue(v, t);
    case SQL_VARYING: return Bytes{encodedText(v, s.charSet == kOctets)};
    case SQL_BLOB:
        // An id refers to a blob that exists already. Other values are kept as bytes and become a
        // new blob when the statement runs.
        if (v.is<BlobId>())
            return v;
        // Text is encoded for sub-type 1 alone, and not in OCTETS; for other blobs a string's
        // bytes are stored unchanged.
        return Bytes{encodedText(v, !(s.subType == 1 && s.charSet != kOctets))};
    // The type Firebird gives the parameter in "? IS NULL". It has no data, so the null indicator
    // carries the whole answer.
    case SQL_NULL: return v;
    default: wrongKind(t, "a supported type");
    }
}

// ---------------------------------------------------------------- buffers

template <class T> void put(unsigned char* p, const T& v)
{
    // Copying bytes avoids demands on the alignment of p; take() does the same for reading.
    std::memcpy(p, &v, sizeof v);
}

template <class T> T take(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

ISC_QUAD quadOf(BlobId id)
{
    ISC_QUAD q;
    q.gds_quad_high = ISC_LONG(id.high);
    q.gds_quad_low = ISC_ULONG(id.low);
    return q;
}

ISC_TIME encodeTime(const Time& t)
{
    return util()->encodeTime(unsigned(t.hour), unsigned(t.minute), unsigned(t.second),
                              unsigned(t.fraction));
}

Time decodeTime(ISC_TIME t)
{
    unsigned h, m, s, f;
    util()->decodeTime(t, &h, &m, &s, &f);
    return Time{int(h), int(m), int(s), int(f)};
}

Date decodeDate(ISC_DATE d)
{
    unsigned y, m, day;
    util()->decodeDate(d, &y, &m, &day);
    return Date{int(y), int(m), int(day)};
}

// Grows VARCHAR parameters whose values are longer than described.
void fitTextSlots(StatementState& s)
{
    for (size_t i = 0; i < s.inSlots.size(); ++i) {
        Slot& slot = s.inSlots[i];
        if (slot.type != SQL_VARYING || !s.inValues[i].is<Bytes>())
            continue;
        // Counts bytes after encoding, which is what the slot length measures.
        const size_t need = s.inValues[i].as<Bytes>().data.size();
        // The limit keeps the length within what a VARCHAR field can hold; longer text has to go
        // to a blob parameter.
        if (need > kMaxVarchar)
            throw UsageError("fbx: text parameter longer than " + std::to_string(kMaxVarchar) + " bytes");
        // Slots grow and do not shrink: once a 10-byte slot has taken 50 bytes, later values up to
        // 50 need no new layout.
        if (need > slot.length) {
            slot.length = unsigned(need);
            s.inDirty = true;
        }
    }
    if (s.inDirty && !s.inSlots.empty())
        layout(s.in, s.inDescribed, s.inSlots, s.att->status);
    // Not reached when layout() throws, so the next execution tries again.
    s.inDirty = false;
}

void writeSlot(unsigned char* p, const Slot& slot, const Value& v,
               const std::shared_ptr<TransactionState>& tx)
{
    // Expects a value that is not null and that slotValue converted for this same slot; the as<>()
    // calls depend on that match.
    switch (slot.type) {
    case SQL_INT64: put(p, int64_t(v.as<Decimal>().value)); break;
    case SQL_DOUBLE: put(p, v.as<double>()); break;
    case SQL_TYPE_DATE: {
        const Date& d = v.as<Date>();
        put(p, util()->encodeDate(unsigned(d.year), unsigned(d.month), unsigned(d.day)));
        break;
    }
    case SQL_TYPE_TIME: put(p, encodeTime(v.as<Time>())); break;
    case SQL_TIMESTAMP: {
        const Timestamp& ts = v.as<Timestamp>();
        ISC_TIMESTAMP t;
        t.timestamp_date = util()->encodeDate(unsigned(ts.date.year), unsigned(ts.date.month),
                                              unsigned(ts.date.day));
        t.timestamp_time = encodeTime(ts.time);
        put(p, t);
        break;
    }
    case SQL_BOOLEAN: *p = v.as<bool>() ? FB_TRUE : FB_FALSE; break;
    case SQL_VARYING: {
        const std::string& b = v.as<Bytes>().data;
        // A VARCHAR is a 2-byte length followed by its bytes, so "abc" takes five. fitTextSlots
        // has made the room and kept the size within 16 bits.
        put(p, uint16_t(b.size()));
        std::memcpy(p + 2, b.data(), b.size());
        break;
    }
    case SQL_BLOB:
        // Bytes become a new blob in tx at this point, on every execution, and the message carries
        // its id. tx must therefore be the transaction the statement runs in.
        put(p, v.is<BlobId>() ? quadOf(v.as<BlobId>()) : writeBlob(tx, v.as<Bytes>().data));
        break;
    default: break;
    }
}

void writeInput(StatementState& s, const std::shared_ptr<TransactionState>& tx)
{
    // Has to come first: a new layout replaces the buffer and moves the offsets used below.
    fitTextSlots(s);
    unsigned char* buf = s.in.data();
    for (size_t i = 0; i < s.inSlots.size(); ++i) {
        const Value& v = s.inValues[i];
        put(buf + s.in.nullOffset[i], int16_t(v.isNull() ? -1 : 0));
        if (!v.isNull())
            writeSlot(buf + s.in.offset[i], s.inSlots[i], v, tx);
    }
}

Value readSlot(const unsigned char* p, const Slot& slot, const Column& c)
{
    switch (slot.type) {
    case SQL_INT64: {
        const auto v = take<int64_t>(p);
        // Both kinds arrive as BIGINT, and the declared type decides: 1234 in a Numeric column of
        // scale -2 is 12.34, in an Integer column it is 1234.
        return c.type == Type::Numeric ? Value(Decimal{v, slot.scale}) : Value(v);
    }
    case SQL_DOUBLE: return take<double>(p);
    case SQL_TYPE_DATE: return decodeDate(take<ISC_DATE>(p));
    case SQL_TYPE_TIME: return decodeTime(take<ISC_TIME>(p));
    case SQL_TIMESTAMP: {
        const auto t = take<ISC_TIMESTAMP>(p);
        return Timestamp{decodeDate(t.timestamp_date), decodeTime(t.timestamp_time)};
    }
    case SQL_BOOLEAN: return *p != 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        const bool varying = slot.type == SQL_VARYING;
        // CHAR has no length of its own, so the full field is returned, padding blanks included.
        const size_t len = varying ? take<uint16_t>(p) : slot.length;
        const std::string_view raw(reinterpret_cast<const char*>(p + (varying ? 2 : 0)), len);
        if (c.charSet == kOctets)
            return Bytes{std::string(raw)};
        return cp1252::toUtf8(raw);
    }
    case SQL_BLOB: {
        const auto q = take<ISC_QUAD>(p);
        // Gives the id without reading the blob. In Load mode get() answers from the loaded values
        // and does not come here.
        return BlobId{uint32_t(q.gds_quad_high), uint32_t(q.gds_quad_low)};
    }
    default: return {};
    }
}

// Load mode: blob columns of the current row are read whole.
void loadBlobs(StatementState& s, const std::shared_ptr<TransactionState>& tx)
{
    // Clears what the previous row left. NULL blobs and columns of other types keep an empty
    // value, so indexes match the columns.
    s.loaded.assign(s.columns.size(), Value{});
    if (s.blobMode != BlobMode::Load)
        return;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        if (s.outSlots[i].type != SQL_BLOB || s.out.isNull(i))
            continue;
        const auto q = take<ISC_QUAD>(s.out.data() + s.out.offset[i]);
        std::string bytes = readBlob(tx, q);
        s.loaded[i] = s.columns[i].isBinary() ? Value(Bytes{std::move(bytes)})
                                              : Value(cp1252::toUtf8(bytes));
    }
}

int64_t recordsAffected(StatementState& s)
{
    // The answer is a tag, a 2-byte length and then entries of tag, length and count. Insert,
    // update and delete counts are added up, so 3 updated and 2 deleted rows give 5; other entries
    // are stepped over by their length.
    const unsigned char items[] = {isc_info_sql_records};
    unsigned char buf[128];
    s.stmt->getInfo(s.att->status(), sizeof items, items, sizeof buf, buf);
    s.att->status.check("statement info", s.sql);
    if (buf[0] != isc_info_sql_records)
        return 0;
    const int len = int(isc_portable_integer(buf + 1, 2));
    int64_t total = 0;
    const unsigned char* p = buf + 3;
    // The announced length is capped at the 125 bytes that follow the header in the buffer.
    const unsigned char* end = p + std::min(len, int(sizeof buf) - 3);
    while (p + 3 <= end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        const int n = int(isc_portable_integer(p, 2));
        p += 2;
        if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count
            || tag == isc_info_req_delete_count)
            total += isc_portable_integer(p, short(n));
        p += n;
    }
    return total;
}

void run(StatementState& s, const std::shared_ptr<TransactionState>& tx, bool own)
{
    // A new execution ends the previous cursor, and commits the transaction it owned, before the
    // buffers are used again.
    s.closeCursor(true);
    ITransaction* t = tx->handle();
    IStatement* stmt = s.handle();
    writeInput(s, tx);
    Status& st = s.att->status;
    s.affected = 0;
    s.affectedKnown = true;
    if (s.hasCursor) {
        s.rs = stmt->openCursor(st(), t, s.in.meta, s.in.data(), s.out.meta, 0);
        // The cursor's transaction is recorded after this check. If opening fails, the state does
        // not hold it and the caller still has to end it.
        st.check("open cursor", s.sql);
        s.cursorTx = tx;
        s.ownTx = own;
        return;
    }
    // Without a cursor the one possible row, as from a procedure or RETURNING, lands in the output
    // buffer at once and can be read without fetch().
    stmt->execute(st(), t, s.in.meta, s.in.data(), s.out.meta, s.out.data());
    st.check("execute", s.sql);
    // The count costs another call to the engine, so it is left to affectedRows().
    s.affectedKnown = false;
    s.hasRow = !s.columns.empty();
    if (s.hasRow)
        loadBlobs(s, tx);
}

std::shared_ptr<StatementState> prepare(const std::shared_ptr<TransactionState>& tx,
                                        std::string_view sql)
{
    auto s = std::make_shared<StatementState>();
    s->att = tx->att;
    s->sql = std::string(sql);
    // The original text stays in s->sql for messages; the engine gets the parsed text, and its
    // parameter names are resolved to slots here.
    s->parsed = parseParams(sql);
    const std::string wire = cp1252::fromUtf8(s->parsed.sql);
    Status& st = s->att->status;
    ITransaction* t = tx->handle();
    s->stmt = s->att->att->prepare(st(), t, unsigned(wire.size()), wire.data(),
                                   unsigned(s->att->params.dialect),
                                   IStatement::PREPARE_PREFETCH_METADATA);
    st.check("prepare", sql);
    s->type = statementType(s->stmt->getType(st()));
    s->hasCursor = (s->stmt->getFlags(st()) & IStatement::FLAG_HAS_CURSOR) != 0;
    st.check("prepare", sql);

    s->inDescribed = s->stmt->getInputMetadata(st());
    st.check("describe", sql);
    s->params = describe(s->inDescribed, st, s->inSlots);
    for (auto& slot : s->inSlots)
        slot = coerced(slot, true);
    s->inValues.assign(s->inSlots.size(), Value{});
    // An empty list means plain positional parameters. Otherwise there must be one name per slot,
    // because both set() functions index one list by positions in the other.
    if (!s->parsed.slotNames.empty() && s->parsed.slotNames.size() != s->inSlots.size())
        throw UsageError("fbx: the named parameters do not match the statement: " + s->sql);
    if (!s->inSlots.empty())
        layout(s->in, s->inDescribed, s->inSlots, st);

    IMessageMetadata* outDescribed = s->stmt->getOutputMetadata(st());
    st.check("describe", sql);
    s->columns = describe(outDescribed, st, s->outSlots);
    for (auto& slot : s->outSlots)
        slot = coerced(slot, false);
    if (!s->outSlots.empty())
        layout(s->out, outDescribed, s->outSlots, st);
    // The output message has its own metadata by now. The input description is kept instead, for
    // later layouts.
    outDescribed->release();

    // Registration comes last, so a statement that failed to prepare does not enter the
    // attachment's list.
    prune(s->att->statements);
    s->att->statements.push_back(s);
    return s;
}

// Guards against a default-constructed or moved-from Statement.
StatementState& state(const std::shared_ptr<StatementState>& s)
{
    if (!s)
        throw UsageError("fbx: the statement is not prepared");
    return *s;
}

} // namespace
} // namespace detail

using namespace detail;

// ---------------------------------------------------------------- Statement

Statement::Statement() = default;
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

// The transaction is used for preparing and is not kept, so execute() may be given a different
// one.
Statement::Statement(Transaction& tx, std::string_view sql)
{
    if (!tx.s_)
        throw UsageError("fbx: the transaction is not active");
    s_ = prepare(tx.s_, sql);
}

Statement::Statement(Attachment& att, std::string_view sql)
{
    if (!att.s_)
        throw UsageError("fbx: the attachment is not open");
    // A short transaction that lasts just for the preparation; running the statement needs
    // another.
    auto tx = beginTransaction(att.s_, TxOptions{});
    s_ = prepare(tx, sql);
    tx->commit();
}

StatementType Statement::type() const
{
    return state(s_).type;
}

const std::string& Statement::sql() const
{
    return state(s_).sql;
}

bool Statement::isSelect() const
{
    return state(s_).hasCursor;
}

size_t Statement::paramCount() const
{
    return state(s_).inSlots.size();
}

const std::vector<std::string>& Statement::paramNames() const
{
    return state(s_).parsed.names;
}

const std::vector<Column>& Statement::params() const
{
    return state(s_).params;
}

void Statement::set(size_t index, const Value& v)
{
    StatementState& s = state(s_);
    if (index >= s.inSlots.size())
        throw UsageError("fbx: parameter " + std::to_string(index) + " out of range (the statement has "
                         + std::to_string(s.inSlots.size()) + ")");
    // Messages count from 1 while index counts from 0. With named parameters the slot's name is
    // shown instead, as ":NAME".
    const std::string label = s.parsed.slotNames.empty()
        ? std::to_string(index + 1) : ":" + s.parsed.names[s.parsed.slotNames[index]];
    s.inValues[index] = slotValue(v, Target{s.inSlots[index], label, s.sql});
}

void Statement::set(std::string_view name, const Value& v)
{
    StatementState& s = state(s_);
    // ":ID" and "ID" name the same parameter, and case does not matter.
    if (!name.empty() && name.front() == ':')
        name.remove_prefix(1);
    const auto& names = s.parsed.names;
    const auto it = std::find_if(names.begin(), names.end(),
                                 [&](const std::string& n) { return equalsNoCase(n, name); });
    if (it == names.end())
        throw UsageError("fbx: the statement has no parameter :" + upperAscii(name));
    const size_t idx = size_t(it - names.begin());
    const auto& slots = s.parsed.slotNames;
    const std::string label = ":" + *it;
    // Every use is converted before any is kept, so a refused value changes nothing.
    std::vector<std::pair<size_t, Value>> converted;
    // A name used twice, as in "a = :x or b = :x", fills two slots. The value is converted for
    // each slot's own type.
    for (size_t k = 0; k < slots.size(); ++k)
        if (slots[k] == idx)
            converted.emplace_back(k, slotValue(v, Target{s.inSlots[k], label, s.sql}));
    for (auto& [k, value] : converted)
        s.inValues[k] = std::move(value);
}

// Parameters that are not set again are sent as NULL.
void Statement::clearParams()
{
    StatementState& s = state(s_);
    s.inValues.assign(s.inSlots.size(), Value{});
}

// To be set before execute or fetch, since blobs are loaded at the moment a row arrives.
void Statement::setBlobMode(BlobMode mode)
{
    state(s_).blobMode = mode;
}

// The caller keeps the transaction and ends it; closing the cursor does not.
void Statement::execute(Transaction& tx)
{
    StatementState& s = state(s_);
    if (!tx.s_)
        throw UsageError("fbx: the transaction is not active");
    run(s, tx.s_, false);
}

// Runs in a transaction of its own. Without a cursor it is committed right here; with one it stays
// open until the rows are used up or close() is called.
void Statement::execute()
{
    StatementState& s = state(s_);
    auto tx = beginTransaction(s.att, TxOptions{});
    try {
        run(s, tx, true);
    } catch (...) {
        tx->abandon();
        throw;
    }
    if (!s.hasCursor)
        tx->commit();
}

bool Statement::fetch()
{
    StatementState& s = state(s_);
    if (!s.rs)
        throw UsageError("fbx: no open cursor to fetch from");
    s.att->handle();
    Status& st = s.att->status;
    const int r = s.rs->fetchNext(st(), s.out.data());
    if (st.failed()) {
        // Copied before the cursor is closed, because closing reuses the same status. An own
        // transaction is then abandoned, not committed.
        Error e = st.error("fetch", s.sql);
        s.closeCursor(false);
        throw e;
    }
    if (r == IStatus::RESULT_NO_DATA) {
        // The end of the data closes the cursor and commits an own transaction. A further fetch()
        // therefore throws instead of returning false again.
        s.closeCursor(true);
        return false;
    }
    s.hasRow = true;
    loadBlobs(s, s.cursorTx);
    return true;
}

// Closes the cursor and leaves the statement prepared, so it can be executed again.
void Statement::close()
{
    state(s_).closeCursor(true);
}

const std::vector<Column>& Statement::columns() const
{
    return state(s_).columns;
}

size_t Statement::columnCount() const
{
    return state(s_).columns.size();
}

int Statement::columnIndex(std::string_view nameOrAlias) const
{
    const auto& cols = state(s_).columns;
    // Aliases of all columns are tried before any field name, so an alias wins over an equal name
    // further left. Among equals the first column counts.
    for (size_t i = 0; i < cols.size(); ++i)
        if (equalsNoCase(cols[i].alias, nameOrAlias))
            return int(i);
    for (size_t i = 0; i < cols.size(); ++i)
        if (equalsNoCase(cols[i].name, nameOrAlias))
            return int(i);
    return -1;
}

namespace {
// The common check before a row is read: the column must exist, and a row must have been fetched
// or returned by execute.
const StatementState& rowState(const std::shared_ptr<StatementState>& p, size_t col)
{
    const StatementState& s = state(p);
    if (col >= s.columns.size())
        throw UsageError("fbx: column " + std::to_string(col) + " out of range");
    if (!s.hasRow)
        throw UsageError("fbx: no current row");
    return s;
}
} // namespace

bool Statement::isNull(size_t col) const
{
    return rowState(s_, col).out.isNull(col);
}

Value Statement::get(size_t col) const
{
    const StatementState& s = rowState(s_, col);
    if (s.out.isNull(col))
        return {};
    if (s.outSlots[col].type == SQL_BLOB && s.blobMode == BlobMode::Load && col < s.loaded.size())
        return s.loaded[col];
    return readSlot(s.out.data() + s.out.offset[col], s.outSlots[col], s.columns[col]);
}

// Hands over a loaded blob without copying it. Reading the same column of this row again then
// gives an empty value although isNull() stays false; other columns behave as in get().
Value Statement::take(size_t col)
{
    StatementState& s = const_cast<StatementState&>(rowState(s_, col));
    if (!s.out.isNull(col) && s.outSlots[col].type == SQL_BLOB && s.blobMode == BlobMode::Load
        && col < s.loaded.size()) {
        Value v = std::move(s.loaded[col]);
        s.loaded[col] = Value{};
        return v;
    }
    return get(col);
}

Value Statement::get(std::string_view nameOrAlias) const
{
    const int i = columnIndex(nameOrAlias);
    if (i < 0)
        throw UsageError("fbx: no column " + std::string(nameOrAlias));
    return get(size_t(i));
}

int64_t Statement::affectedRows() const
{
    StatementState& s = state(s_);
    // Asks the engine at the first call and remembers the answer. Statements with a cursor report
    // 0, as does one whose attachment closed before the count was asked for.
    if (!s.affectedKnown && s.stmt && s.att->att) {
        s.affected = recordsAffected(s);
        s.affectedKnown = true;
    }
    return s.affected;
}

} // namespace fbx
