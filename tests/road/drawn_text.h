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
// "Label 1.5:1 #181c22 on #373737". Texts for which `skip` holds are passed over.
QStringList faintTexts(QQuickWindow &window, QQuickItem *root, double minimum = 4.5,
                       const std::function<bool(QQuickItem *)> &skip = {});

// The texts `faintTexts` reads below `root`.
int readableTextCount(QQuickWindow &window, QQuickItem *root);

} // namespace road
