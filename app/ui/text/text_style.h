#pragma once
// Typography: the app's thirteen text slots (size, line height, weights),
// the text styles built from them, the default family and Han fallback
// fonts by locale, and the sizes that shrink with a small text scale.

#include <QFont>
#include <QLocale>
#include <QMarginsF>
#include <QStringList>
#include <QtGui/QRgb>

#include <optional>

// A resolved text style: what a text item needs to lay out and paint.
struct TextStyle {
    QString family;            // empty: the platform default
    QStringList fallback;
    double size = 14.0;        // logical pixels
    double height = 0.0;       // line height as a factor of the size; 0: the font's own
    int weight = 400;
    double letterSpacing = 0.0;
    QRgb color = 0xFF000000;

    QFont toFont(double textScale = 1.0) const;
    double lineHeight(double textScale = 1.0) const { return height > 0 ? height * size * textScale : 0.0; }
    bool operator==(const TextStyle &other) const = default;
};

// The toolkit's text-theme slots that app slots start from.
enum class TextThemeSlot {
    displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall,
};

// The theme's base styles per text-theme slot (colour, family, fallback).
struct TextTheme {
    TextStyle slots[15];
    const TextStyle &operator[](TextThemeSlot s) const { return slots[static_cast<int>(s)]; }
    TextStyle &operator[](TextThemeSlot s) { return slots[static_cast<int>(s)]; }
    // Every slot with one family, fallback list and colour.
    static TextTheme uniform(const QString &family, const QStringList &fallback, QRgb color);
};

struct AppTextStyle {
    enum Slot {
        display, largeTitle, title1, pageTitle, title2, title3, headline, body, callout, subheadline, footnote,
        caption1, caption2, count_
    };
    double pointSize, referenceSize, referenceLeading;
    int plainWeight, emphasizedWeight;

    static const AppTextStyle &slot(Slot s);
    static const char *name(Slot s);
    double size() const { return pointSize; }
    double leading() const { return referenceLeading / referenceSize * pointSize; }
    // The text-theme slot this app slot starts from.
    static TextThemeSlot baseSlot(Slot s);

    // The slot's metrics applied to a base style: size, height factor,
    // weight (emphasized or plain) and zero letter spacing; colour and
    // family stay the base's.
    TextStyle applyTo(const TextStyle &base, bool emphasized = false) const;
    static TextStyle of(const TextTheme &theme, Slot s, bool emphasized = false);
    // A one-off size: starts from titleLarge at 17 and above, else bodyLarge.
    static TextStyle custom(const TextTheme &theme, double size, double leading, int weight);
};

// The typography pass: every text-theme slot takes the metrics of one app slot.
TextTheme withAppTypography(const TextTheme &theme);

// Family by locale: "Microsoft YaHei UI" for simplified Chinese first, else none.
std::optional<QString> appDefaultFontFamily(const QList<QLocale> &locales);
// Ordered fallback families for the user's family setting and the locales.
QStringList appFontFamilyFallback(const std::optional<QString> &userFamily, const QList<QLocale> &locales);
// Whether a locale writes traditional Chinese (script Hant, or region TW/HK/MO).
bool isTraditionalChinese(const QLocale &locale);

// Sizes that shrink (never grow) with the text scale.
namespace AdaptiveSize {
double adaptiveScale(double textScale);               // (s - 1) * 0.5 + 1
double mAp(double n, double textScale);               // n * min(adaptive, 1)
QMarginsF baseInfoEdgeInsets(double textScale);       // 16 mAp on all sides
QMarginsF listHeaderPadding(double textScale);        // 16, 24, 16, 8 scaled
} // namespace AdaptiveSize

// The monospaced style used for logs and code.
TextStyle toJetBrainsMono(TextStyle style);
