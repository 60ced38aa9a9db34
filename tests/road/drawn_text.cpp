/*
 * Walks the Qt Quick item tree below a root to judge its texts in two ways. The contrast path
 * filters for readable texts, turns each one's scene box into pixels of a grabbed frame, takes the
 * commonest colour there as ground and the most contrasting one as ink, and reports low ratios.
 * The cut path grabs nothing: it looks at item geometry, elision and clips, and deliberately also
 * takes texts that the readable filter would drop. Both report strings, so an empty list means
 * that nothing was found.
 */
#include "drawn_text.h"

#include "road_harness.h"

#include "ui/text/text_items.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <functional>

namespace road {

// The grab may hold more pixels than the window has units: a window 800 wide grabbed at 1200
// pixels gives a scale of 1.5, used for both axes. The floor of 1.0 keeps a window of no width
// from dividing by zero.
DrawnFrame::DrawnFrame(QQuickWindow &window)
    : _image(window.grabWindow()), _scale(_image.width() / std::max(1.0, double(window.width())))
{
}

// Rounds outwards, so a partly covered pixel counts: at scale 1.5, x from 10.3 to 30.5 becomes
// 15.45 to 45.75, which is columns 15 to 45. Cutting to the image lets the callers' loops read
// pixels without bounds checks; a box outside it gives an empty rectangle and no loop turns.
QRect DrawnFrame::pixels(const QRectF &scene) const
{
    const QRectF scaled(scene.topLeft() * _scale, scene.size() * _scale);
    return scaled.toAlignedRect().intersected(_image.rect());
}

QColor DrawnFrame::at(QPointF scene) const
{
    const QPoint p = (scene * _scale).toPoint();
    // A point outside the frame gives an invalid colour, not black.
    return _image.rect().contains(p) ? _image.pixelColor(p) : QColor();
}

QColor DrawnFrame::commonIn(const QRectF &scene) const
{
    QHash<QRgb, int> counts;
    const QRect area = pixels(scene);
    QRgb best = 0;
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Alpha is forced to opaque so that pixels differing only in alpha count as one
            // colour.
            const QRgb c = _image.pixel(x, y) | 0xFF000000u;
            const int n = ++counts[c];
            // On a tie the colour that reached the count first in the scan stays.
            if (n > most) {
                most = n;
                best = c;
            }
        }
    return most ? QColor::fromRgb(best) : QColor();
}

QColor DrawnFrame::inkIn(const QRectF &scene, const QColor &background) const
{
    const QRect area = pixels(scene);
    QColor ink = background;
    // Only a ratio above 1 replaces the background, so an even or empty area returns the
    // background itself as ink.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(_image.pixel(x, y) | 0xFF000000u);
            const double ratio = contrastRatio(c, background);
            if (ratio > best) {
                best = ratio;
                ink = c;
            }
        }
    return ink;
}

namespace {

// The box a text's glyphs take inside its item (Text keeps its lines to one
// side of a wider item by its alignment).
QRectF glyphBox(const QQuickItem *item)
{
    QRectF box(0, 0, item->width(), item->height());
    const QVariant contentWidth = item->property("contentWidth");
    const QVariant contentHeight = item->property("contentHeight");
    // Only a Text is narrowed to its content; inputs, edits and painted texts keep their whole
    // item box.
    if (item->inherits("QQuickText") && contentWidth.isValid() && contentHeight.isValid()) {
        const double w = std::min(contentWidth.toDouble(), box.width());
        const double h = std::min(contentHeight.toDouble(), box.height());
        const int hAlign = item->property("horizontalAlignment").toInt();
        const int vAlign = item->property("verticalAlignment").toInt();
        // Alignment is tested by bits, and anything neither right nor centred starts at 0. Content
        // 80 wide in an item 200 wide starts at 120 when right-aligned and at 60 when centred.
        const double x = hAlign & Qt::AlignRight ? box.width() - w : hAlign & Qt::AlignHCenter ? (box.width() - w) / 2 : 0;
        const double y = vAlign & Qt::AlignBottom ? box.height() - h : vAlign & Qt::AlignVCenter ? (box.height() - h) / 2 : 0;
        box = QRectF(x, y, w, h);
    }
    return item->mapRectToScene(box);
}

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
           qobject_cast<const PaintedText *>(item);
}

// Shown as the user reads it: enabled, not faded, its box in the window
// and inside every item above that clips.
bool readable(QQuickWindow &window, const QQuickItem *item, const QRectF &box)
{
    if (!item->isEnabled() || item->property("text").toString().trimmed().isEmpty())
        return false;
    // The hint over an empty field stands for no text.
    if (const QQuickItem *field = item->parentItem();
        field && (field->inherits("QQuickTextInput") || field->inherits("QQuickTextEdit")))
        return false;
    // The box must lie wholly inside the window, since a part outside has no pixels in the frame
    // to measure.
    if (box.width() < 4 || box.height() < 4 || !QRectF(0, 0, window.width(), window.height()).contains(box))
        return false;
    double opacity = 1;
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (!p->isVisible())
            return false;
        // Opacities multiply up the tree: two levels at 0.99 give 0.9801 and pass, three give
        // about 0.970 and fail.
        opacity *= p->opacity();
        // The item's own clip is left out; only those of its ancestors can hide its box.
        if (p != item && p->clip() && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(box))
            return false;
    }
    return opacity > 0.98;
}

// Visits parents before children and drops a hidden or fully transparent subtree whole. A text
// that is not readable still has its children visited. The box handed to `take` is in scene
// coordinates.
void eachReadable(QQuickWindow &window, QQuickItem *root, const std::function<void(QQuickItem *, QRectF)> &take)
{
    if (!root || !root->isVisible() || root->opacity() <= 0)
        return;
    if (isText(root)) {
        const QRectF box = glyphBox(root);
        if (readable(window, root, box))
            take(root, box);
    }
    for (QQuickItem *child : root->childItems())
        eachReadable(window, child, take);
}

} // namespace

QStringList faintTexts(QQuickWindow &window, QQuickItem *root, double minimum,
                       const std::function<bool(QQuickItem *)> &skip)
{
    // Grabbed once before the walk, so every text is measured on the same picture.
    const DrawnFrame frame(window);
    QStringList faint;
    eachReadable(window, root, [&](QQuickItem *text, QRectF box) {
        if (skip && skip(text))
            return;
        const QColor under = frame.commonIn(box);
        const QColor ink = frame.inkIn(box, under);
        // Something drawn over the text (a floating bar, a field's glass)
        // is what the eye meets there: a text whose strongest ink is far
        // from its own colour is covered, and passed over.
        if (const QVariant own = text->property("color"); own.isValid()) {
            const QColor colour = own.value<QColor>();
            const double a = colour.alphaF();
            // Blends a translucent text colour over the ground before comparing, or faded text
            // would pass for covered: black at alpha 0.5 on white is expected as mid grey.
            const QColor drawn = QColor::fromRgbF(colour.redF() * a + under.redF() * (1 - a),
                                                  colour.greenF() * a + under.greenF() * (1 - a),
                                                  colour.blueF() * a + under.blueF() * (1 - a));
            if (contrastRatio(drawn, ink) > 2.0)
                return;
        }
        const double ratio = contrastRatio(ink, under);
        if (ratio < minimum)
            faint << QStringLiteral("%1 %2:1 %3 on %4")
                         .arg(text->property("text").toString().left(40), QString::number(ratio, 'f', 1), ink.name(),
                              under.name());
    });
    return faint;
}

// Climbs from the text itself to the root and stops at the first match, so a mark on any ancestor
// is enough. A property that an item lacks reads as false.
bool onFixedColourAction(QQuickItem *text)
{
    for (QQuickItem *p = text; p; p = p->parentItem()) {
        // `primary` and `destructive` count only on an item that also has a `fillColor`.
        const bool filled = p->property("fillColor").isValid();
        if (filled && (p->property("primary").toBool() || p->property("destructive").toBool()))
            return true;
        if (p->objectName() == QStringLiteral("primaryButton"))
            return true;
        if (p->property("hovered").toBool() || p->property("pressed").toBool())
            return true;
    }
    return false;
}

namespace {

bool holdsFigure(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Why the text `item` is drawn cut, or nothing. An elided text counts also
// where it is scrolled away. Only the sides of a clip matter: a list clips
// above and below what it scrolls away.
QString cutOf(QQuickWindow &window, const QQuickItem *item)
{
    const double width = item->width();
    const double natural = item->implicitWidth();
    if (item->inherits("QQuickText") && item->property("truncated").toBool())
        return QStringLiteral("elided to %1 of %2").arg(qRound(width)).arg(qRound(natural));
    if (const auto *painted = qobject_cast<const PaintedText *>(item); painted && painted->elided())
        return QStringLiteral("elided to %1 of %2").arg(qRound(width)).arg(qRound(natural));
    const QVariant content = item->property("contentWidth");
    // One unit of slack: content of 101 in a width of 100 still passes.
    if (item->inherits("QQuickText") && content.isValid() && content.toDouble() > width + 1)
        return QStringLiteral("runs past its box: %1 in %2").arg(qRound(content.toDouble())).arg(qRound(width));
    // This box is never wider than a Text's item, so an overrun would not show in it; that is why
    // it is tested above.
    const QRectF box = glyphBox(item);
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem())
        if (p->clip()) {
            const QRectF clip = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
            // Scrolled out of the clip: not drawn there, not cut by it.
            if (box.bottom() <= clip.top() || box.top() >= clip.bottom())
                continue;
            if (box.left() < clip.left() - 0.5 || box.right() > clip.right() + 0.5)
                return QStringLiteral("cut by %1").arg(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                                                 : p->objectName());
        }
    // Only a text straddling a side of the window is cut. In a window 800 wide, a box from 780 to
    // 830 is reported, while one from 810 to 860 lies wholly outside and is not.
    const bool inWindowRows = box.bottom() > 0 && box.top() < window.height();
    if (inWindowRows && (box.left() < -0.5 || box.right() > window.width() + 0.5) && box.right() > 0 &&
        box.left() < window.width())
        return QStringLiteral("cut by the window");
    return {};
}

// Unlike `eachReadable`, this passes on texts that are disabled, clipped, scrolled away or partly
// faded, and leaves the judging to the callback.
void eachShownText(QQuickItem *root, const std::function<void(QQuickItem *)> &take)
{
    if (!root || !root->isVisible() || root->opacity() <= 0)
        return;
    if (isText(root))
        take(root);
    for (QQuickItem *child : root->childItems())
        eachShownText(child, take);
}

} // namespace

QStringList cutFigures(QQuickWindow &window, QQuickItem *root)
{
    QStringList cut;
    eachShownText(root, [&](QQuickItem *text) {
        const QString shown = text->property("text").toString();
        if (!holdsFigure(shown))
            return;
        if (const QString why = cutOf(window, text); !why.isEmpty())
            cut << QStringLiteral("\"%1\" (%2)").arg(shown.simplified().left(60), why);
    });
    // Equal messages collapse into one, so the list's length is not the number of cut items.
    cut.removeDuplicates();
    return cut;
}

// Applies no `skip` and does not look for covered texts, so it can count more than `faintTexts`
// goes on to measure.
int readableTextCount(QQuickWindow &window, QQuickItem *root)
{
    int count = 0;
    eachReadable(window, root, [&](QQuickItem *, QRectF) { ++count; });
    return count;
}

} // namespace road
