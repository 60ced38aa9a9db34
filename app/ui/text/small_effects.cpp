/*
 * Splits text into emoji and plain runs, prepares emoji runs for shaping, and eases the lift of a
 * dragged row.
 */
#include "ui/text/small_effects.h"

#include "ui/motion/curves.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &emojiExpression()
{
    // One emoji: a flag pair, a keycap, or a pictograph with an optional
    // presentation selector or skin-tone modifier, joined by ZWJ to more.
    static const QRegularExpression re(QStringLiteral(
        "(?:\\p{Regional_Indicator}{2})"
        "|(?:[0-9#*]\\x{FE0F}?\\x{20E3})"
        "|(?:\\p{Extended_Pictographic}(?:\\x{FE0F}|[\\x{1F3FB}-\\x{1F3FF}])?"
        "(?:\\x{200D}\\p{Extended_Pictographic}(?:\\x{FE0F}|[\\x{1F3FB}-\\x{1F3FF}])?)*"
        "(?:[\\x{E0020}-\\x{E007E}]+\\x{E007F})?)"));
    return re;
}

} // namespace

// Runs joined in order give back the text, and empty text gives no runs. Neighbouring emoji stay
// separate runs. For "Hi🇯🇵!" the flag spans UTF-16 units 2 to 6, giving "Hi", the flag and "!".
QList<EmojiRun> splitEmojiRuns(const QString &text)
{
    QList<EmojiRun> runs;
    qsizetype at = 0;
    auto it = emojiExpression().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at)
            runs.append({text.mid(at, m.capturedStart() - at), false});
        runs.append({m.captured(), true});
        at = m.capturedEnd();
    }
    if (at < text.size())
        runs.append({text.mid(at), false});
    return runs;
}

QString emojiShapingText(const QString &emoji)
{
    // The result can be shorter than the run, so offsets into laid-out text must count shaped
    // lengths, as PaintedText::familyRanges does.
    QString out = emoji;
    out.remove(QChar(0xFE0F));
    return out;
}

// Progress outside 0..1 is clamped before easing, which dragLiftScale relies on too.
double dragLiftProgress(double t) { return Curves::easeInOut(std::clamp(t, 0.0, 1.0)); }

double dragLiftScale(double t) { return 1.0 + (1.02 - 1.0) * dragLiftProgress(t); }
