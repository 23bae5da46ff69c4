#pragma once
// Private pieces of fbx shared by its source files.
#include "db/fbx.h"

#include <firebird/Interface.h>

#include <atomic>

namespace fbx::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();

constexpr unsigned kWin1252 = 53;
constexpr unsigned kOctets = 1;

// How the server's message texts are encoded.
enum class TextKind { Guess, Win1252, Utf8 };

// A status vector reused for one attachment's calls (an attachment is used
// from one thread at a time).
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // Cleared and ready for the next call.
    Firebird::CheckStatusWrapper* operator()();
    bool failed() const;
    // Throws Error when the last call failed.
    void check(std::string_view operation, std::string_view sql = {});
    // The last call's error; one that means the connection is gone is kept.
    Error error(std::string_view operation, std::string_view sql = {});
    void setTextKind(TextKind kind) { kind_ = kind; }

    // The error that found the connection lost; null while it is not.
    const Error* lost() const { return lost_ ? &*lost_ : nullptr; }
    // Keeps the first such error and tells onLost about it.
    void markLost(const Error& e);
    void clearLost() { lost_.reset(); }
    std::function<void(const Error&)> onLost;

private:
    TextKind kind_ = TextKind::Guess;
    std::optional<Error> lost_;
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

Error makeError(const intptr_t* vector, std::string_view operation, std::string_view sql,
                TextKind kind);
std::string decodeServerText(std::string_view text, TextKind kind);

struct AttachmentState {
    Firebird::IAttachment* att = nullptr;
    ConnectParams params;
    Status status;
    std::vector<std::weak_ptr<TransactionState>> transactions;
    std::vector<std::weak_ptr<StatementState>> statements;
    std::vector<std::weak_ptr<BlobState>> blobs;
    std::atomic<int64_t> transactionsStarted{0}, readWriteStarted{0}, blobsOpened{0};

    ~AttachmentState();
    // Throws UsageError when detached, and the kept Error once the
    // connection was found lost.
    Firebird::IAttachment* handle();
    void shutdownChildren();
    void detach(bool ignoreErrors);
};

struct TransactionState {
    std::shared_ptr<AttachmentState> att;
    Firebird::ITransaction* tra = nullptr;

    ~TransactionState();
    Firebird::ITransaction* handle();
    bool active() const { return tra != nullptr; }
    void commit();
    void rollback();
    void abandon(); // rolls back, errors ignored
};

std::shared_ptr<TransactionState> beginTransaction(const std::shared_ptr<AttachmentState>& att,
                                                   const TxOptions& options);

struct BlobState {
    std::shared_ptr<AttachmentState> att;
    std::shared_ptr<TransactionState> tx;
    Firebird::IBlob* blob = nullptr;
    ISC_QUAD id{};

    ~BlobState();
    void abandon(); // cancels/closes, errors ignored
};

// Whole blob I/O used by statements for Load mode and bound values.
std::string readBlob(const std::shared_ptr<TransactionState>& tx, ISC_QUAD id);
ISC_QUAD writeBlob(const std::shared_ptr<TransactionState>& tx, std::string_view bytes);

template <class T> void prune(std::vector<std::weak_ptr<T>>& list)
{
    if (list.size() < 16 || list.size() % 16 != 0)
        return;
    std::erase_if(list, [](const std::weak_ptr<T>& w) { return w.expired(); });
}

// Length of the string literal, quoted identifier or comment at s[i]; 0 when
// none starts there.
size_t quotedOrCommentLength(std::string_view s, size_t i);

void abandonStatement(StatementState& s); // frees the statement, errors ignored

// The statement text with every ":NAME" replaced by "?".
struct ParsedSql {
    std::string sql;
    std::vector<std::string> names;  // distinct, upper case, first-use order
    std::vector<size_t> slotNames;   // name index for every "?" made from a name
    size_t positional = 0;           // "?" written by the caller
};
ParsedSql parseParams(std::string_view sql);

// The decimal number in text ("-12.345", no exponent) rounded half away from
// zero to scale, as a scaled integer.
enum class Rounding { Ok, OutOfRange, NotANumber };
Rounding roundToScale(std::string_view text, int scale, int64_t& out);
// The double at the scale as Firebird converts it; false when it is not
// finite or does not fit in 64 bits.
bool scaledDouble(double v, int scale, int64_t& out);

std::string upperAscii(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace fbx::detail
