// Errors, values, attachments, transactions and blobs.
#include "db/fbx.h"

#include "db/cp1252.h"
#include "db/fbx_internal.h"

#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Firebird;

namespace fbx {
namespace detail {

// The function-local static is set on the first call, and the language makes that first call
// thread-safe. The pointer is never released here because the client library owns its master
// interface.
IMaster* master()
{
    static IMaster* const m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    return master()->getUtilInterface();
}

// Touches only a to z, so bytes of 0x80 and above pass through unchanged and the result does not
// depend on the locale.
std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// Folds a to z on both sides while comparing, so no copies are made. Accented letters must match
// byte for byte.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        x = (x >= 'a' && x <= 'z') ? char(x - 'a' + 'A') : x;
        y = (y >= 'a' && y <= 'z') ? char(y - 'a' + 'A') : y;
        if (x != y)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- status

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

// The constructor took this status from the master interface, so it is given back here. wrapper_
// merely refers to it.
Status::~Status()
{
    status_->dispose();
}

// Passed afresh to each API call as status(): init() wipes the previous result first. The outcome
// of a call must therefore be read with failed(), check() or error() before the next status(), or
// it is gone.
CheckStatusWrapper* Status::operator()()
{
    wrapper_.init();
    return &wrapper_;
}

// Tests the error bit alone, so a call that ended with just warnings counts as a success.
bool Status::failed() const
{
    return (wrapper_.getState() & IStatus::STATE_ERRORS) != 0;
}

void Status::check(std::string_view operation, std::string_view sql)
{
    if (failed())
        throw error(operation, sql);
}

// Besides building the Error, this records a lost connection through markLost(), from which point
// AttachmentState::handle() refuses further work. Code that must not leave that trace tests
// failed() instead.
Error Status::error(std::string_view operation, std::string_view sql)
{
    Error e = makeError(wrapper_.getErrors(), operation, sql, kind_);
    if (e.isConnectionLost())
        markLost(e);
    return e;
}

// The first loss is the one kept. lost_ is set before the hook runs, so a hook that comes back
// into this state already finds the loss, and a second report returns early instead of calling the
// hook again.
void Status::markLost(const Error& e)
{
    if (lost_)
        return;
    lost_ = e;
    if (!onLost)
        return;
    try {
        onLost(*lost_);
    } catch (...) {
        // The caller reports the error itself; the hook only learns of it.
    }
}

// Messages carry names and values in the attachment's character set; before
// there is one (attach errors name files in the system's UTF-8) text that is
// valid multi-byte UTF-8 is kept as it is.
std::string decodeServerText(std::string_view text, TextKind kind)
{
    if (kind == TextKind::Win1252)
        return cp1252::toUtf8(text);
    if (kind == TextKind::Utf8)
        return std::string(text);
    // Plain ASCII is the same in UTF-8 and in cp1252, so there is nothing to guess and it is
    // returned unchanged.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(text);
    // Example: é in UTF-8 is the two bytes C3 A9 and shrinks to the single cp1252 byte E9, so the
    // text is kept. A lone E9 is malformed UTF-8, gives nullopt, and falls through to the cp1252
    // decoding below.
    if (auto asWin = cp1252::tryFromUtf8(text); asWin && asWin->size() < text.size()) {
        // Valid UTF-8 holding only cp1252 characters: most likely already UTF-8.
        return std::string(text);
    }
    return cp1252::toUtf8(text);
}

namespace {

// Collects the error codes from a status vector, a run of tagged arguments closed by isc_arg_end.
// The other arguments are stepped over by their width, because a wrong step would read an argument
// as a tag.
std::vector<intptr_t> statusCodes(const intptr_t* v)
{
    std::vector<intptr_t> codes;
    while (v && *v != isc_arg_end) {
        const intptr_t kind = *v++;
        if (kind == isc_arg_gds) {
            // A zero code is how a status vector says "no error", so it is not collected.
            if (*v != 0)
                codes.push_back(*v);
            ++v;
        } else if (kind == isc_arg_cstring) {
            // A counted string takes two slots after its tag, the length and the pointer; the
            // other kinds take one.
            v += 2;
        } else {
            ++v;
        }
    }
    return codes;
}

std::vector<std::string> statusLines(const intptr_t* v, TextKind kind)
{
    std::vector<std::string> lines;
    const ISC_STATUS* p = v;
    char buffer[1024];
    while (p && *p != isc_arg_end) {
        // fb_interpret writes one message and moves p on to the next, so the loop needs no step of
        // its own. It returns 0 when no message is left.
        const ISC_LONG n = fb_interpret(buffer, sizeof buffer, &p);
        if (n <= 0)
            break;
        lines.push_back(decodeServerText(std::string_view(buffer, size_t(n)), kind));
    }
    return lines;
}

} // namespace

// The statement text, when there is one, is appended to the operation, as in "execute: select
// ...". It goes into operation() and not into what(), which holds the server's lines.
Error makeError(const intptr_t* vector, std::string_view operation, std::string_view sql,
                TextKind kind)
{
    std::string op(operation);
    if (!sql.empty())
        op += ": " + std::string(sql);
    return Error(statusCodes(vector), int(isc_sqlcode(vector)), statusLines(vector, kind), op);
}

// ---------------------------------------------------------------- attachment state

AttachmentState::~AttachmentState()
{
    // detach(true) drops a detach error instead of throwing it, because an exception leaving a
    // destructor would end the process.
    if (att)
        detach(true);
}

// The gate for work on the connection. Once a loss is recorded, callers get that first error again
// rather than whatever a dead connection would answer.
IAttachment* AttachmentState::handle()
{
    if (!att)
        throw UsageError("fbx: the attachment is not open");
    if (const Error* e = status.lost())
        throw *e;
    return att;
}

// Runs while att is still valid, so the children can be closed on the server. Blobs and statements
// go before the transactions they work in. The lists hold weak pointers: a child already destroyed
// is skipped, and one still held by a caller is left with a null handle, so its own destructor
// later does nothing.
void AttachmentState::shutdownChildren()
{
    for (auto& w : blobs)
        if (auto b = w.lock())
            b->abandon();
    for (auto& w : statements)
        if (auto st = w.lock())
            abandonStatement(*st);
    for (auto& w : transactions)
        if (auto t = w.lock())
            t->abandon();
    blobs.clear();
    transactions.clear();
    statements.clear();
}

void AttachmentState::detach(bool ignoreErrors)
{
    if (!att)
        return;
    shutdownChildren();
    // The loss is remembered before it is cleared, because a failing detach on a connection
    // already known to be lost is no news and must not be thrown.
    const bool wasLost = status.lost() != nullptr;
    status.clearLost();
    att->detach(status());
    if (status.failed()) {
        Error e = status.error("detach");
        status.clearLost();
        // A successful detach frees the interface by itself; after a failed one the reference is
        // still ours and has to be released. Either way att ends as null, so a second detach
        // returns at once.
        att->release();
        att = nullptr;
        if (!ignoreErrors && !wasLost && !e.isConnectionLost())
            throw e;
        return;
    }
    att = nullptr;
}

// ---------------------------------------------------------------- transaction state

TransactionState::~TransactionState()
{
    abandon();
}

ITransaction* TransactionState::handle()
{
    if (!tra)
        throw UsageError("fbx: the transaction is not active");
    // Called for its exceptions alone: a transaction is of no use on a closed or lost attachment.
    att->handle();
    return tra;
}

// A commit that fails for an ordinary reason leaves tra set, so the caller can still roll back or
// try again. After a lost connection nothing can be done with it, so it is released. A successful
// commit frees the interface itself, and only the pointer is cleared.
void TransactionState::commit()
{
    ITransaction* t = handle();
    t->commit(att->status());
    if (att->status.failed()) {
        Error e = att->status.error("commit");
        if (e.isConnectionLost()) {
            t->release();
            tra = nullptr;
        }
        throw e;
    }
    tra = nullptr;
}

void TransactionState::rollback()
{
    ITransaction* t = handle();
    t->rollback(att->status());
    // Cleared before the result is looked at, so the transaction is inactive afterwards whether
    // the rollback worked or not.
    tra = nullptr;
    if (!att->status.failed())
        return;
    Error e = att->status.error("rollback");
    t->release(); // the transaction is gone either way
    // A connection lost during the rollback is not reported, since the server undoes an unfinished
    // transaction when its connection goes away. A loss known earlier was already thrown by
    // handle() above.
    if (!e.isConnectionLost())
        throw e;
}

// The quiet way out for destructors and shutdownChildren(). It uses tra directly instead of
// handle(), which would throw after a loss, and a failed rollback is answered by releasing the
// reference. With the attachment gone there is no server to ask, so the release is all that
// remains.
void TransactionState::abandon()
{
    if (!tra)
        return;
    if (att && att->att) {
        tra->rollback(att->status());
        if (att->status.failed())
            tra->release();
    } else {
        tra->release();
    }
    tra = nullptr;
}

namespace {

// Builds the transaction parameter block: the version byte must come first, then access mode,
// isolation and lock behaviour as single tags. Only the lock timeout carries data.
std::vector<unsigned char> buildTpb(const TxOptions& o)
{
    std::vector<unsigned char> tpb{isc_tpb_version3};
    tpb.push_back(o.readOnly ? isc_tpb_read : isc_tpb_write);
    switch (o.isolation) {
    case TxOptions::Isolation::ReadCommitted:
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(o.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
        break;
    case TxOptions::Isolation::Snapshot:
        tpb.push_back(isc_tpb_concurrency);
        break;
    case TxOptions::Isolation::Consistency:
        tpb.push_back(isc_tpb_consistency);
        break;
    }
    tpb.push_back(o.wait ? isc_tpb_wait : isc_tpb_nowait);
    // A timeout makes sense only for a waiting transaction, and the server refuses it together
    // with nowait. A negative lockTimeout leaves the item out.
    if (o.wait && o.lockTimeout >= 0) {
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(4);
        // The value follows its length byte of 4 with the lowest byte first, whatever the host's
        // byte order: a timeout of 10 becomes 0A 00 00 00.
        for (int k = 0; k < 4; ++k)
            tpb.push_back(static_cast<unsigned char>((unsigned(o.lockTimeout) >> (8 * k)) & 0xFF));
    }
    return tpb;
}

} // namespace

std::shared_ptr<TransactionState> beginTransaction(const std::shared_ptr<AttachmentState>& att,
                                                   const TxOptions& options)
{
    IAttachment* a = att->handle();
    const auto tpb = buildTpb(options);
    ITransaction* t = a->startTransaction(att->status(), unsigned(tpb.size()), tpb.data());
    att->status.check("start transaction");
    // Counted after the check, so a start that failed does not show up in counters().
    ++att->transactionsStarted;
    if (!options.readOnly)
        ++att->readWriteStarted;
    auto s = std::make_shared<TransactionState>();
    // The shared pointer keeps the attachment state alive as long as the transaction state lives.
    // The attachment in turn holds the transaction weakly, so the two do not keep each other
    // alive.
    s->att = att;
    s->tra = t;
    prune(att->transactions);
    att->transactions.push_back(s);
    return s;
}

// ---------------------------------------------------------------- blobs

BlobState::~BlobState()
{
    abandon();
}

// Cancel, unlike close, throws away a blob that was being written, so a half-written one is not
// kept. As in TransactionState::abandon(), the reference is released by hand when the call fails
// or the attachment is gone.
void BlobState::abandon()
{
    if (!blob)
        return;
    if (att && att->att) {
        blob->cancel(att->status());
        if (att->status.failed())
            blob->release();
    } else {
        blob->release();
    }
    blob = nullptr;
}

namespace {

// The longest segment the API can carry, because a segment's length is a 16-bit number.
constexpr unsigned kSegment = 65535;

// Info buffers store integers with the lowest byte first on every platform: the bytes 10 27 read
// as 0x2710, which is 10000.
int64_t infoInt(const unsigned char* p, int len)
{
    return isc_portable_integer(p, short(len));
}

// Walks a "tag, 2-byte length, data" info buffer.
template <class F> void walkInfo(const unsigned char* p, const unsigned char* end, F&& f)
{
    // Three bytes are the least an item needs, so the header is never read past the end. An item
    // with four bytes of data moves p on by seven in total.
    while (p + 3 <= end && *p != isc_info_end && *p != isc_info_truncated) {
        const unsigned char tag = *p++;
        const int len = int(isc_portable_integer(p, 2));
        p += 2;
        // An item whose stated length runs past the buffer ends the walk instead of being handed
        // to f.
        if (p + len > end)
            break;
        f(tag, p, len);
        p += len;
    }
}

// Shared by readers and writers. The state holds both the attachment and the transaction state, so
// neither can disappear while the blob exists, and it is listed in att->blobs so that
// shutdownChildren() can reach it.
std::shared_ptr<BlobState> openBlobState(const std::shared_ptr<TransactionState>& tx, ISC_QUAD id,
                                         bool create)
{
    ITransaction* t = tx->handle();
    auto& att = tx->att;
    auto s = std::make_shared<BlobState>();
    s->att = att;
    s->tx = tx;
    s->id = id;
    if (create) {
        // The server writes the new blob's id into s->id, which writeBlob() and
        // BlobWriter::close() hand out later.
        s->blob = att->att->createBlob(att->status(), t, &s->id, 0, nullptr);
        att->status.check("create blob");
    } else {
        s->blob = att->att->openBlob(att->status(), t, &s->id, 0, nullptr);
        att->status.check("open blob");
    }
    ++att->blobsOpened;
    prune(att->blobs);
    att->blobs.push_back(s);
    return s;
}

// A blob already closed or abandoned has a null handle and is reported as such before the
// connection is looked at.
IBlob* blobHandle(BlobState& s)
{
    if (!s.blob)
        throw UsageError("fbx: the blob is closed");
    s.att->handle();
    return s.blob;
}

void putBytes(BlobState& s, std::string_view bytes)
{
    IBlob* b = blobHandle(s);
    while (!bytes.empty()) {
        // Long input is cut into segments: 100000 bytes go out as 65535 and then 34465. Empty
        // input sends nothing, yet the handle was still checked above.
        const unsigned n = unsigned(std::min<size_t>(bytes.size(), kSegment));
        b->putSegment(s.att->status(), n, bytes.data());
        s.att->status.check("write blob");
        bytes.remove_prefix(n);
    }
}

// Reads into buf from buf[got] until buf[room] or the end of the blob;
// true at the end.
bool fill(BlobState& s, char* buf, size_t room, size_t& got)
{
    // got is both input and output, so a caller can go on where an earlier call stopped. False
    // means that the buffer is full, not that more data exists: a blob of exactly room bytes also
    // gives false, and its end shows up on the next read.
    IBlob* b = blobHandle(s);
    while (got < room) {
        unsigned n = 0;
        const unsigned want = unsigned(std::min<size_t>(room - got, kSegment));
        const int r = b->getSegment(s.att->status(), want, buf + got, &n);
        s.att->status.check("read blob");
        got += n;
        // Other results, such as a segment that did not fit into the buffer, need no special care:
        // the next getSegment call continues where this one stopped.
        if (r == IStatus::RESULT_NO_DATA)
            return true;
    }
    return false;
}

// Fills out up to max bytes; false when nothing was left.
bool getBytes(BlobState& s, std::string& out, size_t max)
{
    // The string is grown to max first because fill() writes straight into it, then cut to what
    // arrived. With max at 0 the result would be false even in the middle of a blob, so callers
    // pass at least 1.
    out.resize(max);
    size_t got = 0;
    fill(s, out.data(), max, got);
    out.resize(got);
    return got > 0;
}

// Gives the length of the whole blob, not of the part still unread, and 0 if the answer lacks the
// item.
int64_t blobLength(BlobState& s)
{
    IBlob* b = blobHandle(s);
    const unsigned char items[] = {isc_info_blob_total_length};
    unsigned char buf[32];
    b->getInfo(s.att->status(), sizeof items, items, sizeof buf, buf);
    s.att->status.check("blob info");
    int64_t total = 0;
    walkInfo(buf, buf + sizeof buf, [&](unsigned char tag, const unsigned char* p, int len) {
        if (tag == isc_info_blob_total_length)
            total = infoInt(p, len);
    });
    return total;
}

void closeBlob(BlobState& s)
{
    IBlob* b = blobHandle(s);
    b->close(s.att->status());
    s.att->status.check("close blob");
    // Reached only after a successful close. If the check throws, the handle stays set and
    // abandon() still cleans it up.
    s.blob = nullptr;
}

// What is left of the blob, in a string of its size. A short blob (most
// list columns) is read through the stack and costs one allocation; a
// longer one is sized from the blob's length, asked only then because it is
// one more round trip to a server.
std::string readRest(BlobState& s)
{
    char first[16384];
    size_t got = 0;
    if (fill(s, first, sizeof first, got))
        return std::string(first, got);
    // Example: of a 20000-byte blob, 16384 bytes are in first by now. The string gets 20001 bytes,
    // the first part is copied in, the remaining 3616 are read, and the spare byte lets fill()
    // meet the end. A blob of exactly 16384 bytes also comes this way.
    const auto total = size_t(std::max<int64_t>(0, blobLength(s)));
    std::string all;
    // One byte beyond the length, so the end is seen without growing.
    all.resize(std::max(total, got) + 1);
    std::memcpy(all.data(), first, got);
    // The doubling comes into play only when the blob yields more than its stated length.
    while (!fill(s, all.data(), all.size(), got))
        all.resize(all.size() * 2);
    all.resize(got);
    return all;
}

} // namespace

// If reading throws, s goes out of scope and its destructor cancels the blob, so no cleanup is
// needed here.
std::string readBlob(const std::shared_ptr<TransactionState>& tx, ISC_QUAD id)
{
    auto s = openBlobState(tx, id, false);
    std::string all = readRest(*s);
    closeBlob(*s);
    return all;
}

ISC_QUAD writeBlob(const std::shared_ptr<TransactionState>& tx, std::string_view bytes)
{
    auto s = openBlobState(tx, ISC_QUAD{}, true);
    putBytes(*s, bytes);
    // Closing completes the blob, so the id is returned only after it. An exception before this
    // point cancels the blob instead.
    closeBlob(*s);
    return s->id;
}

} // namespace detail

using namespace detail;

// ---------------------------------------------------------------- Error

namespace {

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty())
            out += '\n';
        out += l;
    }
    return out;
}

} // namespace

// The base class is initialised before the members, so joinLines() reads the lines before they are
// moved into lines_.
Error::Error(std::vector<intptr_t> codes, int sqlCode, std::vector<std::string> lines,
             std::string operation)
    : std::runtime_error(joinLines(lines)), codes_(std::move(codes)), sqlCode_(sqlCode),
      lines_(std::move(lines)), operation_(std::move(operation))
{
}

bool Error::hasCode(intptr_t c) const
{
    return std::find(codes_.begin(), codes_.end(), c) != codes_.end();
}

// Searches the whole list of codes, because the one that tells of the loss may stand behind a more
// general one. The answer decides whether the attachment is marked lost and how commit, rollback
// and detach treat a failure.
bool Error::isConnectionLost() const
{
    static constexpr intptr_t kLost[] = {
        code::network_error, code::net_read_error, code::net_write_error, code::conn_lost,
        code::lost_db_connection, code::att_shutdown, code::shutdown, code::net_server_shutdown,
    };
    return std::any_of(std::begin(kLost), std::end(kLost), [this](intptr_t c) { return hasCode(c); });
}

// ---------------------------------------------------------------- Decimal

namespace {

// to_chars without a precision writes the shortest text that reads back as the same double, with a
// point in every locale: 0.1 gives "0.1". 32 characters are enough for any double.
std::string doubleText(double v)
{
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

__extension__ typedef __int128 i128; // exact intermediate for scaled integers

// 10^18 is the largest power of ten an int64 can hold, which is why users of the table cap the
// index at 18.
constexpr int64_t kPow10[19] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL,
                                10000000LL, 100000000LL, 1000000000LL, 10000000000LL,
                                100000000000LL, 1000000000000LL, 10000000000000LL,
                                100000000000000LL, 1000000000000000LL, 10000000000000000LL,
                                100000000000000000LL, 1000000000000000000LL};

// 128 bits hold powers up to 10^38. Zero or a negative n gives 1.
i128 pow10i(int n)
{
    i128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

int64_t narrow(i128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        throw UsageError("fbx: numeric value out of range");
    return int64_t(v);
}

} // namespace

namespace detail {

// Reads a decimal text as an integer counted in units of 10^scale, with scale at or below 0.
// "-1.005" at scale -2 collects 100, the following 5 rounds up to 101, and out becomes -101. out
// is written only when the result is Ok.
Rounding roundToScale(std::string_view text, int scale, int64_t& out)
{
    const int places = -scale;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const i128 limit = i128(1) << 64; // past every int64 magnitude
    i128 mag = 0;
    int digits = 0, taken = 0;
    bool dot = false, up = false, decided = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9')
            return Rounding::NotANumber;
        ++digits;
        // Digits beyond the scale no longer count, but the loop still runs over them, so "1.234x"
        // is NotANumber and not a rounded 1.23. With a scale of 0 the first digit after the point
        // decides: "2.5" gives 3.
        if (dot && taken == places) {
            // The first digit past the scale decides; half goes away from zero.
            if (!decided)
                up = c >= '5';
            decided = true;
            continue;
        }
        // Once mag has reached the limit it stops growing, which keeps very long input from
        // overflowing 128 bits. It is then far above the int64 range and ends as OutOfRange.
        if (mag < limit)
            mag = mag * 10 + (c - '0');
        taken += dot ? 1 : 0;
    }
    // Catches an empty text, a lone sign and a lone point.
    if (digits == 0)
        return Rounding::NotANumber;
    // Fills up the missing places: "1.5" at scale -4 has 15 with one place taken and becomes
    // 15000.
    for (; taken < places && mag < limit; ++taken)
        mag *= 10;
    if (up)
        ++mag;
    // The negative side reaches one further than the positive, so -9223372036854775808 is accepted
    // and 9223372036854775808 is not.
    if (mag > (negative ? -i128(INT64_MIN) : i128(INT64_MAX)))
        return Rounding::OutOfRange;
    out = int64_t(negative ? -mag : mag);
    return Rounding::Ok;
}

bool scaledDouble(double v, int scale, int64_t& out)
{
    // Firebird scales in double and adds a little more than a half before it
    // truncates: 1.005 gives 1.01 at two places, 19.99995 gives 19.9999 at four.
    constexpr double kHalf = 0.5 + 1e-14;
    double d = v * double(kPow10[std::min(18, -scale)]);
    // Zero takes the minus branch, and about -0.5 still truncates to 0.
    d += d > 0 ? kHalf : -kHalf;
    // NaN fails both tests. Firebird lets 2^63 itself through and wraps it to
    // the most negative number; that is refused here.
    if (!(d >= -0x1p63 && d < 0x1p63))
        return false;
    out = int64_t(d);
    return true;
}

} // namespace detail

std::string Decimal::toString() const
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int64, whose positive
    // counterpart does not fit into a signed one.
    const unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(mag);
    const size_t frac = size_t(scale < 0 ? -scale : 0);
    // Pads so that a digit always stands before the point: value 5 at scale -2 becomes "005" and
    // then "0.05".
    if (digits.size() <= frac)
        digits.insert(0, frac + 1 - digits.size(), '0');
    if (frac > 0)
        digits.insert(digits.size() - frac, 1, '.');
    return negative ? "-" + digits : digits;
}

// The number of places written becomes the scale, so "12.50" gives 1250 at scale -2 and keeps its
// trailing zero. Spaces and exponents are refused.
Decimal Decimal::parse(std::string_view text)
{
    const std::string shown(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    i128 v = 0;
    int digits = 0, frac = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !dot) {
            dot = true;
        } else if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            // Tested after each digit, so v cannot overflow 128 bits however long the text is. The
            // exact int64 range is checked by narrow() at the end.
            if (v > (i128(1) << 64))
                throw UsageError("fbx: number too large: " + shown);
            ++digits;
            frac += dot ? 1 : 0;
        } else {
            throw UsageError("fbx: not a number: " + shown);
        }
    }
    if (digits == 0)
        throw UsageError("fbx: not a number: " + shown);
    if (frac > 18)
        throw UsageError("fbx: too many decimal places: " + shown);
    return Decimal{narrow(negative ? -v : v), -frac};
}

// A finer scale multiplies and stays exact, or throws when the result leaves int64: 15 at scale -1
// becomes 1500 at -3. A coarser scale divides and rounds half away from zero.
Decimal Decimal::rescaled(int newScale) const
{
    if (newScale > 0)
        throw UsageError("fbx: a decimal scale is never above 0");
    if (newScale == scale)
        return *this;
    if (newScale < scale)
        return Decimal{narrow(i128(value) * pow10i(scale - newScale)), newScale};
    const i128 div = pow10i(newScale - scale);
    i128 q = value / div;
    const i128 r = value % div;
    // Doubling the remainder tests for a half without fractions. 125 at scale -2 taken to -1 gives
    // q 12 and r 5; 10 reaches the divisor 10, so q becomes 13. Division truncates towards zero,
    // so -125 gives -12 and then -13.
    if ((r < 0 ? -r : r) * 2 >= div)
        q += value < 0 ? -1 : 1;
    return Decimal{narrow(q), newScale};
}

Decimal Decimal::fromDouble(double v, int scale)
{
    if (scale > 0)
        throw UsageError("fbx: a decimal scale is never above 0");
    int64_t out = 0;
    if (!scaledDouble(v, scale, out))
        throw UsageError("fbx: numeric value out of range: " + doubleText(v));
    return Decimal{out, scale};
}

// Both sides are brought to the finer of the two scales, so 1.5 equals 1.50: 15 times 10 against
// 150 times 1. The products are 128-bit and are not narrowed, so large values do not throw here.
bool operator==(const Decimal& a, const Decimal& b)
{
    const int s = std::min(a.scale, b.scale);
    return i128(a.value) * pow10i(a.scale - s) == i128(b.value) * pow10i(b.scale - s);
}

// ---------------------------------------------------------------- Value

template <class T> const T& Value::as() const
{
    if (const T* p = std::get_if<T>(&v_))
        return *p;
    throw UsageError("fbx: the value is of another kind");
}

// The body of as() stands in this source file, so other sources can link only to the kinds
// instantiated here. A new kind of value needs its own line.
template const bool& Value::as<bool>() const;
template const int64_t& Value::as<int64_t>() const;
template const Decimal& Value::as<Decimal>() const;
template const double& Value::as<double>() const;
template const Date& Value::as<Date>() const;
template const Time& Value::as<Time>() const;
template const Timestamp& Value::as<Timestamp>() const;
template const std::string& Value::as<std::string>() const;
template const Bytes& Value::as<Bytes>() const;
template const BlobId& Value::as<BlobId>() const;

int64_t Value::toInt64() const
{
    if (auto p = std::get_if<int64_t>(&v_))
        return *p;
    if (auto p = std::get_if<Decimal>(&v_)) {
        const Decimal whole = p->rescaled(0);
        // Comparing the rounded number with the original finds a fraction: 3.00 gives 3 and is
        // equal, while 3.50 rounds to 4, differs and throws. A double is refused below even when
        // it is whole.
        if (!(whole == *p))
            throw UsageError("fbx: the number has a fraction: " + p->toString());
        return whole.value;
    }
    if (auto p = std::get_if<bool>(&v_))
        return *p ? 1 : 0;
    throw UsageError("fbx: the value is not an integer");
}

double Value::toDouble() const
{
    if (auto p = std::get_if<double>(&v_))
        return *p;
    if (auto p = std::get_if<int64_t>(&v_))
        return double(*p);
    // Value 1250 at scale -2 becomes 1250.0 / 100.0, which is 12.5.
    if (auto p = std::get_if<Decimal>(&v_))
        return double(p->value) / double(kPow10[std::min(18, -p->scale)]);
    throw UsageError("fbx: the value is not a number");
}

namespace {

std::string two(int v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string dateText(const Date& d)
{
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
    return b;
}

std::string timeText(const Time& t)
{
    std::string s = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
    // The fraction counts ten-thousandths of a second, so it is padded to four digits: 50 prints
    // as ".0050". A zero fraction is left out altogether.
    if (t.fraction != 0) {
        char b[8];
        std::snprintf(b, sizeof b, ".%04d", t.fraction);
        s += b;
    }
    return s;
}

} // namespace

// A null has no text and throws, so callers test for null first. Bytes come back raw, without a
// hexadecimal form or a change of character set.
std::string Value::toText() const
{
    struct Visitor {
        std::string operator()(std::monostate) const { throw UsageError("fbx: the value is null"); }
        std::string operator()(bool v) const { return v ? "TRUE" : "FALSE"; }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(const Decimal& v) const { return v.toString(); }
        std::string operator()(double v) const { return doubleText(v); }
        std::string operator()(const Date& v) const { return dateText(v); }
        std::string operator()(const Time& v) const { return timeText(v); }
        std::string operator()(const Timestamp& v) const { return dateText(v.date) + " " + timeText(v.time); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const Bytes& v) const { return v.data; }
        std::string operator()(const BlobId&) const { throw UsageError("fbx: a blob id is not text"); }
    };
    return std::visit(Visitor{}, v_);
}

// Blob subtype 1 is text and any other counts as binary. For CHAR and VARCHAR the OCTETS character
// set decides.
bool Column::isBinary() const
{
    if (type == Type::Blob)
        return subType != 1;
    return (type == Type::Char || type == Type::VarChar) && charSet == kOctets;
}

// ---------------------------------------------------------------- Attachment

Attachment::Attachment() = default;
// Detaches explicitly rather than waiting for the state's destructor: transactions and blobs still
// held by callers share the state, and would otherwise keep the connection open after this object
// is gone.
Attachment::~Attachment()
{
    if (s_ && s_->att)
        s_->detach(true);
}
Attachment::Attachment(Attachment&&) noexcept = default;
Attachment& Attachment::operator=(Attachment&& o) noexcept
{
    if (this != &o) {
        // The old connection is closed first, for the same reason as in the destructor: dropping
        // s_ alone would not close it while children hold the state.
        if (s_ && s_->att)
            s_->detach(true);
        s_ = std::move(o.s_);
    }
    return *this;
}

namespace {

struct Dpb {
    // Declared before b because members are initialised in this order and the builder call for b
    // already uses st().
    Status st;
    IXpbBuilder* b;
    Dpb() : b(util()->getXpbBuilder(st(), IXpbBuilder::DPB, nullptr, 0)) { st.check("build dpb"); }
    ~Dpb() { b->dispose(); }
    void text(unsigned char tag, const std::string& v)
    {
        b->insertString(st(), tag, v.c_str());
        st.check("build dpb");
    }
    void number(unsigned char tag, int v)
    {
        b->insertInt(st(), tag, v);
        st.check("build dpb");
    }
};

void fillDpb(Dpb& dpb, const ConnectParams& p)
{
    // The fallback matches open(), which treats an empty charset as WIN1252 when it picks how
    // server messages are decoded. Empty user, password and role are left out of the block, not
    // sent as empty strings.
    dpb.text(isc_dpb_lc_ctype, p.charset.empty() ? "WIN1252" : p.charset);
    if (!p.user.empty())
        dpb.text(isc_dpb_user_name, p.user);
    if (!p.password.empty())
        dpb.text(isc_dpb_password, p.password);
    if (!p.role.empty())
        dpb.text(isc_dpb_sql_role_name, p.role);
    dpb.number(isc_dpb_sql_dialect, p.dialect);
}

// The one path for attaching and creating; a null create means attach. The connection's own status
// receives the result, so the check below reports through the same state that later calls use.
std::shared_ptr<AttachmentState> open(const ConnectParams& params, const CreateParams* create)
{
    Dpb dpb;
    fillDpb(dpb, params);
    if (create) {
        dpb.number(isc_dpb_page_size, create->pageSize);
        dpb.text(isc_dpb_set_db_charset, create->defaultCharset);
    }
    auto state = std::make_shared<AttachmentState>();
    state->params = params;
    IProvider* provider = master()->getDispatcher();
    const unsigned len = dpb.b->getBufferLength(dpb.st());
    // This points into memory owned by the builder, so dpb has to live until the attach or create
    // call has returned.
    const unsigned char* buf = dpb.b->getBuffer(dpb.st());
    Status& st = state->status;
    state->att = create ? provider->createDatabase(st(), params.database.c_str(), len, buf)
                        : provider->attachDatabase(st(), params.database.c_str(), len, buf);
    // Released before the check, because the check may throw and would then skip it.
    provider->release();
    st.check(create ? "create database" : "attach");
    // Attach errors name files in the system's UTF-8; later texts follow the charset.
    const std::string cs = upperAscii(params.charset);
    state->status.setTextKind(cs == "UTF8" || cs == "UNICODE_FSS" ? TextKind::Utf8
                              : cs == "WIN1252" || cs.empty()  ? TextKind::Win1252
                                                               : TextKind::Guess);
    return state;
}

} // namespace

Attachment Attachment::attach(const ConnectParams& params)
{
    Attachment a;
    a.s_ = open(params, nullptr);
    return a;
}

Attachment Attachment::create(const ConnectParams& params, const CreateParams& create)
{
    Attachment a;
    a.s_ = open(params, &create);
    return a;
}

// The hook is stored with the connection's state, so it moves along with the Attachment. Without a
// state the hook is dropped silently.
void Attachment::onLost(std::function<void(const Error&)> hook)
{
    if (s_)
        s_->status.onLost = std::move(hook);
}

bool Attachment::attached() const
{
    return s_ && s_->att;
}

void Attachment::detach()
{
    if (s_)
        s_->detach(false);
}

void Attachment::dropDatabase()
{
    IAttachment* a = s_ ? s_->handle() : throw UsageError("fbx: the attachment is not open");
    // handle() has already thrown for a closed or lost attachment, so the children are given up
    // only when the drop is really tried. They must go first, as the database cannot be dropped
    // with work open on it, and they stay closed even if the drop then fails.
    s_->shutdownChildren();
    a->dropDatabase(s_->status());
    s_->status.check("drop database");
    // A successful drop ends the attachment and frees its interface, so just the pointer is
    // cleared and no detach follows.
    s_->att = nullptr;
}

bool Attachment::ping()
{
    if (!attached() || s_->status.lost())
        return false;
    s_->att->ping(s_->status());
    if (!s_->status.failed())
        return true;
    // The client library lets go of an attachment whose ping failed, so
    // whatever the error said, the attachment is lost from here on.
    Error e = s_->status.error("ping");
    // error() has already marked the loss if the codes name one. Otherwise the loss code is put in
    // front, so that isConnectionLost() is true for the stored error while the server's own codes
    // stay behind it.
    if (!e.isConnectionLost()) {
        auto codes = e.codes();
        auto lines = e.lines();
        codes.insert(codes.begin(), code::lost_db_connection);
        lines.insert(lines.begin(), "Connection lost to database");
        s_->status.markLost(Error(std::move(codes), e.sqlCode(), std::move(lines), e.operation()));
    }
    return false;
}

Attachment::Cancelamento Attachment::cancelamento()
{
    IAttachment* a = s_ ? s_->handle() : throw UsageError("fbx: the attachment is not open");
    // A reference of its own keeps the client's object valid after the
    // detach, when a cancel on it only fails.
    a->addRef();
    Cancelamento c;
    // Copies of the object share the one added reference, and the deleter gives it back when the
    // last copy is gone.
    c.att_ = std::shared_ptr<void>(a, [](void* p) { static_cast<IAttachment*>(p)->release(); });
    return c;
}

void Attachment::Cancelamento::operator()() const
{
    if (!att_)
        return;
    // Uses a status of its own: the attachment's may be in use at that moment by the call being
    // cancelled, and would be overwritten. The outcome of the cancel is discarded.
    IStatus* st = master()->getStatus();
    CheckStatusWrapper w(st);
    static_cast<IAttachment*>(att_.get())->cancelOperation(&w, fb_cancel_raise);
    st->dispose();
}

DatabaseInfo Attachment::info()
{
    IAttachment* a = s_ ? s_->handle() : throw UsageError("fbx: the attachment is not open");
    const unsigned char items[] = {isc_info_firebird_version, isc_info_ods_version,
                                   isc_info_ods_minor_version, isc_info_page_size, isc_info_end};
    unsigned char buf[1024];
    a->getInfo(s_->status(), sizeof items, items, sizeof buf, buf);
    s_->status.check("database info");
    DatabaseInfo info;
    walkInfo(buf, buf + sizeof buf, [&](unsigned char tag, const unsigned char* p, int len) {
        switch (tag) {
        case isc_info_firebird_version:
            // The item holds a count byte, a length byte and then the text, so a 20-character
            // version needs at least 22 bytes. Only the first string is taken; an item that is too
            // short leaves serverVersion empty.
            if (len >= 2 && p[1] + 2 <= len)
                info.serverVersion.assign(reinterpret_cast<const char*>(p + 2), p[1]);
            break;
        case isc_info_ods_version: info.odsMajor = int(infoInt(p, len)); break;
        case isc_info_ods_minor_version: info.odsMinor = int(infoInt(p, len)); break;
        case isc_info_page_size: info.pageSize = int(infoInt(p, len)); break;
        default: break;
        }
    });
    return info;
}

Counters Attachment::counters() const
{
    if (!s_)
        return {};
    // The counters belong to the state, so they can still be read after detach(). Each is loaded
    // by itself, so together they need not show a single moment.
    return Counters{s_->transactionsStarted.load(), s_->readWriteStarted.load(), s_->blobsOpened.load()};
}

Transaction Attachment::startTransaction(const TxOptions& options)
{
    if (!s_)
        throw UsageError("fbx: the attachment is not open");
    Transaction t;
    t.s_ = beginTransaction(s_, options);
    return t;
}

int64_t Attachment::execute(std::string_view sql, const std::vector<Value>& params)
{
    // The statement gets a transaction of its own. If execute() or commit() throws, the destructor
    // of tx rolls back what is left of it.
    Transaction tx = startTransaction();
    const int64_t n = tx.execute(sql, params);
    tx.commit();
    return n;
}

const ConnectParams& Attachment::params() const
{
    if (!s_)
        throw UsageError("fbx: the attachment is not open");
    return s_->params;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction() = default;
Transaction::~Transaction()
{
    // Blob states share the transaction state, so releasing s_ might not end the transaction.
    // abandon() rolls back at once whatever was neither committed nor rolled back.
    if (s_)
        s_->abandon();
}
Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&& o) noexcept
{
    if (this != &o) {
        if (s_)
            s_->abandon();
        s_ = std::move(o.s_);
    }
    return *this;
}

bool Transaction::active() const
{
    return s_ && s_->active() && s_->att->att;
}

namespace {
TransactionState& txState(const std::shared_ptr<TransactionState>& s)
{
    if (!s)
        throw UsageError("fbx: the transaction is not active");
    return *s;
}
} // namespace

void Transaction::commit()
{
    txState(s_).commit();
}

void Transaction::rollback()
{
    txState(s_).rollback();
}

// The transaction stays active under the same handle, so tra is not touched, and a later commit()
// or rollback() is still due.
void Transaction::commitRetaining()
{
    ITransaction* t = txState(s_).handle();
    t->commitRetaining(s_->att->status());
    s_->att->status.check("commit retaining");
}

int64_t Transaction::id()
{
    ITransaction* t = txState(s_).handle();
    const unsigned char items[] = {isc_info_tra_id};
    unsigned char buf[32];
    t->getInfo(s_->att->status(), sizeof items, items, sizeof buf, buf);
    s_->att->status.check("transaction info");
    int64_t id = 0;
    walkInfo(buf, buf + sizeof buf, [&](unsigned char tag, const unsigned char* p, int len) {
        if (tag == isc_info_tra_id)
            id = infoInt(p, len);
    });
    return id;
}

int64_t Transaction::execute(std::string_view sql, const std::vector<Value>& params)
{
    Statement st(*this, sql);
    for (size_t i = 0; i < params.size(); ++i)
        st.set(i, params[i]);
    st.execute(*this);
    // The rows of a select are not fetched here, so its cursor is closed at once.
    if (st.isSelect())
        st.close();
    return st.affectedRows();
}

// ---------------------------------------------------------------- blob streams

BlobReader::BlobReader(Transaction& tx, BlobId id)
{
    ISC_QUAD q;
    // The casts only change the signedness; the 32 bits of each half stay the same, and
    // BlobWriter::close() turns them back.
    q.gds_quad_high = ISC_LONG(id.high);
    q.gds_quad_low = ISC_ULONG(id.low);
    s_ = openBlobState(tx.s_ ? tx.s_ : throw UsageError("fbx: the transaction is not active"), q, false);
}
// Nothing needs doing here: releasing the state runs BlobState::abandon(), which closes a blob
// still open.
BlobReader::~BlobReader() = default;
BlobReader::BlobReader(BlobReader&&) noexcept = default;
BlobReader& BlobReader::operator=(BlobReader&&) noexcept = default;

namespace {
BlobState& blobState(const std::shared_ptr<BlobState>& s)
{
    if (!s)
        throw UsageError("fbx: the blob is closed");
    return *s;
}
} // namespace

int64_t BlobReader::totalLength()
{
    return blobLength(blobState(s_));
}

bool BlobReader::read(std::string& out, size_t max)
{
    // At least one byte is asked for, because a read of 0 bytes would return false and look like
    // the end of the blob.
    return getBytes(blobState(s_), out, std::max<size_t>(1, max));
}

std::string BlobReader::readAll()
{
    return readRest(blobState(s_));
}

// May be called again, or after a detach, without effect; BlobWriter::close() throws in those
// cases, as it has an id to return.
void BlobReader::close()
{
    if (s_ && s_->blob)
        closeBlob(*s_);
}

BlobWriter::BlobWriter(Transaction& tx)
{
    s_ = openBlobState(tx.s_ ? tx.s_ : throw UsageError("fbx: the transaction is not active"),
                       ISC_QUAD{}, true);
}
// A writer dropped without close() cancels its blob through the state's destructor, so close() is
// what keeps the data.
BlobWriter::~BlobWriter() = default;
BlobWriter::BlobWriter(BlobWriter&&) noexcept = default;
BlobWriter& BlobWriter::operator=(BlobWriter&&) noexcept = default;

void BlobWriter::write(std::string_view bytes)
{
    putBytes(blobState(s_), bytes);
}

BlobId BlobWriter::close()
{
    BlobState& s = blobState(s_);
    closeBlob(s);
    return BlobId{uint32_t(s.id.gds_quad_high), uint32_t(s.id.gds_quad_low)};
}

// ---------------------------------------------------------------- client

std::string clientVersion()
{
    const unsigned v = util()->getClientVersion();
    // The major version stands above the low byte and the minor in it: 0x0400 gives "4.0".
    return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF);
}

namespace {

struct BeforeShutdown {
    std::mutex m;
    std::vector<std::function<void()>> work;
};

// Built on first use, so work can be registered even while other static objects are still being
// initialised.
BeforeShutdown& beforeShutdownWork()
{
    static BeforeShutdown a;
    return a;
}

} // namespace

void beforeShutdown(std::function<void()> work)
{
    BeforeShutdown& a = beforeShutdownWork();
    const std::lock_guard<std::mutex> l(a.m);
    a.work.push_back(std::move(work));
}

void shutdown()
{
    BeforeShutdown& a = beforeShutdownWork();
    std::vector<std::function<void()>> work;
    {
        // The list is taken out under the lock but run without it, so a callback may itself call
        // beforeShutdown() without blocking. Work added that way waits for another shutdown(), and
        // a second shutdown() does not repeat what has already run.
        const std::lock_guard<std::mutex> l(a.m);
        work.swap(a.work);
    }
    // Last registered runs first, so work that builds on something registered earlier is undone
    // before it. The client library is shut down after that, as the callbacks may still need it.
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        (*it)();
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

} // namespace fbx
