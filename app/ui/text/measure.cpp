/*
 * Lays text out with QTextLayout and remembers the results, so that asking again for the same
 * text, style and limits costs a hash lookup. Sizes and overflow flags have separate caches, both
 * filled on a miss through layOut. Slot heights build on the size cache, and row height builds on
 * them. Theme and text scale aren't part of the key, so an instance's results hold only for the
 * ones it was constructed with.
 */
#include "ui/text/measure.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

size_t qHash(const Measure::Key &key, size_t seed)
{
    // An absent width hashes as -1.0; should hashes coincide, Key's equality still tells the two
    // apart.
    const TextStyle &s = key.style;
    return qHashMulti(seed, key.text, s.family, s.fallback, s.size, s.height, s.weight, s.letterSpacing, key.maxLines,
                      key.maxWidth.value_or(-1.0));
}

namespace {
template <class V>
void storeBounded(QHash<Measure::Key, V> &cache, const Measure::Key &key, V value)
{
    if (cache.size() >= Measure::kMaxEntries)
        cache.clear();
    cache.insert(key, value);
}
} // namespace

Measure::Measure(TextTheme theme, double textScale, QLocale locale)
    : _theme(std::move(theme)), _textScale(textScale), _locale(std::move(locale))
{
}

Measure::Layout Measure::layOut(const QString &text, const TextStyle &style, int maxLines,
                                std::optional<double> maxWidth)
{
    ++_layouts;
    // Line breaks in the text start new lines, as in a text item.
    QString laidOut = text;
    // QTextLayout starts a new line at U+2028, not at '\n'.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, style.toFont(_textScale));
    QTextOption option;
    option.setWrapMode(maxWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    const double fixedLineHeight = style.lineHeight(_textScale);
    const double width = maxWidth ? *maxWidth : std::numeric_limits<double>::max() / 4;
    double y = 0, naturalWidth = 0;
    int lines = 0;
    bool exceeded = false;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The line past the limit is created only to prove there is more text: with maxLines 2, a
        // valid third line sets exceeded, while the height stays that of two lines. A limit of 0
        // or less means no limit.
        if (maxLines > 0 && lines >= maxLines) {
            exceeded = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += fixedLineHeight > 0 ? fixedLineHeight : line.height();
        naturalWidth = std::max(naturalWidth, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    if (maxWidth)
        naturalWidth = std::min(naturalWidth, *maxWidth);
    // Width is rounded up to the next hundredth, so 12.341 becomes 12.35 and the text isn't cut
    // short.
    return {QSizeF(std::ceil(naturalWidth * 100) / 100, y), exceeded};
}

QSizeF Measure::computeTextSize(const QString &text, const TextStyle &style, int maxLines)
{
    const Key key{text, style, maxLines, std::nullopt};
    if (auto it = _sizes.constFind(key); it != _sizes.cend())
        return *it;
    const QSizeF size = layOut(text, style, maxLines, std::nullopt).size;
    storeBounded(_sizes, key, size);
    return size;
}

bool Measure::computeTextIsOverflow(const QString &text, const TextStyle &style, int maxLines, double maxWidth)
{
    const Key key{text, style, maxLines, maxWidth};
    if (auto it = _overflows.constFind(key); it != _overflows.cend())
        return *it;
    const bool overflow = layOut(text, style, maxLines, maxWidth).exceeded;
    storeBounded(_overflows, key, overflow);
    return overflow;
}

double Measure::textHeight(AppTextStyle::Slot slot)
{
    if (auto it = _heights.constFind(slot); it != _heights.cend())
        return *it;
    const double height = computeTextSize(QStringLiteral("X"), AppTextStyle::of(_theme, slot)).height();
    _heights.insert(slot, height);
    return height;
}

// The minimum of 56 holds until the body line is taller than 36; a line of 40 gives 60.
double Measure::listRowHeight() { return std::max(textHeight(AppTextStyle::body) + 20.0, 56.0); }
