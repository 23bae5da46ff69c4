// Values, the cp1252 codec and the parameter scanner (no database).
#include "db/cp1252.h"
#include "db/fbx.h"
#include "db/fbx_internal.h"

#include <gtest/gtest.h>

#include <cmath>

using fbx::Decimal;
using fbx::UsageError;

TEST(Decimal, ParseAndFormatRoundTrip)
{
    // value and scale are the parsed parts, meaning value times ten to the power of scale. shown
    // is the normal form, which drops a plus sign and adds a missing zero: ".5" is 5 with scale -1
    // and prints as "0.5".
    struct Case { const char* text; int64_t value; int scale; const char* shown; };
    const Case cases[] = {
        {"1234567890123.45", 123456789012345, -2, "1234567890123.45"},
        {"-0.05", -5, -2, "-0.05"},
        {"12", 12, 0, "12"},
        {"+1.50", 150, -2, "1.50"},
        {".5", 5, -1, "0.5"},
        {"-9223372036854775808", INT64_MIN, 0, "-9223372036854775808"},
        {"92233720368547.75807", INT64_MAX, -5, "92233720368547.75807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Decimal d = Decimal::parse(c.text);
        EXPECT_EQ(d.value, c.value);
        EXPECT_EQ(d.scale, c.scale);
        EXPECT_EQ(d.toString(), c.shown);
    }
    // The last text is INT64_MAX + 1 and must be refused, although the same digits with a minus
    // sign are accepted above. Exponents and leading blanks are refused as well.
    for (const char* bad : {"", "-", ".", "1.2.3", "1e5", "12a", " 1", "9223372036854775808"})
        EXPECT_THROW(Decimal::parse(bad), UsageError) << bad;
}

TEST(Decimal, RescaleRoundsHalfAwayFromZero)
{
    struct Case { Decimal in; int scale; int64_t out; };
    // 12350 with scale -2 is 123.50 and rounds to 124, while 123.49 goes down to 123. Negative
    // values mirror this. Going from scale -2 to -4 multiplies by 100 and loses nothing.
    const Case cases[] = {
        {{123456, -2}, -4, 12345600}, {{12345, -2}, 0, 123}, {{12350, -2}, 0, 124},
        {{-12350, -2}, 0, -124},      {{-12349, -2}, 0, -123}, {{5, -1}, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.in.rescaled(c.scale).value, c.out) << c.in.toString() << " to " << c.scale;
    // One more decimal place means multiplying by 10, which does not fit in 64 bits, so it must
    // throw and not wrap.
    EXPECT_THROW((Decimal{INT64_MAX, 0}.rescaled(-1)), UsageError);
    // Equality compares the numbers and not the stored parts: 150 with scale -2 and 15 with scale
    // -1 are both 1.5.
    EXPECT_EQ((Decimal{150, -2}), (Decimal{15, -1}));
    EXPECT_FALSE((Decimal{151, -2}) == (Decimal{15, -1}));
}

TEST(Decimal, FromDoubleRoundsAsFirebird)
{
    struct Case { double in; int scale; int64_t out; };
    // These follow the engine's double rounding without needing a database: 1.005 gives 101
    // hundredths, yet 19.99995 gives 199999 ten-thousandths. The last input is exactly -2^63,
    // which still fits.
    const Case cases[] = {
        {0.125, -2, 13},      {1.005, -2, 101},     {-1.005, -2, -101}, {2.5, 0, 3},
        {-2.5, 0, -3},        {19.99995, -4, 199999}, {2.675, -2, 268},  {1e-7, -2, 0},
        {-0.0, -2, 0},        {-9.2233720368547758e18, 0, INT64_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decimal::fromDouble(c.in, c.scale), (Decimal{c.out, c.scale})) << c.in;
    // The first value is 2^63, one above INT64_MAX, so the positive side fails where the negative
    // one passed. NaN and the infinities have no integer form at all.
    for (double bad : {9.2233720368547758e18, 1e30, std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_THROW(Decimal::fromDouble(bad, 0), UsageError) << bad;
}

TEST(Value, ConversionsAndText)
{
    EXPECT_EQ(fbx::Value(Decimal{-105, -2}).toText(), "-1.05");
    // The fraction counts ten-thousandths of a second and is printed with all four digits;
    // single-digit hours and seconds get a leading zero.
    EXPECT_EQ(fbx::Value(fbx::Timestamp{{2024, 2, 29}, {13, 5, 9, 5000}}).toText(),
              "2024-02-29 13:05:09.5000");
    EXPECT_EQ(fbx::Value(fbx::Date{1999, 12, 31}).toText(), "1999-12-31");
    EXPECT_EQ(fbx::Value(Decimal{1200, -2}).toInt64(), 12);
    // 12.00 converts because nothing is lost; 12.01 must throw and not be cut to 12.
    EXPECT_THROW(fbx::Value(Decimal{1201, -2}).toInt64(), UsageError);
    // as<T>() reads the kind that is stored and does not convert, so text is no integer. A null
    // has no text form and throws too.
    EXPECT_THROW(fbx::Value("x").as<int64_t>(), UsageError);
    EXPECT_THROW(fbx::Value().toText(), UsageError);
    EXPECT_DOUBLE_EQ(fbx::Value(Decimal{-125, -2}).toDouble(), -1.25);
}

TEST(Cp1252, EveryByteRoundTrips)
{
    // The counter is an int, since a one-byte counter could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        EXPECT_EQ(cp1252::fromUtf8(cp1252::toUtf8(byte)), byte) << b;
    }
    // The five bytes Windows leaves undefined keep their own code points.
    EXPECT_EQ(cp1252::toUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(cp1252::toUtf8("\x80"), "€");
    EXPECT_EQ(cp1252::fromUtf8("Atenção, licitação, €"), "Aten\xE7\xE3o, licita\xE7\xE3o, \x80");
}

// A long text mixing one-, two- and three-byte characters (and NUL bytes)
// decodes as its bytes do one by one, with nothing left over at the end.
TEST(Cp1252, LongMixedTextDecodesAsItsBytes)
{
    std::string bytes;
    // Multiplying by 7, an odd number, makes every round visit all 256 byte values, and adding
    // round shifts where it starts. The 76,800 bytes thus put characters of different lengths at
    // many different offsets.
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b)
            bytes += char((b * 7 + round) & 0xFF);
    // The reference is built one byte at a time, so it cannot depend on how a long text is
    // processed.
    std::string expected;
    for (char c : bytes)
        expected += cp1252::toUtf8(std::string(1, c));
    const std::string decoded = cp1252::toUtf8(bytes);
    // The sizes are compared first, so leftover or missing bytes show up as a short message before
    // the long texts are compared.
    EXPECT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(cp1252::fromUtf8(decoded), bytes);
    // A default string_view has a null data pointer as well as length zero.
    EXPECT_EQ(cp1252::toUtf8(std::string_view()), "");
}

// Windows-1252's own characters for 0x80-0x9F (a neighbour swapped in would
// still round-trip, so each is checked by itself).
TEST(Cp1252, DefinedCharactersOf0x80To0x9F)
{
    // The table has 27 entries. The five undefined bytes, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, are
    // left out because another test covers them.
    struct Case { unsigned char byte; const char* text; };
    const Case cases[] = {
        {0x80, "\u20AC"}, {0x82, "\u201A"}, {0x83, "\u0192"}, {0x84, "\u201E"}, {0x85, "\u2026"},
        {0x86, "\u2020"}, {0x87, "\u2021"}, {0x88, "\u02C6"}, {0x89, "\u2030"}, {0x8A, "\u0160"},
        {0x8B, "\u2039"}, {0x8C, "\u0152"}, {0x8E, "\u017D"}, {0x91, "\u2018"}, {0x92, "\u2019"},
        {0x93, "\u201C"}, {0x94, "\u201D"}, {0x95, "\u2022"}, {0x96, "\u2013"}, {0x97, "\u2014"},
        {0x98, "\u02DC"}, {0x99, "\u2122"}, {0x9A, "\u0161"}, {0x9B, "\u203A"}, {0x9C, "\u0153"},
        {0x9E, "\u017E"}, {0x9F, "\u0178"},
    };
    for (const auto& c : cases) {
        const std::string byte(1, char(c.byte));
        EXPECT_EQ(cp1252::toUtf8(byte), c.text) << int(c.byte);
        EXPECT_EQ(cp1252::fromUtf8(c.text), byte) << int(c.byte);
    }
}

TEST(Cp1252, RefusesWhatItCannotStore)
{
    for (const char* text : {"ok ✓", "😀", "Ω"}) {
        try {
            cp1252::fromUtf8(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const cp1252::EncodeError& e) {
            EXPECT_NE(std::string(e.what()).find("não pode gravar"), std::string::npos) << e.what();
        }
        // The try form reports the same refusal as an empty optional, without an exception.
        EXPECT_FALSE(cp1252::tryFromUtf8(text).has_value());
    }
    try {
        cp1252::fromUtf8("✓");
    } catch (const cp1252::EncodeError& e) {
        // The error carries the offending character as a whole code point, not as one of its UTF-8
        // bytes.
        EXPECT_EQ(e.character(), U'\u2713');
    }
    // 0xC3 opens a two-byte sequence that never continues. The next line spells NUL in two bytes,
    // which UTF-8 forbids, so it must not decode to a zero byte.
    EXPECT_THROW(cp1252::fromUtf8("\xC3"), cp1252::EncodeError); // cut sequence
    EXPECT_THROW(cp1252::fromUtf8("\xC0\x80"), cp1252::EncodeError); // overlong
}

TEST(ParamScanner, NamesOutsideLiteralsAndComments)
{
    // names holds each parameter once, in upper case and in order of first use. slots has one
    // entry for each ? in the result, giving its index in names.
    struct Case {
        const char* name;
        const char* sql;
        const char* expected;
        std::vector<std::string> names;
        std::vector<size_t> slots;
    };
    // In the first case :a, :B and :A become three markers for the names A and B, so the slots are
    // 0, 1, 0. The q string ends at }' and not at the quote after :x. In an EXECUTE BLOCK just the
    // header is scanned, as :N in the body is a local variable; a procedure definition is left
    // alone entirely.
    const Case cases[] = {
        {"repeated", "SELECT :a, :B FROM T WHERE X = :A", "SELECT ?, ? FROM T WHERE X = ?", {"A", "B"}, {0, 1, 0}},
        {"literal", "SELECT ':x', 'it''s :y', :z FROM T", "SELECT ':x', 'it''s :y', ? FROM T", {"Z"}, {0}},
        {"quoted identifier", "SELECT \"a:b\" FROM T WHERE X = :p", "SELECT \"a:b\" FROM T WHERE X = ?", {"P"}, {0}},
        {"line comment", "SELECT 1 -- :no\nFROM T WHERE A = :yes", "SELECT 1 -- :no\nFROM T WHERE A = ?", {"YES"}, {0}},
        {"block comment", "SELECT /* :no; */ :v_1 FROM T", "SELECT /* :no; */ ? FROM T", {"V_1"}, {0}},
        {"double colon", "SELECT A::B FROM T", "SELECT A::B FROM T", {}, {}},
        {"q string", "SELECT q'{:x'}' FROM T", "SELECT q'{:x'}' FROM T", {}, {}},
        {"execute block body", "EXECUTE BLOCK (N INT = :n) RETURNS (R INT) AS BEGIN R = :N; SUSPEND; END",
         "EXECUTE BLOCK (N INT = ?) RETURNS (R INT) AS BEGIN R = :N; SUSPEND; END", {"N"}, {0}},
        {"procedure body", "CREATE PROCEDURE P (A INT) AS BEGIN A = :A; END",
         "CREATE PROCEDURE P (A INT) AS BEGIN A = :A; END", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = fbx::detail::parseParams(c.sql);
        EXPECT_EQ(p.sql, c.expected);
        EXPECT_EQ(p.names, c.names);
        EXPECT_EQ(p.slotNames, c.slots);
    }
    // The question mark inside quotes is plain text, so two markers are counted and not three.
    EXPECT_EQ(fbx::detail::parseParams("SELECT ? FROM T WHERE '?' = ?").positional, 2u);
    // Named and positional parameters cannot be mixed in one statement.
    EXPECT_THROW(fbx::detail::parseParams("SELECT ?, :a FROM T"), UsageError);
}
