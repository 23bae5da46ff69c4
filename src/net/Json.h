#pragma once
// JSON helpers shared by the service clients. Objects keep their member
// order (ordered_json), since the services' records are compared and
// logged in that order.
//
// Answers from outside are bounded and typed: a parse refuses more than
// kMaxJsonDepth levels of nesting (the library's dump, copy and compare
// recurse), and the typed readers refuse a value of the wrong kind or out
// of range instead of reading it as 0.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace orvo::net {

using Json = nlohmann::ordered_json;

// Far deeper than any service record; small enough for a recursive walk.
constexpr int kMaxJsonDepth = 64;

// Valid JSON of the wrong kind.
class JsonCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer refused: nested too deep, or a member of the wrong type or out
// of range. The Portuguese text names the member, never its value.
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const QString& text);
    QString text() const { return QString::fromUtf8(what()); }
};

struct TJSONHelpers {
    // The object; nothing when the text is no valid JSON; JsonCastError
    // when it is valid JSON of another kind.
    static std::optional<Json> ParseJSONObject(const QString& text);
    static std::optional<Json> ParseJSONObject(const QByteArray& utf8);
    static std::optional<Json> ParseJSONArray(const QString& text);
    static std::optional<Json> ParseJSONArray(const QByteArray& utf8);
    // The serialised record without its empty texts and empty arrays (at
    // every level).
    static Json ObjectToJSONObject(Json record);
    template <class Record>
    static Json ObjectToJSONObject(const Record& record)
    {
        return ObjectToJSONObject(record.toJson());
    }
    // Removes the member when present and adds it, with the text, at the end.
    static void ReplacePair(Json& object, const QString& name, const QString& value);
};

// Parsing answers; both raise JsonError past kMaxJsonDepth and for a number
// a double cannot hold (1e400), in Portuguese, quoting nothing of the answer.
Json parseOrNull(const QByteArray& utf8); // discarded (is_discarded()) when malformed
Json parseAnswer(const QByteArray& utf8); // JsonError (Portuguese, no part of the answer) when malformed

// Levels of nesting (a scalar is 0), counted without recursion.
int jsonDepth(const Json& v);

QString toQString(const Json& v); // strings as they are, null as empty, else the JSON text (depth-checked)
std::string toStd(const QString& s); // UTF-8

// Typed reading of a member's value; `member` names it in the error. A
// number may come as a text holding it ("77"); a fraction, a text that is
// no number, null, a Boolean, an object, an array or a value out of range
// raise JsonError.
qint64 jsonInteger(const Json& v, std::string_view member, qint64 min, qint64 max);
qint64 jsonId(const Json& v, std::string_view member = "id"); // 64-bit
// A text: strings as they are, numbers in decimal, null as empty.
QString jsonText(const Json& v, std::string_view member);
bool jsonBool(const Json& v, std::string_view member);

} // namespace orvo::net
