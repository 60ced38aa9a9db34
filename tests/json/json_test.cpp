/*
 * Checks reading, writing, comparing and path formatting of JSON, using the library's own parser
 * and dump as the measure where both should agree and fixed results where they differ. The main
 * difference is in reading: a part nested too deeply or a number too large for a double doesn't
 * fail the text but leaves a damaged-value marker at its place, while text that isn't JSON is
 * still refused whole. Two comparison helpers serve this: one checks markers against a reader with
 * wider numbers, the other demands equality down to bits and key order. The tests share no state,
 * so each can run alone.
 */
#include "common/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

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
        // Comparing the dumps rather than the values also compares the order of the keys.
        EXPECT_EQ(ours.dump(), theirs.dump()) << text;
    }
    // A repeated key keeps its first place but takes its last value: "k" stays ahead of "j" and
    // holds 3, not 1.
    EXPECT_EQ(parseJson(R"({"k": 1, "j": 2, "k": 3})").dump(), R"({"k":3,"j":2})");
}

TEST(ParseJson, DuplicateKeysInLargeObjectsKeepTheirFirstPlace)
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    // The 101st member repeats a key, so the object must still count 100 members, with "k3" fourth
    // and its number 3 replaced by "again".
    text += "\"k3\": \"again\"}";
    const Json parsed = parseJson(text);
    ASSERT_EQ(parsed.size(), 100u);
    EXPECT_EQ(parsed.begin().key(), "k0");
    EXPECT_EQ(std::next(parsed.begin(), 3).key(), "k3");
    EXPECT_EQ(parsed["k3"], "again");
}

TEST(ParseJson, RejectsBadTextWithTheLibraryError)
{
    // Covers an unclosed object, empty text, a trailing comma, a missing colon and bytes that are
    // not UTF-8. Each must raise the library's own error type, so callers can catch one type for
    // both parsers.
    for (const char *text : {"{", "", "[1,]", "{\"a\" 1}", "\xff\xfe"})
        EXPECT_THROW(parseJson(text), Json::parse_error) << text;
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing)
{
    Json value = Json::object();
    // The library's plain dump throws on such a text. Here each of the two bad bytes becomes its
    // own U+FFFD, which is EF BF BD in UTF-8, so the expected text holds that sequence twice.
    value["name"] = std::string("ok\xff\xfe", 4);
    std::string text;
    ASSERT_NO_THROW(text = dumpJson(value));
    EXPECT_EQ(text, "{\"name\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST(JsonEquals, ObjectsIgnoreKeyOrderArraysDoNot)
{
    // Numbers compare by value across their kinds, so 1 equals 1.0.
    EXPECT_TRUE(jsonEquals(Json::parse(R"({"a":1,"b":[1,2]})"), Json::parse(R"({"b":[1,2],"a":1.0})")));
    EXPECT_FALSE(jsonEquals(Json::parse(R"({"a":1,"b":[1,2]})"), Json::parse(R"({"a":1,"b":[2,1]})")));
    EXPECT_FALSE(jsonEquals(Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":1})")));
    EXPECT_FALSE(jsonEquals(Json::parse(R"({"a":"1"})"), Json::parse(R"({"a":1})")));
    EXPECT_TRUE(jsonEquals(Json(18446744073709551615ULL), Json::parse("18446744073709551615")));
    // Converted to an unsigned 64-bit number, -1 becomes exactly 18446744073709551615, so a
    // comparison that casts without looking at the sign would call these two equal.
    EXPECT_FALSE(jsonEquals(Json(-1), Json(18446744073709551615ULL)));
    // Equal values must have equal hashes, so the hash may depend neither on the order of the keys
    // nor on whether 1 is stored as an integer or a double.
    EXPECT_EQ(jsonHash(Json::parse(R"({"a":1,"b":[1,2]})")), jsonHash(Json::parse(R"({"b":[1,2],"a":1.0})")));
}

TEST(JsonPath, FormatsKeysAndIndexes)
{
    EXPECT_EQ(formatJsonPath({std::string("vpnProps"), std::string("enable")}), "vpnProps.enable");
    EXPECT_EQ(formatJsonPath({std::string("excludeSSIDs"), std::size_t(2)}), "excludeSSIDs[2]");
    // A dot stands only before a key that follows something; indexes attach directly. The steps a,
    // 1, 0, b thus give "a[1][0].b".
    EXPECT_EQ(formatJsonPath({std::string("a"), std::size_t(1), std::size_t(0), std::string("b")}), "a[1][0].b");
}

namespace {

// `depth` lists (or objects under "k") nested in each other around `inner`.
std::string nested(std::size_t depth, const std::string &inner, bool objects = false)
{
    // With depth 2 and inner "1" this gives [[1]], or {"k":{"k":1}} for objects. It loops instead
    // of recursing, so depth costs no stack here.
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
        // "after" shows that reading picks up again at the right place behind the part that was
        // cut off. The 1e400 at the bottom lies far below the limit and must not be reported in
        // place of the container.
        const std::string text = R"({"before": 1, "deep": )" + nested(100'000, "[1e400, 2]", objects) + R"(, "after": 3})";
        const Json parsed = parseJson(text);
        EXPECT_EQ(parsed["before"], 1);
        EXPECT_EQ(parsed["after"], 3);
        // The outer object is level 1, so a path of n steps leads to a value at level n + 1. A
        // path of maxJsonDepth steps therefore names the first container past the limit.
        const auto path = findDamagedJson(parsed);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->size(), maxJsonDepth); // "deep" and then maxJsonDepth - 1 levels inside it
        const Json copy = parsed;
        const std::string written = dumpJson(copy);
        // The input has at least 200,000 brackets, so so short a result shows that the skipped
        // part is not carried along in the value.
        EXPECT_LT(written.size(), 2'000u);
        EXPECT_FALSE(findDamagedJson(parseJson(written)).has_value()) << "written as null";
        // Caught by hand because the error's path and message are checked too, not just its type.
        // The path must be the one findDamagedJson gave.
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
    // The texts probe both sides of the range. 18446744073709551616 is 2^64, one more than an
    // unsigned 64-bit integer holds, so it becomes a double, while 400 digits are too many for a
    // double as well. 18e307 is 1.8e308, just above the largest double of about 1.798e308.
    // 0.0000001e310 is only 1e303, so the exponent alone can't decide.
    const std::string text = R"({"a": 1e400, "b": [-1E+999, 2.5, 1e-400, 18446744073709551616, )" + hugeInteger
        + R"(], "t": "1e400", "deep": )" + nested(200, "1e400") + R"(, "c": 18e307, "d": 0.0000001e310})";
    const Json parsed = parseJson(text);
    EXPECT_TRUE(isDamagedJson(parsed["a"]));
    EXPECT_TRUE(isDamagedJson(parsed["b"][0]));
    EXPECT_EQ(parsed["b"][1], 2.5);
    EXPECT_EQ(parsed["b"][2], 0.0) << "too small reads as 0, as before";
    EXPECT_EQ(parsed["b"][3], 18446744073709551616.0);
    EXPECT_TRUE(isDamagedJson(parsed["b"][4]));
    // Digits inside quotes are text and must not be taken for a number out of range.
    EXPECT_EQ(parsed["t"], "1e400");
    EXPECT_TRUE(isDamagedJson(parsed["c"]));
    EXPECT_EQ(parsed["d"], 1e303) << "numbers after a skipped deep part keep their own places";
    EXPECT_EQ(jsonKindName(parsed["a"]), "number out of range");
    // Writing turns each marker into null, so the list keeps its length and the other items their
    // indexes.
    EXPECT_EQ(dumpJson(parsed["b"]), "[null,2.5,0.0,1.8446744073709552e+19,null]");

    // Text that is bad for another reason still fails as before.
    EXPECT_THROW(parseJson("[1e400,]"), Json::parse_error);
    EXPECT_THROW(parseJson("[1e400"), Json::parse_error);
}

namespace {

// The library's reader with long doubles as its floating-point numbers: it
// holds 1e400 and reads everything else as the plain reader does, so it is
// the verdict on whether a text is JSON apart from the range of a double.
using WideJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, long double>;

// Whether `ours` holds, at every place of `wide`, the same value, with a
// damaged-value marker exactly where `wide` has a number beyond the double
// range.
bool sameApartFromRange(const Json &ours, const WideJson &wide)
{
    // Must come before the plain float case, which would narrow the value to a double that can't
    // hold it. The absolute value covers -1e400 too.
    if (wide.is_number_float() && std::fabs(wide.get<long double>()) > std::numeric_limits<double>::max())
        return isDamagedJson(ours) && jsonKindName(ours) == "number out of range";
    if (wide.is_number_float())
        return ours.is_number() && ours.get<double>() == static_cast<double>(wide.get<long double>());
    if (wide.is_array()) {
        if (!ours.is_array() || ours.size() != wide.size())
            return false;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            if (!sameApartFromRange(ours[i], wide[i]))
                return false;
        }
        return true;
    }
    if (wide.is_object()) {
        if (!ours.is_object() || ours.size() != wide.size())
            return false;
        // `wide` keeps its members in a std::map, sorted by key, so members are looked up by key
        // and their order isn't compared. With equal sizes, finding each key of `wide` also rules
        // out extra keys in `ours`.
        for (auto member = wide.begin(); member != wide.end(); ++member) {
            const Json *found = findMember(ours, member.key());
            if (!found || !sameApartFromRange(*found, member.value()))
                return false;
        }
        return true;
    }
    if (wide.is_string())
        return ours.is_string() && ours.get_ref<const std::string &>() == wide.get_ref<const std::string &>();
    if (wide.is_boolean())
        return ours.is_boolean() && ours.get<bool>() == wide.get<bool>();
    // Has to precede the signed case: the library's is_number_integer is also true for unsigned
    // numbers, and one above the signed 64-bit maximum would then be read as int64_t.
    if (wide.is_number_unsigned())
        return ours.is_number_unsigned() && ours.get<std::uint64_t>() == wide.get<std::uint64_t>();
    if (wide.is_number_integer())
        return ours.is_number_integer() && ours.get<std::int64_t>() == wide.get<std::int64_t>();
    return wide.is_null() && ours.is_null();
}

} // namespace

TEST(ParseJson, NumbersBeyondTheDoubleRangeAreDamagedOnlyInsideValidJson)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside a text. Without it the conversion to std::string
    // would stop at the first one, and "[1e400\0]" would be tested as "[1e400".
    const std::string texts[] = {
        // Valid apart from range: each such number is damaged at its place.
        "[1e400]", "[1e400 ]", "1e400", " -1E+400 ", "{\"a\":-1e400,\"b\":2}", "[1e400,1e4001,2]", "[0.5e999, 1e-400]",
        "[\"1e400\", 1e400, \"\\\"\", -1e400]", "[1e400,\n\t1e400]", "{\"e\": [true, 1e400, false]}",
        "[" + std::string(400, '9') + "]", "[-" + std::string(400, '9') + ".5]",
        // Not JSON: refused as a whole, as without the out-of-range number.
        "[1e400-1]", "[1.e400]", "[01e400]", "[1e4001e400]", "[1e400, 1e4001e400]", "[1e400,01e400]", "[2, 1e400e5]",
        "[1e400.5]", "[1e400+1]", "[--1e400]", "[-1e400-]", "[1e400, -]", "[1e400 1]", "[1e400]x", "[1e400,]",
        "[1e400", "[true1e400]", "[1e400true]", "[1e400,.5]", "[1e400,+1]", "[1e400E]", "{\"a\":1e400,}",
        "[1e400\0 5]"s, "[1e400\0]"s, "1e400\0"s, "[\"a\0\", 1e400]"s, "[1e400, \"a\0\"]"s, "\0[1e400]"s,
        "[1e400, \"open]", "[1e400, 'a']", "[1e400 \"a\"]",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::optional<WideJson> reference;
        try {
            reference = WideJson::parse(text);
        } catch (const WideJson::exception &) {
        }
        std::optional<Json> ours;
        try {
            // Only parse_error counts as a refusal; an exception of another type escapes and fails
            // the test.
            ours = parseJson(text);
        } catch (const Json::parse_error &) {
        }
        // Acceptance is compared first, so when `ours` holds a value below, `reference` does too
        // and can be dereferenced.
        ASSERT_EQ(ours.has_value(), reference.has_value()) << (ours ? "read as " + dumpJson(*ours) : "refused");
        if (ours) {
            EXPECT_TRUE(sameApartFromRange(*ours, *reference)) << dumpJson(*ours);
        }
    }
}

namespace {

// The same value down to the kind of each number, the bits of each double
// and the order of the keys.
bool sameJson(const Json &a, const Json &b)
{
    // The library's == takes 1 and 1.0 as equal, so the kinds are compared before the values.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        // Both iterators advance together, so the same members in another order count as
        // different. The size check above keeps `y` from running past its end.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !sameJson(x.value(), y.value()))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameJson(a[i], b[i]))
                return false;
        }
        return true;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

// Whether the library's own parser takes the text, and parseJson then gives
// the same value, or neither takes it.
void expectReadAsTheLibraryReadsIt(const std::string &text)
{
    std::optional<Json> theirs;
    try {
        theirs = Json::parse(text);
    } catch (const Json::exception &) {
    }
    std::optional<Json> ours;
    try {
        ours = parseJson(text);
    } catch (const Json::parse_error &) {
    }
    // A failed ASSERT returns only from this helper, so the caller goes on with its next text.
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << testing::PrintToString(text);
    if (ours) {
        EXPECT_TRUE(sameJson(*ours, *theirs)) << testing::PrintToString(text) << " read as " << ours->dump();
    }
}

} // namespace

TEST(ParseJson, ReadsEveryFormAsTheLibraryParserDoes)
{
    // Builds {"k0":0,"k1":1,...,"k79":79}, an object with many distinct keys whose order must
    // survive.
    std::string wide = "{";
    for (int i = 0; i < 80; ++i)
        wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    wide += "}";
    // Several entries sit right at an edge: -9223372036854775809 is one below the signed 64-bit
    // minimum and becomes a double, and 5e-324 is the smallest positive double. Among the bad
    // bytes, C0 80 is an overlong form of zero, ED A0 80 encodes a surrogate, and F4 90 80 80 lies
    // just past U+10FFFF.
    const std::string texts[] = {
        R"({"id":"12","result":{"name":"proxy","url":"https://example.com","value":42}})",
        " \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , true , false , null , { } , [ ] , \"\" ] } \n",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "tab\there"])",
        "[\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\x7f\", \"\xef\xbf\xbf\", \"\xf4\x8f\xbf\xbf\"]",
        "[0, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
        "[0.0, -0.0, 1e5, 1E+5, 1e-5, 2.5e-308, 5e-324, 1e-400, 1.7976931348623157e308, 0.1, 123456789012345678901234]",
        "1", "-1", "2.5", "\"text\"", "true", "null", wide, nested(60, "{}"), nested(70, "[1]", true), nested(maxJsonDepth, "0"),
        // Not JSON: the library's reader refuses each.
        "", " ", "01", "-", "-01", "1.", ".5", "1e", "1e+", "+1", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{'a':1}",
        "[1] x", "\"open", "\"a\\x\"", "\"a\\u12\"", "\"\\ud800\"", "[\"a\tb\"]", std::string("[\"a\0b\"]", 7),
        "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\xe2\x82\"", "\"\x80\"",
        "tru", "nul", "[true false]", "{\"a\":{\"b\":[1,2}}", "\xef\xbb\xbf{}",
        // \u escapes: read as the library reads them; lone surrogates and bad digits refused.
        R"(["\u0000", "a\u003cb\u003E&\u0026", "\u00E9", "\uDBFF\uDFFF", "\ud83d\ude00x"])",
        R"("\ud800\u0041")", R"("\udc00")", R"("\ud800")", R"("\ud800\")", R"("\u00g0")", R"("\u12")",
    };
    for (const std::string &text : texts)
        expectReadAsTheLibraryReadsIt(text);
}

TEST(ParseJson, TellsUtf8InTextsAsTheLibraryParserDoes)
{
    // Every lead byte with second bytes and continuations at the edges of
    // their ranges, whole and cut short.
    const unsigned char seconds[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    // In `seconds` above, the pairs 8F/90 and 9F/A0 matter because some lead bytes narrow the
    // range of the second byte: E0 needs A0 to BF, ED 80 to 9F, F0 90 to BF and F4 80 to 8F.
    const unsigned char continuations[] = {0x7F, 0x80, 0xBF, 0xC0};
    // `lead` is an int because an unsigned char could never exceed 0xFF and the loop wouldn't end.
    // Each of the 128 lead bytes gives 1 + 10 * (1 + 16) = 171 texts, 21,888 in all.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        // The closing quote follows the lead byte at once, so it must not be swallowed as a
        // continuation byte.
        expectReadAsTheLibraryReadsIt(std::string {'"', static_cast<char>(lead), '"'});
        for (const unsigned char second : seconds) {
            expectReadAsTheLibraryReadsIt(std::string {'"', static_cast<char>(lead), static_cast<char>(second), '"'});
            for (const unsigned char third : continuations) {
                // 0x7F is no continuation byte but a plain character that JSON allows, so as the
                // fourth byte it leaves a whole three-byte sequence such as E1 80 80 followed by
                // one more character.
                for (const unsigned char fourth : continuations)
                    expectReadAsTheLibraryReadsIt(std::string {'"', static_cast<char>(lead), static_cast<char>(second),
                                                               static_cast<char>(third), static_cast<char>(fourth), '"'});
            }
        }
    }
}

TEST(AppendCompactJson, WritesWhatDumpWrites)
{
    // Holds all 32 control characters, zero included, each of which must be escaped in a JSON
    // text.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    Json object = Json::object();
    object["b"] = 1;
    // The smallest signed 64-bit number is written as a subtraction because 9223372036854775808
    // doesn't fit a long long literal.
    object["a"] = Json::array({1, -2, 18446744073709551615ULL, -9223372036854775807LL - 1, 2.5, -0.0, 1e20, 0.1,
                               nullptr, true, false});
    // Keys need the same escaping as values, so this one holds the control characters, a quote and
    // a backslash.
    object[controls + "\"\\/\x7f key"] = "value";
    const Json values[] = {
        nullptr, true, 0, -7, 1.5, "", "plain", controls, "\"quoted\" back\\slash /slash \x7f",
        "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", Json::object(), Json::array(), object,
        Json::array({Json::object(), Json::array({Json::array()}), object}), damagedJsonValue(JsonDamage::nestedTooDeeply),
    };
    for (const Json &value : values) {
        // The text already in `out` must survive, as the function appends to it and doesn't
        // replace it.
        std::string out = "prefix:";
        appendCompactJson(out, value);
        EXPECT_EQ(out, "prefix:" + value.dump());
    }

    // Text that is not UTF-8 fails as dump fails, in a value or in a key.
    Json badValue = Json::object();
    badValue["ok"] = "fine";
    badValue["bad"] = std::string("ab\xff", 3);
    Json badKey = Json::array({1, Json::object()});
    // E2 82 is the start of a three-byte sequence that the key cuts short.
    badKey[1][std::string("k\xe2\x82", 3)] = 1;
    for (const Json &value : {badValue, badKey, Json(std::string("\xed\xa0\x80", 3))}) {
        std::string expected;
        try {
            value.dump();
        } catch (const Json::type_error &error) {
            // Taking the message from dump itself ties the two errors together in full, without
            // repeating the library's wording here.
            expected = error.what();
        }
        // Shows that dump did refuse the value; otherwise there would be no error to compare with.
        // What `out` holds after a failure is not checked.
        ASSERT_FALSE(expected.empty());
        std::string out;
        try {
            appendCompactJson(out, value);
            ADD_FAILURE() << "written: " << out;
        } catch (const Json::type_error &error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
}
