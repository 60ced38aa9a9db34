/*
 * Checks the parsers that turn multi-line text into list entries or key and value pairs, and the
 * limiter that holds text to a number of visible characters. Both parsers work line by line and
 * return entries, issues with line numbers starting at 1, and a count of values skipped because
 * they already exist. A bad line becomes an issue, and the good ones around it are still returned.
 */
#include "models/input_parsing.h"

#include <gtest/gtest.h>

namespace {

QStringList entries(const QString &text, const ListInputOptions &options = {})
{
    return parseListInput(text, options).entries;
}

} // namespace

TEST(ListInput, SplitsLinesAndPieces)
{
    // Commas split a line unless it starts with a known rule name: DOMAIN-SUFFIX,example,DIRECT
    // stays whole, while FOO,bar gives two entries. Repeats within the input are dropped without
    // raising skippedCount.
    struct Case {
        QString text;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("a, b\uFF0Cc"), {"a", "b", "c"}},
        {"- a,", {"a"}},
        {"'single'\n\"double\"", {"single", "double"}},
        {"- 'x' , \"y\" ,", {"x", "y"}},
        {"DOMAIN-SUFFIX,example,DIRECT", {"DOMAIN-SUFFIX,example,DIRECT"}},
        {"domain-suffix,example", {"domain-suffix,example"}},
        {"\" IP-CIDR ,1.2.3.0/24,DIRECT\"", {"IP-CIDR ,1.2.3.0/24,DIRECT"}},
        {"FOO,bar", {"FOO", "bar"}},
        {",MATCH", {"MATCH"}},
        // Only pieces are unquoted, so a quoted comma list keeps stray quotes.
        {"\"a,b\"", {"\"a", "b\""}},
        {"a\n\n  \n,,b", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"x\ny\nx\ny", {"x", "y"}},
        {"Case\ncase", {"Case", "case"}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseListInput(c.text);
        EXPECT_EQ(parsed.entries, c.expected) << c.text.toStdString();
        EXPECT_TRUE(parsed.isValid()) << c.text.toStdString();
        EXPECT_EQ(parsed.skippedCount, 0);
    }
    EXPECT_EQ(entries("a\r\nb,c\r\n"), entries("a\nb,c\n"));
}

TEST(ListInput, ReportsIssuesAndCountsExisting)
{
    ListInputOptions options;
    options.existing = {"old"};
    options.maxLength = 3;
    options.isValid = [](const QString &piece) { return !piece.startsWith('!'); };

    // The existing value old occurs three times but counts once. abcd has four characters against
    // a limit of three, while the family emoji is several code points joined into one visible
    // character, so it fits.
    const auto parsed = parseListInput("old, new, old\nabcd\n!no, ok, old\n\U0001F468\u200D\U0001F469\u200D\U0001F467", options);
    EXPECT_EQ(parsed.entries, (QStringList{"new", "ok", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")}));
    EXPECT_EQ(parsed.skippedCount, 1);
    EXPECT_EQ(parsed.issues, (QList<InputIssue>{{2, "abcd", InputIssueKind::valueTooLong},
                                                {3, "!no", InputIssueKind::invalidValue}}));
    EXPECT_FALSE(parsed.isValid());
    EXPECT_EQ(parsed.issues[0].toString(), "InputIssue(line: 2, raw: abcd, kind: InputIssueKind.valueTooLong)");
}

TEST(MapInput, SplitsKeyAndValue)
{
    using InputParsing::_splitMapLine;
    const MapInputEntry kv{"key", "value"};
    for (const char *line : {"key value", "key = value", "key: value", "key : value", "key=value", "key=  value",
                             "key\tvalue", "'key' \"value\"", "key:   value"}) {
        EXPECT_EQ(_splitMapLine(line), kv) << line;
    }
    // A colon separates when white space follows it. Here none does, so the split falls on the
    // space and the colon stays in the value.
    EXPECT_EQ(_splitMapLine("key :value"), (MapInputEntry{"key", ":value"}));
    EXPECT_EQ(_splitMapLine("key a b"), (MapInputEntry{"key", "a b"}));
    EXPECT_EQ(_splitMapLine("a=b=c"), (MapInputEntry{"a", "b=c"}));
    for (const char *line : {"key:value", "key", "=value", "key=", "key =", "'' value"})
        EXPECT_EQ(_splitMapLine(line), std::nullopt) << line;
}

TEST(MapInput, ParsesLinesWithIssuesAndExistingKeys)
{
    const QString longKey(513, 'k');
    const QString longValue(2049, 'v');
    const QString text = "k v\r\nk w\n- host: 1.2.3.4\n\nbroken\n" + longKey + " v\nx " + longValue +
                         "\nold 1\nold 2\n" + QString(512, 'k') + " " + QString(2048, 'v');
    const auto parsed = parseMapInput(text, {"old"});
    EXPECT_EQ(parsed.entries, (QList<MapInputEntry>{{"k", "v"}, {"host", "1.2.3.4"},
                                                    {QString(512, 'k'), QString(2048, 'v')}}));
    EXPECT_EQ(parsed.skippedCount, 1);
    EXPECT_EQ(parsed.issues, (QList<InputIssue>{{5, "broken", InputIssueKind::missingValue},
                                                {6, longKey, InputIssueKind::keyTooLong},
                                                {7, longValue, InputIssueKind::valueTooLong}}));
}

TEST(TextInputLimits, CountsAndCutsVisibleCharacters)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(TextInputLimits::characterCount(""), 0);
    EXPECT_EQ(TextInputLimits::characterCount("ab" + family), 3);
    EXPECT_EQ(TextInputLimits::takeCharacters("ab" + family + "c", 3), "ab" + family);

    const auto formatters = TextInputLimits::limit(3);
    ASSERT_EQ(formatters.size(), 1);
    const auto &format = formatters.front();
    EXPECT_EQ(format("ab", "abc"), "abc");
    EXPECT_EQ(format("ab", "ab" + family), "ab" + family);
    EXPECT_EQ(format("", "abcdef"), "abc");     // a paste is cut
    // Cutting would give abX and lose the c that was already there, so the old text is returned
    // instead.
    EXPECT_EQ(format("abc", "abXc"), "abc");    // a full field refuses the edit
}
