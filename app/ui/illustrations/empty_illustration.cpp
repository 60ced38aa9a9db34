/*
 * Draws an animated picture for an empty state and replays its entrance when the illustration
 * changes. The item holds the illustration, a randomly drawn entrance and a controller whose value
 * runs from 0 to 1, and every value change asks for a repaint. Painting fits a square into the
 * item, builds the palette from the surrounding scheme and passes both to a painter without state,
 * which looks up the pose for that value and layers back shape, front shape, glyph and accents.
 * The start waits until the component is complete and has a window, whichever comes last, and a
 * flag keeps it to one run per illustration.
 */
#include "ui/illustrations/empty_illustration.h"

#include "ui/motion/entrance_box.h"
#include "ui/theme/theme_scope.h"

#include <QHashFunctions>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <memory>

namespace {

// The first role the scheme has wins. If it has none of them, the last is read anyway, so the list
// must not be empty and should end with the most basic role.
QColor roleOr(const ColorScheme &scheme, std::initializer_list<ColorRole> roles)
{
    for (ColorRole role : roles) {
        if (scheme.has(role))
            return QColor::fromRgba(scheme.get(role));
    }
    return QColor::fromRgba(scheme.get(*(roles.end() - 1)));
}

using Part = std::shared_ptr<const GlyphShape>;
using namespace glyph_roles;

Part box(GlyphRole role, double l, double t, double r, double b, double radius)
{
    return std::make_shared<GlyphBox>(role, false, l, t, r, b, radius);
}
Part stroke(GlyphRole role, QList<GlyphVertex> points)
{
    return std::make_shared<GlyphPolyline>(role, false, std::move(points), false);
}
Part dot(GlyphRole role, double x, double y, double r) { return std::make_shared<GlyphCircle>(role, true, x, y, r); }
Part ring(GlyphRole role, double x, double y, double r) { return std::make_shared<GlyphCircle>(role, false, x, y, r); }
Part svg(GlyphRole role, const char *data) { return std::make_shared<GlyphPath>(role, false, QString::fromLatin1(data)); }

Glyph makeIllustration(const char *name, QList<Part> parts)
{
    Glyph g;
    g.name = QString::fromLatin1(name);
    g.parts = std::move(parts);
    return g;
}

// One process-wide generator for the entrances.
QRandomGenerator &entranceRandom()
{
    // Seeded on the first call from Qt's global generator, so the sequence of entrances differs
    // from run to run.
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    return generator;
}

} // namespace

IllustrationPalette IllustrationPalette::of(const ColorScheme &s, NullStatusIllustration illustration)
{
    if (illustration == NullStatusIllustration::error) {
        const QColor container = roleOr(s, {ColorRole::errorContainer, ColorRole::error});
        const QColor error = QColor::fromRgba(s.get(ColorRole::error));
        // The values follow the field order front, glyph, back, dot, blob. Front and blob share
        // the container colour, back and dot the plain error colour.
        return {container, roleOr(s, {ColorRole::onErrorContainer, ColorRole::onError}), error, error, container};
    }
    // Without the container roles, front and glyph fall back together to the primary and onPrimary
    // pair.
    return {roleOr(s, {ColorRole::primaryContainer, ColorRole::primary}),
            roleOr(s, {ColorRole::onPrimaryContainer, ColorRole::onPrimary}), QColor::fromRgba(s.get(ColorRole::primary)),
            roleOr(s, {ColorRole::tertiary, ColorRole::secondary}),
            roleOr(s, {ColorRole::tertiaryContainer, ColorRole::tertiary, ColorRole::secondary})};
}

size_t qHash(const IllustrationPalette &p, size_t seed)
{
    // Equality is defaulted and picks up a new field by itself, but this list does not. A field
    // left out here still gives a valid hash, only with more collisions.
    return qHashMulti(seed, p.front.rgba(), p.glyph.rgba(), p.back.rgba(), p.dot.rgba(), p.blob.rgba());
}

namespace EmptyIllustrations {

RoundedShape shapeOf(NullStatusIllustration illustration)
{
    // There is no default label, so compilers can warn when an enumerator is not handled; the
    // circle after the switch catches values outside the enum.
    switch (illustration) {
    case NullStatusIllustration::data:
        return RoundedShape::cookie12;
    case NullStatusIllustration::rules:
        return RoundedShape::clover8;
    case NullStatusIllustration::dns:
        return RoundedShape::puffy;
    case NullStatusIllustration::wifi:
        return RoundedShape::cookie7;
    case NullStatusIllustration::error:
        return RoundedShape::softBurst;
    case NullStatusIllustration::search:
        return RoundedShape::flower;
    }
    return RoundedShape::circle;
}

const Glyph &glyphOf(NullStatusIllustration illustration)
{
    // All six glyphs are built on the first call, whichever is asked for, and live as long as the
    // process, so callers may keep the returned reference. The drawings are laid out around the
    // point (12, 12).
    static const Glyph data = makeIllustration("emptyData", {box(body, 3, 3.5, 21, 8.5, 1.8), box(body, 4.5, 10.8, 19.5, 20.5, 2.2),
                                                 stroke(detail, {{10, 14.2}, {14, 14.2}})});
    static const Glyph rules = makeIllustration("emptyRules", {box(body, 3, 4, 21, 20, 3), dot(detail, 7, 8, 1.1), dot(detail, 7, 12, 1.1),
                                                   dot(detail, 7, 16, 1.1), stroke(detail, {{10.8, 8}, {17.2, 8}}),
                                                   stroke(detail, {{10.8, 12}, {17.2, 12}}),
                                                   stroke(detail, {{10.8, 16}, {17.2, 16}})});
    static const Glyph dns = makeIllustration("emptyDns", {box(body, 3.5, 3.5, 20.5, 10.5, 2.5), box(body, 3.5, 13.5, 20.5, 20.5, 2.5),
                                               dot(detail, 7.2, 7, 1.1), dot(detail, 7.2, 17, 1.1)});
    // Both arcs have their centre near (12, 19.9), which puts their tops at about 6.4 and 11.4. A
    // changed radius needs new end points, or the arcs stop being concentric.
    static const Glyph wifi = makeIllustration("emptyWifi", {svg(line, "M3.32 9.56 A13.5 13.5 0 0 1 20.68 9.56"),
                                                 svg(line, "M6.54 13.39 A8.5 8.5 0 0 1 17.46 13.39"), dot(line, 12, 18.6, 1.7)});
    static const Glyph error = makeIllustration("emptyError", {ring(body, 12, 12, 8.8), stroke(detail, {{12, 7.3}, {12, 12.2}}),
                                                   dot(detail, 12, 16.5, 1.4)});
    // The handle starts on the ring's outline at 45 degrees: 10.3 + 6.9 * 0.707 = 15.18.
    static const Glyph search = makeIllustration("emptySearch", {ring(line, 10.3, 10.3, 6.9), stroke(line, {{15.18, 15.18}, {20.6, 20.6}})});
    switch (illustration) {
    case NullStatusIllustration::data:
        return data;
    case NullStatusIllustration::rules:
        return rules;
    case NullStatusIllustration::dns:
        return dns;
    case NullStatusIllustration::wifi:
        return wifi;
    case NullStatusIllustration::error:
        return error;
    case NullStatusIllustration::search:
        return search;
    }
    return data;
}

QPointF accentPlace(IllustrationAccent accent)
{
    // y grows downwards, so the blob sits at the lower left, the dot at the upper left and the
    // ring to the right, slightly below the middle.
    switch (accent) {
    case IllustrationAccent::blob:
        return {-0.32, 0.3};
    case IllustrationAccent::dot:
        return {-0.4, -0.18};
    case IllustrationAccent::ring:
        return {0.42, 0.15};
    }
    return {};
}

double accentSize(IllustrationAccent accent)
{
    // These are diameters as fractions of the side: at 160 the blob is 22.4 wide, the dot 8 and
    // the ring 12.
    switch (accent) {
    case IllustrationAccent::blob:
        return 0.14;
    case IllustrationAccent::dot:
        return 0.05;
    case IllustrationAccent::ring:
        return 0.075;
    }
    return 0;
}

} // namespace EmptyIllustrations

namespace EmptyIllustrationPainter {

namespace {

QColor faded(QColor color, double factor)
{
    // The factor scales the alpha the colour already has, and the clamp keeps an eased factor
    // outside 0..1 from giving an invalid alpha.
    color.setAlphaF(std::clamp(color.alphaF() * factor, 0.0, 1.0));
    return color;
}

// Fills the shape (or its morph from the circle) of `side` at `centre`.
void fillShape(QPainter &painter, RoundedShape shape, double morph, QPointF centre, double side, double rotation,
               const QColor &color)
{
    if (side <= 0 || color.alpha() == 0)
        return;
    painter.save();
    // The transforms reach the points in reverse order: the unit square is first centred on the
    // origin, then scaled, turned about its middle and moved into place. The rotation comes in
    // radians, while QPainter wants degrees.
    painter.translate(centre);
    painter.rotate(rotation * 180 / M_PI);
    painter.scale(side, side);
    painter.translate(-0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (morph >= 1)
        painter.drawPath(RoundedShapes::path(shape));
    else
        painter.drawPolygon(RoundedShapes::morphFromCircle(shape, morph));
    painter.restore();
}

} // namespace

void paint(QPainter &painter, const QRectF &box, NullStatusIllustration illustration, const IllustrationPalette &palette,
           IllustrationEntrance entrance, double t)
{
    // The painter's transform is restored after each layer, but the antialiasing hint, pen and
    // brush stay changed for the caller.
    const IllustrationPose pose = IllustrationPoses::at(entrance, t);
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const RoundedShape shape = EmptyIllustrations::shapeOf(illustration);
    painter.setRenderHint(QPainter::Antialiasing);

    // At rest on a side of 160 the back shape is 134.4 wide and the front 115.2, which leaves a
    // faint rim of 9.6 on each side.
    fillShape(painter, shape, pose.back.morph, c, 0.84 * s * pose.back.scale, pose.back.rotation,
              faded(palette.back, 0.14 * pose.back.opacity));
    fillShape(painter, shape, pose.front.morph, c, 0.72 * s * pose.front.scale, pose.front.rotation,
              faded(palette.front, pose.front.opacity));

    // The orbit entrance holds the glyph at scale 0 at first, and there is nothing to draw then.
    if (pose.glyph.scale > 0) {
        const double side = 0.4 * s * pose.glyph.scale;
        const QPointF centre = c + QPointF(0, pose.glyph.offset * s);
        painter.save();
        // The glyph is painted from its top left corner, so half its side is taken off to keep it
        // centred while it grows.
        painter.translate(centre - QPointF(side / 2, side / 2));
        GlyphPainter::paint(painter, EmptyIllustrations::glyphOf(illustration), std::clamp(pose.glyph.fill, 0.0, 1.0),
                            faded(palette.glyph, std::clamp(pose.glyph.opacity, 0.0, 1.0)), QSizeF(side, side));
        painter.restore();
    }

    for (int i = 0; i < 3; ++i) {
        // The index serves both as the enum value and as the position in the pose's array, so
        // blob, dot and ring must keep the order 0, 1, 2.
        const auto accent = IllustrationAccent(i);
        const AccentPose &a = pose.accents[i];
        if (a.size <= 0)
            continue;
        const QPointF place = EmptyIllustrations::accentPlace(accent);
        // The place is turned into polar form so that a pose can swing the accent around the
        // centre and pull it inwards. The ring at (0.42, 0.15) has radius 0.446, or 71.4 on a side
        // of 160; a distance of 0.55 brings it in to about 39. Distance 1 and angle 0 give back
        // the place from the table.
        const double r = std::hypot(place.x(), place.y());
        const double angle = std::atan2(place.y(), place.x());
        const QPointF at = c + QPointF(std::cos(angle + a.angle), std::sin(angle + a.angle)) * (r * s * a.distance);
        const double d = s * EmptyIllustrations::accentSize(accent) * a.size;
        switch (accent) {
        case IllustrationAccent::blob:
            // The blob keeps a tilt of 15 degrees at rest; the pose's rotation is added to it.
            fillShape(painter, RoundedShape::cookie4, 1, at, d, a.rotation + M_PI / 12, palette.blob);
            break;
        case IllustrationAccent::dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.dot);
            painter.drawEllipse(at, d / 2, d / 2);
            break;
        case IllustrationAccent::ring: {
            // A pen straddles its path, so the radius shrinks by half the pen width to keep the
            // outer diameter at d. With d = 12 the pen is 3.36 wide and the path radius 4.32, and
            // 4.32 + 1.68 = 6.
            const double width = 0.28 * d;
            painter.setPen(QPen(palette.back, width));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, (d - width) / 2, (d - width) / 2);
            break;
        }
        }
    }
}

} // namespace EmptyIllustrationPainter

EmptyIllustration::EmptyIllustration(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(_side, _side);
    _controller.setDuration(kDuration);
    // The resting pose is the default, so an item painted before its entrance starts shows the
    // finished picture.
    _controller.setValue(1);
    _entrance = IllustrationEntrance(entranceRandom().bounded(3));
    connect(&_controller, &AnimationController::valueChanged, this, [this] {
        update();
        Q_EMIT progressChanged();
    });
    // The palette is read afresh in each paint, so a repaint is enough to follow a scheme change.
    _theme = followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { update(); });
}

void EmptyIllustration::setIllustration(Illustration illustration)
{
    if (illustration == _illustration)
        return;
    _illustration = illustration;
    restart();
}

void EmptyIllustration::setSide(double side)
{
    if (side == _side)
        return;
    _side = side;
    setImplicitSize(side, side);
    update();
    Q_EMIT sideChanged();
}

void EmptyIllustration::restart()
{
    _entrance = IllustrationEntrance(entranceRandom().bounded(3));
    // Before the first start only the entrance is drawn anew, and the run is left to
    // componentComplete() or itemChange(). After it, the flag must be cleared or start() would
    // return at once.
    if (_started) {
        _started = false;
        start();
    }
    update();
    Q_EMIT illustrationChanged();
}

void EmptyIllustration::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // An item created without a window starts later, from itemChange().
    if (window())
        start();
}

void EmptyIllustration::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    // A window can arrive while QML is still setting properties, so the start then waits for
    // completion. Moving to another window later does not replay the entrance, because the flag is
    // still set.
    if (change == ItemSceneChange && data.window && isComponentComplete())
        start();
}

void EmptyIllustration::start()
{
    if (_started)
        return;
    _started = true;
    // A skipped entrance jumps to the resting pose but counts as started.
    if (EntranceBox::shouldSkip(this, true)) {
        _controller.setValue(1);
        return;
    }
    _controller.forwardFrom(0.0);
}

void EmptyIllustration::paint(QPainter *painter)
{
    // The picture never outgrows the item: with side 160 in an item of 100 by 200, the box is 100
    // wide and starts at (0, 50).
    const double side = std::min({_side, width(), height()});
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // The cast relies on both enums listing their values in the same order.
    const auto illustration = NullStatusIllustration(_illustration);
    EmptyIllustrationPainter::paint(*painter, box, illustration,
                                    IllustrationPalette::of(ThemeScope::schemeOf(this), illustration), _entrance,
                                    _controller.value());
}
