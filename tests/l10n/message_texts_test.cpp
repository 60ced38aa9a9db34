// Texts that are easy to get subtly wrong: blanks, ellipses, full-width punctuation, line
// breaks, arguments that look like placeholders, numbers and plural forms.
#include "l10n_fixture.h"

#include "l10n/app_localizations.h"

using namespace Qt::StringLiterals;

namespace {
// Resolves a locale name and makes its table the current one. The result of getLocaleForString is
// dereferenced at once, so pass a name it can parse. Texts are read from the current table, so a
// later call also changes what earlier objects return.
AppLocalizations loaded(const char *locale)
{
    return AppLocalizations::load(*getLocaleForString(QString::fromUtf8(locale)));
}
} // namespace

TEST_F(L10nTest, ExactEnglishTexts)
{
    const AppLocalizations l = loaded("en");
    // The leading blank is part of the text, so it can follow a number directly. The Chinese text
    // has none.
    EXPECT_EQ(l.entries(), u" entries"_s);
    EXPECT_EQ(l.seconds(), u"seconds"_s);
    // Progress texts end in the single character U+2026. The second check also rejects three ASCII
    // dots anywhere in the text.
    for (const QString &text : {l.connecting(), l.loading(), l.suspended(), l.startVpn(), l.stopVpn()}) {
        EXPECT_TRUE(text.endsWith(u'\u2026')) << text.toStdString();
        EXPECT_FALSE(text.contains(u"..."_s));
    }
    EXPECT_EQ(l.matchTarget(), u"MATCH-TARGET"_s);
    EXPECT_EQ(l.url(), u"URL"_s);
    EXPECT_EQ(l.userAgent(), u"User-Agent"_s);
    EXPECT_EQ(l.accessControl(), u"Access control"_s); // a plain label: the key in sentence case
    // The trailing underscore is there because delete is a C++ keyword; QML reads the same text as
    // AppLocalizations.delete.
    EXPECT_EQ(l.delete_(), u"Delete"_s);
    for (const QString &text : {l.coreBlockedBySmartAppControlTip(), l.coreBlockedByPolicyTip(1260)})
        EXPECT_TRUE(text.contains(u"VelnorCore.exe"_s) && text.contains(u"Velnor VPN"_s)) << text.toStdString();
    EXPECT_TRUE(l.helperCorruptTip().contains(u"Velnor VPN"_s));
    EXPECT_TRUE(l.initFailedTip().startsWith(u"Velnor VPN "_s));
    // One pair of straight quotes. The Chinese text is checked for U+201C instead.
    EXPECT_EQ(l.locationPermissionDesc().count(u'"'), 2);
    // Counts the arrow character itself, so a text that used "->" would give 0.
    EXPECT_EQ(l.coreBlockedBySmartAppControlTip().count(u'\u2192'), 2);
}

TEST_F(L10nTest, ExactChineseTexts)
{
    const AppLocalizations l = loaded("zh_CN");
    EXPECT_EQ(l.entries(), u"个条目"_s);
    EXPECT_EQ(l.matchTarget(), u"MATCH-TARGET"_s);
    EXPECT_EQ(l.url(), u"URL"_s);
    EXPECT_EQ(l.startVpn(), u"正在启动VPN…"_s);
    EXPECT_EQ(l.search(), u"搜索"_s);
    // The comma is full-width while the blanks around "IP" are ASCII, which is easy to lose in an
    // edit.
    EXPECT_EQ(l.ruleSetMixedTip(), u"规则集同时包含域名和 IP 段，无法判断类型"_s);
    EXPECT_EQ(l.locationPermissionDesc().count(u'\u201C'), 1); // full-width quotes stay
    // Texts no code reads are complete too.
    EXPECT_EQ(l.accessControl(), u"访问控制"_s);
    EXPECT_FALSE(l.desc().isEmpty());
}

TEST_F(L10nTest, ArgumentsEnterAsTheyAre)
{
    for (const char *locale : {"en", "zh_CN"}) {
        SCOPED_TRACE(locale);
        const AppLocalizations l = loaded(locale);
        // A placeholder-looking argument is never substituted again.
        EXPECT_TRUE(l.lineIssueTip(7, u"%1 and %2"_s).contains(u"%1 and %2"_s));
        // Inserting the arguments one after the other would put "%2" in first and then replace it
        // with B. The sentence names its first argument twice, so two surviving "%2" show that
        // both places kept it.
        const QString loop = l.customIssueDialerLoop(u"%2"_s, u"B"_s);
        EXPECT_EQ(loop.count(u"%2"_s), 2);
        // Numbers have no grouping, whatever the system locale.
        EXPECT_TRUE(l.batchPreviewTip(1234567, 0).contains(u"1234567"_s));
        // With grouping this would read 1,260 and the search would fail.
        EXPECT_TRUE(l.coreBlockedByPolicyTip(1260).contains(u"1260"_s));
        // The range of portTip is fixed; numberRangeTip prints its bounds unchanged.
        EXPECT_TRUE(l.portTip(QVariant(5)).contains(u"1024"_s));
        // The argument is 5, yet the text shows 1024 and 49151, so the argument does not set the
        // range.
        EXPECT_TRUE(l.portTip(QVariant(5)).contains(u"49151"_s));
        // The bounds are texts. Read as numbers, "01" would become 1 and "1e3" would become 1000.
        EXPECT_TRUE(l.numberRangeTip(u"Port"_s, u"01"_s, u"1e3"_s).contains(u"01"_s));
        EXPECT_TRUE(l.numberRangeTip(u"Port"_s, u"01"_s, u"1e3"_s).contains(u"1e3"_s));
        // Any value: a number or a text.
        EXPECT_TRUE(l.emptyTip(QVariant(42)).startsWith(u"42"_s));
        EXPECT_TRUE(l.invalidPolicy(QVariant(u"P"_s)).startsWith(u"P"_s));
        // Three numbered lines, an empty line and a closing sentence.
        const QStringList lines = l.locationPermissionGuide(u"App"_s).split(u'\n');
        // Stops the test here if the count is wrong, because the lines are indexed below.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_TRUE(lines[0].startsWith(u"1. "_s) && lines[1].startsWith(u"2. "_s) && lines[2].startsWith(u"3. "_s));
        EXPECT_TRUE(lines[2].contains(u"App"_s));
        EXPECT_TRUE(lines[3].isEmpty());
    }
    // The loop left zh_CN loaded, so these four checks load their locale again before reading.
    EXPECT_EQ(loaded("en").customIssueDialerLoop(u"A"_s, u"B"_s), u"A dials through B, which leads back to A, so the dial loops"_s);
    EXPECT_EQ(loaded("zh_CN").customIssueDialerLoop(u"A"_s, u"B"_s), u"A 经 B 拨号，而 B 又会回到 A，形成环路"_s);
    EXPECT_EQ(loaded("en").safeModeAppTitle(u"Velnor VPN"_s), u"Velnor VPN (Safe mode)"_s);
    EXPECT_EQ(loaded("zh_CN").safeModeAppTitle(u"Velnor VPN"_s), u"Velnor VPN（安全模式）"_s);
}

TEST_F(L10nTest, PluralForms)
{
    struct Case {
        const char *locale; // nullptr: no table loaded
        qint64 count;
        const char16_t *items, *secondsText, *daysAgo, *daysAgoShort;
    };
    // English uses the singular for 1 and the plural for 0 and 2. With no table, or with ja_JP,
    // the English texts appear. Chinese has one form for all counts, and its short form equals the
    // long one.
    const Case cases[] = {
        {"en", 0, u"0 items", u"0 seconds", u"0 days ago", u"0d ago"},
        {"en", 1, u"1 item", u"1 second", u"1 day ago", u"1d ago"},
        {"en", 2, u"2 items", u"2 seconds", u"2 days ago", u"2d ago"},
        {nullptr, 1, u"1 item", u"1 second", u"1 day ago", u"1d ago"},
        {nullptr, 0, u"0 items", u"0 seconds", u"0 days ago", u"0d ago"},
        {"ja_JP", 1, u"1 item", u"1 second", u"1 day ago", u"1d ago"},
        {"zh_CN", 0, u"0 项", u"0 秒", u"0 天前", u"0 天前"},
        {"zh_CN", 1, u"1 项", u"1 秒", u"1 天前", u"1 天前"},
        {"zh_CN", 2, u"2 项", u"2 秒", u"2 天前", u"2 天前"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale ? c.locale : "none") + " " + std::to_string(c.count));
        // Without the reset, the first nullptr row would still see the table loaded by the "en"
        // rows and pass without testing the case of no table.
        l10n_testing::resetLocaleState();
        const AppLocalizations l = c.locale ? loaded(c.locale) : AppLocalizations();
        EXPECT_EQ(l.itemsCount(c.count), QString::fromUtf16(c.items));
        EXPECT_EQ(l.secondsCount(c.count), QString::fromUtf16(c.secondsText));
        EXPECT_EQ(l.daysAgo(c.count), QString::fromUtf16(c.daysAgo));
        EXPECT_EQ(l.daysAgoShort(c.count), QString::fromUtf16(c.daysAgoShort));
    }
    // The last row left zh_CN loaded, so English has to be loaded again.
    const AppLocalizations en = loaded("en");
    EXPECT_EQ(en.hoursAgo(1), u"1 hour ago"_s);
    EXPECT_EQ(en.minutesAgoShort(1), u"1m ago"_s);
    EXPECT_EQ(en.monthsAgo(3), u"3 months ago"_s);
    EXPECT_EQ(en.monthsAgoShort(1), u"1mo ago"_s);
    EXPECT_EQ(en.yearsAgo(1), u"1 year ago"_s);
    EXPECT_EQ(en.failedCount(1), u"1 items failed"_s); // no singular form
}
