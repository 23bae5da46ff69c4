/*
 * Parses JSON answers within a nesting limit and converts single values to Qt types, refusing with
 * JsonError what does not fit. Parsing goes through parseBounded, which on malformed text either
 * returns a discarded value or raises; parseKind adds a check of the top-level kind. The typed
 * readers take one value each and share wrongKind and outOfRange, which put the member's name in
 * the text but not its value. Nothing is kept between calls.
 */
#include "net/Json.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace orvo::net {

// Stored as UTF-8, which text() relies on when it decodes what().
JsonError::JsonError(const QString& text) : std::runtime_error(text.toStdString()) {}

namespace {

QString tooDeepText()
{
    return QStringLiteral("A resposta do serviço tem mais de %1 níveis de aninhamento e foi recusada.")
        .arg(kMaxJsonDepth);
}

QString numberTooLargeText()
{
    return QStringLiteral("A resposta do serviço tem um número grande demais para ser lido e foi recusada.");
}

// The parser walks without recursion; the callback stops it at the first
// container past the limit (depth is that of the enclosing level). A number
// a double cannot hold (1e400) is valid JSON that cannot be kept: refused
// like a nesting too deep, never read as infinity or 0. The library's texts
// are English and quote the answer, which may hold a token.
Json parseBounded(const QByteArray& utf8, bool malformedRaises)
{
    // The top-level container starts at depth 0, so 64 nested levels pass and the start of the
    // 65th, at depth 64, throws. JsonError is not one of the library's exceptions, so it passes
    // both catch clauses below unchanged.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= kMaxJsonDepth)
            throw JsonError(tooDeepText());
        return true;
    };
    try {
        return Json::parse(utf8.begin(), utf8.end(), limit, true);
    } catch (const Json::parse_error& e) {
        // Empty input lands here too, since the library reports it as a syntax error. Only the
        // position goes into the text, not the library's message.
        if (!malformedRaises)
            return Json(Json::value_t::discarded);
        throw JsonError(QStringLiteral("A resposta do serviço não é um JSON válido (erro de sintaxe no caractere %1).")
                            .arg(e.byte));
    } catch (const Json::out_of_range&) {
        throw JsonError(numberTooLargeText());
    }
}

std::optional<Json> parseKind(const QByteArray& utf8, Json::value_t kind, const char* kindName)
{
    // Malformed text gives nullopt and valid JSON of another kind throws, so callers can tell the
    // two apart. A JsonError for depth or an oversized number passes through.
    Json v = parseOrNull(utf8);
    if (v.is_discarded())
        return std::nullopt;
    if (v.type() != kind)
        throw JsonCastError(std::string("Invalid class typecast: the JSON value is not ") + kindName);
    return v;
}

// Only "" and [] count as empty; null, false, 0 and {} do not, so ObjectToJSONObject keeps them.
bool isEmptyMember(const Json& v)
{
    return (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_array() && v.empty());
}

QString memberName(std::string_view member)
{
    return QString::fromUtf8(member.data(), qsizetype(member.size()));
}

QString kindOf(const Json& v)
{
    if (v.is_null())
        return QStringLiteral("nulo");
    if (v.is_boolean())
        return QStringLiteral("um valor lógico");
    if (v.is_string())
        return QStringLiteral("um texto");
    // Floats must be tested before is_number, which is true for them as well.
    if (v.is_number_float())
        return QStringLiteral("um número com casas decimais");
    if (v.is_number())
        return QStringLiteral("um número");
    if (v.is_object())
        return QStringLiteral("um objeto");
    return QStringLiteral("uma lista");
}

[[noreturn]] void wrongKind(std::string_view member, const char* expected, const Json& v)
{
    // One arg call fills all three places, so a percent sign inside an inserted text is not taken
    // for a place marker.
    throw JsonError(QStringLiteral("O valor de \"%1\" na resposta do serviço deveria ser %2, mas é %3.")
                        .arg(memberName(member), QString::fromUtf8(expected), kindOf(v)));
}

[[noreturn]] void outOfRange(std::string_view member, qint64 min, qint64 max)
{
    throw JsonError(QStringLiteral("O valor de \"%1\" na resposta do serviço está fora do intervalo aceito (%2 a %3).")
                        .arg(memberName(member))
                        .arg(min)
                        .arg(max));
}

bool isIntegerText(const QString& s)
{
    // A sign alone, or an empty text, has no digit left and is refused.
    qsizetype i = (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i)
        if (!s[i].isDigit() || s[i].unicode() > 127)
            return false;
    return true;
}

// Doubles hold every integer up to 2^53 exactly.
constexpr double kExactDouble = 9007199254740992.0;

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

// Rebuilds objects member by member in their order. Emptiness is tested before descending, so
// {"a":{"b":""}} becomes {"a":{}}, not {}. Array elements are cleaned inside but never dropped, so
// positions hold: ["",{"b":""}] becomes ["",{}].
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
    // Assigning to an existing member would leave it at its old place; erasing first moves it to
    // the end. The value must already be an object, as erase by key raises the library's
    // type_error on other kinds, null included.
    object.erase(key);
    object[key] = toStd(value);
}

Json parseOrNull(const QByteArray& utf8)
{
    return parseBounded(utf8, false);
}

Json parseAnswer(const QByteArray& utf8)
{
    return parseBounded(utf8, true);
}

// Walks with its own stack of node and enclosing depth, so a deep value cannot exhaust the call
// stack. For [[1]] the outer array gives 1, the inner one 2, and the scalar is skipped: the result
// is 2. An empty container still counts as one level.
int jsonDepth(const Json& v)
{
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> pending{{&v, 0}};
    while (!pending.empty()) {
        // Taken as a copy, because pop_back destroys the entry before it is used.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const Json& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

QString toQString(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    // Checked before dump, which recurses; a value built in code has not been through the parser's
    // limit.
    if (jsonDepth(v) > kMaxJsonDepth)
        throw JsonError(tooDeepText());
    return QString::fromStdString(v.dump());
}

std::string toStd(const QString& s)
{
    const QByteArray u = s.toUtf8();
    // The explicit size keeps text after an embedded null character.
    return std::string(u.constData(), size_t(u.size()));
}

// Brings each accepted form to a qint64 first, then applies min and max, both inclusive, once at
// the end. A wrong form reports the kind, and a number that does not fit reports the range.
qint64 jsonInteger(const Json& v, std::string_view member, qint64 min, qint64 max)
{
    qint64 n = 0;
    // Must come before is_number_integer, which is true for unsigned values too.
    // 9223372036854775808 is refused here, before the cast could turn it negative.
    if (v.is_number_unsigned()) {
        const quint64 u = v.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            outOfRange(member, min, max);
        n = qint64(u);
    } else if (v.is_number_integer()) {
        n = v.get<qint64>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // 77.0 and 1e3 are accepted as 77 and 1000; 77.5 is not an integer.
        if (!std::isfinite(d) || d != std::trunc(d))
            wrongKind(member, "um número inteiro", v);
        // Past this bound neighbouring integers share one double, so the number sent can no longer
        // be told. It also keeps the cast below within qint64.
        if (std::fabs(d) > kExactDouble)
            outOfRange(member, min, max);
        n = qint64(d);
    } else if (v.is_string()) {
        const QString s = QString::fromStdString(v.get<std::string>()).trimmed();
        if (!isIntegerText(s))
            wrongKind(member, "um número inteiro", v);
        bool ok = false;
        n = s.toLongLong(&ok);
        // The text is already known to be an optional sign and digits, so a failure here means
        // overflow.
        if (!ok)
            outOfRange(member, min, max);
    } else {
        wrongKind(member, "um número inteiro", v);
    }
    if (n < min || n > max)
        outOfRange(member, min, max);
    return n;
}

qint64 jsonId(const Json& v, std::string_view member)
{
    // With the full qint64 range the final check always passes; only values that do not fit the
    // type, or floats past 2^53, are out of range.
    return jsonInteger(v, member, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

QString jsonText(const Json& v, std::string_view member)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    // Numbers come back as the library writes them: 77 gives "77" and 1.50 gives "1.5".
    if (v.is_number())
        return QString::fromStdString(v.dump());
    wrongKind(member, "um texto", v);
}

bool jsonBool(const Json& v, std::string_view member)
{
    // No conversion is tried: 0, 1, "true" and null are all refused.
    if (!v.is_boolean())
        wrongKind(member, "verdadeiro ou falso", v);
    return v.get<bool>();
}

} // namespace orvo::net
