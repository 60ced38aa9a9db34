#pragma once
// What the eye meets of the texts on screen: a frame of the window as drawn,
// read in the scene's coordinates, and the contrast of each text, as drawn,
// against what it is drawn on (the colour most of its box shows).

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStringList>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace road {

class DrawnFrame {
public:
    // The window as drawn now.
    explicit DrawnFrame(QQuickWindow &window);
    QColor at(QPointF scene) const;
    // The colour that most pixels of `scene` show.
    QColor commonIn(const QRectF &scene) const;
    // The colour in `scene` that stands out most from `background`.
    QColor inkIn(const QRectF &scene, const QColor &background) const;

private:
    QRect pixels(const QRectF &scene) const;
    QImage _image;
    double _scale;
};

// Every text shown below `root` (its box wholly in the window and inside
// whatever clips it, enabled, not faded, not an empty field's hint) whose
// drawn ink stands out from what it lies on by less than `minimum`:
// "Label 1.5:1 #181c22 on #373737". Texts for which `skip` holds are passed
// over, and so is a text covered by something drawn over it (its strongest
// ink far from its own colour).
QStringList faintTexts(QQuickWindow &window, QQuickItem *root, double minimum = 4.5,
                       const std::function<bool(QQuickItem *)> &skip = {});

// A text whose colours are fixed apart from what it stands on, which sweeps
// over whole sheets and dialogs pass over: the label of a filled primary
// action (white on the light primary tone measures 4.47:1, a matter of the
// scheme's tones), of a destructive action (the fixed red on the action's
// grey, about 3.1:1), of the brand's gradient pill, and of a control under
// the pointer or pressed (its hover tint passes with the pointer).
bool onFixedColourAction(QQuickItem *text);

// Every text shown below `root` that holds a figure (a digit) and is drawn
// cut: elided (a Text's `truncated`, a painted text's `elided`), running
// past its own box, or across the side of an item above it that clips, or
// of the window: "Used 3GB / 100GB (elided to 236 of 281)". A figure cut
// short reads as another figure.
QStringList cutFigures(QQuickWindow &window, QQuickItem *root);

// The texts `faintTexts` reads below `root`.
int readableTextCount(QQuickWindow &window, QQuickItem *root);

} // namespace road
