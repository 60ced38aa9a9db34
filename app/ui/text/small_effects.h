#pragma once
// Small pieces used across screens: splitting text into emoji and plain
// runs (emoji runs are drawn with the colour emoji family), the lift of a
// row being dragged in a reorderable list, and whether a text needs a
// tooltip because it does not fit.

#include "ui/text/measure.h"

#include <QList>
#include <QString>

struct EmojiRun {
    QString text;
    bool emoji = false;
    bool operator==(const EmojiRun &other) const = default;
};

// Runs in order; complete emoji sequences (modifiers, joined sequences,
// flags, keycaps) are one run each.
QList<EmojiRun> splitEmojiRuns(const QString &text);

// Family of emoji runs.
inline QString emojiFontFamily() { return QStringLiteral("Twemoji"); }

// The text an emoji run is laid out from: the run without U+FE0F, the
// emoji presentation selector. The run is drawn in the colour emoji family
// anyway, and the shipped emoji font has no glyph for the selector, for
// which the text layout would pick another font and so split the sequence
// (a flag or keycap with the selector would come out as two glyphs).
QString emojiShapingText(const QString &emoji);

// Scale of the dragged row at lift progress t (0..1): 1 -> 1.02, eased.
double dragLiftScale(double t);
// Eased lift progress handed to the row's own decoration.
double dragLiftProgress(double t);

// A TooltipText shows its tooltip only when the text exceeds maxLines at the width.
inline bool tooltipNeeded(Measure &measure, const QString &text, const TextStyle &style, int maxLines, double width)
{
    return measure.computeTextIsOverflow(text, style, maxLines, width);
}
