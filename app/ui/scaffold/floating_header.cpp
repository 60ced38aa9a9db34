/*
 * Holds two independent items. The scrim's setters and size changes request a repaint, and
 * updatePaintNode then turns the stops from ScaffoldGeometry::scrimOf into a triangle strip. The
 * focus item follows its window's active focus item, filters out moves it should not act on, waits
 * a frame, then measures the control against its list and writes the list's contentY. Its
 * decisions about how far to scroll are left to ScaffoldGeometry::revealOffset.
 */
#include "ui/scaffold/floating_header.h"

#include "common/scheduling/run_after_frame.h"
#include "ui/inherited_scope.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/scaffold/scaffold_geometry.h"
#include "ui/motion/animation_controller.h"
#include "ui/sheets/sheets.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

// ---- FloatingHeaderScrim ----------------------------------------------------

FloatingHeaderScrim::FloatingHeaderScrim(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode for the item.
    setFlag(ItemHasContents);
}

// An equal value ends early, so a binding that yields the same result neither notifies nor
// repaints. update() only schedules the node's rebuild for a coming frame, so several setters in a
// row share one repaint.
#define SCRIM_SETTER(name, field, Type) \
    void FloatingHeaderScrim::name(Type value) \
    {                                          \
        if (field == value)                    \
            return;                            \
        field = value;                         \
        Q_EMIT changed();                      \
        update();                              \
    }
SCRIM_SETTER(setColor, _color, const QColor &)
SCRIM_SETTER(setScrimOpacity, _opacity, double)
SCRIM_SETTER(setSolidFraction, _solidFraction, double)
SCRIM_SETTER(setFadeExtent, _fadeExtent, double)
SCRIM_SETTER(setCornerRadius, _cornerRadius, double)
#undef SCRIM_SETTER

int FloatingHeaderScrim::stopCount() const
{
    // Computed on demand from the same inputs the painting uses; scrimOf returns either ten stops
    // or none.
    return int(ScaffoldGeometry::scrimOf(height(), _color, _opacity, _solidFraction, _fadeExtent).size());
}

void FloatingHeaderScrim::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Vertices are in the item's own coordinates, so a pure move needs no new ones.
    if (newGeometry.size() != oldGeometry.size()) {
        Q_EMIT changed();
        update();
    }
}

QSGNode *FloatingHeaderScrim::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QList<ScrimStop> stops = ScaffoldGeometry::scrimOf(height(), _color, _opacity, _solidFraction, _fadeExtent);
    if (stops.isEmpty() || width() <= 0) {
        // Returning null drops the node from the item, and the old one has to be deleted here or
        // it would leak.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    // Built once and then reused with new vertices. The ownership flags make the node delete its
    // geometry and material along with itself.
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    // Rows: every stop, and enough rows through the rounded corners to follow them.
    const double w = width(), h = height();
    // Height and width are positive here, so the clamp's bounds are in order. The limit keeps the
    // two arcs from crossing: at 100 by 20, a radius of 60 becomes 20.
    const double r = std::clamp(_cornerRadius, 0.0, std::min(w / 2, h));
    QList<double> rows;
    for (const ScrimStop &stop : stops)
        rows << stop.position * h;
    // Short straight steps stand in for the arc: a radius of 6 adds rows at 0, 1.5, 3 and 4.5.
    for (double y = 0; y < r; y += 1.5)
        rows << y;
    std::sort(rows.begin(), rows.end());
    // unique() removes only neighbouring duplicates, so it relies on the sort. The stop at the top
    // and the first arc row are both 0, for example.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Finds the first segment ending at or after the row and blends alpha alone, since the stops
    // share one colour. Two stops at the same position have no span, and the lower one wins
    // instead of a division by zero.
    auto colorAt = [&stops, h](double y) {
        const double t = h > 0 ? y / h : 0;
        for (int i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].position || i == stops.size() - 1) {
                const double span = stops[i].position - stops[i - 1].position;
                const double f = span > 0 ? std::clamp((t - stops[i - 1].position) / span, 0.0, 1.0) : 1.0;
                const QColor a = stops[i - 1].color, b = stops[i].color;
                return QColor::fromRgbF(a.redF(), a.greenF(), a.blueF(), float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
            }
        }
        return stops.first().color;
    };
    QSGGeometry *geometry = node->geometry();
    // Two vertices per row, left then right, which the strip joins into bands between neighbouring
    // rows.
    geometry->allocate(int(rows.size()) * 2);
    auto *v = geometry->vertexDataAsColoredPoint2D();
    for (int i = 0; i < rows.size(); ++i) {
        const double y = rows[i];
        // Distance from the side to a quarter circle: with radius 10, the row at 4 gives 10 -
        // sqrt(100 - 36) = 2. Rows below the radius span the full width.
        const double inset = y < r ? r - std::sqrt(std::max(0.0, r * r - (r - y) * (r - y))) : 0;
        const QColor c = colorAt(y);
        // Premultiplied, as the vertex colour material expects.
        const float a = c.alphaF();
        const auto red = uchar(qRound(c.redF() * a * 255)), green = uchar(qRound(c.greenF() * a * 255)),
                   blue = uchar(qRound(c.blueF() * a * 255)), alpha = uchar(qRound(a * 255));
        v[2 * i].set(float(inset), float(y), red, green, blue, alpha);
        v[2 * i + 1].set(float(w - inset), float(y), red, green, blue, alpha);
    }
    // The geometry object is reused, so the renderer has to be told that its contents changed.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

// ---- FocusClearOfBar --------------------------------------------------------

FocusClearOfBar::FocusClearOfBar(QQuickItem *parent) : QQuickItem(parent) {}

// Dropped before the base destructors run: QObject would cut the connection only after this
// class's part is gone.
FocusClearOfBar::~FocusClearOfBar() { disconnect(_focusConnection); }

void FocusClearOfBar::setBarHeight(double height)
{
    if (_barHeight == height)
        return;
    _barHeight = height;
    Q_EMIT barHeightChanged();
}

void FocusClearOfBar::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // The old window's connection goes first, or focus moves there would still arrive. On leaving
    // a scene the new window is null and nothing is connected.
    if (change == ItemSceneChange) {
        disconnect(_focusConnection);
        if (data.window)
            _focusConnection = connect(data.window, &QQuickWindow::activeFocusItemChanged, this,
                                       [this] { focusChanged(window() ? window()->activeFocusItem() : nullptr); });
    }
}

void FocusClearOfBar::focusChanged(QObject *focus)
{
    auto *focused = qobject_cast<QQuickItem *>(focus);
    if (!focused)
        return;
    // Only while the user moves the focus with the keyboard (when that is tracked).
    FocusMovedByKey *tracker = FocusMovedByKey::instance();
    if (tracker->attachCount() > 0 && !tracker->moved())
        return;
    // With nested instances only the one nearest to the control reacts, so a single focus move is
    // not handled twice.
    if (nearestScope<FocusClearOfBar>(focused) != this)
        return;
    // Either object may be destroyed before the callback runs, so both are held by guarded
    // pointers; reveal() checks the target itself.
    QPointer<FocusClearOfBar> self(this);
    QPointer<QQuickItem> target(focused);
    runAfterFrame([self, target] {
        if (self)
            self->reveal(target);
    });
}

namespace {

bool isVerticalList(const QQuickItem *item)
{
    if (!item->inherits("QQuickFlickable"))
        return false;
    // ListView has this property, while a plain Flickable does not and falls through to its flick
    // direction.
    const QVariant orientation = item->property("orientation");
    if (orientation.isValid())
        return orientation.toInt() == Qt::Vertical;
    const int direction = item->property("flickableDirection").toInt();
    if (direction == 1) // horizontal only
        return false;
    // Also vertical when nothing overflows sideways. Content 300 wide and 100 high in a 200 by 400
    // view is not vertical.
    if (direction == 0 || direction == 0x0c) // by content size
        return item->property("contentHeight").toDouble() > item->height()
               || item->property("contentWidth").toDouble() <= item->width();
    return true;
}

} // namespace

void FocusClearOfBar::reveal(QPointer<QQuickItem> focused)
{
    // The control may have gone or changed windows during the frame, and scene positions compare
    // only within one window.
    if (!focused || !window() || focused->window() != window())
        return;
    QQuickItem *list = nullptr;
    // Takes the nearest vertical list, passing over horizontal ones. The walk ends at this item,
    // so a list outside it is not scrolled.
    for (QQuickItem *p = focused->parentItem(); p && p != this; p = p->parentItem()) {
        if (isVerticalList(p)) {
            list = p;
            break;
        }
    }
    if (!list)
        return;
    // Mapped to the scene so that items at different depths can be subtracted from one another.
    ScaffoldGeometry::RevealFacts facts;
    facts.revealTop = mapToScene(QPointF(0, 0)).y();
    facts.barHeight = _barHeight;
    facts.controlTop = focused->mapToScene(QPointF(0, 0)).y();
    facts.scrollableTop = list->mapToScene(QPointF(0, 0)).y();
    facts.controlBottom = focused->mapToScene(QPointF(0, focused->height())).y();
    facts.scrollableBottom = list->mapToScene(QPointF(0, list->height())).y();
    facts.offset = list->property("contentY").toDouble();
    facts.minOffset = SheetScrollController::minY(list);
    facts.maxOffset = SheetScrollController::maxY(list);
    if (const std::optional<double> y = ScaffoldGeometry::revealOffset(facts)) {
        // A flick still running would carry the content away from the position set next.
        QMetaObject::invokeMethod(list, "cancelFlick");
        list->setProperty("contentY", *y);
        ++_reveals;
    }
}
