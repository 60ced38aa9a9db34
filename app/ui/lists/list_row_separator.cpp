/*
 * Draws the thin line at the bottom of a list row and keeps it on the device pixel grid. A
 * separator paints its line unless it or the row after it is highlighted, so a highlight change
 * repaints the row before as well. ListRowSeparatorStart items link themselves to the nearest
 * separator above and decide where its line begins. Each paint records the pixel overhang it used;
 * PixelRealignment compares that with the current one after frames are swapped and has a row
 * repaint once it has come to rest elsewhere.
 */
#include "ui/lists/list_row_separator.h"

#include "ui/controls/kit_button.h"
#include "ui/lists/drag_lift.h"
#include "ui/lists/list_glyphs.h"
#include "ui/motion/frame_clock.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <cmath>

namespace SeparatorGeometry {

// Rounds 0.75 units to whole device pixels, at least one, and converts back to item units. Ratio 1
// gives 1 pixel (1.0), ratio 2 rounds 1.5 up to 2 pixels (1.0), ratio 3 rounds 2.25 down to 2
// pixels (0.67). The negated test also turns NaN into ratio 1.
double thickness(double ratio)
{
    if (!(ratio > 0))
        ratio = 1;
    return std::max(1.0, std::round(0.75 * ratio)) / ratio; // std::round takes halves away from zero
}

// How far y lies past a device pixel boundary, in device pixels: 10.3 at ratio 2 is 20.6, so 0.6.
// The 0.001 lets a value just short of a boundary count as on it: 20.9995 gives -0.0005 instead of
// nearly 1. A position that is not finite gives nothing.
std::optional<double> pixelOverhang(double y, double ratio)
{
    const double a = y * ratio;
    if (!std::isfinite(a))
        return std::nullopt;
    return a - std::floor(a + 0.001);
}

// The overhang is in device pixels and is divided by the ratio to lift the line onto the boundary.
// With height 48, ratio 2 and overhang 0.6 the line spans 46.7 to 47.7.
QRectF lineRect(QSizeF size, double start, double end, double overhang, double ratio)
{
    const double bottom = size.height() - overhang / ratio;
    const double t = thickness(ratio);
    return QRectF(QPointF(start, bottom - t), QPointF(end, bottom));
}

} // namespace SeparatorGeometry

// ---------------------------------------------------------------------------

ListRowSeparator::ListRowSeparator(QQuickItem *parent) : QQuickItem(parent)
{
    ListGlyphs::registerAll();
    setFlag(ItemHasContents);
    _theme = followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { update(); });
    _lift = followScope<ProxyDecoratorProvider>(this, &ProxyDecoratorProvider::progressChanged,
                                                [this] { Q_EMIT draggedChanged(); });
    _highlighted = resolveHighlighted();
}

ListRowSeparator::~ListRowSeparator()
{
    // Nothing may follow the scopes while the item is torn down.
    delete _theme;
    delete _lift;
    // dragged() and liftProgress() test _lift, so it must not keep pointing at a deleted tracker.
    _theme = _lift = nullptr;
    // Takes this row out of PixelRealignment, which holds plain pointers.
    detach();
}

void ListRowSeparator::setSeparated(bool separated)
{
    if (separated == _separated)
        return;
    _separated = separated;
    Q_EMIT separatedChanged();
    update();
}

void ListRowSeparator::setEmphasized(bool emphasized)
{
    if (emphasized == _emphasized)
        return;
    _emphasized = emphasized;
    Q_EMIT emphasizedChanged();
    updateHighlighted();
}

void ListRowSeparator::setStates(QQuickItem *states)
{
    if (states == _states)
        return;
    disconnect(_statesConnection);
    _states = states;
    // Outside a window the item is only remembered; attach() runs this setter again to make the
    // connection. A KitButton reports through stateChanged, any other item only through its active
    // focus.
    if (_attached && _states) {
        if (auto *button = qobject_cast<KitButton *>(_states.data()))
            _statesConnection = connect(button, &KitButton::stateChanged, this, &ListRowSeparator::updateHighlighted);
        else
            _statesConnection = connect(_states, &QQuickItem::activeFocusChanged, this, &ListRowSeparator::updateHighlighted);
    }
    Q_EMIT statesChanged();
    updateHighlighted();
}

void ListRowSeparator::setEndIndent(double indent)
{
    if (indent == _endIndent)
        return;
    _endIndent = indent;
    Q_EMIT separatedChanged();
    update();
}

void ListRowSeparator::setRightToLeft(bool rtl)
{
    if (rtl == _rightToLeft)
        return;
    _rightToLeft = rtl;
    Q_EMIT separatedChanged();
    update();
}

void ListRowSeparator::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

bool ListRowSeparator::dragged() const
{
    auto *provider = _lift ? _lift->scopeAs<ProxyDecoratorProvider>() : nullptr;
    return provider && provider->dragged();
}

double ListRowSeparator::liftProgress() const
{
    auto *provider = _lift ? _lift->scopeAs<ProxyDecoratorProvider>() : nullptr;
    return provider ? provider->progress() : 0.0;
}

QColor ListRowSeparator::effectiveColor() const
{
    // An invalid colour means none was set, and the theme's divider is used.
    if (_color.isValid())
        return _color;
    // The theme's divider colour (the app's surfaces give every theme one).
    return QColor::fromRgba(AppSurfaces::of(ThemeScope::schemeOf(this)).divider);
}

void ListRowSeparator::linkStart(ListRowSeparatorStart *start)
{
    // Drops markers that were destroyed; the check after it makes linking twice harmless.
    _starts.removeAll(nullptr);
    if (!_starts.contains(start))
        _starts.append(start);
    update();
}

void ListRowSeparator::unlinkStart(ListRowSeparatorStart *start)
{
    if (_starts.removeAll(start) > 0)
        update();
}

// Picks the marker nearest the leading edge, skipping those without width. For right-to-left the
// right edge is negated so that the smallest value still wins: right edges at 300 and 340 compare
// as -300 and -340, and the one at 340 is taken. Null means the line starts at the row's own edge.
ListRowSeparatorStart *ListRowSeparator::start() const
{
    ListRowSeparatorStart *first = nullptr;
    double edge = 0;
    for (const QPointer<ListRowSeparatorStart> &start : _starts) {
        if (!start || start->width() <= 0)
            continue;
        const QRectF box = start->mapRectToItem(this, QRectF(0, 0, start->width(), start->height()));
        const double at = _rightToLeft ? -box.right() : box.left();
        if (!first || at < edge) {
            first = start;
            edge = at;
        }
    }
    return first;
}

double ListRowSeparator::devicePixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

std::optional<double> ListRowSeparator::pixelOverhang() const
{
    return SeparatorGeometry::pixelOverhang(mapToScene(QPointF(0, height())).y(), devicePixelRatio());
}

bool ListRowSeparator::resolveHighlighted() const
{
    if (_emphasized)
        return true;
    if (!_states)
        return false;
    if (auto *button = qobject_cast<KitButton *>(_states.data()); button && button->down())
        return true;
    // Focus highlights the row only when it was moved by key; a held-down button highlights it
    // regardless.
    return _states->hasActiveFocus() && FocusMovedByKey::instance()->moved();
}

void ListRowSeparator::updateHighlighted()
{
    const bool highlighted = resolveHighlighted();
    if (highlighted == _highlighted)
        return;
    _highlighted = highlighted;
    Q_EMIT highlightedChanged();
    update();
    // The row before hides its line while this one is highlighted, but it reads that only when
    // painting, so it has to be repainted too.
    if (ListRowSeparator *previous = neighbour(false))
        previous->update();
}

// Finds the separator of the adjacent row. It climbs through single-child parents to a container
// with several children, steps to the nearest visible sibling on the asked side, then descends
// through single-child wrappers. Adjacency follows child order, not screen position. Null results
// at either end of the container, or when that sibling leads to no separator; the search does not
// go on to the next one. The step limits bound both walks.
ListRowSeparator *ListRowSeparator::neighbour(bool after) const
{
    // Up to the item that stands in a container of several children.
    const QQuickItem *item = this;
    QQuickItem *parent = nullptr;
    for (int steps = 0;; ++steps) {
        if (steps >= 32)
            return nullptr;
        parent = item->parentItem();
        if (!parent)
            return nullptr;
        if (parent->childItems().size() > 1)
            break;
        item = parent;
    }
    const QList<QQuickItem *> siblings = parent->childItems();
    qsizetype i = siblings.indexOf(const_cast<QQuickItem *>(item));
    QQuickItem *candidate = nullptr;
    for (i += after ? 1 : -1; i >= 0 && i < siblings.size(); i += after ? 1 : -1) {
        if (siblings[i]->isVisible()) {
            candidate = siblings[i];
            break;
        }
    }
    // Down through the single-child wrappers around a row.
    for (int n = 0; candidate && n < 33; ++n) {
        if (auto *separator = dynamic_cast<ListRowSeparator *>(candidate))
            return separator;
        const QList<QQuickItem *> children = candidate->childItems();
        candidate = children.size() == 1 ? children.first() : nullptr;
    }
    return nullptr;
}

QSGNode *ListRowSeparator::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    ++_paintCount;
    // Clearing the record first means a row that ends up without a line is ignored by realign().
    _lastPainted.reset();
    _repaintRequested = false;
    _lineShown = false;
    _lineRect = {};
    bool draw = _separated && !_highlighted && width() > 0 && height() > 0;
    if (draw) {
        if (ListRowSeparator *next = neighbour(true); next && next->highlighted())
            draw = false;
    }
    if (!draw) {
        // The old node belongs to this function; returning null without deleting it would leak it.
        delete old;
        return nullptr;
    }
    double start = 0, end = width();
    std::optional<QRectF> marker;
    if (const ListRowSeparatorStart *first = this->start())
        marker = first->mapRectToItem(this, QRectF(0, 0, first->width(), first->height()));
    // With width 360, a marker from 56 to 300 and an end indent of 16, the line runs from 56 to
    // 344 left to right, and from 16 to 300 right to left.
    if (!_rightToLeft) {
        start = marker ? marker->left() : 0;
        end = width() - _endIndent;
    } else {
        start = _endIndent;
        end = marker ? marker->right() : width();
    }
    const double ratio = devicePixelRatio();
    const double overhang = pixelOverhang().value_or(0);
    _lastPainted = overhang;
    _lineRect = SeparatorGeometry::lineRect(size(), start, end, overhang, ratio);
    _lineShown = true;
    auto *node = static_cast<QSGRectangleNode *>(old);
    if (!node)
        node = window()->createRectangleNode();
    node->setRect(_lineRect);
    node->setColor(effectiveColor());
    return node;
}

// Requests a repaint only when two checks in a row find the same new overhang, so a row in motion
// is not repainted at every frame. Painted at 0 and now at 0.5, the first check stores 0.5 as
// pending; if the next still reads 0.5 it calls update(), if it reads 0.7 the wait starts over.
// Differences below 0.01 count as equal. True asks the caller for another frame.
bool ListRowSeparator::realign()
{
    if (!_lastPainted)
        return false;
    const std::optional<double> current = pixelOverhang();
    if (!current)
        return false;
    if (std::abs(*current - *_lastPainted) < 0.01) {
        _pending.reset();
        return false;
    }
    if (_pending && std::abs(*current - *_pending) < 0.01) {
        // One request is enough until updatePaintNode clears the flag. Returning true here would
        // make check() ask for frames endlessly if the row is not painted.
        if (_repaintRequested)
            return false;
        _repaintRequested = true;
        update();
        return true;
    }
    _pending = current;
    return true;
}

void ListRowSeparator::attach()
{
    if (_attached || !window())
        return;
    _attached = true;
    _window = window();
    if (_states) {
        QQuickItem *states = _states;
        // Cleared so that setStates does not return early on the same item and makes the
        // connection that was skipped or dropped while detached.
        _states = nullptr;
        setStates(states);
    }
    _focusConnection = connect(FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this,
                               &ListRowSeparator::updateHighlighted);
    // Catches up with state changes that went unheard while there was no window.
    updateHighlighted();
    PixelRealignment::instance().watch(this);
}

void ListRowSeparator::detach()
{
    if (!_attached)
        return;
    _attached = false;
    PixelRealignment::instance().unwatch(this);
    disconnect(_statesConnection);
    disconnect(_focusConnection);
}

void ListRowSeparator::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // Detaching first also covers a move straight between windows: attach() returns early
        // while _attached is set, and the new window would not be followed.
        detach();
        if (data.window)
            attach();
    }
}

void ListRowSeparator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        if (_highlighted) {
            if (ListRowSeparator *previous = neighbour(false))
                previous->update();
        }
    }
}

// ---------------------------------------------------------------------------

ListRowSeparatorStart::ListRowSeparatorStart(QQuickItem *parent) : QQuickItem(parent) {}

ListRowSeparatorStart::~ListRowSeparatorStart()
{
    if (_separator)
        _separator->unlinkStart(this);
}

// Without a window no separator is looked for, so a marker leaving the scene unlinks itself and
// stops shaping the line.
void ListRowSeparatorStart::relink()
{
    ListRowSeparator *found = window() ? nearestScope<ListRowSeparator>(this) : nullptr;
    if (found == _separator)
        return;
    if (_separator)
        _separator->unlinkStart(this);
    _separator = found;
    if (_separator)
        _separator->linkStart(this);
}

void ListRowSeparatorStart::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        relink();
}

void ListRowSeparatorStart::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (QQuickItem *child : childItems())
        child->setWidth(newGeometry.width());
    // The line starts at this marker's edge, and a marker whose width drops to 0 no longer counts,
    // so the separator has to repaint.
    if (_separator)
        _separator->update();
}

// ---------------------------------------------------------------------------

PixelRealignment &PixelRealignment::instance()
{
    // Never deleted, so rows destroyed during shutdown can still call unwatch().
    static PixelRealignment *watcher = new PixelRealignment;
    return *watcher;
}

void PixelRealignment::watch(ListRowSeparator *row)
{
    _rows.insert(row);
    if (QQuickWindow *window = row->window())
        follow(window);
}

void PixelRealignment::unwatch(ListRowSeparator *row) { _rows.erase(row); }

void PixelRealignment::follow(QQuickWindow *window)
{
    // Destroyed windows are removed before the search, so each live window is connected once. The
    // connection stays after its rows leave; check() then returns at once when no rows are left.
    _windows.removeAll(nullptr);
    for (const auto &known : std::as_const(_windows)) {
        if (known == window)
            return;
    }
    _windows.append(window);
    // Queued: the check runs on this thread once the frame is out, also when
    // the render thread signals it.
    connect(window, &QQuickWindow::frameSwapped, this, [this, guard = QPointer<QQuickWindow>(window)] {
        // A queued call can arrive after its window is destroyed.
        if (guard)
            check(guard);
    }, Qt::QueuedConnection);
}

bool PixelRealignment::framesPending()
{
    return FrameClock::instance() && FrameClock::instance()->activeTickers() > 0;
}

void PixelRealignment::check(QQuickWindow *window)
{
    // While tickers are active rows may still be moving, so comparison waits for a frame swapped
    // after they stop.
    if (_rows.empty() || framesPending())
        return;
    bool again = false;
    // A repaint may not change the set, but copy it: realign must not see
    // rows go away under it.
    const std::vector<ListRowSeparator *> rows(_rows.begin(), _rows.end());
    for (ListRowSeparator *row : rows) {
        if (row->window() == window && row->realign())
            again = true;
    }
    // Asks for one more frame so that frameSwapped brings the second reading realign() needs;
    // otherwise a pending row would wait until something else drew.
    if (again && window)
        window->update();
}
