#pragma once
// JSON helpers shared by the service clients. Objects keep their member
// order (ordered_json), since the services' records are compared and
// logged in that order.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace orvo::net {

using Json = nlohmann::ordered_json;

// Valid JSON of the wrong kind.
class JsonCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// Helpers for reading answers.
Json parseOrNull(const QByteArray& utf8); // discarded (is_discarded()) when malformed
QString toQString(const Json& v);         // strings as they are, null as empty, else the JSON text
std::string toStd(const QString& s);      // UTF-8
// A service identifier: a JSON integer, or a text holding one; 0 otherwise.
qint64 jsonId(const Json& v);

} // namespace orvo::net
