#pragma once
// Exact Windows-1252 codec. The five bytes Windows leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081, U+008D, U+008F, U+0090 and
// U+009D and back, so scrambled codes round-trip byte for byte.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cp1252 {

// Raised when a text holds a character that cp1252 cannot store.
class EncodeError : public std::runtime_error {
public:
    EncodeError(char32_t ch, const std::string& message)
        : std::runtime_error(message), ch_(ch) {}
    char32_t character() const { return ch_; }

private:
    char32_t ch_;
};

// UTF-8 text to cp1252 bytes; throws EncodeError for a character outside
// cp1252 (the message is Portuguese and names the character) and for
// malformed UTF-8.
std::string fromUtf8(std::string_view utf8);

// The same without throwing: nullopt when the text cannot be stored.
std::optional<std::string> tryFromUtf8(std::string_view utf8);

// cp1252 bytes to UTF-8; every byte has a character, so this never fails.
std::string toUtf8(std::string_view bytes);

// The code point of one cp1252 byte, and the byte of a code point (-1 if none).
char32_t toUnicode(unsigned char byte);
int fromUnicode(char32_t ch);

} // namespace cp1252
