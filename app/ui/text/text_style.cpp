/*
 * Turns slot metrics and a theme's base styles into finished text styles, and those into QFont
 * objects. A fixed table supplies sizes, line-height ratios and weights; applyTo lays them over a
 * base style, whose family, fallback and colour survive. AppTextStyle::of finds that base through
 * baseSlot, while withAppTypography writes the same metrics into a whole theme. The remaining
 * functions choose font families from the locale list and scale margins.
 */
#include "ui/text/text_style.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

QFont TextStyle::toFont(double textScale) const
{
    QFont font;
    QStringList families;
    if (!family.isEmpty())
        families << family;
    families << fallback;
    // With neither a family nor a fallback, the QFont keeps the application's default families.
    if (!families.isEmpty())
        font.setFamilies(families);
    // Qt rejects font sizes of zero or below, so the result is held at one pixel or more.
    const double pixels = std::max(1.0, size * textScale);
    // setPixelSize takes an int, so only whole sizes go that way. A size of 14.5 at 96 DPI becomes
    // 14.5 * 72 / 96 = 10.875 points.
    if (pixels == std::floor(pixels)) {
        font.setPixelSize(static_cast<int>(pixels));
    } else {
        // Fractional pixel sizes go through points at the screen's logical DPI.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(pixels * 72.0 / dpi);
    }
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

TextTheme TextTheme::uniform(const QString &family, const QStringList &fallback, QRgb color)
{
    // Size, weight and line height keep TextStyle's defaults here; withAppTypography can fill them
    // in afterwards.
    TextTheme theme;
    for (TextStyle &style : theme.slots) {
        style.family = family;
        style.fallback = fallback;
        style.color = color;
    }
    return theme;
}

namespace {
// Rows are indexed by Slot, so their order must match the enum, as must the strings in name().
// Columns follow the field order: pointSize, referenceSize, referenceLeading, plainWeight,
// emphasizedWeight. count_ is not a valid index.
const AppTextStyle kSlots[AppTextStyle::count_] = {
    {36, 40, 44, 400, 700},   {30, 34, 41, 400, 700}, {24, 28, 34, 400, 700}, {20, 24, 30, 600, 700},
    {20, 22, 28, 400, 700},   {17, 20, 25, 400, 600}, {16, 17, 22, 600, 600}, {15, 17, 22, 400, 600},
    {14.5, 16, 21, 400, 600}, {14, 15, 20, 400, 600}, {12.5, 13, 18, 400, 600}, {12, 12, 16, 400, 600},
    {11, 11, 13, 400, 600},
};
} // namespace

const AppTextStyle &AppTextStyle::slot(Slot s) { return kSlots[s]; }

const char *AppTextStyle::name(Slot s)
{
    static const char *const names[] = {"display", "largeTitle", "title1", "pageTitle", "title2", "title3", "headline",
                                        "body", "callout", "subheadline", "footnote", "caption1", "caption2"};
    return names[s];
}

TextThemeSlot AppTextStyle::baseSlot(Slot s)
{
    switch (s) {
    case display:
    case largeTitle: return TextThemeSlot::headlineLarge;
    case title1: return TextThemeSlot::headlineMedium;
    case title2:
    case pageTitle: return TextThemeSlot::headlineSmall;
    case title3: return TextThemeSlot::titleLarge;
    case headline: return TextThemeSlot::titleMedium;
    case body:
    case callout: return TextThemeSlot::bodyLarge;
    case subheadline: return TextThemeSlot::bodyMedium;
    case footnote: return TextThemeSlot::bodySmall;
    case caption1: return TextThemeSlot::labelMedium;
    case caption2:
    case count_: break;
    }
    return TextThemeSlot::labelSmall;
}

TextStyle AppTextStyle::applyTo(const TextStyle &base, bool emphasized) const
{
    TextStyle style = base;
    style.size = pointSize;
    // Only the ratio of the reference pair is used, so the line height follows pointSize: body
    // gives 22 / 17, about 1.294, and 15 * 1.294 is about 19.4 pixels.
    style.height = referenceLeading / referenceSize;
    style.weight = emphasized ? emphasizedWeight : plainWeight;
    style.letterSpacing = 0.0;
    return style;
}

TextStyle AppTextStyle::of(const TextTheme &theme, Slot s, bool emphasized)
{
    return slot(s).applyTo(theme[baseSlot(s)], emphasized);
}

TextStyle AppTextStyle::custom(const TextTheme &theme, double size, double leading, int weight)
{
    TextStyle style = theme[size >= slot(title3).pointSize ? TextThemeSlot::titleLarge : TextThemeSlot::bodyLarge];
    style.size = size;
    // Size must not be zero. Leading is in the same unit as size: 25 at size 20 gives a factor of
    // 1.25.
    style.height = leading / size;
    style.weight = weight;
    style.letterSpacing = 0.0;
    return style;
}

TextTheme withAppTypography(const TextTheme &theme)
{
    struct Row {
        TextThemeSlot slot;
        AppTextStyle::Slot app;
        bool emphasized;
    };
    using T = TextThemeSlot;
    using A = AppTextStyle;
    // Each TextThemeSlot has one row; a slot without one would keep its incoming metrics. This is
    // not the inverse of baseSlot: subheadline feeds bodyMedium plain, but titleSmall and
    // labelLarge emphasized.
    static const Row rows[] = {
        {T::displayLarge, A::largeTitle, false}, {T::displayMedium, A::largeTitle, false},
        {T::displaySmall, A::largeTitle, false}, {T::headlineLarge, A::largeTitle, false},
        {T::headlineMedium, A::title1, false},   {T::headlineSmall, A::title2, false},
        {T::titleLarge, A::title3, false},       {T::titleMedium, A::headline, false},
        {T::titleSmall, A::subheadline, true},   {T::bodyLarge, A::body, false},
        {T::bodyMedium, A::subheadline, false},  {T::bodySmall, A::footnote, false},
        {T::labelLarge, A::subheadline, true},   {T::labelMedium, A::caption1, true},
        {T::labelSmall, A::caption2, true},
    };
    TextTheme out = theme;
    for (const Row &row : rows)
        out[row.slot] = AppTextStyle::slot(row.app).applyTo(theme[row.slot], row.emphasized);
    return out;
}

// The script outranks the territory, so a Simplified Han locale in Hong Kong gives false. The
// language is not tested, so callers check for Chinese first.
bool isTraditionalChinese(const QLocale &locale)
{
    if (locale.script() == QLocale::TraditionalHanScript)
        return true;
    if (locale.script() == QLocale::SimplifiedHanScript)
        return false;
    const QLocale::Territory t = locale.territory();
    return t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao;
}

std::optional<QString> appDefaultFontFamily(const QList<QLocale> &locales)
{
    // Only the first locale counts. For English followed by simplified Chinese this gives no
    // family, yet appFontFamilyFallback still lists Microsoft YaHei UI.
    if (!locales.isEmpty() && locales.first().language() == QLocale::Chinese && !isTraditionalChinese(locales.first()))
        return QStringLiteral("Microsoft YaHei UI");
    return std::nullopt;
}

QStringList appFontFamilyFallback(const std::optional<QString> &userFamily, const QList<QLocale> &locales)
{
    QStringList out;
    // Only the presence of userFamily matters; its value is not added to the list.
    if (userFamily)
        out << QStringLiteral("Segoe UI");
    enum class Han { simplified, traditional, japanese, korean } han = Han::simplified;
    // The first Chinese, Japanese or Korean locale decides, because these languages share Han code
    // points and the font sets the glyph shapes. English, Japanese, Chinese yields the Japanese
    // fonts; a list with none of the three, or an empty one, stays simplified.
    for (const QLocale &locale : locales) {
        if (locale.language() == QLocale::Chinese) {
            han = isTraditionalChinese(locale) ? Han::traditional : Han::simplified;
            break;
        }
        if (locale.language() == QLocale::Japanese) {
            han = Han::japanese;
            break;
        }
        if (locale.language() == QLocale::Korean) {
            han = Han::korean;
            break;
        }
    }
    switch (han) {
    case Han::simplified: out << QStringLiteral("Microsoft YaHei UI"); break;
    case Han::traditional: out << QStringLiteral("Microsoft JhengHei UI"); break;
    case Han::japanese: out << QStringLiteral("Yu Gothic UI") << QStringLiteral("Meiryo UI"); break;
    case Han::korean: out << QStringLiteral("Malgun Gothic"); break;
    }
    return out;
}

namespace AdaptiveSize {

// Follows half of the change in text scale: 1.4 gives 1.2, and 0.8 gives 0.9.
double adaptiveScale(double textScale) { return (textScale - 1.0) * 0.5 + 1.0; }

// The cap at 1 stops growth: 16 becomes 14.4 at text scale 0.8 but stays 16 at 1.4.
double mAp(double n, double textScale) { return n * std::min(adaptiveScale(textScale), 1.0); }

QMarginsF baseInfoEdgeInsets(double textScale)
{
    const double v = mAp(16, textScale);
    return QMarginsF(v, v, v, v);
}

QMarginsF listHeaderPadding(double textScale)
{
    const double k = std::min(adaptiveScale(textScale), 1.0);
    // QMarginsF takes left, top, right, bottom. At text scale 0.8, k is 0.9 and the margins are
    // 14.4, 21.6, 14.4 and 7.2.
    return QMarginsF(16 * k, 24 * k, 16 * k, 8 * k);
}

} // namespace AdaptiveSize

TextStyle toJetBrainsMono(TextStyle style)
{
    // The fallback list stays, so it can still supply glyphs the monospaced font lacks.
    style.family = QStringLiteral("JetBrainsMono");
    return style;
}
