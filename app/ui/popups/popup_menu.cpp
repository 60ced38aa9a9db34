/*
 * Draws a popup menu as a stack of cards, one for each open level, and turns pointers, held
 * presses and keys into picks, folds and focus moves. The menu state owns the levels: its
 * levelsChanged makes rebuild() create all cards and rows anew, and its unfold animation runs
 * updateLooks(), which sizes and places what rebuild() made. Pointers pass through the host to the
 * press tracker, which asks rowAt() for rows; updateHighlight() then shows the result. Only the
 * top level takes input. Picks and back requests go through the popup route, when there is one.
 */
#include "ui/popups/popup_menu.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "ui/controls/button_style.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyph.h"
#include "ui/icons/glyphs.h"
#include "ui/item_accessible.h"
#include "ui/motion/elastic_press.h"
#include "ui/motion/platform_feedback.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_route.h"
#include "ui/surfaces/outline_clip.h"
#include "ui/surfaces/sg_shapes.h"
#include "ui/text/text_items.h"
#include "ui/text/text_style.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

// ---- the trailing mark --------------------------------------------------------

namespace {

// The chevron of a row that opens a level: one stroke on the glyph grid,
// its middle vertex rounded by 0.4.
const Glyph &menuChevron()
{
    // Built once on first use and shared by all marks. The vertices run from the upper left to the
    // middle right and back to the lower left, so the unturned chevron points right, which is what
    // setArrowTurns() counts from.
    static const Glyph g = [] {
        Glyph glyph;
        glyph.name = QStringLiteral("menuChevron");
        glyph.parts = {std::make_shared<GlyphPolyline>(GlyphRole::line, false,
                                                       QList<GlyphVertex>{{8.75, 5.5}, {15.25, 12.0, 0.4}, {8.75, 18.5}},
                                                       false)};
        return glyph;
    }();
    return g;
}

} // namespace

// The chevron or the check mark at a row's end, drawn by the glyph painter
// in the row's colour.
class PopupMenuMark : public QQuickPaintedItem {
public:
    enum class Kind { chevron, check };
    PopupMenuMark(Kind kind, QQuickItem *parent) : QQuickPaintedItem(parent), _kind(kind)
    {
        // The 16 by 16 size is repeated as plain numbers in PopupMenuRow::naturalWidth() and
        // layoutRow(), so a change here has to be made there too.
        setSize({16, 16});
        setAntialiasing(true);
    }
    void setColor(const QColor &color)
    {
        if (color == _color)
            return;
        _color = color;
        update();
    }
    void paint(QPainter *painter) override
    {
        GlyphPainter::paint(*painter, _kind == Kind::chevron ? menuChevron() : Glyphs::selectionCheck(), 0, _color,
                            size());
    }

private:
    Kind _kind;
    QColor _color = Qt::black;
};

namespace {

// Space on each side between a card's edge and its scroll view. rebuild() adds it twice to the
// natural size and updateLooks() takes it off twice, so the two must agree: rows 176 wide make a
// card 192 wide, whose scroll view is 176 again.
constexpr double kMenuPadding = 8;
constexpr double kDividerHeight = 17;
constexpr int kHoldMs = MenuRowPress::holdMs;

QColor rgbaOf(QRgb c) { return QColor::fromRgba(c); }

// One source for two uses: updateLooks() fills the cards with it, and focusRingColor() computes
// the ring's background from it. If they used different colours, the ring would be matched against
// a surface that is not on screen.
QColor menuSurfaceColor(const ColorScheme &scheme)
{
    return rgbaOf(SurfaceLevels::colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme));
}

LiquidGlassRim menuRim(bool dark)
{
    return dark ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
}

// A thin line between a sub-level's header and its rows: the theme's
// divider, across the whole width of the rows.
class MenuDivider : public QQuickItem {
public:
    explicit MenuDivider(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }
    void setColor(const QColor &c)
    {
        _color = c;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        auto *node = old ? static_cast<QSGGeometryNode *>(old) : SgShapes::newColoredNode();
        // Flooring puts the line on a whole unit in the middle of the divider: a height of 17
        // gives 8.5, floored to 8, so the line covers 8 to 9 with 8 units free on either side.
        const double y = std::floor(height() / 2);
        SgShapes::fillConvex(node, QPolygonF(QRectF(0, y, std::max(0.0, width()), 1)), _color);
        return node;
    }

private:
    QColor _color;
};

} // namespace

// ---- the row to assistive technology ----------------------------------------------

namespace {

// Qt Quick tells assistive technology nothing of an item being disabled, so
// a row answers for itself: a button named by its label, disabled without a
// handler, checkable and checked as its item says, with a press action.
// Everything else is read as Qt Quick reads it: the row's Accessible
// attached object (which a covered level sets to be ignored) and the items
// above it.
class PopupMenuRowAccessible : public ItemButtonAccessible {
public:
    explicit PopupMenuRowAccessible(PopupMenuRow *row) : ItemButtonAccessible(row) {}

    PopupMenuRow *row() const { return static_cast<PopupMenuRow *>(object()); }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? row()->label() : QString(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        PopupMenuRow *r = row();
        // Follows live() and not isEnabled(), the same test that actionNames() uses, so a row
        // announced as disabled also offers no press action.
        state.disabled = !r->live();
        state.focusable = r->activeFocusOnTab() && r->isEnabled();
        state.focused = r->hasActiveFocus();
        // Opacity counts as well as visibility because rebuild() hides the row whose sub-level is
        // open by opacity alone, leaving isVisible() true.
        state.invisible = !r->isVisible() || qFuzzyIsNull(r->opacity()) || !r->window() || !r->window()->isVisible();
        if (r->checkState()) {
            state.checkable = true;
            state.checked = *r->checkState();
        }
        return state;
    }
    QStringList actionNames() const override
    {
        return row()->live() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            row()->activate();
    }
};

QAccessibleInterface *popupMenuRowAccessibleFactory(const QString &, QObject *object)
{
    // Returning null for every other object lets Qt go on to its other factories, so this one
    // changes nothing for items that are not menu rows.
    if (auto *row = qobject_cast<PopupMenuRow *>(object))
        return new PopupMenuRowAccessible(row);
    return nullptr;
}

} // namespace

void installPopupMenuRowAccessible()
{
    // The static makes the installation happen once in the process, however many rows are
    // constructed; each row's constructor calls this function.
    static const bool installed = [] {
        QAccessible::installFactory(popupMenuRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// ---- PopupMenuCard ------------------------------------------------------------

PopupMenuCard::PopupMenuCard(QQuickItem *parent)
    : QQuickItem(parent), _surface(new PopupSurfacePainter(this)), _clip(new OutlineClip(this)),
      _content(new QQuickItem(_clip->inner())), _dim(new PopupSurfacePainter(_clip->inner()))
{
    // The dim lies inside the same clip as the content and above it, so it covers the rows and
    // ends at the same rounded outline.
    _dim->setZ(1000);
}

// Called for each card on every step of the unfold animation, so equal values return before any
// painter is touched. A field added to Values must be added to this comparison too, or a change in
// that field alone would never reach apply().
void PopupMenuCard::setValues(const Values &values)
{
    const bool same = values.grow == _values.grow && values.rowBand == _values.rowBand
                      && values.shadows == _values.shadows && values.fill == _values.fill && values.dim == _values.dim
                      && values.glass == _values.glass && values.rim == _values.rim && values.bare == _values.bare;
    if (same)
        return;
    _values = values;
    apply();
}

// Tests the drawn outline and not the item's rectangle, so the part of a card that has not grown
// yet, and the space outside its rounded corners, count as a miss in rowAt() and in the host's
// test for covered levels.
bool PopupMenuCard::contains(const QPointF &point) const { return shape().hits(point); }

void PopupMenuCard::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    apply();
}

// Pushes the size and the current values into the painters, the clip and the glass pane. It runs
// on every size or value change, so each branch has to undo what the other left: the plain branch
// hides the pane and clears the rim, the glass branch clears the painter's fill and shadows.
void PopupMenuCard::apply()
{
    const QSizeF box = size();
    _surface->setSize(box);
    _content->setSize(box);
    _dim->setSize(box);
    const MenuCardShape s = shape();
    if (s.isEmpty()) {
        // Nothing at all, not even the content.
        _surface->setShape({}, 0);
        _clip->setVisible(false);
        if (_glass)
            _glass->setVisible(false);
        return;
    }
    _clip->setVisible(true);
    const QRectF rect = s.rect();
    const double radius = s.radius();
    _clip->setOutline(rect, radius, box);
    if (!_values.glass) {
        placeContent(false);
        if (_glass)
            _glass->setVisible(false);
        _surface->setShadows(_values.shadows, 1);
        _surface->setFill(_values.fill);
        _surface->setRimLine(std::nullopt);
        _surface->setShape(rect, radius);
    } else {
        // The pane draws the surface; over it only the rim's hairline.
        _surface->setShadows({}, 1);
        _surface->setFill(Qt::transparent);
        _surface->setRimLine(_values.bare ? std::nullopt : _values.rim);
        _surface->setShape(rect, radius);
        // The pane is created the first time glass is asked for and then kept, only hidden when
        // not needed. Its z of -1 puts it below the surface painter, so the rim's hairline stays
        // on top.
        if (!_glass) {
            _glass = new LiquidGlass(this);
            _glass->setZ(-1);
        }
        _glass->setVisible(!_values.bare);
        _glass->setStyle(*_values.glass);
        _glass->setRimValue(_values.rim);
        _glass->setShadows(_values.shadows);
        _glass->setRadius(radius);
        _glass->setPosition(rect.topLeft());
        _glass->setSize(rect.size());
        // The card's whole box in the pane's own coordinates: the pane starts at the outline's top
        // left, so the box begins at minus that offset. An outline at (10, 20) gives a rectangle
        // starting at (-10, -20).
        _glass->setHold(QRectF(-rect.topLeft(), box));
        // Comes after the outline and the pane's position are set, since placeContent() reads
        // both. With bare set the pane is hidden and would hide its children too, so the content
        // then goes to the card itself.
        placeContent(!_values.bare);
    }
    _dim->setFill(_values.dim.alpha() > 0 ? _values.dim : QColor(Qt::transparent));
    _dim->setShape(_values.dim.alpha() > 0 ? rect : QRectF(), radius);
}

// What the card draws over its pane (the rows with their highlights, the
// divider, the header, the scroll view and the dim) is the pane's content
// while the pane shows: the pane's backdrop leaves its own content out, so
// the rows are never blurred into the glass behind them. The content keeps
// its place on the card, and a row keeps the keyboard focus through the
// move; without a pane it lies on the card itself.
void PopupMenuCard::placeContent(bool inPane)
{
    // The clip stands on the outline's rectangle of the card.
    const QPointF onCard = _clip->outlineRect().topLeft();
    _clip->setParentItem(inPane ? _glass->contentItem() : this);
    // Subtracting the pane's position cancels the offset the new parent adds, so the content stays
    // where it was on the card. A clip due at (10, 20) inside a pane at (10, 20) gets (0, 0).
    _clip->setPosition(inPane ? onCard - _glass->position() : onCard);
}

// ---- PopupMenuRow -------------------------------------------------------------

PopupMenuRow::PopupMenuRow(const CommonPopupMenuItem &item, MenuRow tag, QQuickItem *parent)
    : QQuickItem(parent), _label(item.label), _tag(std::move(tag)), _checkState(item.checked),
      _destructive(item.isDestructive), _faded(!item.enabled()), _text(nullptr)
{
    setFlag(ItemHasContents, true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
    setAcceptHoverEvents(true);
    // A row without a handler is disabled: it takes no focus and fires nothing.
    setEnabled(bool(_tag.handler));
    if (!item.icon.isEmpty()) {
        _icon = new GlyphIcon(this);
        _icon->setGlyphName(item.icon);
        _icon->setSize(20);
    }
    // To assistive technology the row is a button named by its label,
    // enabled when it has a handler, checked when its item is; pressing it
    // there activates it as the keyboard does (PopupMenuRowAccessible). Its
    // Accessible attached object puts it in Qt Quick's tree.
    installPopupMenuRowAccessible();
    if (QObject *accessible = accessibleOf(this)) {
        accessible->setProperty("role", QVariant::fromValue(QAccessible::Button));
        accessible->setProperty("name", item.label);
    }
    _text = new EmojiText(this);
    _text->setObjectName(QStringLiteral("menuRowLabel"));
    // Names from subscriptions: always drawn as plain text.
    _text->setText(item.label);
    const auto trailing = item.trailing();
    if (trailing != CommonPopupMenuItem::Trailing::none) {
        _mark = new PopupMenuMark(trailing == CommonPopupMenuItem::Trailing::chevron ? PopupMenuMark::Kind::chevron
                                                                                     : PopupMenuMark::Kind::check,
                                  this);
        _mark->setTransformOrigin(Center);
    }
    // Comes after the icon, the text and the mark exist, because restyle() colours all three and
    // uses the text without a null check.
    restyle();
    // The focus shows only while it is moved by keys.
    connect(FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this, &PopupMenuRow::updateFocusShown);
}

// Reads colours and font from the theme scope the row stands in. It does not lay the row out
// again: a changed font or text scale goes through the menu's refont(), which rebuilds the rows
// with new widths and heights.
void PopupMenuRow::restyle()
{
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    QRgb color = scheme.get(_destructive ? ColorRole::error : ColorRole::onSurface);
    if (_faded)
        color = ColorExtension::opacity30(color);
    _color = rgbaOf(color);
    if (_icon)
        _icon->setColor(_color);
    _text->setColor(_color);
    if (_mark)
        _mark->setColor(_color);
    if (ThemeScope *theme = ThemeScope::of(this))
        _text->setFont(theme->slotFont(AppTextStyle::subheadline));
    update();
}

bool PopupMenuRow::focusShown() const { return hasActiveFocus() && FocusMovedByKey::instance()->moved(); }

// Reached both from the row's own focus events and from the shared flag for key movement, since
// either can change the answer. The cached value keeps the signal to real changes, for example
// when a click ends key movement while the row keeps its focus.
void PopupMenuRow::updateFocusShown()
{
    const bool shown = focusShown();
    if (shown == _focusShown)
        return;
    _focusShown = shown;
    update();
    Q_EMIT focusShownChanged();
}

QColor PopupMenuRow::focusRingColor() const
{
    // The kit's ring inside the edge, in the primary colour, kept apart
    // from what it lies on: the card under the row's highlight.
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const QColor card = menuSurfaceColor(scheme);
    const QColor ink = rgbaOf(AppSurfaces::of(scheme).highlight);
    // Ordinary blending of the translucent highlight over the opaque card, since the ring is
    // always drawn together with that highlight. Black at alpha 0.1 over white gives 0 * 0.1 + 1 *
    // 0.9 = 0.9 in each channel, and the ring's colour is chosen against that grey.
    const double a = ink.alphaF();
    const QColor under = QColor::fromRgbF(ink.redF() * a + card.redF() * (1 - a), ink.greenF() * a + card.greenF() * (1 - a),
                                          ink.blueF() * a + card.blueF() * (1 - a));
    return ButtonStyles::ringStandingOut(rgbaOf(focusRingSide(scheme).color), under);
}

// The width at which the label fits without being cut, from the same parts layoutRow() uses. With
// an icon, a mark and a label 100 wide it is 12 + 32 + 100 + 32 = 176. The label is rounded up so
// that a fraction of a unit cannot make it too narrow.
double PopupMenuRow::naturalWidth() const
{
    double w = 12 + (_icon ? 32 : 0) + std::ceil(_text->implicitWidth());
    return w + (_mark ? 8 + 16 + 8 : 12);
}

// Takes turns, not degrees: 0.25 becomes 90 degrees clockwise and points the chevron down. The
// rotation is about the mark's centre, set in the constructor. A row without a mark ignores the
// call.
void PopupMenuRow::setArrowTurns(double turns)
{
    if (_mark)
        _mark->setRotation(turns * 360);
}

void PopupMenuRow::setHighlighted(bool on)
{
    if (on == _highlighted)
        return;
    _highlighted = on;
    update();
    Q_EMIT highlightChanged();
}

void PopupMenuRow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutRow();
    update();
}

// Gives the label what the fixed parts leave. In a row 176 wide with an icon and a mark, the label
// starts at 44, is 176 - 44 - 32 = 100 wide, and the mark stands at 152. In a narrower row the
// label's width stops at zero instead of going negative.
void PopupMenuRow::layoutRow()
{
    double x = 12;
    const double h = height();
    if (_icon) {
        _icon->setPosition({x, (h - 20) / 2});
        x += 32;
    }
    const double right = _mark ? 8 + 16 + 8 : 12;
    _text->setPosition({x, std::round((h - _text->implicitHeight()) / 2)});
    _text->setSize({std::max(0.0, width() - x - right), _text->implicitHeight()});
    if (_mark)
        _mark->setPosition({width() - 8 - 16, (h - 16) / 2});
}

QSGNode *PopupMenuRow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // The scene graph owns the returned node and hands it back as old on the next pass, so it is
    // created once and later only given a new mesh.
    auto *node = old ? static_cast<QSGGeometryNode *>(old) : SgShapes::newColoredNode();
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const AppSurfaces ink = AppSurfaces::of(scheme);
    QColor fill = Qt::transparent;
    const bool keyFocus = focusShown();
    // A press or key focus wins over hover, and both use the same highlight ink. Hover counts only
    // with a handler, and a destructive row hovers in a tint of the error colour.
    if (_highlighted || keyFocus)
        fill = rgbaOf(ink.highlight);
    else if (_hovered && _tag.handler)
        fill = rgbaOf(_destructive ? ColorExtension::opacity10(scheme.get(ColorRole::error)) : ink.hover);
    // The fill and the ring stay in the node at all times, transparent when
    // off: a node left without geometry drops out of its renderer's batches
    // until they are built again, which the card's clip layer (a renderer of
    // its own) does only when its items change, so the highlight would not
    // show until then.
    SgShapes::Mesh mesh;
    // A row with no size yet still uploads a transparent shape of 1 by 1, so the node has geometry
    // from its first pass on.
    const QRectF box = width() > 0 && height() > 0 ? QRectF(0, 0, width(), height()) : QRectF(0, 0, 1, 1);
    const bool sized = width() > 0 && height() > 0;
    mesh.addConvex(continuousCornerPolygon(box, 16), sized ? fill : QColor(Qt::transparent));
    // Focus moved here by keys: the kit's ring inside the row's edge too.
    mesh.addRing(box, 16, focusRingSide(scheme).width,
                 keyFocus && sized ? focusRingColor() : QColor(Qt::transparent));
    mesh.upload(node);
    return node;
}

void PopupMenuRow::activate()
{
    if (_tag.handler) {
        // A copy is called because the handler can rebuild the levels or close the menu, which
        // drops this row; the copy keeps the running closure and its captures alive until it
        // returns.
        auto handler = _tag.handler;
        handler();
    }
}

void PopupMenuRow::setHiddenFromAccessibility(bool hidden)
{
    if (QObject *accessible = accessibleOf(this))
        accessible->setProperty("ignored", hidden);
}

void PopupMenuRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        activate();
        event->accept();
        return;
    default:
        // The arrows go on to the menu, which moves the focus.
        event->ignore();
    }
}

void PopupMenuRow::hoverEnterEvent(QHoverEvent *)
{
    _hovered = true;
    update();
}

void PopupMenuRow::hoverLeaveEvent(QHoverEvent *)
{
    _hovered = false;
    update();
}

void PopupMenuRow::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    updateFocusShown();
}

void PopupMenuRow::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    updateFocusShown();
}

// ---- PopupMenuHost ------------------------------------------------------------

PopupMenuHost::PopupMenuHost(CommonPopupMenu *menu, QQuickItem *parent) : QQuickItem(parent), _menu(menu)
{
    // The scroll views inside the levels may take events for themselves. Filtering the children's
    // events lets the press tracker follow the pointer anyway, and returning false from the filter
    // leaves the scrolling undisturbed.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

// Connected by name to the scroll view's draggingChanged, whose type is not public, so the view is
// found through sender() and this works only when called by that signal. A scroll that starts ends
// the press, so lifting the finger afterwards picks nothing.
void PopupMenuHost::levelDragged()
{
    auto *flick = qobject_cast<QQuickItem *>(sender());
    if (flick && flick->property("dragging").toBool())
        reject();
}

// Drops the tracked pointer without a pick or a fold. Resetting _tracked first means the later
// move and release of the same pointer match nothing in handle().
void PopupMenuHost::reject()
{
    if (!_tracked)
        return;
    _tracked.reset();
    _coveredTap = false;
    _menu->press().cancel();
    _menu->updateHighlight();
}

// Follows one pointer from press to release. The same event can arrive twice, from the child
// filter and then as the host's own event; _tracked makes the second pass harmless, since a
// repeated press finds it set and a repeated release finds it empty. The result is always false,
// so no caller takes it as a claim on the event.
bool PopupMenuHost::handle(QEvent *event)
{
    auto *pe = static_cast<QPointerEvent *>(event);
    if (pe->pointCount() < 1)
        return false;
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                       || event->type() == QEvent::MouseButtonRelease;
    if (event->type() == QEvent::TouchCancel) {
        reject();
        return false;
    }
    for (const QEventPoint &point : pe->points()) {
        // The mouse gets -1 as its id, and its state comes from the event's type, so mouse and
        // touch share the code below.
        const int id = mouse ? -1 : point.id();
        const QPointF scene = point.scenePosition();
        const QEventPoint::State state = mouse ? popupPointStateOf(event->type()) : point.state();
        if (state == QEventPoint::Pressed) {
            if (_tracked)
                continue; // a second finger
            // Compares the whole set of held buttons, so a left press made while another button is
            // down starts nothing.
            if (mouse && static_cast<QMouseEvent *>(event)->buttons() != Qt::LeftButton)
                continue;
            _coveredTap = false;
            if (_menu->press().start(scene)) {
                _tracked = id;
            } else {
                // A tap on a covered level folds the level above it.
                for (int i = 0; i + 1 < _menu->levelCount(); ++i) {
                    PopupMenuCard *card = _menu->cardOf(i);
                    if (card && card->contains(card->mapFromScene(scene))) {
                        _tracked = id;
                        _coveredTap = true;
                    }
                }
            }
            _menu->updateHighlight();
        } else if (_tracked == id && state == QEventPoint::Updated) {
            // A tap on a covered level never reached the press tracker, so its moves are not
            // passed on either. Only a scroll or a touch cancel stops it from folding the level on
            // release, however far the pointer has moved.
            if (!_coveredTap)
                _menu->press().slide(scene);
            _menu->updateHighlight();
        } else if (_tracked == id && state == QEventPoint::Released) {
            _tracked.reset();
            // std::exchange clears the flag before pop() runs, because folding can rebuild the
            // levels and must not leave the flag for the next press.
            if (std::exchange(_coveredTap, false))
                _menu->state().pop();
            else
                _menu->press().end(scene);
            _menu->updateHighlight();
        }
    }
    return false;
}

bool PopupMenuHost::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handle(event);
        return false;
    case QEvent::UngrabMouse:
        return false;
    default:
        return false;
    }
}

void PopupMenuHost::mousePressEvent(QMouseEvent *event)
{
    handle(event);
    // Accepting only a tracked press lets one that hit neither a row nor a covered level go on to
    // the items below. Without acceptance Qt sends this item no moves or release for it.
    event->setAccepted(_tracked.has_value());
}

void PopupMenuHost::mouseMoveEvent(QMouseEvent *event) { handle(event); }
void PopupMenuHost::mouseReleaseEvent(QMouseEvent *event) { handle(event); }
// Losing the mouse grab does not end the press by itself. A scroll view that takes the grab
// reports its drag, and levelDragged() ends the press from there.
void PopupMenuHost::mouseUngrabEvent() {}

void PopupMenuHost::touchEvent(QTouchEvent *event)
{
    handle(event);
    event->accept();
}

// ---- CommonPopupMenu ----------------------------------------------------------

namespace {
// Makes a back request fold one level before it closes the popup. While more than one level is
// open canPop() refuses, and the refused attempt arrives in onPopInvoked() with didPop false,
// which pops the state. With three levels, two requests fold and the third closes.
class MenuPopGuard : public PopEntry {
public:
    explicit MenuPopGuard(CommonPopupMenu *menu) : _menu(menu) {}
    bool canPop() const override { return !_menu || _menu->state().levels().size() <= 1; }
    void onPopInvoked(bool didPop, const QVariant &) override
    {
        if (!didPop && _menu)
            _menu->state().pop();
    }

private:
    QPointer<CommonPopupMenu> _menu;
};
} // namespace

// Wires the state, the press tracker and the looks together. The host is a child of the elastic
// item, so the whole stack of cards swells with a press. The press tracker knows no items: it
// works through the callbacks below, which capture this and are owned by the menu.
CommonPopupMenu::CommonPopupMenu(QQuickItem *parent)
    : QQuickItem(parent), _state(std::make_unique<PopupMenuState>()), _elastic(new ElasticPress(this)),
      _host(new PopupMenuHost(this, _elastic))
{
    setFlag(ItemIsFocusScope, true);
    // The route's focus lies with the menu from the start, so that the
    // keys reach it before any row holds the focus.
    setFocus(true);
    _elastic->setSwell(16);
    _elastic->setPullBeyondEdges(true);
    _hold.setSingleShot(true);
    _hold.setInterval(kHoldMs);
    // The timer carries no argument, so startHold stores the row's index in _holdIndex before
    // starting it. Being single shot, it reports each hold once.
    connect(&_hold, &QTimer::timeout, this, [this] {
        _press->holdElapsed(_holdIndex);
        updateHighlight();
    });
    MenuRowPress::Host host;
    host.rowAt = [this](QPointF p) { return rowAt(p); };
    host.startHold = [this](int index) {
        _holdIndex = index;
        _hold.start();
    };
    host.stopHold = [this] { _hold.stop(); };
    host.click = [this] {
        ++_clicks;
        PlatformFeedback::selectionClick(this);
    };
    host.swellPress = [this](QPointF p) { _elastic->press(p); };
    host.swellDrag = [this](QPointF p) { _elastic->drag(p); };
    host.swellRelease = [this] { _elastic->release(); };
    host.platter = [this] { return _route && _route->platter(); };
    _press = std::make_unique<MenuRowPress>(std::move(host));
    _state->onUnfold = [this] {
        if (_route)
            _route->unfolded();
    };
    _state->onFoldEnded = [this](int row) {
        _press->foldEnded(row);
        updateHighlight();
    };
    connect(_state.get(), &PopupMenuState::levelsChanged, this, &CommonPopupMenu::rebuild);
    // Each step of the animation only places and restyles the existing cards. Rows are made anew
    // only when the list of levels changes, through rebuild().
    connect(_state->unfold(), &AnimationController::valueChanged, this, &CommonPopupMenu::updateLooks);
    // The menu follows its theme while it shows: colours in place, and the
    // rows laid out again for another text size or text theme (a language
    // with other fonts).
    _themeTrackers << followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { restyle(); })
                   << followScope<ThemeScope>(this, &ThemeScope::textScaleChanged, [this] { refont(); })
                   << followScope<ThemeScope>(this, &ThemeScope::textThemeChanged, [this] { refont(); });
}

// The members are destroyed after this body, so everything that could call back into a half
// destroyed menu is cut first: theme trackers, hold timer, the route's carried press and the
// state's callbacks and signals. The route keeps a plain pointer to the guard, which must be
// removed before the guard is freed.
CommonPopupMenu::~CommonPopupMenu()
{
    qDeleteAll(std::exchange(_themeTrackers, {}));
    _hold.stop();
    if (_route) {
        _route->carriedPress().clear();
        if (_guard)
            _route->removePopEntry(_guard.get());
    }
    _state->onUnfold = nullptr;
    _state->onFoldEnded = nullptr;
    disconnect(_state.get(), nullptr, this, nullptr);
    disconnect(_state->unfold(), nullptr, this, nullptr);
}

void CommonPopupMenu::setItemsValue(const QJSValue &items)
{
    _itemsValue = items;
    setMenuItems(popupMenuItemsFrom(items));
    Q_EMIT itemsChanged();
}

void CommonPopupMenu::setMenuItems(std::vector<CommonPopupMenuItem> items) { _state->setItems(std::move(items)); }

// Uses -2 for no pressed row because -1 already stands for the header; focusedRow() follows the
// same numbering.
int CommonPopupMenu::pressedRow() const { return _press->pressed().value_or(-2); }

double CommonPopupMenu::textScale() const
{
    const ThemeScope *theme = ThemeScope::of(this);
    return theme ? theme->textScale() : 1.0;
}

void CommonPopupMenu::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Acts only on entering a window, because rebuild() makes no cards without one. The checked
    // row is revealed once in the menu's life, and after a frame, when the scroll view's height is
    // known. The guarded pointer covers a menu destroyed before that frame.
    if (change == ItemSceneChange && data.window) {
        connectRoute();
        rebuild();
        if (!_revealed) {
            _revealed = true;
            QPointer<CommonPopupMenu> self(this);
            runAfterFrame([self] {
                if (self)
                    self->revealChecked();
            });
        }
    }
}

// Moves the menu from its old route to the one it now stands in, and does nothing when that is the
// same one. The old route must lose its callbacks, pop entry and connections first, or it would go
// on steering this menu.
void CommonPopupMenu::connectRoute()
{
    CommonPopupRoute *route = CommonPopupRoute::of(this);
    if (route == _route)
        return;
    if (_route) {
        _route->carriedPress().clear();
        if (_guard)
            _route->removePopEntry(_guard.get());
        disconnect(_route, nullptr, this, nullptr);
    }
    _route = route;
    if (!route)
        return;
    if (!_guard)
        _guard = std::make_unique<MenuPopGuard>(this);
    route->addPopEntry(_guard.get());
    CarriedPress &carried = route->carriedPress();
    // The route stores these callbacks and may outlive the menu, so they hold a guarded pointer
    // and do nothing once the menu is gone.
    QPointer<CommonPopupMenu> self(this);
    carried.slide = [self](QPointF p) {
        if (!self)
            return;
        self->_press->slideCarried(p);
        self->updateHighlight();
    };
    carried.release = [self](QPointF p) {
        if (!self)
            return;
        self->_press->releaseCarried(p);
        self->updateHighlight();
    };
    carried.cancel = [self] {
        if (!self)
            return;
        self->_press->cancelCarried();
        self->updateHighlight();
    };
    const auto platter = [this] {
        _elastic->setPressEnabled(!(_route && _route->platter()));
        updateLooks();
    };
    connect(route, &CommonPopupRoute::platterChanged, this, platter);
    // Called once by hand, because the signal reports only later changes and the route may already
    // be a platter.
    platter();
}

void CommonPopupMenu::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    _elastic->setSize(newGeometry.size());
    _host->setSize(newGeometry.size());
    updateLooks();
}

// Makes a level's scroll view from a small piece of QML, as the Flickable type is not public in
// C++. If no engine is found or the component fails, a plain clipping item takes its place: it
// does not scroll, but still accepts contentHeight and contentY as dynamic properties, so callers
// need no second path.
QQuickItem *CommonPopupMenu::makeFlickable(QQuickItem *parent)
{
    QQmlEngine *engine = nullptr;
    for (const QQuickItem *p = this; p && !engine; p = p->parentItem())
        engine = qmlEngine(p);
    if (!engine && window())
        engine = qmlEngine(window()->contentItem()->childItems().value(0));
    // Compiled once and kept for every later level of this menu.
    if (engine && !_flickComponent) {
        _flickComponent = std::make_unique<QQmlComponent>(engine);
        _flickComponent->setData(R"(import QtQuick
Flickable { clip: true; boundsBehavior: Flickable.StopAtBounds; flickableDirection: Flickable.VerticalFlick }
)",
                                 QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Ui/PopupMenuScroll.qml")));
        if (_flickComponent->isError())
            CommonPrint::log(QStringLiteral("Popup menu scroll view failed: %1").arg(_flickComponent->errorString()));
    }
    if (_flickComponent && _flickComponent->isReady()) {
        // Made by the engine the component was made for (the item may find none now).
        QObject *object = _flickComponent->beginCreate(_flickComponent->engine()->rootContext());
        if (auto *flick = qobject_cast<QQuickItem *>(object)) {
            flick->setParent(parent);
            flick->setParentItem(parent);
            _flickComponent->completeCreate();
            // The view belongs to its QObject parent and goes with the card. Without this, the QML
            // engine's garbage collector might claim an object made by a component.
            QQmlEngine::setObjectOwnership(flick, QQmlEngine::CppOwnership);
            connect(flick, SIGNAL(draggingChanged()), _host, SLOT(levelDragged()));
            return flick;
        }
        delete object;
    }
    auto *plain = new QQuickItem(parent);
    plain->setClip(true);
    return plain;
}

// Replaces every card and row to match the state's levels, then restores the keyboard's place. Row
// pointers and MenuRow pointers taken before the call must not be used after it. Without a window
// it only records the levels; _levelItems stays empty, and updateLooks() returns on the differing
// sizes.
void CommonPopupMenu::rebuild()
{
    // Where a keyboard user was: the row of the top level that held the
    // focus, and how many levels showed.
    const int wasFocused = focusedRow();
    const size_t wasLevels = _levelItems.size();
    const std::optional<int> openedFrom =
        !_levels.empty() && _levels.back().step ? std::optional<int>(_levels.back().step->row) : std::nullopt;
    _levels = _state->levels();
    // Deletion is deferred because a rebuild can start from the handler of one of these rows,
    // which is then still on the call stack. Hiding and detaching take the old cards off the
    // screen at once.
    for (LevelItems &level : _levelItems) {
        level.card->setVisible(false);
        level.card->setParentItem(nullptr);
        level.card->deleteLater();
    }
    _levelItems.clear();
    if (!window()) {
        Q_EMIT levelsChanged();
        return;
    }
    _builtWith = fontNow();
    const double rowHeight = PopupMenuLevels::rowExtent(textScale());
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const int count = int(_levels.size());
    for (int li = 0; li < count; ++li) {
        const MenuLevel &level = _levels[size_t(li)];
        LevelItems items;
        items.card = new PopupMenuCard(_host);
        items.card->setObjectName(QStringLiteral("menuLevel%1").arg(li));
        items.flick = makeFlickable(items.card->contentItem());
        QQuickItem *contentParent = items.flick->property("contentItem").value<QQuickItem *>();
        items.column = new QQuickItem(contentParent ? contentParent : items.flick);
        const bool top = li == count - 1;
        // Relies on every level after the first having a step, whose row is the one it was opened
        // from. In a covered level that row is hidden, as the level above brings its own header.
        const int hiddenRow = top ? -1 : _levels[size_t(li + 1)].step->row;
        double y = 0;
        double natural = 0;
        QQuickItem *rowParent = items.column;
        if (level.parent) {
            // The header is row -1, apart from the items, which count from 0. Only the top level's
            // header gets a handler, so those of covered levels are disabled.
            MenuRow tag{-1, top ? std::function<void()>([this] { _state->toggleTop(); }) : nullptr,
                        top && !_state->folding()};
            items.header = new PopupMenuRow(*level.parent, tag, items.column);
            items.header->setObjectName(QStringLiteral("menuHeader"));
            items.header->setActiveFocusOnTab(top);
            items.header->setHiddenFromAccessibility(!top);
            connect(items.header, &QQuickItem::activeFocusChanged, this,
                    [this, row = items.header] { rowFocusChanged(row); });
            items.header->setPosition({0, y});
            y += rowHeight;
            natural = std::max(natural, items.header->naturalWidth());
            // The divider and the sub-items share this block so that updateLooks() can fade them
            // together while the header stays solid. Rows inside it are placed from its top,
            // starting at 17, below the divider.
            items.block = new QQuickItem(items.column);
            items.block->setPosition({0, y});
            auto *divider = new MenuDivider(items.block);
            divider->setColor(rgbaOf(AppSurfaces::of(scheme).divider));
            divider->setHeight(kDividerHeight);
            items.divider = divider;
            rowParent = items.block;
        }
        double blockY = level.parent ? kDividerHeight : 0;
        for (int i = 0; i < int(level.items->size()); ++i) {
            const CommonPopupMenuItem &item = (*level.items)[size_t(i)];
            // An item with sub-items opens its level even if it also has onPressed. With neither,
            // the handler stays empty and the row is disabled. The closures hold indices and not
            // row pointers, so they cannot refer to a deleted row.
            std::function<void()> handler;
            if (item.hasItems())
                handler = [this, li, i] { pushFrom(li, i); };
            else if (item.onPressed)
                handler = [this, onPressed = item.onPressed] { select(onPressed); };
            auto *row = new PopupMenuRow(item, MenuRow{i, handler, item.hasItems()}, rowParent);
            row->setObjectName(QStringLiteral("menuRow%1").arg(i));
            row->setActiveFocusOnTab(top);
            // A covered level is hidden from assistive technology.
            row->setHiddenFromAccessibility(!top);
            connect(row, &QQuickItem::activeFocusChanged, this, [this, row] { rowFocusChanged(row); });
            row->setPosition({0, level.parent ? blockY : y});
            if (level.parent)
                blockY += rowHeight;
            else
                y += rowHeight;
            // Opacity and not visibility, so the row keeps its size and place, which pushFrom()
            // and the layout measure.
            row->setOpacity(i == hiddenRow ? 0 : 1);
            natural = std::max(natural, row->naturalWidth());
            items.rows.append(row);
        }
        if (items.block) {
            items.block->setHeight(blockY);
            y += blockY;
        }
        items.naturalWidth = natural + 2 * kMenuPadding;
        // With rows 44 high, a sub-level of three items is 44 + 17 + 3 * 44 = 193, plus 16 of
        // padding, 209. Only a level without a step is capped, and its rows then scroll, because
        // contentHeight below keeps the full height.
        items.naturalHeight = y + 2 * kMenuPadding;
        if (!level.step)
            items.naturalHeight = std::min(items.naturalHeight, PopupMenuLevels::maxHeight(textScale()));
        items.flick->setProperty("contentHeight", y);
        _levelItems.push_back(items);
    }
    // Sizes come before the focus is restored: focusRow() scrolls the row into view, and that
    // needs the scroll view's height.
    updateLooks();
    updateHighlight();
    // The keyboard user's place in the rows made anew: the first row of a
    // level that opened, the row a folded level came from, else the same row.
    if (wasFocused != -2 && !_levelItems.empty()) {
        const LevelItems &top = _levelItems.back();
        // If a level opened from row 3 folds, row 3 gets the focus again. value() yields null for
        // an index the new level lacks, and a null or disabled choice falls back to the first
        // focus stop.
        PopupMenuRow *next = nullptr;
        if (_levelItems.size() > wasLevels)
            next = top.rows.value(0, top.header);
        else if (_levelItems.size() < wasLevels && openedFrom)
            next = top.rows.value(*openedFrom);
        else
            next = wasFocused == -1 ? top.header : top.rows.value(wasFocused);
        if (!next || !next->isEnabled())
            next = focusStops().value(0);
        if (next)
            focusRow(next);
    }
    Q_EMIT levelsChanged();
    Q_EMIT focusedRowChanged();
}

std::pair<QFont, double> CommonPopupMenu::fontNow() const
{
    const ThemeScope *theme = ThemeScope::of(this);
    return {theme ? theme->slotFont(AppTextStyle::subheadline) : QFont(), textScale()};
}

// One theme change can report both a new text scale and a new text theme. Comparing with the font
// and scale of the last build makes the second report cost nothing.
void CommonPopupMenu::refont()
{
    if (!_levelItems.empty() && fontNow() != _builtWith)
        rebuild();
}

void CommonPopupMenu::restyle()
{
    const QColor divider = rgbaOf(AppSurfaces::of(ThemeScope::schemeOf(this)).divider);
    for (LevelItems &level : _levelItems) {
        if (level.header)
            level.header->restyle();
        for (PopupMenuRow *row : std::as_const(level.rows))
            row->restyle();
        // rebuild() puts nothing but a MenuDivider here, or leaves it null in a level without a
        // header, so the static cast holds.
        if (auto *line = static_cast<MenuDivider *>(level.divider))
            line->setColor(divider);
    }
    updateLooks();
}

// Places and styles every card for the current animation value. The first pass measures all
// levels, because the cards are aligned to the right edge of the widest one; the second applies
// the values. It can run at any time: it returns when the items do not match the levels.
void CommonPopupMenu::updateLooks()
{
    if (_levelItems.size() != _levels.size() || _levels.empty())
        return;
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const bool glass = LiquidGlassScope::of(this);
    const double unfold = _state->unfold()->value();
    const double rowHeight = PopupMenuLevels::rowExtent(textScale());
    const int count = int(_levels.size());
    struct Placed {
        double width, height;
        MenuLevelLook look;
    };
    std::vector<Placed> placed;
    double menuWidth = 0, menuHeight = 0;
    for (int li = 0; li < count; ++li) {
        // Distance from the top level: with three levels the depths are 2, 1 and 0. For a covered
        // level, originY is how far below its own top the next level starts.
        const int depth = count - 1 - li;
        const double originY = depth > 0 ? _levels[size_t(li + 1)].step->top - _levels[size_t(li)].top : 0;
        const MenuLevelLook look = MenuLevelLook::of(_levels[size_t(li)], depth, unfold, originY);
        const LevelItems &items = _levelItems[size_t(li)];
        // The upper bound is raised to minWidth when maxWidth is smaller, because std::clamp
        // requires its bounds in order.
        const double width = std::clamp(items.naturalWidth, look.minWidth, std::max(look.minWidth, look.maxWidth));
        placed.push_back({width, items.naturalHeight, look});
        menuWidth = std::max(menuWidth, width);
        menuHeight = std::max(menuHeight, _levels[size_t(li)].top + items.naturalHeight);
    }
    // Without an explicit width this resizes the menu at once and enters this method again through
    // geometryChange(). The inner run sets the same implicit size, so it goes no deeper. width()
    // is read after it, so the new size is used.
    setImplicitSize(std::ceil(menuWidth), std::ceil(menuHeight));
    const double boxWidth = width() > 0 ? width() : menuWidth;
    const bool bare = _route && _route->platter();
    for (int li = 0; li < count; ++li) {
        const LevelItems &items = _levelItems[size_t(li)];
        const Placed &p = placed[size_t(li)];
        const bool top = li == count - 1;
        const bool opening = top && _levels[size_t(li)].step.has_value();
        PopupMenuCard::Values values;
        values.grow = p.look.grow;
        values.rowBand = p.look.rowBand;
        values.shadows = glass ? glassMenuShadows(scheme, p.look.shadowStrength)
                               : cardShadows(scheme, p.look.shadowStrength);
        values.fill = menuSurfaceColor(scheme);
        QColor dim = rgbaOf(scheme.get(ColorRole::surface));
        dim.setAlphaF(float(p.look.dimAlpha));
        values.dim = dim;
        if (glass) {
            // Only a top level that was opened from a row fades its glass in; the root and covered
            // levels show it in full. A negative strength counts as zero.
            const double k = std::max(p.look.glassStrength, 0.0);
            values.glass = opening ? LiquidGlassStyle::menu(scheme).scale(k) : LiquidGlassStyle::menu(scheme);
            values.rim = opening ? menuRim(scheme.isDark()).scale(k) : menuRim(scheme.isDark());
        }
        values.bare = bare;
        items.card->setSize({p.width, p.height});
        items.card->setValues(values);
        // Covered levels shrink about their right edge at the opening row.
        const QPointF base(boxWidth - p.width, _levels[size_t(li)].top);
        const QPointF pivot(p.width, p.look.pivotY);
        items.card->setTransformOrigin(TopLeft);
        items.card->setScale(p.look.scale);
        // Scaling is done about the top left, and this offset moves the fixed point to the pivot.
        // A card 200 wide at scale 0.9 is shifted right by 200 - 180 = 20, so its right edge stays
        // at 200.
        items.card->setPosition(base + pivot - pivot * p.look.scale);
        items.card->setZ(li);
        items.flick->setPosition({kMenuPadding, kMenuPadding});
        items.flick->setSize({p.width - 2 * kMenuPadding, p.height - 2 * kMenuPadding});
        items.flick->setProperty("contentWidth", p.width - 2 * kMenuPadding);
        items.column->setWidth(p.width - 2 * kMenuPadding);
        for (QQuickItem *child : items.column->childItems())
            child->setWidth(p.width - 2 * kMenuPadding);
        if (items.header) {
            items.header->setSize({p.width - 2 * kMenuPadding, rowHeight});
            // A covered level was open when the next one opened, so its chevron stays a quarter
            // turn down while the top one follows the animation.
            items.header->setArrowTurns(top ? _state->arrowTurns() : 0.25);
            items.header->setHoldable(top && !_state->folding());
        }
        if (items.block) {
            items.block->setOpacity(top ? _state->itemsOpacity() : 1.0);
            // The column's children are the header and this block, so the width set above does not
            // reach the divider and rows inside it.
            for (QQuickItem *child : items.block->childItems())
                child->setWidth(p.width - 2 * kMenuPadding);
        }
        for (PopupMenuRow *row : items.rows)
            row->setSize({p.width - 2 * kMenuPadding, rowHeight});
    }
}

// Must follow each call that may change the pressed row, since the tracker itself emits no signal
// here. An empty optional equals no index, so without a press every row is cleared. Covered levels
// are cleared too, as their rows use the same indices as the top level's.
void CommonPopupMenu::updateHighlight()
{
    const std::optional<int> pressed = _press->pressed();
    for (size_t li = 0; li < _levelItems.size(); ++li) {
        const bool top = li + 1 == _levelItems.size();
        const LevelItems &items = _levelItems[li];
        if (items.header)
            items.header->setHighlighted(top && pressed == -1);
        for (PopupMenuRow *row : items.rows)
            row->setHighlighted(top && pressed == row->index());
    }
    Q_EMIT pressedChanged();
}

// The header, when there is one, comes first, so a row's place in this list is then its index plus
// one.
QList<PopupMenuRow *> CommonPopupMenu::rowsOf(int level) const
{
    if (level < 0 || level >= int(_levelItems.size()))
        return {};
    QList<PopupMenuRow *> rows;
    if (_levelItems[size_t(level)].header)
        rows.append(_levelItems[size_t(level)].header);
    rows.append(_levelItems[size_t(level)].rows);
    return rows;
}

PopupMenuCard *CommonPopupMenu::cardOf(int level) const
{
    return level >= 0 && level < int(_levelItems.size()) ? _levelItems[size_t(level)].card : nullptr;
}

QQuickItem *CommonPopupMenu::flickableOf(int level) const
{
    return level >= 0 && level < int(_levelItems.size()) ? _levelItems[size_t(level)].flick : nullptr;
}

QQuickItem *CommonPopupMenu::rowsBox() const { return _host; }

// Returns the tag of the top level's row at a scene position, or null. The pointer leads into the
// row itself and is good only until the next rebuild.
const MenuRow *CommonPopupMenu::rowAt(QPointF scenePosition) const
{
    if (_levelItems.empty() || !(_host->width() > 0) || !(_host->height() > 0))
        return nullptr;
    // The elastic press transforms the rows' box as it is drawn; the box's
    // mapping from the scene holds that transform, so the position lands
    // where the unpressed box has the row that is drawn under the finger.
    const std::optional<QPointF> local = _host->mapFromScene(scenePosition);
    const LevelItems &top = _levelItems.back();
    const QPointF inCard = top.card->mapFromItem(_host, *local);
    if (!top.card->contains(inCard))
        return nullptr;
    const QPointF inFlick = top.flick->mapFromItem(_host, *local);
    // A scrolled-out row still has its geometry beyond the scroll view's edge, so a hit in the
    // padding must be turned away before the rows are tried.
    if (!top.flick->contains(inFlick))
        return nullptr;
    auto hit = [&](PopupMenuRow *row) -> const MenuRow * {
        if (!row || !row->isVisible())
            return nullptr;
        return row->contains(row->mapFromItem(_host, *local)) ? &row->tag() : nullptr;
    };
    if (const MenuRow *header = hit(top.header))
        return header;
    // The sub-items of a folding level ignore pointers.
    if (top.block && _state->folding())
        return nullptr;
    for (PopupMenuRow *row : top.rows) {
        if (const MenuRow *tag = hit(row))
            return tag;
    }
    return nullptr;
}

// Picks by index in the top level without pointer or focus. The header cannot be reached this way,
// since -1 is refused. The handler is copied because running it can clear _levelItems.
bool CommonPopupMenu::activateRow(int row)
{
    if (_levelItems.empty() || row < 0 || row >= _levelItems.back().rows.size())
        return false;
    auto handler = _levelItems.back().rows[row]->tag().handler;
    if (!handler)
        return false;
    handler();
    return true;
}

void CommonPopupMenu::pushFrom(int level, int row)
{
    // The row's place as now drawn, scroll offset included, in the menu's coordinates. It stays
    // empty if the row or the menu has no size yet, and the state is then told only the index.
    std::optional<QRectF> rect;
    if (level >= 0 && level < int(_levelItems.size()) && row >= 0 && row < _levelItems[size_t(level)].rows.size()) {
        PopupMenuRow *item = _levelItems[size_t(level)].rows[row];
        if (item->width() > 0 && item->height() > 0 && width() > 0 && height() > 0)
            rect = item->mapRectToItem(this, QRectF(0, 0, item->width(), item->height()));
    }
    _state->push(row, rect);
}

// Closes the popup first and hands the picked action to the route afterwards. Popping may destroy
// this menu, so from there on only locals are used, and the route is checked again. Without a
// route the action runs at once.
void CommonPopupMenu::select(std::function<void()> onPressed)
{
    QPointer<CommonPopupRoute> route = _route;
    if (!route) {
        if (onPressed)
            onPressed();
        return;
    }
    if (Navigator *navigator = route->navigator(); navigator && route->isCurrent())
        navigator->pop();
    if (route)
        route->runPicked(std::move(onPressed));
}

// Scrolls the root level so that its first checked row shows, and does nothing if all rows fit.
void CommonPopupMenu::revealChecked()
{
    if (_levelItems.empty())
        return;
    const LevelItems &root = _levelItems.front();
    for (PopupMenuRow *row : root.rows) {
        if (!row->checked())
            continue;
        QQuickItem *flick = root.flick;
        const double viewport = flick->height();
        const double content = flick->property("contentHeight").toDouble();
        if (content <= viewport)
            return;
        const double alignment = 6.0 / 13.0;
        // Puts the row a little above the middle. For a row 44 high at 880 in a viewport of 564,
        // the target is 880 - 6/13 * 520 = 640. If the content is 1100 high, the last valid offset
        // is 1100 - 564 = 536, so the clamp gives 536.
        const double target = row->y() - alignment * (viewport - row->height());
        flick->setProperty("contentY", std::clamp(target, 0.0, content - viewport));
        return;
    }
}

int CommonPopupMenu::focusedRow() const
{
    if (_levelItems.empty())
        return -2;
    const LevelItems &top = _levelItems.back();
    if (top.header && top.header->hasActiveFocus())
        return -1;
    for (PopupMenuRow *row : top.rows)
        if (row->hasActiveFocus())
            return row->index();
    return -2;
}

// The enabled rows of the top level in the order the arrow keys visit them, header first.
// rebuild() also takes its fallback from here, so an empty list means nothing can hold the focus.
QList<PopupMenuRow *> CommonPopupMenu::focusStops() const
{
    QList<PopupMenuRow *> stops;
    if (_levelItems.empty())
        return stops;
    const LevelItems &top = _levelItems.back();
    if (top.header && top.header->isEnabled())
        stops.append(top.header);
    // The sub-items of a folding level take no keys, as they take no pointer.
    if (top.block && _state->folding())
        return stops;
    for (PopupMenuRow *row : top.rows)
        if (row->isEnabled() && row->activeFocusOnTab())
            stops.append(row);
    return stops;
}

void CommonPopupMenu::moveFocus(bool forward)
{
    const QList<PopupMenuRow *> stops = focusStops();
    if (stops.isEmpty())
        return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i]->hasActiveFocus())
            at = i;
    // With no row focused, Down enters at the first stop and Up at the last. Otherwise the step is
    // clamped and does not wrap: Down on the last of three stops stays at index 2.
    if (at < 0)
        at = forward ? 0 : stops.size() - 1;
    else
        at = std::clamp<qsizetype>(at + (forward ? 1 : -1), 0, stops.size() - 1);
    focusRow(stops[at]);
}

void CommonPopupMenu::focusRow(PopupMenuRow *row)
{
    row->forceActiveFocus(Qt::TabFocusReason);
    // Needed beside the focus signal: when the row already has the focus, nothing changes and no
    // signal comes, yet the user may have scrolled it out of sight.
    bringIntoView(row);
}

// Scrolls by the least amount that shows the whole row. With a viewport of 200 at offset 0, a row
// 44 high at 220 ends at 264, so the offset becomes 64. A row above the viewport is brought to its
// top edge, and one already in view moves nothing.
void CommonPopupMenu::bringIntoView(PopupMenuRow *row)
{
    for (const LevelItems &level : _levelItems) {
        if (!level.flick->isAncestorOf(row))
            continue;
        auto *content = level.flick->property("contentItem").value<QQuickItem *>();
        if (!content)
            return;
        const double viewport = level.flick->height();
        const double contentHeight = level.flick->property("contentHeight").toDouble();
        if (!(viewport > 0) || contentHeight <= viewport)
            return;
        const double top = row->mapToItem(content, QPointF(0, 0)).y();
        const double now = level.flick->property("contentY").toDouble();
        double y = now;
        if (top < now)
            y = top;
        else if (top + row->height() > now + viewport)
            y = top + row->height() - viewport;
        y = std::clamp(y, 0.0, contentHeight - viewport);
        if (y != now)
            level.flick->setProperty("contentY", y);
        return;
    }
}

// Also covers focus that arrives by Tab or by a direct request, which do not pass through
// focusRow(). The loss of focus is reported as well, as focusedRow() changes then too.
void CommonPopupMenu::rowFocusChanged(PopupMenuRow *row)
{
    if (row->hasActiveFocus())
        bringIntoView(row);
    Q_EMIT focusedRowChanged();
}

// Receives keys the focused row ignored, and all keys while no row has the focus. Escape and Back
// ask the navigator, where MenuPopGuard decides between folding and closing; they are accepted
// even without a route.
void CommonPopupMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // A back request: folds an open sub-level, else closes the popup.
        if (_route && _route->navigator())
            _route->navigator()->maybePop();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        moveFocus(event->key() == Qt::Key_Down);
        event->accept();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // No row holds the focus: nothing to pick, and the key stays here
        // (a form under the popup would take Enter as its own).
        event->accept();
        return;
    default:
        QQuickItem::keyPressEvent(event);
    }
}
