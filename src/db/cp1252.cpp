/*
 * Converts text between UTF-8 and the single bytes of WIN1252. fromUtf8 and tryFromUtf8 share the
 * path through decodeUtf8 and fromUnicode and differ in how they fail: one throws EncodeError with
 * a Portuguese message, the other returns nullopt. toUtf8 cannot meet an unmapped byte, because
 * kUtf8 is filled for all 256 at compile time. kHigh serves both directions, so a change there
 * alters reading and writing together.
 */
#include "db/cp1252.h"

#include <cstdio>

namespace cp1252 {
namespace {

// 0x80..0x9F; the rest of the bytes are their own code points (Latin-1).
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Expects a valid code point and does not check it; describe passes one that decodeUtf8 has
// accepted. 0xE7 takes the second branch and gives C3 A7.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns false when malformed.
bool decodeUtf8(std::string_view s, size_t& i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (b0 < 0x80) {
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        cp = b0 & 0x1F;
        extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
        cp = b0 & 0x0F;
        extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
        cp = b0 & 0x07;
        extra = 3;
    } else {
        // A continuation byte cannot start a sequence, so it is refused here.
        return false;
    }
    // The last byte needed is at i + extra; a sequence cut off by the end of the text is refused
    // before it is read.
    if (extra > 0 && i + extra >= s.size())
        return false;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest value for each length rejects overlong forms: C0 80 decodes to 0 with one extra
    // byte, below 0x80. Surrogates and values above 0x10FFFF are refused too.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // i moves only on success, so after a failure it still points at the bad sequence.
    i += extra + 1;
    return true;
}

std::string describe(char32_t cp)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
    std::string shown;
    appendUtf8(shown, cp);
    return "O texto contém o caractere \"" + shown + "\" (" + code
        + "), que o banco de dados (WIN1252) não pode gravar. Remova-o ou troque-o e tente novamente.";
}

} // namespace

char32_t toUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : char32_t(byte);
}

int fromUnicode(char32_t ch)
{
    // Code points 0x80 to 0x9F are left to the table: U+0080 is not in it and gives -1, while
    // U+0081 is found at 1 and gives 0x81.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == ch)
            return 0x80 + k;
    return -1;
}

// One character that cannot be stored rejects the whole text; an empty text gives an empty string,
// not nullopt.
std::optional<std::string> tryFromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        if (!decodeUtf8(utf8, i, cp))
            return std::nullopt;
        const int b = fromUnicode(cp);
        if (b < 0)
            return std::nullopt;
        out += char(b);
    }
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        // No code point was decoded here, so the exception carries the replacement character
        // 0xFFFD.
        if (!decodeUtf8(utf8, i, cp))
            throw EncodeError(0xFFFD, "O texto não está em UTF-8 válido e não pode ser gravado no banco de dados.");
        const int b = fromUnicode(cp);
        if (b < 0)
            throw EncodeError(cp, describe(cp));
        out += char(b);
    }
    return out;
}

namespace {

// The UTF-8 form of every byte: its length and up to three bytes.
struct Utf8Table {
    unsigned char length[256];
    unsigned char bytes[256][3];
    // Zeroing both arrays lets the constructor run at compile time and gives the unused bytes of
    // short entries a defined value.
    constexpr Utf8Table() : length(), bytes()
    {
        for (int b = 0; b < 256; ++b) {
            // Repeats the mapping of toUnicode, which is not constexpr; the two must stay in step.
            const char32_t cp = (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char32_t(b);
            if (cp < 0x80) {
                length[b] = 1;
                bytes[b][0] = static_cast<unsigned char>(cp);
            } else if (cp < 0x800) {
                length[b] = 2;
                bytes[b][0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
                bytes[b][1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            } else {
                // Three bytes are enough, since the values in kHigh stay below 0x10000. Byte 0x80
                // maps to 0x20AC and gives E2 82 AC.
                length[b] = 3;
                bytes[b][0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
                bytes[b][1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                bytes[b][2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            }
        }
    }
};
constexpr Utf8Table kUtf8;

} // namespace

std::string toUtf8(std::string_view bytes)
{
    // One pass into room for the longest result, cut to size after.
    std::string out(bytes.size() * 3, '\0');
    char* o = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            *o++ = ch;
            continue;
        }
        const unsigned char* u = kUtf8.bytes[b];
        // Three bytes are copied without a test of the length, and o advances by the real length,
        // so the next character overwrites the surplus. After n input bytes o is at most 3n, which
        // keeps these writes inside the buffer.
        o[0] = char(u[0]);
        o[1] = char(u[1]);
        o[2] = char(u[2]);
        o += kUtf8.length[b];
    }
    out.resize(size_t(o - out.data()));
    // 100000 ASCII bytes leave room for 300000, above the limit of 150000, so the string is
    // shrunk; short texts skip the extra copy.
    if (out.size() > 65536 && out.capacity() > out.size() + out.size() / 2)
        out.shrink_to_fit(); // a long text blob keeps no spare room
    return out;
}

} // namespace cp1252
