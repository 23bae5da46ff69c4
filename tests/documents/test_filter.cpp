// Query filters and GUID texts.
#include "documents/Filter.h"
#include "documents/GuidUtils.h"
#include "documents/QuillboxError.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace orvo;

// Pins down the text form of query filters and the shape of generated identifiers. A filter is
// built from a field or command, a condition and values, then ToParams turns it into
// comma-separated text. FiltrosToParams joins the texts of a whole set with semicolons, one entry
// per parameter name. The last test checks GUIDs and authenticity codes by pattern, since their
// values change between calls.
TEST(QuillboxFilter, EveryConditionHasItsToken)
{
    // Position is the enum's numeric value, so reordering or inserting a condition shifts the
    // tokens after it and fails here.
    const char* expected[] = {"eq",   "gt", "ge",   "lt",   "le",   "ne",     "gap", "begin", "c",    "eeq",
                              "nnull", "null", "seq", "ngap", "nbegin", "nc", "neeq", "nseq",  "meq", "yeq"};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(CondicaoFiltroToStr(TCondicaoFiltro(i)), QLatin1String(expected[i])) << i;
    // A number outside the enum yields the same token as index 19 instead of an error.
    EXPECT_EQ(CondicaoFiltroToStr(TCondicaoFiltro(42)), QStringLiteral("yeq"));
}

TEST(QuillboxFilter, ToParamsWritesHeadTokenAndValues)
{
    struct Case {
        const char* name;
        std::unique_ptr<TFilter> filter;
        const char* expected;
    };
    auto command = TFilter::NewCommand(QStringLiteral("ordenar"), IGUAL, {QStringLiteral("x")});
    // Built outside the table because the id has to be set before the filter is moved in; the id
    // then replaces the leading 0.
    auto numbered = TFilter::NewCommand(QStringLiteral("ordenar"), MAIOR, {});
    numbered->SetFieldId(7);
    // The integer case uses 2^53 + 1, which a double cannot hold, so a conversion through floating
    // point would change the last digit.
    Case cases[] = {
        {"upper-case field, one value", TFilter::New(QStringLiteral("Descr_PAS"), IGUAL, QStringLiteral("Ata")),
         "descr_pas,eq,Ata"},
        {"no values", TFilter::New(QStringLiteral("status"), NAO_NULO), "status,nnull"},
        {"range", TFilter::New(QStringLiteral("data"), INTERVALO, QStringList{"2024-01-01", "2024-12-31"}),
         "data,gap,2024-01-01,2024-12-31"},
        {"integer value", TFilter::New(QStringLiteral("id"), IGUAL, qint64(9007199254740993)), "id,eq,9007199254740993"},
        {"command without id", std::move(command), "0,eq,x"},
        {"command with id", std::move(numbered), "7,gt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter->ToParams(), QLatin1String(c.expected)) << c.name;
}

TEST(QuillboxFilter, ParamNameDefaultsAndValuesJoin)
{
    auto f = TFilter::New(QStringLiteral("a"), IGUAL);
    EXPECT_EQ(f->ParamName(), QStringLiteral("fields"));
    f->AddValue(QStringLiteral("1")).AddValue(QStringLiteral("2"));
    // GetValues joins with a comma and a space, unlike ToParams, which puts no space after the
    // comma.
    EXPECT_EQ(f->GetValues(), QStringLiteral("1, 2"));
    EXPECT_EQ(TFilter::New(QStringLiteral("commands"), QStringLiteral("a"), IGUAL)->ParamName(),
              QStringLiteral("commands"));
}

TEST(QuillboxFilter, ValuesWithSeparatorsAreRefused)
{
    // Comma splits values and semicolon splits filters, so either one inside a value would change
    // how the joined text reads.
    for (const char* bad : {"a,b", "a;b", ",", ";"}) {
        try {
            TFilter::New(QStringLiteral("descr_pas"), IGUAL, QString::fromLatin1(bad));
            // Reached only when New accepts the value without throwing.
            ADD_FAILURE() << bad;
        } catch (const QuillboxError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("não são permitidos"))) << bad;
        }
    }
    EXPECT_NO_THROW(TFilter::New(QStringLiteral("descr_pas"), IGUAL, QStringLiteral("12/05/2024 - 14:05")));
}

TEST(QuillboxFilter, FiltrosToParamsGroupsByParameterAndSkipsLeftOutFields)
{
    TFiltros set;
    set.Add(TFilter::New(QStringLiteral("a"), IGUAL, QStringLiteral("1")))
        .Add(TFilter::NewCommand(QStringLiteral("ordem"), IGUAL, {QStringLiteral("desc")}))
        .Add(TFilter::New(QStringLiteral("Status"), DIFERENTE, QStringLiteral("X")))
        .Add(TFilter::New(QStringLiteral("b"), CONTENHA, QStringLiteral("z")));
    const TParametrosFiltro all = FiltrosToParams(set);
    // Stops the test on a wrong size, because the lines below index both entries.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], std::make_pair(QStringLiteral("fields"), QStringLiteral("a,eq,1;status,ne,X;b,c,z")));
    EXPECT_EQ(all[1], std::make_pair(QStringLiteral("commands"), QStringLiteral("0,eq,desc")));

    // Exclusion ignores case: STATUS drops the filter added as Status, and the other two keep
    // their order.
    const TParametrosFiltro some = FiltrosToParams(set, {QStringLiteral("STATUS")});
    EXPECT_EQ(some[0].second, QStringLiteral("a,eq,1;b,c,z"));
}

TEST(QuillboxGuid, GuidAndAuthenticityCodeAreUpperHex)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$"));
    static const QRegularExpression hex16(QStringLiteral("^[0-9A-F]{16}$"));
    const QString a = TGUIDUtils::GetNewGUID();
    EXPECT_TRUE(hex32.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, TGUIDUtils::GetNewGUID());
    const QString code = TGUIDUtils::GetAuthenticityCode();
    EXPECT_TRUE(hex16.match(code).hasMatch()) << code.toStdString();
}
