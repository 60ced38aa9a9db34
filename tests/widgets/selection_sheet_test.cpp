// The selection sheet's state without its window: the search from 10 items
// on, every word in title or subtitle, picks that leave and close the sheet
// on the last one (items hidden by the search count), headers leaving with
// their section's last item, empty sections never shown.
#include "features/form/selection_sheet.h"

#include <gtest/gtest.h>

namespace {

struct Picks {
    QStringList selected;
    int closes = 0;
};

SelectionSection<QString> section(std::optional<QString> title, QStringList items)
{
    return {std::move(title), items, [](const QString &item) -> std::optional<QString> {
                if (item.startsWith(QLatin1String("dns")))
                    return QStringLiteral("Name Server settings");
                return std::nullopt;
            }};
}

SelectionSheetState<QString> sheetOf(QList<SelectionSection<QString>> sections, Picks &picks)
{
    return SelectionSheetState<QString>(
        std::move(sections), [](const QString &item) { return item.toUpper(); },
        [&picks](const QString &item) { picks.selected << item; }, [&picks] { ++picks.closes; });
}

QStringList itemsOf(const QList<SelectionSection<QString>> &sections)
{
    QStringList items;
    for (const auto &s : sections)
        items += s.items;
    return items;
}

TEST(SelectionSheet, SearchIsOfferedFromTenItemsAndMatchesEveryWordInEitherText)
{
    Picks picks;
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << QStringLiteral("item%1").arg(i);
    EXPECT_FALSE(sheetOf({section("A", nine.mid(0, 4)), section(std::nullopt, nine.mid(4))}, picks).showsSearch());
    auto sheet = sheetOf({section("A", nine.mid(0, 4)), section(std::nullopt, nine.mid(4) + QStringList{"dns-mode"})},
                         picks);
    EXPECT_TRUE(sheet.showsSearch());

    // Title (as shown) and subtitle, any case, every word, in any order.
    sheet.search(QStringLiteral("  server DNS-"));
    EXPECT_EQ(itemsOf(sheet.shownSections()), QStringList{"dns-mode"});
    sheet.search(QStringLiteral("ITEM3"));
    EXPECT_EQ(itemsOf(sheet.shownSections()), QStringList{"item3"});
    sheet.search(QStringLiteral("item3 server"));
    EXPECT_TRUE(sheet.shownSections().isEmpty());
    EXPECT_TRUE(sheet.showsNoResults());
    sheet.search(QString());
    EXPECT_FALSE(sheet.showsNoResults());
    EXPECT_EQ(itemsOf(sheet.shownSections()).size(), 10);
}

TEST(SelectionSheet, PicksLeaveAndTheLastPickClosesCountingItemsHiddenBySearch)
{
    Picks picks;
    auto sheet = sheetOf({section("Empty", {}), section("DNS", {"dns-a", "dns-b"}), section("Other", {"tun"})}, picks);
    // The caller's empty section is never shown.
    ASSERT_EQ(sheet.shownSections().size(), 2);
    EXPECT_EQ(sheet.shownSections()[0].title, "DNS");

    sheet.search(QStringLiteral("dns"));
    sheet.select(QStringLiteral("dns-a"));
    sheet.select(QStringLiteral("dns-b"));
    EXPECT_EQ(picks.selected, (QStringList{"dns-a", "dns-b"}));
    EXPECT_EQ(picks.closes, 0); // "tun" is hidden by the search but left to pick
    // Both leaving: the header goes with the last to have started leaving.
    const auto shown = sheet.shownSections();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(sheet.headerLeavesWith(shown[0]), "dns-b");
    sheet.left(QStringLiteral("dns-a"));
    EXPECT_EQ(sheet.headerLeavesWith(sheet.shownSections()[0]), "dns-b");
    sheet.left(QStringLiteral("dns-b"));
    EXPECT_TRUE(sheet.showsNoResults());
    sheet.search(QString());
    ASSERT_EQ(sheet.shownSections().size(), 1);
    EXPECT_EQ(sheet.shownSections()[0].title, "Other");
    EXPECT_EQ(sheet.headerLeavesWith(sheet.shownSections()[0]), std::nullopt);

    // The last one closes at once, without waiting for an animation.
    sheet.select(QStringLiteral("tun"));
    EXPECT_EQ(picks.closes, 1);
    EXPECT_TRUE(sheet.closed());
    EXPECT_FALSE(sheet.isLeaving(QStringLiteral("tun")));
    sheet.left(QStringLiteral("tun")); // late: nothing happens
    EXPECT_EQ(itemsOf(sheet.shownSections()), QStringList{"tun"});
}

TEST(SelectionSheet, AnItemStillLeavingCountsAsPicked)
{
    Picks picks;
    auto sheet = sheetOf({section(std::nullopt, {"a", "b"})}, picks);
    sheet.select(QStringLiteral("a"));
    EXPECT_TRUE(sheet.isLeaving(QStringLiteral("a")));
    EXPECT_EQ(itemsOf(sheet.shownSections()), (QStringList{"a", "b"})); // still animating out
    sheet.select(QStringLiteral("b"));
    EXPECT_EQ(picks.closes, 1);
}

} // namespace
