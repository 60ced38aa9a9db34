#pragma once
// Measure: the app-wide cache of text measurements (laid-out sizes,
// overflow flags, one-line heights per text slot). Each cache holds at most
// 512 entries and is emptied when a miss finds it full. The theme manager
// makes a new Measure (empty caches) whenever the theme or text scale
// changes.

#include "ui/text/text_style.h"

#include <QHash>
#include <QLocale>
#include <QSizeF>

#include <limits>
#include <optional>

class Measure {
public:
    static constexpr int kMaxEntries = 512;

    Measure(TextTheme theme, double textScale, QLocale locale = QLocale());

    double textScale() const { return _textScale; }
    const TextTheme &textTheme() const { return _theme; }

    // Laid-out size of the text (unbounded width; lines from line breaks).
    QSizeF computeTextSize(const QString &text, const TextStyle &style, int maxLines = 0);
    // Whether the text needs more than `maxLines` lines at `maxWidth`.
    bool computeTextIsOverflow(const QString &text, const TextStyle &style, int maxLines, double maxWidth);
    // Height of one line of the slot ("X" in the slot's style).
    double textHeight(AppTextStyle::Slot slot);
    double listTitleHeight() { return textHeight(AppTextStyle::body); }
    double listSubtitleHeight() { return textHeight(AppTextStyle::subheadline); }
    double listRowHeight();

    int sizeCacheCount() const { return _sizes.size(); }
    int overflowCacheCount() const { return _overflows.size(); }
    int layoutCount() const { return _layouts; }

    struct Key {
        QString text;
        TextStyle style;
        int maxLines;
        std::optional<double> maxWidth;
        bool operator==(const Key &other) const = default;
    };

private:
    struct Layout {
        QSizeF size;
        bool exceeded;
    };
    Layout layOut(const QString &text, const TextStyle &style, int maxLines, std::optional<double> maxWidth);

    TextTheme _theme;
    double _textScale;
    QLocale _locale;
    QHash<Key, QSizeF> _sizes;
    QHash<Key, bool> _overflows;
    QHash<int, double> _heights;
    int _layouts = 0;
};

size_t qHash(const Measure::Key &key, size_t seed = 0);
