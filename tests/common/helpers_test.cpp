/*
 * Exercises the shared helpers for text, unique labels, collections, bounded histories and number
 * formats by comparing results with literal expected values. The tests share no state, so they can
 * run in any order, and larger groups of inputs sit in tables that one loop walks through. Several
 * expectations pin edge behaviour that callers can see: blank text, sizes beyond the input, ties
 * in rounding and capped times. The history test differs from the others, because its steps build
 * on one another and the order of its changes matters.
 */
#include "common/collections.h"
#include "common/fixed_list.h"
#include "common/text/num_ext.h"
#include "models/connection_records.h"
#include "common/text/string_ext.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using std::nullopt;

TEST(StringExtension, RecognisesWebUrls)
{
    const auto withMailUser = StringExtension::webUri("https://me@mail.example:secret@host.example/sub?token=1");
    ASSERT_TRUE(withMailUser);
    EXPECT_EQ(withMailUser->host(), "host.example");
    EXPECT_EQ(withMailUser->userName(), "me@mail.example");
    EXPECT_EQ(withMailUser->password(), "secret");
    EXPECT_EQ(withMailUser->query(), "token=1");

    // The scheme may be in capitals, ftp counts as a web address, and blanks, braces or raw UTF-8
    // in the path or query are accepted. The third address has an "@" in its fragment too, which
    // must not be taken for the end of the user info.
    for (const char *valid : {"http://example.com", "HTTPS://Example.com:8443/x", "ftp://files.example/pub",
                              "https://a@b@c.example#frag@x",
                              "https://host.example/a b|{}?q=\xc3\xa9^", "https://me@mail.example:pw@host.example/a b"}) {
        EXPECT_TRUE(StringExtension::isUrl(valid)) << valid;
    }
    // Refused are other schemes, an address without a scheme or host, a blank in the host, a port
    // above 65535 and a second port. The last one shows that a mail address as user name does not
    // excuse a bad host part.
    for (const char *invalid : {"mailto:me@mail.example", "file:///tmp/profile.yaml", "https://", "http:///path",
                                "example.com", "", "https://bad host/", "ws://example.com",
                                "https://host:99999/", "https://me@mail.example:pw@host:1:2/"}) {
        EXPECT_FALSE(StringExtension::isUrl(invalid)) << invalid;
    }
    // Only the user info is escaped: an "@" after the authority stays.
    EXPECT_EQ(StringExtension::_parseWithBareAtInUserInfo("https://a@b@c.example/p@q")->path(), "/p@q");
    // With nothing before the "@" there is no user info to escape, and the result is empty.
    EXPECT_FALSE(StringExtension::_parseWithBareAtInUserInfo("https://@host"));
}

TEST(StringExtension, TakesHashesAndPicksTexts)
{
    // A length beyond the end gives the whole text, so callers need not check the size first.
    EXPECT_EQ(StringExtension::take("abcdef", 3), "abc");
    EXPECT_EQ(StringExtension::take("ab", 3), "ab");
    EXPECT_EQ(StringExtension::toMd5(QString()), "d41d8cd98f00b204e9800998ecf8427e");
    // The first form holds one UTF-16 unit for the accented letter, the second spells out its two
    // UTF-8 bytes. Equal digests mean a QString is hashed as UTF-8, so both overloads can be mixed
    // for the same text.
    EXPECT_EQ(StringExtension::toMd5(QStringLiteral("h\u00e9")), "33fcd01258e6ba07ef405dc9e721f3a7");
    EXPECT_EQ(StringExtension::toMd5(std::string_view("h\xc3\xa9")), "33fcd01258e6ba07ef405dc9e721f3a7");

    // The first argument is tried before the list. Absent and blank entries are skipped, and the
    // winner comes back trimmed: " x " gives "x". When nothing qualifies, the result is an empty
    // text.
    EXPECT_EQ(StringNullExt::takeFirstValid(QString("  "), {nullopt, QString(" "), QString("\t"), QString(" x ")}),
              "x");
    EXPECT_EQ(StringNullExt::takeFirstValid(QString(" a "), {QString("b")}), "a");
    EXPECT_EQ(StringNullExt::takeFirstValid(std::optional<QString>(), {nullopt}), "");
    EXPECT_EQ(StringNullExt::takeFirstValid(std::optional<std::string>(" "), {std::string(" y")}), "y");

    // Unicode's white space at both ends; other characters, and bytes that
    // are no well-formed UTF-8, stay.
    const std::pair<std::string, std::string> trims[] = {
        {" \t\n\v\f\ra b\r\n", "a b"},
        {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\u0085x\u00a0y\u3000", "x\u00a0y"},
        {"\u200bx\ufeff", "\u200bx\ufeff"},
        {"\u3000", ""},
        {"x\xe3\x80", "x\xe3\x80"},
        {"\x80 x \xa0", "\x80 x \xa0"},
        {"", ""},
    };
    // U+200B and U+FEFF are not white space in Unicode and so stay. "x\xe3\x80" ends in the first
    // two of the three bytes of U+3000, and a trim that looked at single bytes would damage it.
    for (const auto &[text, trimmed] : trims)
        EXPECT_EQ(StringExtension::trimmedText(text), trimmed) << text;
}

TEST(StringExtension, MakesUniqueLabels)
{
    // Labels hold at most 64 characters, suffix included. "(1)" takes three, which leaves 61 of
    // the letters; going from "(9)" to "(10)" costs one more and leaves 60. An overlong label is
    // cut before it is looked up, otherwise the "tail" case would count as free. A label that
    // already ends in a number counts on from it and keeps the blank before the bracket.
    const QString long64(64, 'w');
    struct Case {
        QString label, fallback;
        QSet<QString> taken;
        QString expected;
    } cases[] = {
        {"Work", "Profile", {}, "Work"},
        {"  ", "Profile", {}, "Profile"},
        {"Work", "", {"Work"}, "Work(1)"},
        {"Work", "", {"Work", "Work(1)", "Work(2)"}, "Work(3)"},
        {"Work (2)", "", {"Work (2)"}, "Work (3)"},
        {"Work(9)", "", {"Work(9)", "Work(10)"}, "Work(11)"},
        {long64, "", {long64}, QString(61, 'w') + "(1)"},
        {long64 + "tail", "", {long64}, QString(61, 'w') + "(1)"},
        {QString(61, 'w') + "(9)", "", {QString(61, 'w') + "(9)"}, QString(60, 'w') + "(10)"},
    };
    for (const auto &c : cases) {
        const auto taken = c.taken;
        EXPECT_EQ(uniqueLabelFor(c.label, c.fallback, [&](const QString &l) { return taken.contains(l); }).toStdString(), c.expected.toStdString())
            << c.label.toStdString();
    }
}

TEST(Collections, CopiesAndChangesLists)
{
    const std::vector<int> list = {1, 2, 3, 4};
    // Only the first match is replaced: 2 becomes 20 while 4, also even, stays. Without a match
    // the value goes to the front, as the next line shows.
    EXPECT_EQ(ListExt::copyAndPut(list, 20, [](int v) { return v % 2 == 0; }), (std::vector<int>{1, 20, 3, 4}));
    EXPECT_EQ(ListExt::copyAndPut(list, 9, [](int v) { return v > 10; }), (std::vector<int>{9, 1, 2, 3, 4}));
    // The target index counts in the list after the element has been taken out. Moving index 0 to
    // 3 first leaves {2, 3, 4}, and 1 then goes in at index 3, the end.
    EXPECT_EQ(ListExt::copyAndReorder(list, 0, 3), (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(ListExt::copyAndReorder(list, 3, 1), (std::vector<int>{1, 4, 2, 3}));
    // Index 4 is one past the end of four elements and is refused, not clamped.
    EXPECT_THROW(ListExt::copyAndReorder(list, 4, 0), std::out_of_range);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4}));

    QList<int> qlist = {1, 2, 3, 4, 5};
    // The newest entries survive: elements are dropped from the front until two are left. A limit
    // above the size changes nothing.
    ListExt::truncate(qlist, 2);
    EXPECT_EQ(qlist, (QList<int>{4, 5}));
    ListExt::truncate(qlist, 5);
    EXPECT_EQ(qlist.size(), 2);
    EXPECT_EQ(ListExt::safeLast(qlist, 0), 5);
    EXPECT_EQ(ListExt::safeLast(std::vector<int>{}, 7), 7);

    std::set<QString> set = {"a"};
    // Each call toggles: "a" is present and goes, "b" is absent and comes in.
    SetExt::addOrRemove(set, QString("a"));
    SetExt::addOrRemove(set, QString("b"));
    EXPECT_EQ(set, (std::set<QString>{"b"}));
}

TEST(Collections, YieldsChunksAndSeparatedElementsLazily)
{
    std::vector<std::vector<int>> chunks;
    // Five elements in twos leave a last chunk of one; it is handed out short, not padded or
    // dropped.
    for (auto &chunk : IterableExt::chunks(std::vector<int>{1, 2, 3, 4, 5}, 2))
        chunks.push_back(chunk);
    EXPECT_EQ(chunks, (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
    auto none = IterableExt::chunks(std::vector<int>{}, 900);
    EXPECT_EQ(none.begin(), none.end());

    std::vector<QString> joined;
    // Separators stand only between elements, so three elements give five items and a single
    // element gives no separator.
    for (auto &item : IterableExt::separated(QStringList{"a", "b", "c"}, QString(",")))
        joined.push_back(item);
    EXPECT_EQ(joined, (std::vector<QString>{"a", ",", "b", ",", "c"}));
    auto single = IterableExt::separated(std::vector<int>{1}, 0);
    EXPECT_EQ(std::vector<int>(single.begin(), single.end()), std::vector<int>{1});
}

TEST(FixedList, SharesItsBackingListAcrossVersions)
{
    std::vector<int> forty(40);
    for (int i = 0; i < 40; ++i)
        forty[static_cast<std::size_t>(i)] = i;
    // The default capacity is 30 and the oldest values give way: of 0 to 39 the values 10 to 39
    // remain.
    FixedList<int> history(forty);
    EXPECT_EQ(history.list()->size(), 30u);
    EXPECT_EQ(history[0], 10);

    const auto before = history.list();
    // Appending returns a new version number over the same backing, so the older handle sees 40 as
    // well. Equality goes by version too, which is how a change can be noticed although both lists
    // are the same.
    FixedList<int> next = history.append(40);
    EXPECT_FALSE(next == history);
    EXPECT_EQ(next.version(), 1);
    EXPECT_EQ(history.list()->back(), 40);
    EXPECT_EQ(next.list()->back(), 40);
    EXPECT_EQ(next.list(), history.list());
    EXPECT_EQ(before->back(), 39); // a list handed out earlier does not change
    EXPECT_EQ(next.list()->size(), 30u);
    // The list was full, so 40 pushed out 10 and the first value is now 11.
    EXPECT_EQ(next[0], 11);

    std::unordered_set<FixedList<int>> seen = {history, next};
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(qHash(next), qHash(FixedList<int>(next)));

    // A copy made this way has its own list and starts again at version 0. Clearing `next`
    // therefore empties `history`, which shares its list, but leaves the copy at 30 values.
    FixedList<int> copy = next.copyWith();
    EXPECT_FALSE(copy == next);
    EXPECT_EQ(copy.version(), 0);
    next.clear();
    EXPECT_TRUE(history.list()->empty());
    EXPECT_EQ(copy.list()->size(), 30u);
}

TEST(NumExt, FormatsTrafficAndNumbers)
{
    // Units step by 1024 and at most one decimal is shown, with a trailing ".0" dropped. 1.25 MB
    // rounds up to 1.3. TB is the last unit, so larger amounts grow in number: 1024 to the sixth
    // bytes is 1048576 TB.
    struct Case {
        double bytes;
        TrafficShow expected;
    } cases[] = {
        {0, {"0", "B"}},
        {1023, {"1023", "B"}},
        {1024, {"1", "KB"}},
        {1536, {"1.5", "KB"}},
        {1024.0 * 1024 * 1.25, {"1.3", "MB"}},
        {1024.0 * 1024 * 1024 * 1024 * 1024, {"1024", "TB"}},
        {1024.0 * 1024 * 1024 * 1024 * 1024 * 1024, {"1048576", "TB"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumExt::traffic(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(TrafficShowExt::show({"1.5", "MB"}), "1.5MB");

    EXPECT_EQ(NumExt::fixed(2.04), "2");
    EXPECT_EQ(NumExt::fixed(2.06), "2.1");
    EXPECT_EQ(NumExt::fixed(10), "10");
    EXPECT_EQ(NumExt::fixed(100.0), "100");
    // 0.25 is exact in binary and thus a true tie. It goes up to 0.3, where rounding half to even
    // would give 0.2.
    EXPECT_EQ(NumExt::fixed(0.25), "0.3");
}

TEST(NumExt, FormatsRunTimesAndDates)
{
    EXPECT_EQ(getTimeText(nullopt), "00:00:00");
    // The input is in milliseconds: 3723 s is 1 h, 2 min and 3 s. Hours run past 24 and stop at
    // 999:59:59, reached from 1000 h (3'600'000'000 ms) on; no value and negative values show as
    // zero.
    EXPECT_EQ(getTimeText(3'723'000), "01:02:03");
    EXPECT_EQ(getTimeText(360'000'000), "100:00:00");
    EXPECT_EQ(getTimeText(3'599'999'999), "999:59:59");
    EXPECT_EQ(getTimeText(3'600'000'000), "999:59:59");
    EXPECT_EQ(getTimeText(-5000), "00:00:00");

    EXPECT_EQ(getDateStringLast2(5), "05");
    EXPECT_EQ(getDateStringLast2(12), "12");
    EXPECT_EQ(getDateStringLast2(123), "23");

    const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 9, 123));
    EXPECT_EQ(DateTimeExtension::showFull(local), "2024-03-05 07:08:09");
    EXPECT_TRUE(DateTimeExtension::isBeforeNow(QDateTime::currentDateTime().addSecs(-1)));
    // The margin of a minute keeps the answer stable even when the test runs slowly.
    EXPECT_FALSE(DateTimeExtension::isBeforeNow(QDateTime::currentDateTime().addSecs(60)));
}
