// Statements against an embedded database: types, text, parameters,
// metadata, affected rows and errors.
#include "TempDb.h"
#include "db/cp1252.h"

#include <cmath>
#include <cstring>

using namespace fbxtest;
using fbx::Decimal;
using fbx::Value;

namespace {
// These are 21 characters and 27 bytes in UTF-8: each ç and ã takes two bytes and € takes three.
// Counts that mix up characters and bytes therefore show.
const std::string kAccents = "Atenção, licitação, €";
// Five code points of two UTF-8 bytes each, which cp1252 turns into one byte each.
const std::string kUndefined = "\u0081\u008D\u008F\u0090\u009D";
} // namespace

// Fixture that gives each text test a new table T with the same text storable as VARCHAR, CHAR and
// text blob.
class Text : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // CHAR(25) is wider than both sample texts, so padding has to appear when column C is read
        // back.
        db_.execute("CREATE TABLE T (ID INTEGER, V VARCHAR(40), C CHAR(25), B BLOB SUB_TYPE 1)");
    }
    int64_t rows() { return scalar("SELECT COUNT(*) FROM T").toInt64(); }
};

TEST_F(Text, RoundTripsThroughEveryTextKind)
{
    // kUndefined has to come last: the OCTETS check after the loop reads the row that the final
    // round leaves in T.
    for (const std::string& text : {kAccents, kUndefined}) {
        db_.execute("DELETE FROM T");
        db_.execute("INSERT INTO T (ID, V, C, B) VALUES (1, ?, ?, ?)", {text, text, text});
        fbx::Statement st(db_, "SELECT V, C, B FROM T");
        st.execute();
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.get(0), Value(text));
        // CHAR comes padded as Firebird gives it (25 characters).
        const size_t chars = cp1252::fromUtf8(text).size();
        // The padding counts cp1252 characters, not UTF-8 bytes: kAccents gets 25 - 21 = 4 blanks
        // and kUndefined 25 - 5 = 20. Using text.size(), 27 for kAccents, would make the unsigned
        // subtraction wrap.
        EXPECT_EQ(st.get(1), Value(text + std::string(25 - chars, ' ')));
        EXPECT_EQ(st.get(2), Value(text));
        EXPECT_FALSE(st.fetch());
    }
    // The undefined bytes are stored as themselves.
    EXPECT_EQ(scalar("SELECT CAST(V AS VARCHAR(10) CHARACTER SET OCTETS) FROM T"),
              Value(fbx::Bytes{"\x81\x8D\x8F\x90\x9D"}));
}

TEST_F(Text, SqlTextIsConvertedToo)
{
    // Here the accents travel inside the SQL text rather than as a parameter, so the statement
    // itself must be converted for the insert to store them correctly.
    db_.execute("INSERT INTO T (ID, V) VALUES (1, '" + kAccents + "')");
    EXPECT_EQ(scalar("SELECT V FROM T WHERE V = 'Atenção, licitação, €'"), Value(kAccents));
    // The result is 21 and not 27, so the engine received one byte per character and not the UTF-8
    // bytes of the source.
    EXPECT_EQ(scalar("SELECT CHAR_LENGTH(V) FROM T").toInt64(), 21);
}

TEST_F(Text, CharacterOutsideCp1252IsRefusedAndNothingStored)
{
    // One text has a three-byte UTF-8 character and the other a four-byte one. Each is tried as a
    // VARCHAR parameter, as a blob parameter and inside the SQL text, since all three routes must
    // refuse it.
    for (const char* text : {"feito ✓", "ok 😀"}) {
        EXPECT_THROW(db_.execute("INSERT INTO T (ID, V) VALUES (1, ?)", {text}), cp1252::EncodeError);
        EXPECT_THROW(db_.execute("INSERT INTO T (ID, B) VALUES (1, ?)", {text}), cp1252::EncodeError);
        EXPECT_THROW(db_.execute(std::string("INSERT INTO T (ID, V) VALUES (1, '") + text + "')"),
                     cp1252::EncodeError);
    }
    // set() itself has to throw, as execute() is never called here. The message must name the
    // character set, so that the reader learns why the text was refused.
    try {
        fbx::Statement st(db_, "INSERT INTO T (ID, V) VALUES (1, :V)");
        st.set("V", "✓");
        FAIL() << "accepted";
    } catch (const cp1252::EncodeError& e) {
        EXPECT_NE(std::string(e.what()).find("WIN1252"), std::string::npos);
    }
    // Counted after every refused insert, so a row from any of the attempts above would show up
    // here.
    EXPECT_EQ(rows(), 0);
}

TEST_F(DbTest, ExactNumerics)
{
    db_.execute("CREATE TABLE N (A NUMERIC(15,2), B NUMERIC(18,4), C DECIMAL(9,3))");
    // a, b and c are the inputs for the three columns; ea, eb and ec are the texts expected back,
    // written with each column's full number of places.
    struct Case { const char* name; Value a, b, c; const char* ea; const char* eb; const char* ec; };
    // Inputs with more places than the column round half away from zero: 123.455 becomes 123.46,
    // 0.00005 becomes 0.0001 and -1.2345 becomes -1.235. The double 19.99995 looks like a tie as
    // well but gives 19.9999, because doubles follow the engine's own rounding.
    const Case cases[] = {
        {"decimal", Decimal{123456789012345, -2}, Decimal{999999999999999999, -4}, Decimal{-1, -3},
         "1234567890123.45", "99999999999999.9999", "-0.001"},
        {"text", "1234567890123.45", "-99999999999999.9999", "123456.789",
         "1234567890123.45", "-99999999999999.9999", "123456.789"},
        {"integer and rounded double", int64_t(-42), 19.99995, 2.675,
         "-42.00", "19.9999", "2.675"},
        {"more places than the scale", Decimal{123455, -3}, "0.00005", Decimal{-12345, -4},
         "123.46", "0.0001", "-1.235"},
    };
    // Both statements are prepared once and run again for each case, so the test also covers
    // binding new values, of other types, to a statement that has already run.
    fbx::Statement ins(db_, "INSERT INTO N VALUES (?, ?, ?)");
    fbx::Statement sel(db_, "SELECT A, B, C FROM N");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.execute("DELETE FROM N");
        ins.set(0, c.a);
        ins.set(1, c.b);
        ins.set(2, c.c);
        ins.execute();
        sel.execute();
        ASSERT_TRUE(sel.fetch());
        // An assertion rather than an expectation, because as<Decimal>() on a value of another
        // kind throws and would hide the real cause.
        ASSERT_TRUE(sel.get(0).is<Decimal>());
        EXPECT_EQ(sel.get(0).as<Decimal>().toString(), c.ea);
        EXPECT_EQ(sel.get(1).as<Decimal>().toString(), c.eb);
        EXPECT_EQ(sel.get(2).as<Decimal>().toString(), c.ec);
        // Just one row was fetched and the end was not reached, so the cursor is closed by hand
        // before the next round deletes the row and runs sel again.
        sel.close();
    }
    // Column metadata belongs to the prepared statement and can still be read after close(). A
    // scale is the negative number of decimal places.
    EXPECT_EQ(sel.columns()[0].type, fbx::Type::Numeric);
    EXPECT_EQ(sel.columns()[0].scale, -2);
    EXPECT_EQ(sel.columns()[1].scale, -4);
    // A decimal comma is refused while binding, with UsageError, before the engine sees the value.
    EXPECT_THROW(ins.set(0, "12,50"), fbx::UsageError);
}

namespace {
// The error a statement gives, or a failure when it gives none.
template <class F> fbx::Error errorOf(F&& run)
{
    // fbx::Error is what gets caught here; an exception of an unrelated type passes through and
    // fails the calling test.
    try {
        run();
    } catch (const fbx::Error& e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on. FAIL() would not compile here, as it returns
    // without a value and this function must return an Error.
    ADD_FAILURE() << "no error";
    return fbx::Error({}, 0, {"no error"});
}

// Errors raised while binding carry the engine's lines plus a last one naming the parameter.
// Dropping that line lets them be compared with the engine's own error. The list is taken by
// value, so the caller's stays whole, and an empty one stays empty.
std::vector<std::string> withoutLast(std::vector<std::string> lines)
{
    if (!lines.empty())
        lines.pop_back();
    return lines;
}
} // namespace

// A double goes into exact parameters as the engine converts a double itself
// (the last three columns).
TEST_F(DbTest, DoublesIntoExactParametersRoundAsTheEngine)
{
    // n2 and n4 are the expected texts at two and four places, i the expected integer.
    struct Case { double v; const char* n2; const char* n4; int64_t i; };
    // The engine adds a little to the half when rounding. 1.005 is stored slightly below its
    // decimal value yet becomes 1.01. 0.49999999999999, about 1e-14 under a half, goes to 1 as an
    // integer, while 0.4999999999999899, slightly further away, goes to 0.
    const Case cases[] = {
        {0.125, "0.13", "0.1250", 0},
        {1.005, "1.01", "1.0050", 1},
        {-1.005, "-1.01", "-1.0050", -1},
        {2.5, "2.50", "2.5000", 3},
        {-2.5, "-2.50", "-2.5000", -3},
        {2.675, "2.68", "2.6750", 3},
        {19.99995, "20.00", "19.9999", 20},
        {0.4999999999999899, "0.50", "0.5000", 0}, // just past what the engine adds to a half
        {0.49999999999999, "0.50", "0.5000", 1},
        {123456789.125, "123456789.13", "123456789.1250", 123456789},
        {1e-7, "0.00", "0.0000", 0},
    };
    // :V is bound directly to exact types, so its double is converted while binding. :D is bound
    // as DOUBLE PRECISION and the engine does the conversion. Both get the same number.
    fbx::Statement st(db_, "SELECT CAST(:V AS NUMERIC(18,2)), CAST(:V AS NUMERIC(18,4)), CAST(:V AS INTEGER), "
                           "CAST(CAST(:D AS DOUBLE PRECISION) AS NUMERIC(18,2)), "
                           "CAST(CAST(:D AS DOUBLE PRECISION) AS NUMERIC(18,4)), "
                           "CAST(CAST(:D AS DOUBLE PRECISION) AS INTEGER) FROM RDB$DATABASE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        st.set("V", c.v);
        st.set("D", c.v);
        st.execute();
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.get(0).as<Decimal>().toString(), c.n2);
        EXPECT_EQ(st.get(1).as<Decimal>().toString(), c.n4);
        EXPECT_EQ(st.get(2).toInt64(), c.i);
        // Column k holds the value converted while binding and column k + 3 the engine's result
        // for the same type. Comparing them ties the table above to what the engine really does.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(st.get(k), st.get(k + 3)) << "column " << k;
        st.close();
    }
}

// Out of range is the engine's arithmetic error, naming the parameter, and
// nothing is stored.
TEST_F(DbTest, ExactParameterOutOfRangeIsTheEngineError)
{
    db_.execute("CREATE TABLE N (A NUMERIC(18,2))");
    // This statement supplies the reference error: 1e30 is bound as a plain double, which is
    // accepted, and the engine's own cast then overflows.
    fbx::Statement engine(db_, "SELECT CAST(CAST(? AS DOUBLE PRECISION) AS NUMERIC(18,2)) FROM RDB$DATABASE");
    engine.set(0, 1e30);
    // execute() and fetch() are both inside the lambda, so the error is caught whichever of the
    // two reports it.
    const fbx::Error expected = errorOf([&] { engine.execute(); engine.fetch(); });
    // Stops the test if the reference is not the arithmetic error; the comparisons below would
    // mean nothing against another one.
    ASSERT_TRUE(expected.hasCode(fbx::code::arith_except)) << expected.what();

    // NUMERIC(18,2) is held as a 64-bit integer of hundredths, so the lowest value is
    // -92233720368547758.08 and the text ending in .09 is one step too far. 9.2233720368547758e16
    // times 100 is 2^63, one above INT64_MAX. Decimal{INT64_MAX, 0} overflows when it is scaled by
    // 100.
    const Value values[] = {1e30, -1e17, std::nan(""), HUGE_VAL, 9.2233720368547758e16,
                            "123456789012345678901", "-92233720368547758.09", Decimal{INT64_MAX, 0}};
    fbx::Statement named(db_, "INSERT INTO N (A) VALUES (:VALOR)");
    fbx::Statement positional(db_, "INSERT INTO N (A) VALUES (?)");
    for (const Value& v : values) {
        SCOPED_TRACE(v.is<double>() ? std::to_string(v.as<double>()) : v.toText());
        // The name is given in lower case and found all the same; the message shows it in upper
        // case. The error comes from set(), so no insert is ever run.
        const fbx::Error e = errorOf([&] { named.set("valor", v); });
        EXPECT_EQ(e.codes(), expected.codes());
        EXPECT_EQ(e.sqlCode(), expected.sqlCode());
        EXPECT_EQ(withoutLast(e.lines()), expected.lines());
        EXPECT_EQ(e.lines().back(), "parameter :VALOR");
        // set() counts positions from 0, but the message counts from 1, so index 0 is reported as
        // parameter 1.
        EXPECT_EQ(errorOf([&] { positional.set(0, v); }).lines().back(), "parameter 1");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM N").toInt64(), 0);
}

// NUMERIC and DECIMAL without places stay exact decimals.
TEST_F(DbTest, DecimalsWithoutPlacesKeepTheirKind)
{
    db_.execute("CREATE TABLE K (D DECIMAL(18,0), N NUMERIC(9,0), S NUMERIC(4,0), B BIGINT, I INTEGER)");
    db_.execute("INSERT INTO K VALUES (?, ?, ?, ?, ?)",
                {Decimal{INT64_MAX, 0}, int64_t(-123456789), "12", int64_t(7), int64_t(8)});
    fbx::Statement st(db_, "SELECT D, N, S, B, I FROM K");
    st.execute();
    ASSERT_TRUE(st.fetch());
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(st.columns()[c].type, fbx::Type::Numeric) << c;
        EXPECT_EQ(st.columns()[c].scale, 0) << c;
        EXPECT_TRUE(st.get(c).is<Decimal>()) << c;
    }
    EXPECT_EQ(st.get(0).as<Decimal>().toString(), "9223372036854775807");
    EXPECT_EQ(st.get(1).as<Decimal>().toString(), "-123456789");
    EXPECT_EQ(st.columns()[3].type, fbx::Type::BigInt);
    EXPECT_EQ(st.columns()[4].type, fbx::Type::Integer);
    EXPECT_EQ(st.get(3), Value(int64_t(7)));
    EXPECT_EQ(st.get(4), Value(int64_t(8)));
}

TEST_F(DbTest, IntegerLimitsAndOverflow)
{
    db_.execute("CREATE TABLE I (S SMALLINT, I INTEGER, B BIGINT)");
    // The first two rows are the exact limits of each type. The third holds text, a decimal and a
    // double with whole values, which must convert to 12, 7 and 3.
    const std::vector<std::vector<Value>> rows = {
        {int64_t(-32768), int64_t(INT32_MIN), int64_t(INT64_MIN)},
        {int64_t(32767), int64_t(INT32_MAX), int64_t(INT64_MAX)},
        {"12", Decimal{70, -1}, 3.0},
    };
    for (const auto& r : rows)
        db_.execute("INSERT INTO I VALUES (?, ?, ?)", r);
    fbx::Statement st(db_, "SELECT S, I, B FROM I");
    st.execute();
    for (const auto& r : rows) {
        ASSERT_TRUE(st.fetch());
        // Integer inputs are compared with themselves. The third row has no integer inputs, so its
        // expected value is picked by column.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(st.get(c).toInt64(), r[c].is<int64_t>() ? r[c].toInt64() : c == 0 ? 12 : c == 1 ? 7 : 3);
    }
    EXPECT_EQ(st.columns()[0].type, fbx::Type::SmallInt);
    EXPECT_EQ(st.columns()[2].type, fbx::Type::BigInt);
    try {
        // 32768 is one more than SMALLINT can hold, so the value must be refused and not wrapped
        // to -32768.
        db_.execute("INSERT INTO I (S) VALUES (?)", {int64_t(32768)});
        FAIL() << "overflow accepted";
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(335544321)) << e.what(); // arithmetic exception
    }
}

TEST_F(DbTest, DatesTimesBooleansAndDoubles)
{
    db_.execute("CREATE TABLE D (D DATE, T TIME, TS TIMESTAMP, OK BOOLEAN, X DOUBLE PRECISION, F FLOAT)");
    // The samples sit at edges: a leap day, the last ten-thousandth of a second of a day, and the
    // first one after midnight in 1900.
    const fbx::Date d{2024, 2, 29};
    const fbx::Time t{23, 59, 59, 9999};
    const fbx::Timestamp ts{{1900, 1, 1}, {0, 0, 0, 1}};
    // 0.5 goes into the FLOAT column because single precision holds it exactly, so it can be
    // compared for equality later; 1.0 / 3.0 needs the DOUBLE PRECISION column.
    db_.execute("INSERT INTO D VALUES (?, ?, ?, ?, ?, ?)", {d, t, ts, true, 1.0 / 3.0, 0.5});
    // The same columns are filled from text. Seconds may be left out, and the .5 in the timestamp
    // must come back as 5000 ten-thousandths.
    db_.execute("INSERT INTO D VALUES (?, ?, ?, ?, ?, ?)",
                {"2024-02-29", "12:30", "2024-02-29 13:45:10.5", false, "-2.5e3", nullptr});
    // True sorts above false, so DESC puts the row of typed values first and the row made from
    // text second.
    fbx::Statement st(db_, "SELECT D, T, TS, OK, X, F FROM D ORDER BY OK DESC");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(0), Value(d));
    EXPECT_EQ(st.get(1), Value(t));
    EXPECT_EQ(st.get(2), Value(ts));
    EXPECT_EQ(st.get(3), Value(true));
    EXPECT_EQ(st.get(4), Value(1.0 / 3.0));
    EXPECT_EQ(st.get(5), Value(0.5));
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(0), Value(d));
    EXPECT_EQ(st.get(1), Value(fbx::Time{12, 30, 0, 0}));
    EXPECT_EQ(st.get(2), Value(fbx::Timestamp{{2024, 2, 29}, {13, 45, 10, 5000}}));
    EXPECT_EQ(st.get("ok"), Value(false));
    EXPECT_EQ(st.get(4), Value(-2500.0));
    EXPECT_TRUE(st.isNull(5));
    EXPECT_TRUE(st.get(5).isNull());
    EXPECT_EQ(st.columns()[5].type, fbx::Type::Float);
    EXPECT_FALSE(st.fetch());
}

// Impossible dates and times are refused as the engine refuses them (the
// engine's own error for the same text in the second column), for text and
// typed values alike, and never carried into the next day or month.
TEST_F(DbTest, ImpossibleDatesAndTimesAreRefused)
{
    db_.execute("CREATE TABLE D (D DATE, T TIME, TS TIMESTAMP)");
    // column names the target column and also decides, further down, which type the engine is
    // asked to cast to.
    struct Case { const char* name; const char* column; Value value; intptr_t code; };
    const Case cases[] = {
        {"29 February of a common year", "D", "2023-02-29", fbx::code::convert_error},
        {"31 April", "D", "2024-04-31", fbx::code::convert_error},
        {"month 13", "TS", "2024-13-01", fbx::code::convert_error},
        {"day 0", "D", "2024-01-00", fbx::code::convert_error},
        {"year 0", "D", "0000-01-01", fbx::code::date_range_exceeded},
        {"minute 60", "T", "12:60:00", fbx::code::convert_error},
        {"hour 24", "T", "24:00:00", fbx::code::convert_error},
        {"second 60", "TS", "2024-01-01 10:00:60", fbx::code::convert_error},
        {"not a date", "D", "amanhã", fbx::code::convert_error},
        {"typed 29 February", "D", fbx::Date{2023, 2, 29}, fbx::code::convert_error},
        {"typed 31 April", "TS", fbx::Timestamp{{2024, 4, 31}, {}}, fbx::code::convert_error},
        {"typed month 13", "D", fbx::Date{2024, 13, 1}, fbx::code::convert_error},
        {"typed minute 60", "T", fbx::Time{12, 60, 0}, fbx::code::convert_error},
        {"typed fraction", "TS", fbx::Timestamp{{2024, 1, 1}, {1, 2, 3, 10000}}, fbx::code::convert_error},
        {"typed year 10000", "D", fbx::Date{10000, 1, 1}, fbx::code::date_range_exceeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement is prepared outside errorOf, so the captured error can come from nothing
        // but set().
        fbx::Statement st(db_, std::string("INSERT INTO D (") + c.column + ") VALUES (:QUANDO)");
        const fbx::Error e = errorOf([&] { st.set("quando", c.value); });
        EXPECT_TRUE(e.hasCode(c.code)) << e.what();
        EXPECT_EQ(e.lines().back(), "parameter :QUANDO");
        // Text cases are also put to the engine, which must give the same codes, SQL code and
        // lines. The inner cast to VARCHAR makes the parameter a string, so the text reaches the
        // engine unparsed and the outer cast has to refuse it.
        if (c.value.is<std::string>()) {
            // The std::string on one side makes == compare characters; between two char pointers
            // it would compare addresses.
            const std::string type = c.column == std::string("D") ? "DATE" : c.column == std::string("T") ? "TIME" : "TIMESTAMP";
            fbx::Statement engine(db_, "SELECT CAST(CAST(? AS VARCHAR(30)) AS " + type + ") FROM RDB$DATABASE");
            engine.set(0, c.value);
            const fbx::Error expected = errorOf([&] { engine.execute(); engine.fetch(); });
            EXPECT_EQ(e.codes(), expected.codes());
            EXPECT_EQ(e.sqlCode(), expected.sqlCode());
            EXPECT_EQ(withoutLast(e.lines()), expected.lines());
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM D").toInt64(), 0);

    // The edges that exist are kept as they are.
    const std::vector<Value> good = {fbx::Date{2024, 2, 29}, fbx::Time{23, 59, 59, 9999},
                                     fbx::Timestamp{{2000, 2, 29}, {0, 0, 0, 0}}};
    db_.execute("INSERT INTO D VALUES (?, ?, ?)", good);
    // The first and last dates allowed, given as text, the last with the highest fraction of a
    // second.
    db_.execute("INSERT INTO D VALUES (?, ?, ?)", {"0001-01-01", "00:00", "9999-12-31 23:59:59.9999"});
    // Descending dates put the 2024 row first and the year 1 row second, which the checks below
    // rely on.
    fbx::Statement st(db_, "SELECT D, T, TS FROM D ORDER BY D DESC");
    st.execute();
    ASSERT_TRUE(st.fetch());
    for (size_t c = 0; c < 3; ++c)
        EXPECT_EQ(st.get(c), good[c]) << c;
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(0), Value(fbx::Date{1, 1, 1}));
    EXPECT_EQ(st.get(2), Value(fbx::Timestamp{{9999, 12, 31}, {23, 59, 59, 9999}}));
    st.close();
}

TEST_F(DbTest, NamedAndPositionalParameters)
{
    // :a and :A are one parameter used twice. The colons inside the quoted texts and the comment
    // are not parameters, so there are two names but three places to fill.
    fbx::Statement st(db_, "SELECT CAST(:a AS INTEGER) + CAST(:A AS INTEGER), "
                           "CAST(:b AS VARCHAR(10)) || ':c', '-- :x' /* :y */ FROM RDB$DATABASE");
    EXPECT_EQ(st.paramNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(st.paramCount(), 3u);
    // One call fills both places of A, so the sum is 2 + 2 = 4. The next call shows that a leading
    // colon in the name is accepted.
    st.set("a", 2);
    st.set(":B", "ção");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(0).toInt64(), 4);
    EXPECT_EQ(st.get(1), Value("ção:c"));
    EXPECT_EQ(st.get(2), Value("-- :x"));
    st.close();
    // C and x stand only inside quoted text, so setting them is an error and not silently ignored.
    EXPECT_THROW(st.set("C", 1), fbx::UsageError);
    EXPECT_THROW(st.set("x", 1), fbx::UsageError);

    fbx::Statement pos(db_, "SELECT CAST(? AS INTEGER) * CAST(? AS INTEGER) FROM RDB$DATABASE");
    pos.set(0, 6);
    pos.set(1, 7);
    // With two markers the valid indexes are 0 and 1. Names are refused on a statement with ?
    // markers, and neither failed call disturbs the values already set, as 6 * 7 = 42 shows.
    EXPECT_THROW(pos.set(2, 1), fbx::UsageError);
    EXPECT_THROW(pos.set("A", 1), fbx::UsageError);
    pos.execute();
    ASSERT_TRUE(pos.fetch());
    EXPECT_EQ(pos.get(0).toInt64(), 42);
    EXPECT_FALSE(pos.fetch());
}

TEST_F(DbTest, ColumnMetadataOfAJoin)
{
    db_.execute("CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60))");
    db_.execute("CREATE TABLE PEDIDO (ID INTEGER NOT NULL, CLIENTE_ID INTEGER, "
                "VALOR NUMERIC(15,2) NOT NULL, CODIGO CHAR(8) CHARACTER SET OCTETS)");
    // The statement is prepared but never executed, as the column description is ready after
    // preparation. The four columns are an aliased one, a plain one, an expression and a binary
    // one.
    fbx::Statement st(db_, "SELECT C.NOME AS NOME_CLIENTE, P.VALOR, P.ID + 1 AS PROXIMO, P.CODIGO "
                           "FROM PEDIDO P JOIN CLIENTE C ON C.ID = P.CLIENTE_ID");
    const auto& c = st.columns();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].name, "NOME");
    EXPECT_EQ(c[0].alias, "NOME_CLIENTE");
    EXPECT_EQ(c[0].relation, "CLIENTE");
    EXPECT_EQ(c[0].type, fbx::Type::VarChar);
    EXPECT_EQ(c[0].length, 60u);
    // 53 is Firebird's number for WIN1252, the character set this column takes from the database.
    EXPECT_EQ(c[0].charSet, 53u);
    EXPECT_TRUE(c[0].nullable);
    EXPECT_EQ(c[1].relation, "PEDIDO");
    EXPECT_EQ(c[1].scale, -2);
    EXPECT_FALSE(c[1].nullable);
    EXPECT_EQ(c[2].alias, "PROXIMO");
    // A computed column comes from no table, so its relation is empty.
    EXPECT_EQ(c[2].relation, "");
    EXPECT_TRUE(c[3].isBinary());
    EXPECT_FALSE(c[0].isBinary());
    EXPECT_EQ(c[0].owner, "SYSDBA");
    // Lookup goes by alias, or by the column's own name where it has no alias, and ignores case.
    // An unknown name gives -1 and no exception.
    EXPECT_EQ(st.columnIndex("nome_cliente"), 0);
    EXPECT_EQ(st.columnIndex("VALOR"), 1);
    EXPECT_EQ(st.columnIndex("NADA"), -1);
    EXPECT_TRUE(st.isSelect());
    EXPECT_EQ(st.type(), fbx::StatementType::Select);
}

TEST_F(DbTest, AffectedRows)
{
    db_.execute("CREATE TABLE R (ID INTEGER, V INTEGER)");
    fbx::Statement ins(db_, "INSERT INTO R VALUES (:id, 0)");
    for (int i = 1; i <= 5; ++i) {
        ins.set("id", i);
        ins.execute();
        // The count belongs to the latest run and does not add up over the loop.
        EXPECT_EQ(ins.affectedRows(), 1);
    }
    EXPECT_EQ(db_.execute("UPDATE R SET V = 1 WHERE ID <= ?", {3}), 3);
    EXPECT_EQ(db_.execute("UPDATE R SET V = 1 WHERE ID > 99"), 0);
    fbx::Statement del(db_, "DELETE FROM R WHERE ID > 1");
    del.execute();
    EXPECT_EQ(del.affectedRows(), 4);
    // The counts of the whole block are added together: one row inserted, then two updated, since
    // after the delete the table holds ID 1 and the new ID 7.
    EXPECT_EQ(db_.execute("EXECUTE BLOCK AS BEGIN INSERT INTO R VALUES (7, 7); "
                          "UPDATE R SET V = 2; END"), 3);
}

TEST_F(DbTest, ErrorsKeepCodesSqlCodeAndLines)
{
    db_.execute("CREATE TABLE U (ID INTEGER, NOME VARCHAR(20), CONSTRAINT \"UQ_DESCRIÇÃO\" UNIQUE (NOME))");
    db_.execute("INSERT INTO U VALUES (1, 'Ação')");
    try {
        db_.execute("INSERT INTO U VALUES (2, ?)", {"Ação"});
        FAIL() << "duplicate accepted";
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(fbx::code::unique_key_violation));
        // code() gives the leading code, while hasCode() looks through the whole list.
        EXPECT_EQ(e.code(), fbx::code::unique_key_violation);
        EXPECT_EQ(e.sqlCode(), -803);
        ASSERT_FALSE(e.lines().empty());
        // The constraint name has accents, so finding it here shows that engine messages are
        // converted to UTF-8 too.
        EXPECT_NE(e.lines()[0].find("\"UQ_DESCRIÇÃO\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Ação"), std::string::npos) << e.what();
        EXPECT_NE(e.operation().find("INSERT INTO U"), std::string::npos);
        EXPECT_FALSE(e.isConnectionLost());
    }
    try {
        // The constructor prepares the SQL, so a missing table is reported here, before any
        // execute(), and the operation text starts with "prepare".
        fbx::Statement st(db_, "SELECT * FROM NAO_EXISTE");
        FAIL();
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(fbx::code::dsql_error));
        EXPECT_TRUE(e.hasCode(fbx::code::no_such_table));
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_EQ(e.operation().rfind("prepare", 0), 0u);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM U").toInt64(), 1);
}

TEST_F(DbTest, DatabaseInfoAndCharset)
{
    const fbx::DatabaseInfo info = db_.info();
    EXPECT_EQ(info.pageSize, 8192);
    EXPECT_EQ(info.odsMajor, 12);
    EXPECT_GE(info.odsMinor, 0);
    EXPECT_NE(info.serverVersion.find("Firebird 3"), std::string::npos) << info.serverVersion;
    // RDB$CHARACTER_SET_NAME is a blank-padded CHAR column, hence the TRIM before comparing.
    const std::string cs = scalar("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE").toText();
    EXPECT_EQ(cs, "WIN1252");
    EXPECT_EQ(scalar("SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                     "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION").toInt64(), 53);
    EXPECT_TRUE(db_.ping());
    EXPECT_EQ(fbx::clientVersion().rfind("3.", 0), 0u);
}

TEST_F(DbTest, HandlesFailCleanlyAfterDetach)
{
    fbx::Statement st(db_, "SELECT 1 FROM RDB$DATABASE");
    fbx::Transaction tx = db_.startTransaction();
    // Detaching while a statement and a transaction still exist must leave both handles usable
    // enough to report UsageError or inactivity, without touching the closed connection.
    db_.detach();
    EXPECT_FALSE(db_.attached());
    EXPECT_FALSE(tx.active());
    EXPECT_THROW(st.execute(), fbx::UsageError);
    EXPECT_THROW(db_.execute("SELECT 1 FROM RDB$DATABASE"), fbx::UsageError);
    // ping() answers false when detached, where execute() throws.
    EXPECT_FALSE(db_.ping());
    db_ = fbx::Attachment::attach(embeddedParams(path_));
    EXPECT_EQ(scalar("SELECT 1 FROM RDB$DATABASE").toInt64(), 1);
}

TEST_F(DbTest, DropDatabaseRemovesTheFile)
{
    db_.dropDatabase();
    EXPECT_FALSE(db_.attached());
    EXPECT_FALSE(std::filesystem::exists(path_));
}
