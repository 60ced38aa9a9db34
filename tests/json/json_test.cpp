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

namespace {

// `depth` lists (or objects under "k") nested in each other around `inner`.
std::string nested(std::size_t depth, const std::string &inner, bool objects = false)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "{\"k\":" : "[";
    text += inner;
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

} // namespace

TEST(ParseJson, NestingBeyondTheLimitBecomesOneDamagedValueAtItsPlace)
{
    // At the limit everything is kept.
    EXPECT_FALSE(findDamagedJson(parseJson(nested(maxJsonDepth, "1"))).has_value());

    // 100,000 levels (once enough to overflow the stack when copied, written
    // or freed): only the container one level below the limit is damaged.
    for (const bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "lists");
        const std::string text = R"({"before": 1, "deep": )" + nested(100'000, "[1e400, 2]", objects) + R"(, "after": 3})";
        const Json parsed = parseJson(text);
        EXPECT_EQ(parsed["before"], 1);
        EXPECT_EQ(parsed["after"], 3);
        const auto path = findDamagedJson(parsed);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->size(), maxJsonDepth); // "deep" and then maxJsonDepth - 1 levels inside it
        const Json copy = parsed;
        const std::string written = dumpJson(copy);
        EXPECT_LT(written.size(), 2'000u);
        EXPECT_FALSE(findDamagedJson(parseJson(written)).has_value()) << "written as null";
        try {
            requireIntactJson(parsed);
            ADD_FAILURE() << "accepted";
        } catch (const JsonReadError &error) {
            EXPECT_EQ(error.path(), *path);
            EXPECT_STREQ(error.what(), "Unreadable value nested too deeply");
        }
    }
}

TEST(ParseJson, NumbersBeyondTheDoubleRangeAreDamagedValuesAtTheirPlace)
{
    const std::string hugeInteger(400, '7');
    const std::string text = R"({"a": 1e400, "b": [-1E+999, 2.5, 1e-400, 18446744073709551616, )" + hugeInteger
        + R"(], "t": "1e400", "deep": )" + nested(200, "1e400") + R"(, "c": 18e307, "d": 0.0000001e310})";
    const Json parsed = parseJson(text);
    EXPECT_TRUE(isDamagedJson(parsed["a"]));
    EXPECT_TRUE(isDamagedJson(parsed["b"][0]));
    EXPECT_EQ(parsed["b"][1], 2.5);
    EXPECT_EQ(parsed["b"][2], 0.0) << "too small reads as 0, as before";
    EXPECT_EQ(parsed["b"][3], 18446744073709551616.0);
    EXPECT_TRUE(isDamagedJson(parsed["b"][4]));
    EXPECT_EQ(parsed["t"], "1e400");
    EXPECT_TRUE(isDamagedJson(parsed["c"]));
    EXPECT_EQ(parsed["d"], 1e303) << "numbers after a skipped deep part keep their own places";
    EXPECT_EQ(jsonKindName(parsed["a"]), "number out of range");
    EXPECT_EQ(dumpJson(parsed["b"]), "[null,2.5,0.0,1.8446744073709552e+19,null]");

    // Text that is bad for another reason still fails as before.
    EXPECT_THROW(parseJson("[1e400,]"), Json::parse_error);
    EXPECT_THROW(parseJson("[1e400"), Json::parse_error);
}
