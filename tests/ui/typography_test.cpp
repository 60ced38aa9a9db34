/*
 * Checks text styles, the font families chosen per locale, the spacing that follows the text
 * scale, and the text measuring cache. Line heights are stored as ratios of the font size, so the
 * expected pixel heights are written as size times ratio. The Measure tests run real text layout,
 * so widths are only compared loosely or against each other, while heights are exact.
 */
#include "ui/text/measure.h"
#include "ui/text/text_style.h"

#include <gtest/gtest.h>

namespace {

TEST(AppTextStyle, SlotsApplyTheirMetrics)
{
    const TextTheme theme = TextTheme::uniform(QStringLiteral("Noto Sans"), {}, 0xFF123456);
    const TextStyle body = AppTextStyle::of(theme, AppTextStyle::body);
    EXPECT_EQ(body.size, 15);
    // The ratio comes from a 22 on 17 slot but applies to size 15, which gives a line of 15 * 22 /
    // 17, about 19.4.
    EXPECT_DOUBLE_EQ(body.height, 22.0 / 17.0);
    EXPECT_EQ(body.weight, 400);
    EXPECT_EQ(body.color, 0xFF123456u);
    EXPECT_EQ(body.family, QStringLiteral("Noto Sans"));
    EXPECT_EQ(AppTextStyle::of(theme, AppTextStyle::body, true).weight, 600);
    EXPECT_EQ(AppTextStyle::of(theme, AppTextStyle::headline).weight, 600);
    // The headline is already 600, so the bold flag leaves it alone, while it lifts body from 400
    // to 600.
    EXPECT_EQ(AppTextStyle::of(theme, AppTextStyle::headline, true).weight, 600);
    EXPECT_DOUBLE_EQ(AppTextStyle::slot(AppTextStyle::footnote).leading(), 18.0 / 13.0 * 12.5);

    // custom: from titleLarge at 17 and above, else bodyLarge.
    TextTheme marked = theme;
    // The two source slots get different colours, so the colour of the result shows which one it
    // was built from.
    marked[TextThemeSlot::titleLarge].color = 0xFF00FF00;
    marked[TextThemeSlot::bodyLarge].color = 0xFFFF0000;
    EXPECT_EQ(AppTextStyle::custom(marked, 16, 20, 500).color, 0xFFFF0000u);
    const TextStyle big = AppTextStyle::custom(marked, 17, 25, 500);
    EXPECT_EQ(big.color, 0xFF00FF00u);
    EXPECT_DOUBLE_EQ(big.height, 25.0 / 17.0);

    const TextTheme typed = withAppTypography(theme);
    EXPECT_EQ(typed[TextThemeSlot::displayLarge].size, 30);
    EXPECT_EQ(typed[TextThemeSlot::titleSmall].weight, 600);
    EXPECT_EQ(typed[TextThemeSlot::labelSmall].size, 11);
    EXPECT_EQ(typed[TextThemeSlot::bodyMedium].size, 14);
}

TEST(Fonts, FamiliesByLocale)
{
    struct Case {
        QList<QLocale> locales;
        std::optional<QString> family;
        QStringList han;
    };
    const QString yahei = QStringLiteral("Microsoft YaHei UI");
    // Only zh_CN gets a default family of its own. In the list of English then Japanese, English
    // settles nothing and Japanese picks the fallback. With English alone or no locale at all, the
    // fallback is the one used for zh_CN.
    const Case cases[] = {
        {{QLocale(QStringLiteral("zh_Hant_TW"))}, std::nullopt, {QStringLiteral("Microsoft JhengHei UI")}},
        {{QLocale(QStringLiteral("zh_CN"))}, yahei, {yahei}},
        {{QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("ja_JP"))}, std::nullopt,
         {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI")}},
        {{QLocale(QStringLiteral("en_US"))}, std::nullopt, {yahei}},
        {{QLocale(QStringLiteral("ko_KR"))}, std::nullopt, {QStringLiteral("Malgun Gothic")}},
        {{QLocale(QStringLiteral("zh_HK"))}, std::nullopt, {QStringLiteral("Microsoft JhengHei UI")}},
        {{}, std::nullopt, {yahei}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(appDefaultFontFamily(c.locales), c.family);
        EXPECT_EQ(appFontFamilyFallback(std::nullopt, c.locales), c.han);
    }
    // With a family chosen by the user, a Latin fallback comes first and the Han one after it.
    EXPECT_EQ(appFontFamilyFallback(QStringLiteral("Inter"), {QLocale(QStringLiteral("en_US"))}),
              (QStringList{QStringLiteral("Segoe UI"), yahei}));
}

TEST(AdaptiveSize, ShrinksButNeverGrows)
{
    // Half of the deviation from 1 is applied: 0.8 gives 0.9 and 1.4 gives 1.2. Insets follow the
    // scale only downwards, so 16 becomes 14.4 at 0.8 but stays 16 at 1.4.
    EXPECT_DOUBLE_EQ(AdaptiveSize::adaptiveScale(0.8), 0.9);
    EXPECT_DOUBLE_EQ(AdaptiveSize::baseInfoEdgeInsets(0.8).left(), 14.4);
    EXPECT_DOUBLE_EQ(AdaptiveSize::adaptiveScale(1.4), 1.2);
    EXPECT_DOUBLE_EQ(AdaptiveSize::baseInfoEdgeInsets(1.4).top(), 16);
    const QMarginsF header = AdaptiveSize::listHeaderPadding(0.8);
    EXPECT_DOUBLE_EQ(header.top(), 24 * 0.9);
    EXPECT_DOUBLE_EQ(header.bottom(), 8 * 0.9);
}

TEST(Measure, CachesAndEmptiesWhenFull)
{
    Measure measure(TextTheme::uniform({}, {}, 0xFF000000), 1.0);
    const TextStyle style = AppTextStyle::of(measure.textTheme(), AppTextStyle::body);
    const QSizeF a = measure.computeTextSize(QStringLiteral("Hello"), style);
    const QSizeF b = measure.computeTextSize(QStringLiteral("Hello"), style);
    EXPECT_EQ(a, b);
    // The second call was answered from the cache, so text was laid out once.
    EXPECT_EQ(measure.layoutCount(), 1);
    EXPECT_GT(a.width(), 10);
    EXPECT_DOUBLE_EQ(a.height(), 15 * 22.0 / 17.0);
    EXPECT_DOUBLE_EQ(measure.computeTextSize(QStringLiteral("a\nb"), style).height(), 2 * 15 * 22.0 / 17.0);

    // Starting at the current count fills the cache exactly to its limit, since each number is a
    // new key and none equals the strings measured above.
    for (int i = measure.sizeCacheCount(); i < Measure::kMaxEntries; ++i)
        measure.computeTextSize(QString::number(i), style);
    EXPECT_EQ(measure.sizeCacheCount(), Measure::kMaxEntries);
    // A new key on a full cache drops all entries and then stores itself, which leaves one.
    measure.computeTextSize(QStringLiteral("one more"), style);
    EXPECT_EQ(measure.sizeCacheCount(), 1);
}

TEST(Measure, OverflowAndRowHeights)
{
    Measure measure(TextTheme::uniform({}, {}, 0xFF000000), 1.0);
    const TextStyle style = AppTextStyle::of(measure.textTheme(), AppTextStyle::body);
    const QString text = QStringLiteral("A sentence that needs some room to be shown");
    const double natural = measure.computeTextSize(text, style).width();
    // One extra pixel keeps rounding in the layout from counting as overflow.
    EXPECT_FALSE(measure.computeTextIsOverflow(text, style, 1, natural + 1));
    EXPECT_TRUE(measure.computeTextIsOverflow(text, style, 1, natural / 2));
    // Half the width needs more than one line, but three leave room for uneven word breaks.
    EXPECT_FALSE(measure.computeTextIsOverflow(text, style, 3, natural / 2));
    EXPECT_DOUBLE_EQ(measure.textHeight(AppTextStyle::body), 15 * 22.0 / 17.0);
    EXPECT_EQ(measure.listRowHeight(), 56);
    Measure big(TextTheme::uniform({}, {}, 0xFF000000), 3.0);
    // 56 is the row height at scale 1; at scale 3 the text needs more, so the row grows.
    EXPECT_GT(big.listRowHeight(), 56);
}

} // namespace
