/*
 * Checks text keys that sort in plain byte order and leave room for a new key between two
 * neighbours, so one item can be moved without renumbering the others. Fixed tables cover single
 * keys and error messages, then runs of keys and random insertions test order and growth. An
 * absent bound means that side is open.
 */
#include "common/text/indexing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using Strings = std::vector<std::string>;
using std::nullopt;

namespace {

// Only `std::invalid_argument` is turned into text; another exception type escapes and fails the
// test.
std::string errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::invalid_argument &error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(Indexing, GeneratesKeysBetweenBounds)
{
    // The first letter tells how many digits the integer part has: "a" and "Z" one, "b" and "Y"
    // two, up to 26 for "A" and "z". These two are the ends of that range.
    const std::string smallest = "A" + std::string(26, '0');
    const std::string largest = "z" + std::string(26, 'z');
    // Digits run 0-9, A-Z, a-z, which is base 62 in ASCII order. Between "a0" and "a1" no integer
    // is free, so a middle digit is added: V is 31, half of 62. Between V (31) and the end (62)
    // the middle rounds up to 47, which is l. After "az" the integer carries and grows by a digit
    // to "b00".
    struct Case {
        std::optional<std::string> a, b;
        std::string expected;
    } cases[] = {
        {nullopt, nullopt, "a0"},
        {"a0", nullopt, "a1"},
        {"az", nullopt, "b00"},
        {nullopt, "a0", "Zz"},
        {"Zz", nullopt, "a0"},
        {"a0", "a1", "a0V"},
        {"a0", "a0V", "a0G"},
        {"a0V", "a1", "a0l"},
        {"b00", nullopt, "b01"},
        {nullopt, "b00", "az"},
        {nullopt, "a0V", "a0"},
        {"a0", "a0G", "a08"},
        {"a0z", "a1", "a0zV"},
        {"Zy", "a0", "Zz"},
        {nullopt, "Y00", "Xzzz"},
        {"Xzzz", nullopt, "Y00"},
        {"a1", "a2", "a1V"},
        // The ends of the integer range.
        {nullopt, smallest + "1", smallest + "0V"},
        {largest, nullopt, largest + "V"},
        {smallest + "1", smallest + "2", smallest + "1V"},
    };
    for (const auto &c : cases) {
        const auto key = indexing.generateKeyBetween(c.a, c.b);
        EXPECT_EQ(key, c.expected) << c.a.value_or("-") << " .. " << c.b.value_or("-");
        // Checks the order by itself too, so a wrong expected value in the table would show up.
        if (c.a) {
            EXPECT_LT(*c.a, key);
        }
        if (c.b) {
            EXPECT_LT(key, *c.b);
        }
    }
}

TEST(Indexing, RejectsBadKeysAndOrder)
{
    // Equal bounds leave no room and are refused like reversed ones. "a10" ends in a zero after
    // its integer part, "b0" is a digit too short for its head, and the smallest integer alone is
    // invalid because no key could come before it.
    struct Case {
        std::optional<std::string> a, b;
        std::string message;
    } cases[] = {
        {"a1", "a0", "Second order key must be greater than the first: a1, a0"},
        {"a1", "a1", "Second order key must be greater than the first: a1, a1"},
        {"a10", nullopt, "Invalid order key: a10"},
        {nullopt, "b0", "Invalid order key: b0"},
        {"", nullopt, "Invalid order key: "},
        {"!0", nullopt, "Invalid order key head: !"},
        {"a0-", nullopt, "Invalid order key: a0-"},
        {nullopt, "A" + std::string(26, '0'), "Invalid order key: A" + std::string(26, '0')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf([&] { indexing.generateKeyBetween(c.a, c.b); }), c.message);
}

TEST(Indexing, GeneratesRunsOfKeys)
{
    EXPECT_EQ(indexing.generateNKeys(3), (Strings{"a0", "a1", "a2"}));
    EXPECT_EQ(indexing.generateNKeys(0), Strings{});
    EXPECT_EQ(indexing.generateNKeys(-2), Strings{});
    // The key given is the upper bound: the run ends just below it and is still in ascending
    // order.
    EXPECT_EQ(indexing.generateNKeysBetween("a0", 2), (Strings{"Zy", "Zz"}));
    EXPECT_EQ(indexing.generateNKeysBetween("a1", 3), (Strings{"Zy", "Zz", "a0"}));
    EXPECT_EQ(indexing.generateNKeysBetween("a1", 1), Strings{"a0"});
    const auto many = indexing.generateNKeys(100);
    // "a0" to "az" are 62 keys, so index 62 is the first with a two-digit integer.
    EXPECT_EQ(many[62], "b00");
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
    // Together with the sort check this proves the keys strictly increase, as sorting alone would
    // let duplicates pass.
    EXPECT_TRUE(std::adjacent_find(many.begin(), many.end()) == many.end());
}

TEST(Indexing, RandomInsertionsStayOrderedAndShort)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(1);
    Strings keys;
    for (int k = 0; k < 3000; ++k) {
        // Both ends are included, so keys are also put before the first and after the last, where
        // one bound is absent.
        const auto position = std::uniform_int_distribution<std::size_t>(0, keys.size())(random);
        const std::optional<std::string> before = position > 0 ? std::optional(keys[position - 1]) : nullopt;
        const std::optional<std::string> after = position < keys.size() ? std::optional(keys[position]) : nullopt;
        const auto key = indexing.generateKeyBetween(before, after);
        if (before) {
            ASSERT_LT(*before, key);
        }
        if (after) {
            ASSERT_LT(key, *after);
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(position), key);
    }
    std::size_t longest = 0;
    for (const auto &key : keys)
        longest = std::max(longest, key.size());
    // Keys grow only as neighbours get closer; 3000 random places must not push any key beyond
    // eight characters.
    EXPECT_LE(longest, 8u);
}
