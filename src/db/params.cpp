// The ":NAME" scanner: named parameters become "?" for Firebird.
#include "db/fbx_internal.h"

#include <algorithm>

namespace fbx::detail {
namespace {

// Turns SQL text into a ParsedSql in one left-to-right pass, with no state kept between calls.
// parseParams first looks at the leading words to decide whether a colon may start a name at all,
// then copies the text, asking quotedOrCommentLength at each token start for a stretch to pass
// through untouched. parameterNames runs the same pass and keeps just the names, so it too throws
// when the two parameter styles are mixed.
bool isIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

} // namespace

// The caller must pass i < s.size(), since s[i] is read unchecked. An unterminated literal or
// comment runs to the end of the text, so a scanner adding the result never passes the end.
size_t quotedOrCommentLength(std::string_view s, size_t i)
{
    const size_t n = s.size();
    const char c = s[i];
    const char next = i + 1 < n ? s[i + 1] : '\0';
    if (c == '\'' || c == '"') {
        size_t j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // A doubled quote stays inside the literal: 'it''s' gives 7, not 4.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return n - i;
    }
    // The q must not end a longer word. The literal closes at the matching delimiter followed by a
    // quote, so q'(it's)' gives 9 and its inner quote ends nothing.
    if ((c == 'q' || c == 'Q') && next == '\'' && i + 2 < n
        && (i == 0 || !isIdentChar(s[i - 1]))) {
        const char open = s[i + 2];
        const char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}'
                         : open == '<' ? '>' : open;
        for (size_t j = i + 3; j + 1 < n; ++j)
            if (s[j] == close && s[j + 1] == '\'')
                return j + 2 - i;
        return n - i;
    }
    if (c == '-' && next == '-') {
        // The newline is left out of the length and is then handled as ordinary whitespace.
        const size_t e = s.find('\n', i);
        return (e == std::string_view::npos ? n : e) - i;
    }
    if (c == '/' && next == '*') {
        const size_t e = s.find("*/", i + 2);
        return (e == std::string_view::npos ? n : e + 2) - i;
    }
    return 0;
}

namespace {

size_t skippedLength(std::string_view s, size_t i)
{
    return quotedOrCommentLength(s, i);
}

// The first words of the statement, upper case, skipping comments.
std::vector<std::string> leadingWords(std::string_view s, size_t count)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size() && words.size() < count) {
        // A plain quote falls through to the break below, because a literal or quoted identifier
        // ends the leading words.
        if (const size_t k = skippedLength(s, i); k > 0 && s[i] != '\'' && s[i] != '"') {
            i += k;
        } else if (isIdentStart(s[i])) {
            size_t j = i;
            while (j < s.size() && isIdentChar(s[j]))
                ++j;
            words.push_back(upperAscii(s.substr(i, j - i)));
            i = j;
        } else if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
            ++i;
        } else {
            break;
        }
    }
    return words;
}

// DDL and PSQL bodies use ":name" for their own variables.
bool namesAllowed(const std::vector<std::string>& words)
{
    static const char* const kNoParams[] = {"CREATE", "ALTER", "RECREATE", "DROP", "DECLARE",
                                            "GRANT", "REVOKE", "COMMENT", "SET"};
    if (words.empty())
        return true;
    return std::none_of(std::begin(kNoParams), std::end(kNoParams),
                        [&](const char* w) { return words[0] == w; });
}

} // namespace

ParsedSql parseParams(std::string_view sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const auto words = leadingWords(sql, 2);
    bool names = namesAllowed(words);
    const bool executeBlock = words.size() == 2 && words[0] == "EXECUTE" && words[1] == "BLOCK";
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
        const char c = sql[i];
        if (const size_t k = skippedLength(sql, i); k > 0) {
            out.sql.append(sql.substr(i, k));
            i += k;
        } else if (isIdentStart(c)) {
            size_t j = i;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const std::string_view word = sql.substr(i, j - i);
            // An EXECUTE BLOCK takes parameters only in its header.
            if (executeBlock && equalsNoCase(word, "AS"))
                names = false;
            out.sql.append(word);
            i = j;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            // Both colons are consumed together; otherwise the second one in a::b would be taken
            // as the start of :b.
            out.sql.append("::");
            i += 2;
        } else if (c == ':' && names && i + 1 < n && isIdentStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const std::string name = upperAscii(sql.substr(i + 1, j - i - 1));
            auto it = std::find(out.names.begin(), out.names.end(), name);
            if (it == out.names.end())
                it = out.names.insert(out.names.end(), name);
            // One entry per use, so repeats share an index: ":a, :b, :A" gives names A, B and
            // slots 0, 1, 0.
            out.slotNames.push_back(size_t(it - out.names.begin()));
            out.sql += '?';
            i = j;
        } else {
            if (c == '?')
                ++out.positional;
            out.sql += c;
            ++i;
        }
    }
    // Checked after the whole text is read, since slotNames has no entry for a caller's "?" and
    // could not be matched to marker positions.
    if (!out.slotNames.empty() && out.positional > 0)
        throw UsageError("fbx: a statement uses either :NAME or ? parameters, not both");
    return out;
}

} // namespace fbx::detail

namespace fbx {

std::vector<std::string> parameterNames(std::string_view sql)
{
    return detail::parseParams(sql).names;
}

} // namespace fbx
