#include "net/Json.h"

namespace orvo::net {

namespace {

std::optional<Json> parseKind(const QByteArray& utf8, Json::value_t kind, const char* kindName)
{
    Json v = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (v.is_discarded())
        return std::nullopt;
    if (v.type() != kind)
        throw JsonCastError(std::string("Invalid class typecast: the JSON value is not ") + kindName);
    return v;
}

bool isEmptyMember(const Json& v)
{
    return (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_array() && v.empty());
}

} // namespace

std::optional<Json> TJSONHelpers::ParseJSONObject(const QString& text)
{
    return ParseJSONObject(text.toUtf8());
}

std::optional<Json> TJSONHelpers::ParseJSONObject(const QByteArray& utf8)
{
    return parseKind(utf8, Json::value_t::object, "an object");
}

std::optional<Json> TJSONHelpers::ParseJSONArray(const QString& text)
{
    return ParseJSONArray(text.toUtf8());
}

std::optional<Json> TJSONHelpers::ParseJSONArray(const QByteArray& utf8)
{
    return parseKind(utf8, Json::value_t::array, "an array");
}

Json TJSONHelpers::ObjectToJSONObject(Json record)
{
    if (record.is_object()) {
        Json out = Json::object();
        for (auto& [name, value] : record.items()) {
            if (isEmptyMember(value))
                continue;
            out[name] = ObjectToJSONObject(std::move(value));
        }
        return out;
    }
    if (record.is_array()) {
        for (auto& e : record)
            e = ObjectToJSONObject(std::move(e));
    }
    return record;
}

void TJSONHelpers::ReplacePair(Json& object, const QString& name, const QString& value)
{
    const std::string key = toStd(name);
    object.erase(key);
    object[key] = toStd(value);
}

Json parseOrNull(const QByteArray& utf8)
{
    return Json::parse(utf8.begin(), utf8.end(), nullptr, false);
}

QString toQString(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

std::string toStd(const QString& s)
{
    const QByteArray u = s.toUtf8();
    return std::string(u.constData(), size_t(u.size()));
}

qint64 jsonId(const Json& v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned())
        return qint64(v.get<quint64>());
    if (v.is_string()) {
        bool ok = false;
        const qint64 id = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? id : 0;
    }
    return 0;
}

} // namespace orvo::net
