#pragma once
// The animated illustration of an empty state: a soft back shape and a
// front shape in the scheme's colours, a glyph on top and three accents
// (blob, dot, ring) around it, brought in by one of three entrances drawn
// at random when the illustration is created or changes. The painting is
// a pure function of the illustration, the palette, the entrance and the
// animation value (`EmptyIllustrationPainter::paint`).
//
//   EmptyIllustration { illustration: EmptyIllustration.Rules; side: 160 }

#include "color/color_scheme.h"
#include "ui/icons/glyph.h"
#include "ui/illustrations/illustration_poses.h"
#include "ui/illustrations/rounded_shapes.h"
#include "ui/inherited_scope.h"
#include "ui/motion/animation_controller.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

enum class NullStatusIllustration { data, dns, error, rules, search, wifi };

struct IllustrationPalette {
    QColor front, glyph, back, dot, blob;
    bool operator==(const IllustrationPalette &other) const = default;
    static IllustrationPalette of(const ColorScheme &scheme, NullStatusIllustration illustration);
};
size_t qHash(const IllustrationPalette &palette, size_t seed = 0);

namespace EmptyIllustrations {
RoundedShape shapeOf(NullStatusIllustration illustration);
const Glyph &glyphOf(NullStatusIllustration illustration);
// Place (fractions of the shortest side from the centre) and size of each accent.
QPointF accentPlace(IllustrationAccent accent);
double accentSize(IllustrationAccent accent);
} // namespace EmptyIllustrations

namespace EmptyIllustrationPainter {
// Paints the illustration into `box` at animation value `t`.
void paint(QPainter &painter, const QRectF &box, NullStatusIllustration illustration,
           const IllustrationPalette &palette, IllustrationEntrance entrance, double t);
} // namespace EmptyIllustrationPainter

class EmptyIllustration : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Illustration illustration READ illustration WRITE setIllustration NOTIFY illustrationChanged)
    Q_PROPERTY(double side READ side WRITE setSide NOTIFY sideChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int entrance READ entranceIndex NOTIFY illustrationChanged)
public:
    enum Illustration { Data, Dns, Error, Rules, Search, Wifi };
    Q_ENUM(Illustration)
    static constexpr int kDuration = 900;

    explicit EmptyIllustration(QQuickItem *parent = nullptr);

    Illustration illustration() const { return _illustration; }
    void setIllustration(Illustration illustration);
    double side() const { return _side; }
    void setSide(double side);
    double progress() const { return _controller.value(); }
    IllustrationEntrance entrance() const { return _entrance; }
    int entranceIndex() const { return int(_entrance); }
    bool animating() const { return _controller.isAnimating(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void illustrationChanged();
    void sideChanged();
    void progressChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    // A new illustration value: a new entrance, run again unless skipped.
    void restart();
    void start();

    Illustration _illustration = Data;
    double _side = 160;
    IllustrationEntrance _entrance = IllustrationEntrance::spin;
    bool _started = false;
    AnimationController _controller;
    ScopeTracker *_theme = nullptr;
};
