#include "common/json/json.h"

#include <gtest/gtest.h>

TEST(ParseJson, MatchesTheLibraryParserIncludingDuplicateKeys)
{
    const std::string texts[] = {
        R"({"b": 1, "a": [1, 2.5, -3, 18446744073709551615, "x", null, true, {"k": {}}], "c": {"z": 1, "y": 2}})",
        R"({"k": 1, "j": 2, "k": 3})",
        R"([1, {"a": 1, "a": {"b": 2}}])",
        R"("text")",
    };
    for (const std::string &text : texts) {
        const Json ours = parseJson(text);
        const Json theirs = Json::parse(text);
        EXPECT_EQ(ours.dump(), theirs.dump()) << text;
    }
    EXPECT_EQ(parseJson(R"({"k": 1, "j": 2, "k": 3})").dump(), R"({"k":3,"j":2})");
}

TEST(ParseJson, DuplicateKeysInLargeObjectsKeepTheirFirstPlace)
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    text += "\"k3\": \"again\"}";
    const Json parsed = parseJson(text);
    ASSERT_EQ(parsed.size(), 100u);
    EXPECT_EQ(parsed.begin().key(), "k0");
    EXPECT_EQ(std::next(parsed.begin(), 3).key(), "k3");
    EXPECT_EQ(parsed["k3"], "again");
}

TEST(ParseJson, RejectsBadTextWithTheLibraryError)
{
    for (const char *text : {"{", "", "[1,]", "{\"a\" 1}", "\xff\xfe"})
        EXPECT_THROW(parseJson(text), Json::parse_error) << text;
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing)
{
    Json value = Json::object();
    value["name"] = std::string("ok\xff\xfe", 4);
    std::string text;
    ASSERT_NO_THROW(text = dumpJson(value));
    EXPECT_EQ(text, "{\"name\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST(JsonEquals, ObjectsIgnoreKeyOrderArraysDoNot)
{
    EXPECT_TRUE(jsonEquals(Json::parse(R"({"a":1,"b":[1,2]})"), Json::parse(R"({"b":[1,2],"a":1.0})")));
    EXPECT_FALSE(jsonEquals(Json::parse(R"({"a":1,"b":[1,2]})"), Json::parse(R"({"a":1,"b":[2,1]})")));
    EXPECT_FALSE(jsonEquals(Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":1})")));
    EXPECT_FALSE(jsonEquals(Json::parse(R"({"a":"1"})"), Json::parse(R"({"a":1})")));
    EXPECT_TRUE(jsonEquals(Json(18446744073709551615ULL), Json::parse("18446744073709551615")));
    EXPECT_FALSE(jsonEquals(Json(-1), Json(18446744073709551615ULL)));
    EXPECT_EQ(jsonHash(Json::parse(R"({"a":1,"b":[1,2]})")), jsonHash(Json::parse(R"({"b":[1,2],"a":1.0})")));
}

TEST(JsonPath, FormatsKeysAndIndexes)
{
    EXPECT_EQ(formatJsonPath({std::string("vpnProps"), std::string("enable")}), "vpnProps.enable");
    EXPECT_EQ(formatJsonPath({std::string("excludeSSIDs"), std::size_t(2)}), "excludeSSIDs[2]");
    EXPECT_EQ(formatJsonPath({std::string("a"), std::size_t(1), std::size_t(0), std::string("b")}), "a[1][0].b");
}
