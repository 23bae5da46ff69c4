// The JSON helpers.
#include "net/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using namespace orvo::net;

// A reader has three outcomes: the value when the text's root is of the kind asked for, an empty
// optional when the text is not JSON ("abc", or "[1," cut short), and JsonCastError when it is
// valid JSON with the other kind of root.
TEST(NetJson, ParseGivesTheKindAskedForNothingOrACastError)
{
    EXPECT_EQ(TJSONHelpers::ParseJSONObject(QStringLiteral(R"({"a":1})"))->dump(), R"({"a":1})");
    EXPECT_FALSE(TJSONHelpers::ParseJSONObject(QStringLiteral("abc")).has_value());
    EXPECT_THROW(TJSONHelpers::ParseJSONObject(QStringLiteral("[1]")), JsonCastError);
    EXPECT_EQ(TJSONHelpers::ParseJSONArray(QStringLiteral("[1,2]"))->size(), 2u);
    EXPECT_FALSE(TJSONHelpers::ParseJSONArray(QStringLiteral("[1,")).has_value());
    EXPECT_THROW(TJSONHelpers::ParseJSONArray(QStringLiteral("{}")), JsonCastError);
}

TEST(NetJson, ReplacePairMovesTheMemberToTheEnd)
{
    Json o = Json::parse(R"({"a":1,"b":2})");
    // Replacing is a removal followed by an append, so "a" goes from before "b" to after it. The
    // new value is stored as text: the number 1 becomes the string "3".
    TJSONHelpers::ReplacePair(o, QStringLiteral("a"), QStringLiteral("3"));
    EXPECT_EQ(o.dump(), R"({"b":2,"a":"3"})");
    TJSONHelpers::ReplacePair(o, QStringLiteral("c"), QStringLiteral("ção"));
    EXPECT_EQ(o.dump(), R"({"b":2,"a":"3","c":"ção"})");
}

TEST(NetJson, ObjectToJsonLeavesOutEmptyTextsAndArraysOnly)
{
    // Empty members go at every level, but 0, false and null stay because they are values. The
    // object in "i" loses its only member and still remains as {}, since an emptied object is
    // neither a text nor an array.
    const Json in = Json::parse(R"({"a":"","b":[],"c":0,"d":"x","e":{"f":"","g":false},"h":null,"i":[{"j":""}]})");
    EXPECT_EQ(TJSONHelpers::ObjectToJSONObject(in).dump(), R"({"c":0,"d":"x","e":{"g":false},"h":null,"i":[{}]})");
}

namespace {

// nested(3) gives "[[[]]]", which has depth 3. The depth must not be negative, as the cast to
// size_t would turn it into a huge length.
std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

} // namespace

TEST(NetJson, NestingPastTheLimitIsRefusedWithoutOverflowing)
{
    EXPECT_EQ(jsonDepth(parseOrNull(bytes(nested(kMaxJsonDepth)))), kMaxJsonDepth);
    // The enclosing object counts as a level too, so one object around kMaxJsonDepth - 1 arrays
    // lands exactly on the limit.
    EXPECT_EQ(jsonDepth(parseAnswer(bytes("{\"a\":" + nested(kMaxJsonDepth - 1) + "}"))), kMaxJsonDepth);
    // "objects" goes one past the limit through its outer object. "unterminated" is both broken
    // and too deep, and depth must win: ParseJSONArray gives nothing for ordinary broken text, but
    // here it has to throw.
    struct Case {
        const char* name;
        std::string text;
    } refused[] = {
        {"one level past", nested(kMaxJsonDepth + 1)},
        {"objects", std::string("{\"a\":") + nested(kMaxJsonDepth) + "}"},
        {"100 KB of arrays", nested(50000)},
        {"unterminated", std::string(100000, '[')},
    };
    for (const auto& c : refused) {
        EXPECT_THROW(parseOrNull(bytes(c.text)), JsonError) << c.name;
        EXPECT_THROW(parseAnswer(bytes(c.text)), JsonError) << c.name;
        EXPECT_THROW(TJSONHelpers::ParseJSONArray(bytes(c.text)), JsonError) << c.name;
    }
    // The loop has already shown that this text throws, so only the wording is checked here.
    try {
        parseOrNull(bytes(nested(50000)));
    } catch (const JsonError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("níveis de aninhamento")));
    }
    // A value built past the limit by other means is not dumped.
    const Json deep = Json::parse(nested(50000));
    // Json::parse itself takes 50000 levels, so the limit belongs to the helpers and toQString has
    // to apply it on its own before dumping.
    EXPECT_EQ(jsonDepth(deep), 50000);
    EXPECT_THROW(toQString(deep), JsonError);
    EXPECT_EQ(toQString(Json::parse(R"({"a":[1]})")), QStringLiteral(R"({"a":[1]})"));
}

TEST(NetJson, IntegersComeAsNumbersOrNumericTextsAndAnythingElseIsAnError)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // 9007199254740993 is 2^53 + 1, which a detour through double would turn into ...992.
    // 18446744073709551615 is 2^64 - 1, which a plain cast to qint64 would turn into -1. A
    // fraction of zero is accepted (3.0), any other is not (1.5), and a text may have spaces
    // around its digits.
    struct Case {
        const char* json;
        // Both bounds are inclusive: -32768 passes with min -32768. The range has to be checked on
        // the full 64-bit value, because 4294967296 cut to 32 bits would be 0 and 70000 cut to 16
        // bits would be 4464, both within their ranges.
        qint64 min, max;
        std::optional<qint64> expected; // nothing: JsonError
    } cases[] = {
        {"9007199254740993", kMin, kMax, 9007199254740993LL},
        {"\"9007199254740993\"", kMin, kMax, 9007199254740993LL},
        {"9223372036854775807", kMin, kMax, kMax},
        {"-9223372036854775808", kMin, kMax, kMin},
        {"\" 77 \"", kMin, kMax, 77},
        {"\"-5\"", kMin, kMax, -5},
        {"3.0", kMin, kMax, 3},
        {"18446744073709551615", kMin, kMax, std::nullopt},
        {"\"18446744073709551615\"", kMin, kMax, std::nullopt},
        {"1e300", kMin, kMax, std::nullopt},
        {"\"abc\"", kMin, kMax, std::nullopt},
        {"\"\"", kMin, kMax, std::nullopt},
        {"\"7a\"", kMin, kMax, std::nullopt},
        {"\"1.5\"", kMin, kMax, std::nullopt},
        {"1.5", kMin, kMax, std::nullopt},
        {"null", kMin, kMax, std::nullopt},
        {"true", kMin, kMax, std::nullopt},
        {"{}", kMin, kMax, std::nullopt},
        {"[1]", kMin, kMax, std::nullopt},
        {"70000", -32768, 32767, std::nullopt},
        {"-32768", -32768, 32767, -32768},
        {"4294967296", 0, 2147483647, std::nullopt},
        {"\"4294967296\"", 0, 2147483647, std::nullopt},
        {"-1", 0, 2147483647, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json v = Json::parse(c.json);
        if (c.expected) {
            EXPECT_EQ(jsonInteger(v, "n", c.min, c.max), *c.expected) << c.json;
            continue;
        }
        try {
            // The name passed in has to come back quoted in the message, so that the reader learns
            // which field was wrong.
            jsonInteger(v, "id_arq", c.min, c.max);
            ADD_FAILURE() << c.json << " was taken";
        } catch (const JsonError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("\"id_arq\""))) << c.json;
        }
    }
    // jsonId takes no name or range, yet must be as exact as jsonInteger at 2^53 + 1 and refuse
    // what does not fit a qint64.
    EXPECT_EQ(jsonId(Json::parse("9007199254740993")), 9007199254740993LL);
    EXPECT_THROW(jsonId(Json::parse("18446744073709551615")), JsonError);
}

TEST(NetJson, TextsAndFlagsOfTheWrongTypeAreErrors)
{
    EXPECT_EQ(jsonText(Json("Ação"), "t"), QStringLiteral("Ação"));
    // A number is accepted where a text is expected and gives its digits; this one is too large
    // for 32 bits. Null gives an empty text, while flags, objects and arrays are refused.
    EXPECT_EQ(jsonText(Json::parse("12345678900"), "t"), QStringLiteral("12345678900"));
    EXPECT_EQ(jsonText(Json(), "t"), QString());
    for (const char* wrong : {"true", "{}", "[\"a\"]"})
        EXPECT_THROW(jsonText(Json::parse(wrong), "t"), JsonError) << wrong;
    EXPECT_TRUE(jsonBool(Json(true), "b"));
    EXPECT_FALSE(jsonBool(Json(false), "b"));
    // Nothing is converted to a flag: the text "true" and the number 1 are errors, and so is null,
    // which jsonText accepts.
    for (const char* wrong : {"\"true\"", "1", "null"})
        EXPECT_THROW(jsonBool(Json::parse(wrong), "b"), JsonError) << wrong;
}

// What reaches the operator from a refused answer is Portuguese, read as
// UTF-8, and quotes nothing of the answer (it may carry a token).
TEST(NetJson, RefusedAnswersAreExplainedInPortuguese)
{
    try {
        jsonInteger(Json::parse("\"7a\""), "id_arq", 0, 10);
        ADD_FAILURE() << "taken";
    } catch (const JsonError& e) {
        // The whole sentence is compared: it names the field and the type found, but not the value
        // "7a".
        EXPECT_EQ(e.text(), QString::fromUtf8("O valor de \"id_arq\" na resposta do serviço deveria ser um número "
                                              "inteiro, mas é um texto."));
    }
    // Each text breaks in its own way: cut off inside a string, a key without quotes, a comma
    // before the closing bracket, and a misspelt literal.
    for (const char* quebrado : {"{\"access\": \"eyJhbGciOi", "{quebrado", "[1, 2,]", "{\"a\": tru}"}) {
        try {
            parseAnswer(QByteArray(quebrado));
            ADD_FAILURE() << quebrado << " was taken";
        } catch (const JsonError& e) {
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8("A resposta do serviço não é um JSON válido")))
                << e.text().toStdString();
            // "eyJ" and "quebrado" come from the first two texts, so finding either one would mean
            // that the message quotes the answer.
            EXPECT_FALSE(e.text().contains(QStringLiteral("eyJ")) || e.text().contains(QStringLiteral("quebrado")))
                << e.text().toStdString();
        }
    }
}

// A number a double cannot hold is valid JSON that cannot be kept: every
// parse refuses it in Portuguese, quoting nothing of the answer, and no
// reader ever sees it as infinity or 0.
TEST(NetJson, NumbersADoubleCannotHoldAreRefusedInPortuguese)
{
    const QString esperado = QString::fromUtf8("A resposta do serviço tem um número grande demais para ser lido e foi recusada.");
    // The largest double is about 1.8e308, so each text holds one number beyond it: positive or
    // negative, in an object, in an array, deeper down, or as the root itself.
    for (const char* resposta : {R"({"count":1e400})", R"({"access":"eyJhbGciOi","cod_arq":-1e400})", "[1, 2e999]",
                                 R"({"data":[{"id":1},{"id":1.5e309}]})", "1e400"}) {
        SCOPED_TRACE(resposta);
        const QByteArray bytes(resposta);
        // Each reader gets every text, whatever its root, so ParseJSONArray also sees objects. The
        // number must therefore be refused before the root's kind is judged, or the expected
        // sentence would not come.
        const std::pair<const char*, std::function<void()>> leituras[] = {
            {"parseAnswer", [&] { parseAnswer(bytes); }},
            {"parseOrNull", [&] { parseOrNull(bytes); }},
            {"ParseJSONObject", [&] { TJSONHelpers::ParseJSONObject(bytes); }},
            {"ParseJSONArray", [&] { TJSONHelpers::ParseJSONArray(bytes); }},
        };
        for (const auto& [nome, le] : leituras) {
            try {
                le();
                ADD_FAILURE() << nome << " took it";
            } catch (const JsonError& e) {
                EXPECT_EQ(e.text(), esperado) << nome;
            } catch (const std::exception& e) {
                // Any other standard exception is recorded under the reader's name, and the
                // remaining readers still run.
                ADD_FAILURE() << nome << " raised " << e.what();
            }
        }
    }
    // The largest numbers a double holds are still read.
    EXPECT_EQ(parseAnswer("[1.7976931348623157e308]")[0].get<double>(), std::numeric_limits<double>::max());
    // Too small is not refused as too large is: the value rounds to zero, and the comparison holds
    // for -0.0 as well.
    EXPECT_EQ(parseOrNull("[-1e-400]")[0].get<double>(), 0.0);
}
