// The JSON helpers.
#include "net/Json.h"

#include <gtest/gtest.h>

using namespace orvo::net;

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
    TJSONHelpers::ReplacePair(o, QStringLiteral("a"), QStringLiteral("3"));
    EXPECT_EQ(o.dump(), R"({"b":2,"a":"3"})");
    TJSONHelpers::ReplacePair(o, QStringLiteral("c"), QStringLiteral("ção"));
    EXPECT_EQ(o.dump(), R"({"b":2,"a":"3","c":"ção"})");
}

TEST(NetJson, ObjectToJsonLeavesOutEmptyTextsAndArraysOnly)
{
    const Json in = Json::parse(R"({"a":"","b":[],"c":0,"d":"x","e":{"f":"","g":false},"h":null,"i":[{"j":""}]})");
    EXPECT_EQ(TJSONHelpers::ObjectToJSONObject(in).dump(), R"({"c":0,"d":"x","e":{"g":false},"h":null,"i":[{}]})");
}

TEST(NetJson, LargeIdentifiersStayExact)
{
    EXPECT_EQ(jsonId(Json::parse("9007199254740993")), 9007199254740993LL);
    EXPECT_EQ(jsonId(Json("9007199254740993")), 9007199254740993LL);
    EXPECT_EQ(jsonId(Json("abc")), 0);
    EXPECT_EQ(jsonId(Json(1.5)), 0);
}
