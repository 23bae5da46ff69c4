// Row storage of the datasets: the values of one row in a single heap block.
// Long texts and bytes (documents, long memos) live outside the block in a
// shared buffer, so copying or re-packing a row never copies them.
#include "data/DataSet.h"

#include <cstring>

namespace orvo {
namespace {

// Block layout: u32 count, u32 text bytes, count type bytes (padded to 8),
// count u64 payloads, then the texts kept in the block. The payload of an
// out-of-line value is a QByteArray* owned by the block.
enum Tag : unsigned char {
    // The numbers from tDecimal on carry a decimal's scale as well as its kind. A new kind needs
    // its own case in PackedRow::operator[], because the default there reads any tag without one
    // as a decimal.
    tNull, tBool, tInt, tDouble, tDate, tTime, tTimestamp, tText, tBytes, tBlob, tTextShared, tBytesShared,
    tDecimal = 32
};

// Values of this size or more are kept out of the block.
constexpr size_t kOutOfLine = 1024;

// Finds the parts of a block from its two counts. With 3 values and 5 bytes of text, the type
// bytes start at 8 and are padded to 8 bytes, the payloads start at 16, the texts at 40, and the
// block takes 45 bytes.
struct Layout {
    uint32_t count, textBytes;
    // Rounds up to a multiple of 8: 3 gives 8, 8 stays 8, 9 gives 16.
    static size_t tagsSize(uint32_t n) { return (n + 7) & ~size_t(7); }
    size_t payloadOffset() const { return 8 + tagsSize(count); }
    size_t textOffset() const { return payloadOffset() + size_t(count) * 8; }
    size_t total() const { return textOffset() + textBytes; }
};

Layout layoutOf(const unsigned char* b)
{
    Layout l;
    std::memcpy(&l.count, b, 4);
    std::memcpy(&l.textBytes, b + 4, 4);
    return l;
}

// Does no range check, so i must be below the block's count.
uint64_t payloadAt(const unsigned char* b, const Layout& l, size_t i)
{
    uint64_t p;
    std::memcpy(&p, b + l.payloadOffset() + i * 8, 8);
    return p;
}

void setPayload(unsigned char* b, const Layout& l, size_t i, uint64_t p)
{
    std::memcpy(b + l.payloadOffset() + i * 8, &p, 8);
}

// An inline payload is a position, offset << 32 | length, within the block's text area. Changing
// such a value can move the texts after it, so put() rebuilds the block for it.
bool isInline(unsigned char tag)
{
    return tag == tText || tag == tBytes;
}

// A shared payload is an owning pointer: whatever drops or overwrites it must delete the buffer
// exactly once, since freeing the block's bytes does not.
bool isShared(unsigned char tag)
{
    return tag == tTextShared || tag == tBytesShared;
}

QByteArray* sharedOf(uint64_t p)
{
    return reinterpret_cast<QByteArray*>(uintptr_t(p));
}

uint64_t sharedPayload(QByteArray* q)
{
    return uint64_t(uintptr_t(q));
}

// Day takes the low 5 bits, month the next 4, and the year starts at bit 9. 15/03/2024 becomes
// 2024 * 512 + 3 * 32 + 15 = 1036399.
uint64_t packDate(const fbx::Date& d)
{
    return (uint64_t(uint32_t(d.year)) << 9) | (uint64_t(d.month) << 5) | uint64_t(d.day);
}

fbx::Date unpackDate(uint64_t p)
{
    return {int(p >> 9), int((p >> 5) & 15), int(p & 31)};
}

// Seconds of the day times 10000, plus the fraction, which must stay below 10000 or it would spill
// into the seconds. 13:45:30 with fraction 1234 gives 49530 * 10000 + 1234 = 495301234. The last
// instant of a day gives 863999999, so a time fits the 32 low bits that a timestamp leaves for it.
uint64_t packTime(const fbx::Time& t)
{
    return uint64_t(((t.hour * 60 + t.minute) * 60 + t.second)) * 10000 + uint64_t(t.fraction);
}

fbx::Time unpackTime(uint64_t p)
{
    const int fraction = int(p % 10000);
    int s = int(p / 10000);
    return {s / 3600, (s / 60) % 60, s % 60, fraction};
}

// The pointer leads into v itself and is valid only while v lives unchanged; null means the value
// has no text part.
const std::string* textOf(const fbx::Value& v)
{
    if (auto* s = std::get_if<std::string>(&v.storage()))
        return s;
    if (auto* b = std::get_if<fbx::Bytes>(&v.storage()))
        return &b->data;
    return nullptr;
}

// The type byte and payload of a value that has no text part.
std::pair<unsigned char, uint64_t> encodeFixed(const fbx::Value& v)
{
    struct Visitor {
        std::pair<unsigned char, uint64_t> operator()(std::monostate) const { return {tNull, 0}; }
        std::pair<unsigned char, uint64_t> operator()(bool b) const { return {tBool, b ? 1u : 0u}; }
        std::pair<unsigned char, uint64_t> operator()(int64_t i) const { return {tInt, uint64_t(i)}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Decimal& d) const
        {
            // The scale travels in the tag, so the payload keeps all 64 bits of the number.
            // 123.45, held as 12345 with scale -2, gets tag 34, and reading it back gives -(34 -
            // 32) = -2.
            return {static_cast<unsigned char>(tDecimal - d.scale), uint64_t(d.value)};
        }
        std::pair<unsigned char, uint64_t> operator()(double d) const
        {
            uint64_t u;
            std::memcpy(&u, &d, 8);
            return {tDouble, u};
        }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Date& d) const { return {tDate, packDate(d)}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Time& t) const { return {tTime, packTime(t)}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Timestamp& t) const
        {
            return {tTimestamp, (packDate(t.date) << 32) | packTime(t.time)};
        }
        // Slot::of handles texts and bytes before it gets here; these two overloads are needed
        // because std::visit must accept every alternative.
        std::pair<unsigned char, uint64_t> operator()(const std::string&) const { return {tText, 0}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Bytes&) const { return {tBytes, 0}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::BlobId& b) const
        {
            return {tBlob, (uint64_t(b.high) << 32) | b.low};
        }
    };
    return std::visit(Visitor{}, v.storage());
}

} // namespace

// One value on its way into a block: fixed, a text to copy into the block,
// or a shared buffer the block takes over.
struct PackedRow::Slot {
    // A slot has no destructor and owns nothing by itself: text is a view of someone else's bytes,
    // and a shared payload is a bare pointer that must end up in a block or be discarded.
    unsigned char tag = tNull;
    uint64_t payload = 0;
    std::string_view text;

    static Slot of(const fbx::Value& v)
    {
        Slot s;
        if (const std::string* t = textOf(v)) {
            const bool bytes = v.is<fbx::Bytes>();
            // 1023 bytes still go into the block, 1024 go to a shared buffer. The inline case only
            // keeps a view, so v must outlive the slot until build() has copied it.
            if (t->size() >= kOutOfLine) {
                s.tag = bytes ? tBytesShared : tTextShared;
                s.payload = sharedPayload(new QByteArray(t->data(), qsizetype(t->size())));
            } else {
                s.tag = bytes ? tBytes : tText;
                s.text = *t;
            }
            return s;
        }
        const auto [tag, payload] = encodeFixed(v);
        s.tag = tag;
        s.payload = payload;
        return s;
    }
    // For a slot whose buffer no block took over. Resetting the tag makes a second call harmless.
    void discard()
    {
        if (isShared(tag))
            delete sharedOf(payload);
        tag = tNull;
    }
};

// Sizes the block first, then fills it in one pass. The allocation is the step that can fail, and
// it comes before any slot is used, so on an exception the buffers still belong to the caller;
// once it returns, they belong to the new block.
std::unique_ptr<unsigned char[]> PackedRow::build(std::vector<Slot>& parts)
{
    Layout l{uint32_t(parts.size()), 0};
    for (const Slot& s : parts)
        l.textBytes += uint32_t(s.text.size());
    auto block = std::make_unique<unsigned char[]>(l.total());
    unsigned char* b = block.get();
    std::memcpy(b, &l.count, 4);
    std::memcpy(b + 4, &l.textBytes, 4);
    uint32_t offset = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Slot& s = parts[i];
        uint64_t payload = s.payload;
        if (isInline(s.tag)) {
            std::memcpy(b + l.textOffset() + offset, s.text.data(), s.text.size());
            // For the texts "ab" and "xyz" the payloads hold offset 0 with length 2, then offset 2
            // with length 3.
            payload = (uint64_t(offset) << 32) | uint64_t(s.text.size());
            offset += uint32_t(s.text.size());
        }
        b[8 + i] = s.tag;
        setPayload(b, l, i, payload);
    }
    return block;
}

PackedRow::PackedRow(const std::vector<fbx::Value>& values)
{
    if (values.empty())
        return;
    std::vector<Slot> parts;
    // With the room reserved, push_back cannot fail between the creation of a slot's shared buffer
    // and its arrival in parts, where the handler below can find it.
    parts.reserve(values.size());
    try {
        for (const fbx::Value& v : values)
            parts.push_back(Slot::of(v));
        block_ = build(parts);
    } catch (...) {
        for (Slot& s : parts)
            s.discard();
        throw;
    }
}

PackedRow::PackedRow(const PackedRow& o)
{
    *this = o;
}

// Drops the old values first, so a copy that fails leaves this row empty rather than as it was.
PackedRow& PackedRow::operator=(const PackedRow& o)
{
    if (this == &o)
        return *this;
    release();
    if (!o.block_)
        return *this;
    const size_t n = o.bytes();
    auto copy = std::make_unique<unsigned char[]>(n);
    // Right after this the copy holds o's own buffer pointers; each must be replaced before the
    // copy may be released, or o's buffers would be deleted.
    std::memcpy(copy.get(), o.block_.get(), n);
    // The copy shares the out-of-line buffers (each QByteArray shares its data).
    unsigned char* b = copy.get();
    const Layout l = layoutOf(b);
    for (size_t i = 0; i < l.count; ++i) {
        if (!isShared(b[8 + i]))
            continue;
        try {
            setPayload(b, l, i, sharedPayload(new QByteArray(*sharedOf(payloadAt(b, l, i)))));
        } catch (...) {
            // From i on the pointers are still o's. Marking them null lets release() delete just
            // the ones already duplicated. The release is explicit because a copy constructor that
            // throws never runs the destructor.
            for (size_t k = i; k < l.count; ++k)
                b[8 + k] = tNull;
            block_ = std::move(copy);
            release();
            throw;
        }
    }
    block_ = std::move(copy);
    return *this;
}

PackedRow& PackedRow::operator=(PackedRow&& o) noexcept
{
    if (this != &o) {
        // Moving the block alone would free the old bytes but leak the buffers they point to.
        // Afterwards o has no block and counts zero values.
        release();
        block_ = std::move(o.block_);
    }
    return *this;
}

PackedRow::~PackedRow()
{
    release();
}

// The buffers go before the block, since their addresses are stored in it.
void PackedRow::release()
{
    if (!block_)
        return;
    unsigned char* b = block_.get();
    const Layout l = layoutOf(b);
    for (size_t i = 0; i < l.count; ++i)
        if (isShared(b[8 + i]))
            delete sharedOf(payloadAt(b, l, i));
    block_.reset();
}

size_t PackedRow::size() const
{
    return block_ ? layoutOf(block_.get()).count : 0;
}

size_t PackedRow::bytes() const
{
    return block_ ? layoutOf(block_.get()).total() : 0;
}

bool PackedRow::isNull(size_t i) const
{
    if (i >= size())
        throw std::out_of_range("PackedRow::isNull");
    // Looks at the type byte alone, so asking about a long document copies nothing.
    return block_[8 + i] == tNull;
}

fbx::Value PackedRow::at(size_t i) const
{
    if (i >= size())
        throw std::out_of_range("PackedRow::at");
    return (*this)[i];
}

// Unchecked: the row must have a block and i must be below size(); at() is the checked form. A
// long value is copied in full here, which sharedAt() avoids.
fbx::Value PackedRow::operator[](size_t i) const
{
    const unsigned char* b = block_.get();
    const Layout l = layoutOf(b);
    const unsigned char tag = b[8 + i];
    const uint64_t p = payloadAt(b, l, i);
    switch (tag) {
    case tNull: return {};
    case tBool: return p != 0;
    case tInt: return int64_t(p);
    case tDouble: {
        double d;
        std::memcpy(&d, &p, 8);
        return d;
    }
    case tDate: return unpackDate(p);
    case tTime: return unpackTime(p);
    case tTimestamp: return fbx::Timestamp{unpackDate(p >> 32), unpackTime(p & 0xFFFFFFFFu)};
    case tText:
    case tBytes: {
        std::string text(reinterpret_cast<const char*>(b + l.textOffset() + (p >> 32)), size_t(p & 0xFFFFFFFFu));
        return tag == tText ? fbx::Value(std::move(text)) : fbx::Value(fbx::Bytes{std::move(text)});
    }
    case tTextShared:
    case tBytesShared: {
        const QByteArray& q = *sharedOf(p);
        std::string text(q.constData(), size_t(q.size()));
        return tag == tTextShared ? fbx::Value(std::move(text)) : fbx::Value(fbx::Bytes{std::move(text)});
    }
    case tBlob: return fbx::BlobId{uint32_t(p >> 32), uint32_t(p)};
    default: return fbx::Decimal{int64_t(p), -(int(tag) - tDecimal)};
    }
}

// The buffer stays the row's: the pointer is good until that value is replaced or the row is
// released. A position out of range gives null instead of throwing, and binary is written only
// when a shared value is found.
const QByteArray* PackedRow::sharedAt(size_t i, bool* binary) const
{
    if (i >= size())
        return nullptr;
    const unsigned char tag = block_[8 + i];
    if (!isShared(tag))
        return nullptr;
    if (binary)
        *binary = tag == tBytesShared;
    return sharedOf(payloadAt(block_.get(), layoutOf(block_.get()), i));
}

// Takes over the buffer of s. The callers have already checked the block and the range of i.
void PackedRow::put(size_t i, Slot s)
{
    unsigned char* b = block_.get();
    const Layout l = layoutOf(b);
    const unsigned char old = b[8 + i];
    if (!isInline(old) && !isInline(s.tag)) {
        // In place: no text of the block moves.
        if (isShared(old))
            delete sharedOf(payloadAt(b, l, i));
        b[8 + i] = s.tag;
        setPayload(b, l, i, s.payload);
        return;
    }
    // These slots only borrow from the old block, both its texts and its buffers, so it has to
    // stay intact until build() has copied them.
    std::vector<Slot> parts(l.count);
    for (size_t j = 0; j < l.count; ++j) {
        if (j == i) {
            parts[j] = s;
            continue;
        }
        Slot& t = parts[j];
        t.tag = b[8 + j];
        t.payload = payloadAt(b, l, j);
        if (isInline(t.tag))
            t.text = std::string_view(reinterpret_cast<const char*>(b + l.textOffset() + (t.payload >> 32)),
                                      size_t(t.payload & 0xFFFFFFFFu));
    }
    std::unique_ptr<unsigned char[]> next;
    try {
        next = build(parts);
    } catch (...) {
        // Only the new value's buffer is discarded; the others still belong to the old block,
        // which stays in place.
        s.discard();
        throw;
    }
    // The new block took over the shared buffers of the other values.
    if (isShared(old))
        delete sharedOf(payloadAt(b, l, i));
    // Frees just the old block's bytes. Calling release() here would delete buffers that the new
    // block now points to.
    block_ = std::move(next);
}

// Replaces an existing value; a row never grows this way, and one without a block throws.
void PackedRow::set(size_t i, const fbx::Value& v)
{
    if (!block_ || i >= size())
        throw std::out_of_range("PackedRow::set");
    put(i, Slot::of(v));
}

void PackedRow::setShared(size_t i, const QByteArray& bytes)
{
    if (!block_ || i >= size())
        throw std::out_of_range("PackedRow::set");
    // Keeps the size rule of Slot::of, so short bytes are stored in the block as well.
    if (size_t(bytes.size()) < kOutOfLine) {
        set(i, fbx::Bytes{bytes.toStdString()});
        return;
    }
    Slot s;
    s.tag = tBytesShared;
    // Copying a QByteArray shares its data, so the document itself is not duplicated. The value is
    // marked as bytes, never as text.
    s.payload = sharedPayload(new QByteArray(bytes));
    put(i, s);
}

// Gives independent copies, long values included; a row without a block gives an empty list.
std::vector<fbx::Value> PackedRow::unpack() const
{
    std::vector<fbx::Value> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        out.push_back((*this)[i]);
    return out;
}

} // namespace orvo
