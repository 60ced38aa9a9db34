/*
 * Draws and runs a push button whose look is computed in two stages. restyle() builds a style from
 * the scopes above the item and the button's own overrides, then reresolve() reduces it to
 * concrete values for the current hover, focus, press, selection and enabled states. Those values
 * feed the implicit size, the placement in updatePolish(), the optional glass pane and the mesh
 * built in updatePaintNode(). Input handlers change the state and resolve again, and clicked()
 * follows a release inside the button, a released activation key or the accessible press action.
 */
#include "ui/controls/kit_button.h"

#include "ui/controls/button_themes.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/icons/glyph.h"
#include "ui/motion/elastic_press.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/surfaces/sg_shapes.h"
#include "ui/theme/theme_scope.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QKeyEvent>
#include <QSGGeometryNode>
#include <QStyleHints>

#include <algorithm>
#include <utility>

namespace {

bool isActivationKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

} // namespace

KitButton::KitButton(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
    auto refresh = [this] { restyle(); };
    // Scopes whose presence alone changes the style.
    const auto present = [this, refresh](ScopeTracker::Matcher matches) {
        auto *tracker = new ScopeTracker(this, std::move(matches), this);
        connect(tracker, &ScopeTracker::scopeChanged, this, refresh);
        return tracker;
    };
    // ThemeScope is followed twice because its scheme and its text scale have separate signals,
    // and style() reads both.
    _trackers << followScope<ThemeScope>(this, &ThemeScope::schemeChanged, refresh)
              << followScope<ThemeScope>(this, &ThemeScope::textScaleChanged, refresh)
              << followScope<SurfaceScope>(this, &SurfaceScope::levelChanged, refresh)
              << followScope<TonalButtonTheme>(this, &TonalButtonTheme::changed, refresh)
              << present(&isScope<CommonMinIconButtonTheme>) << present(&isScope<ElasticButton>);
    // How the focus was last moved can change while this button keeps it. visualFocus() is read at
    // paint time, so a repaint is enough and nothing is resolved again.
    connect(FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this, [this] {
        if (hasActiveFocus()) {
            Q_EMIT stateChanged();
            update();
        }
    });
    // Fills _style and _resolved, so layout and painting have values from the start.
    restyle();
}

KitButton::~KitButton() = default;

void KitButton::setKind(Kind kind)
{
    if (kind == _kind)
        return;
    _kind = kind;
    restyle();
}

void KitButton::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT textChanged();
}

void KitButton::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    Q_EMIT stateChanged();
    // Selection is a state and not an input of style(), so the stored style stays valid and only
    // the second stage runs.
    reresolve();
}

void KitButton::setContentItem(QQuickItem *item)
{
    if (item == _content)
        return;
    // Stops the old item's size changes from laying out this button. The item itself is not
    // deleted here.
    if (_content)
        disconnect(_content, nullptr, this, nullptr);
    _content = item;
    if (_content) {
        placeContent();
        connect(_content, &QQuickItem::implicitWidthChanged, this, &KitButton::relayout);
        connect(_content, &QQuickItem::implicitHeightChanged, this, &KitButton::relayout);
    }
    relayout();
    Q_EMIT contentItemChanged();
}

// The whole body of a setter: an equal value returns early, so a binding that assigns the same
// value again costs nothing; a new one rebuilds the style, which also emits styleChanged().
#define VELNOR_SET_STYLE(member, value) \
    if ((member) == (value))            \
        return;                         \
    member = value;                     \
    restyle();

void KitButton::setBackgroundColor(const QColor &c) { VELNOR_SET_STYLE(_backgroundColor, c) }
void KitButton::setForegroundColor(const QColor &c) { VELNOR_SET_STYLE(_foregroundColor, c) }
void KitButton::setIconColorOverride(const QColor &c) { VELNOR_SET_STYLE(_iconColor, c) }
void KitButton::setFocusRingColor(const QColor &c) { VELNOR_SET_STYLE(_ringColor, c) }
void KitButton::setKeepEnabledColors(bool keep) { VELNOR_SET_STYLE(_keepEnabledColors, keep) }
void KitButton::setRadius(double r) { VELNOR_SET_STYLE(_radius, r) }
void KitButton::setBottomRadius(double r) { VELNOR_SET_STYLE(_bottomRadius, r) }
void KitButton::setIconSizeOverride(double s) { VELNOR_SET_STYLE(_iconSize, s) }
void KitButton::setFocusColor(const QColor &c) { VELNOR_SET_STYLE(_focusColor, c) }
void KitButton::setOverlayColor(const QColor &c) { VELNOR_SET_STYLE(_overlayColor, c) }
void KitButton::setPressedOpacity(double opacity) { VELNOR_SET_STYLE(_pressedOpacity, opacity) }
void KitButton::setFixedSide(double side) { VELNOR_SET_STYLE(_fixedSide, side) }
void KitButton::setMinimumHeight(double height) { VELNOR_SET_STYLE(_minimumHeight, height) }
void KitButton::setFillContent(bool fill) { VELNOR_SET_STYLE(_fillContent, fill) }
void KitButton::setRingInside(bool inside) { VELNOR_SET_STYLE(_ringInside, inside) }
void KitButton::setRingOutside(bool outside) { VELNOR_SET_STYLE(_ringOutside, outside) }
QVariantList KitButton::ringBeside() const
{
    QVariantList out;
    for (const QColor &c : _ringBeside)
        out.append(c);
    return out;
}

void KitButton::setRingBeside(const QVariantList &colours)
{
    // Entries that give no valid colour are dropped before the comparison, so lists that differ
    // only in such entries count as equal.
    QList<QColor> read;
    for (const QVariant &c : colours) {
        if (const QColor colour = c.value<QColor>(); colour.isValid())
            read.append(colour);
    }
    VELNOR_SET_STYLE(_ringBeside, read)
}
// `side` indexes the array directly and must be 0 to 3, for left, top, right and bottom, the order
// in which style() passes them to QMarginsF.
void KitButton::setInset(int side, double value) { VELNOR_SET_STYLE(_insets[side], value) }
void KitButton::setOutlineColor(const QColor &c) { VELNOR_SET_STYLE(_outlineColor, c) }
void KitButton::setOutlineWidth(double width) { VELNOR_SET_STYLE(_outlineWidth, width) }
#undef VELNOR_SET_STYLE

void KitButton::setRingTopCut(double cut)
{
    if (_ringCut[0] == cut)
        return;
    _ringCut[0] = cut;
    // The cuts only move the painted ring, and updatePaintNode() reads them straight from
    // _ringCut, so no restyle is needed.
    Q_EMIT styleChanged();
    update();
}

void KitButton::setRingBottomCut(double cut)
{
    if (_ringCut[1] == cut)
        return;
    _ringCut[1] = cut;
    Q_EMIT styleChanged();
    update();
}

ButtonStates KitButton::states() const
{
    ButtonStates s;
    if (_hovered)
        s |= ButtonState::hovered;
    if (hasActiveFocus())
        s |= ButtonState::focused;
    if (_down)
        s |= ButtonState::pressed;
    if (_selected)
        s |= ButtonState::selected;
    if (!isEnabled())
        s |= ButtonState::disabled;
    return s;
}

bool KitButton::visualFocus() const { return hasActiveFocus() && FocusMovedByKey::instance()->moved(); }

// Builds the style anew on each call. Overrides collect in `own`, which wins over the themed
// values in the merge; an invalid colour, or a negative radius, icon size, side or minimum height,
// leaves the themed value alone. The steps after the merge wrap the colours that won, so they
// apply to themed and overridden colours alike.
ButtonStyle KitButton::style() const
{
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const ThemeScope *theme = ThemeScope::of(this);
    ButtonContext context{scheme, SurfaceLevels::colorOf(SurfaceScope::raisedLevelOf(this), scheme),
                          theme ? theme->textScale() : 1.0};
    const ButtonStyle themed = themedButtonStyle(this, ButtonKind(_kind), context);
    ButtonStyle own;
    // Gives one colour for every state, disabled included. The caller checks that the colour is
    // valid first, so the fallback, which may be empty, is not dereferenced.
    auto fixed = [this](QColor colour, const std::optional<StateValue<QColor>> &fallback) -> StateValue<QColor> {
        return [colour, fallback](ButtonStates) { return colour.isValid() ? colour : (*fallback)(ButtonStates()); };
    };
    if (_backgroundColor.isValid())
        own.background = fixed(_backgroundColor, themed.background);
    // The function is stored in the style and outlives this call, so it copies the scheme instead
    // of keeping the local reference. A disabled button gets the onSurface colour at 38% opacity
    // unless the enabled colours are kept.
    if (_foregroundColor.isValid())
        own.foreground = [c = _foregroundColor, k = _keepEnabledColors, scheme](ButtonStates s) {
            if (s.testFlag(ButtonState::disabled) && !k) {
                QColor d = QColor::fromRgba(scheme.get(ColorRole::onSurface));
                d.setAlphaF(0.38);
                return d;
            }
            return c;
        };
    if (_iconColor.isValid())
        own.iconColor = [c = _iconColor, k = _keepEnabledColors, scheme](ButtonStates s) {
            if (s.testFlag(ButtonState::disabled) && !k) {
                QColor d = QColor::fromRgba(scheme.get(ColorRole::onSurface));
                d.setAlphaF(0.38);
                return d;
            }
            return c;
        };
    if (_ringColor.isValid())
        own.focusRingColor = _ringColor;
    if (_ringInside)
        own.focusRing = FocusRing::inside;
    else if (_ringOutside)
        own.focusRing = FocusRing::standingOff;
    // Replaces only the focused and not pressed case; every other state still asks the themed
    // overlay, which must therefore exist.
    if (_focusColor.isValid() && themed.overlay)
        own.overlay = [c = _focusColor, inner = *themed.overlay](ButtonStates s) {
            return s.testFlag(ButtonState::focused) && !s.testFlag(ButtonState::pressed) ? c : inner(s);
        };
    // Assigned after the focus colour, so this overlay replaces that one when both are set.
    // setAlphaF() sets the opacity and does not scale it: an ink given at half opacity still shows
    // at 0.1 on focus and 0.08 on hover.
    if (_overlayColor.isValid())
        // A press takes the focus here, so the press is asked first: a
        // pressed button shows no overlay whether or not it had the focus.
        own.overlay = [c = _overlayColor](ButtonStates s) {
            QColor ink = c;
            if (s.testFlag(ButtonState::pressed))
                ink = Qt::transparent;
            else if (s.testFlag(ButtonState::focused))
                ink.setAlphaF(0.1);
            else if (s.testFlag(ButtonState::hovered))
                ink.setAlphaF(0.08);
            else
                ink = Qt::transparent;
            return ink;
        };
    if (_fillContent)
        own.shrinkWrap = true; // the surface is the whole item
    if (_minimumHeight >= 0) {
        own.minimumSize = QSizeF(0, _minimumHeight);
        own.shrinkWrap = true;
    }
    // Comes after the minimum height and clears it, so the fixed side wins: a side of 40 with a
    // minimum height of 56 leaves a fixed size of 40 by 40 and no 56.
    if (_fixedSide >= 0) {
        own.fixedSize = QSizeF(_fixedSide, _fixedSide);
        own.minimumSize = QSizeF();
        own.shrinkWrap = true;
    }
    if (_radius >= 0)
        own.radius = _radius;
    if (_iconSize >= 0)
        own.iconSize = _iconSize;
    // One given inset makes all four explicit: with only the left set to 12 the margins are 12, 0,
    // 0, 0, and the themed values for the other sides are not used.
    if (_insets[0] >= 0 || _insets[1] >= 0 || _insets[2] >= 0 || _insets[3] >= 0)
        own.insets = QMarginsF(std::max(0.0, _insets[0]), std::max(0.0, _insets[1]), std::max(0.0, _insets[2]),
                               std::max(0.0, _insets[3]));
    ButtonStyle merged = own.merge(themed);
    // Scales the opacity of whichever background won: alpha 0.8 with a factor of 0.5 gives 0.4
    // while pressed. The clamp keeps the result a valid alpha for factors above 1 or below 0.
    if (_pressedOpacity != 1 && merged.background && *merged.background)
        merged.background = [inner = *merged.background, k = _pressedOpacity](ButtonStates s) {
            QColor color = inner(s);
            if (s.testFlag(ButtonState::pressed) && !s.testFlag(ButtonState::disabled))
                color.setAlphaF(float(std::clamp(color.alphaF() * k, 0.0, 1.0)));
            return color;
        };
    if (_keepEnabledColors) {
        // Every state reads as its enabled self.
        auto enabledOnly = [](std::optional<StateValue<QColor>> &value) {
            // Only the disabled bit is removed, so a selected button that is disabled still reads
            // as selected.
            if (value && *value)
                value = [inner = *value](ButtonStates s) { return inner(s & ~ButtonStates(ButtonState::disabled)); };
        };
        enabledOnly(merged.background);
        enabledOnly(merged.foreground);
        enabledOnly(merged.iconColor);
    }
    return merged;
}

// _style must be stored before reresolve() reads it. Listeners get resolvedChanged() first and
// styleChanged() after it.
void KitButton::restyle()
{
    _style = style();
    reresolve();
    Q_EMIT styleChanged();
}

// Resolves _style for the current states, then settles what depends on the surroundings: the
// ring's colour and whether a glass pane exists. Call it after a change of state; when an input of
// the style changes, call restyle() instead, since _style is taken as current here.
void KitButton::reresolve()
{
    _resolved = ButtonStyles::resolve(_style, states());
    // A ring inside the edge lies on the button's own fill: it keeps its
    // hue but stands out from that fill (the theme's ring colour is close
    // to some surfaces, a dark card among them).
    if (_resolved.focusRing == FocusRing::inside && _resolved.background.alpha() == 255) {
        // The ring is compared with the fill as seen, so the overlay is blended in first: a black
        // overlay at 0.1 over white gives 0 * 0.1 + 1 * 0.9 = 0.9 per channel. On glass the
        // overlay is not painted and is left out.
        QColor fill = _resolved.background;
        if (const double a = _resolved.overlay.alphaF(); a > 0 && !_resolved.glass) {
            const QColor &top = _resolved.overlay;
            fill = QColor::fromRgbF(top.redF() * a + fill.redF() * (1 - a), top.greenF() * a + fill.greenF() * (1 - a),
                                    top.blueF() * a + fill.blueF() * (1 - a));
        }
        _resolved.focusRingColor = ButtonStyles::ringStandingOut(_resolved.focusRingColor, fill);
    } else if (_resolved.focusRing == FocusRing::standingOff && !_ringBeside.isEmpty()) {
        // A ring outside the edge lies on the surface around the button, so it has to stand out
        // from that surface and from the colours listed as beside it, not from the button's fill.
        const QColor around = QColor::fromRgba(SurfaceLevels::colorOf(SurfaceScope::levelOf(this), ThemeScope::schemeOf(this)));
        _resolved.focusRingColor = ButtonStyles::ringStandingOutOf(_resolved.focusRingColor, around, _ringBeside);
    }
    if (_resolved.glass) {
        // The pane is made when the style first resolves to glass and kept across state changes;
        // placeContent() then moves the content into it.
        if (!_pane) {
            _pane = new LiquidGlass(this);
            // The pane lays its content through a layer of the button's engine.
            if (QQmlContext *context = qmlContext(this))
                QQmlEngine::setContextForObject(_pane, context);
            // A negative z puts the pane below what the button paints itself, so the outline and
            // the focus ring stay visible over the glass.
            _pane->setZ(-1);
            // Presses must reach the button, which passes them to the pane through
            // followPointer().
            _pane->setAcceptedMouseButtons(Qt::NoButton);
            placeContent();
        }
        const LiquidGlassStyle glass = *_resolved.glass;
        GlassButtonStyle{[glass](ButtonStates) { return glass; }}.applyTo(*_pane, states());
        _pane->setRadius(_resolved.radius >= 1000 ? -1 : _resolved.radius);
    } else if (_pane) {
        // Clearing _pane first makes placeContent() choose the button as holder, which moves the
        // content out before the pane that held it is deleted.
        LiquidGlass *pane = std::exchange(_pane, nullptr);
        placeContent();
        delete pane;
    }
    relayout();
    update();
    Q_EMIT resolvedChanged();
}

// The size of the visual without the tap target's padding. Content 30 wide with insets of 8 on
// both sides and a minimum width of 40 gives max(40, 46) = 46; content 20 wide gives 40. A fixed
// size ignores content and insets.
QSizeF KitButton::naturalSize() const
{
    if (_resolved.fixedSize)
        return *_resolved.fixedSize;
    const QSizeF content = _content ? QSizeF(_content->implicitWidth(), _content->implicitHeight()) : QSizeF();
    const QMarginsF &m = _resolved.insets;
    return {std::max(_resolved.minimumSize.width(), content.width() + m.left() + m.right()),
            std::max(_resolved.minimumSize.height(), content.height() + m.top() + m.bottom())};
}

QRectF KitButton::visualRect() const
{
    // The visual fills the item less the padding of the tap target; a fixed
    // size stays fixed.
    const QSizeF natural = naturalSize();
    // With a natural width of 40 and a tap target of 48, 8 is padding: an item 48 wide shows a
    // visual of 40 at x = 4, and one stretched to 100 shows 92, again at x = 4.
    QSizeF visual = natural;
    if (!_resolved.fixedSize) {
        const double extraW = std::max(0.0, _resolved.minimumTapTarget.width() - natural.width());
        const double extraH = std::max(0.0, _resolved.minimumTapTarget.height() - natural.height());
        visual = QSizeF(std::max(0.0, width() - extraW), std::max(0.0, height() - extraH));
    }
    return QRectF(QPointF((width() - visual.width()) / 2, (height() - visual.height()) / 2), visual);
}

// Sets only the implicit size, from the resolved values and the content. Placing the pane and the
// content waits for updatePolish(), so several changes before a frame share one pass.
void KitButton::relayout()
{
    const QSizeF visual = naturalSize();
    setImplicitSize(std::max(visual.width(), _resolved.minimumTapTarget.width()),
                    std::max(visual.height(), _resolved.minimumTapTarget.height()));
    polish();
    update();
}

void KitButton::updatePolish()
{
    const QRectF visual = visualRect();
    if (_pane) {
        _pane->setPosition(visual.topLeft());
        _pane->setSize(visual.size());
    }
    const QRectF inner = visual.marginsRemoved(_resolved.insets);
    // Emitted before the content's implicit size is read below, so content that adapts to the new
    // width at once is sized from its updated values.
    if (inner.width() != _availableWidth) {
        _availableWidth = std::max(0.0, inner.width());
        Q_EMIT availableWidthChanged();
    }
    if (!_content)
        return;
    // Without _fillContent the content is shrunk to fit but not enlarged: in an inner width of 92,
    // an implicit width of 120 becomes 92, while 60 stays 60 and is centred 16 from the inner
    // edge. The inner max() keeps the clamp's upper bound from falling below its lower one when
    // the insets exceed the visual.
    const double w = _fillContent ? std::max(0.0, inner.width())
                                  : std::clamp(_content->implicitWidth(), 0.0, std::max(0.0, inner.width()));
    const double h = _fillContent ? std::max(0.0, inner.height())
                                  : std::clamp(_content->implicitHeight(), 0.0, std::max(0.0, inner.height()));
    _content->setSize(QSizeF(w, h));
    // On a glass pane the content lies in the pane, which starts at the visual's corner.
    const QPointF origin = _pane ? visual.topLeft() : QPointF();
    _content->setPosition(QPointF(inner.x() + (inner.width() - w) / 2, inner.y() + (inner.height() - h) / 2) - origin);
}

// The content of a button on glass is the pane's content: drawn over the
// glass and kept out of the backdrop the glass shows.
void KitButton::placeContent()
{
    if (!_content)
        return;
    QQuickItem *holder = _pane ? _pane->contentItem() : this;
    // Position is relative to the holder, so a change of holder needs a new polish; with the same
    // holder the call does nothing.
    if (_content->parentItem() != holder) {
        _content->setParentItem(holder);
        polish();
    }
}

// With the threaded render loop this runs on the render thread while the GUI thread waits, so it
// reads members but must not change items or emit signals.
QSGNode *KitButton::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node)
        node = SgShapes::newColoredNode();
    const QRectF visual = visualRect();
    const double radius = std::max(0.0, _resolved.radius);
    // A negative bottom radius means the lower corners follow the upper ones.
    const double lower = _bottomRadius >= 0 ? _bottomRadius : radius;
    SgShapes::Mesh mesh;
    // Later shapes lie over earlier ones, so the order is fill, border, overlay, outline and focus
    // ring. An empty visual adds nothing, and the node is given an empty mesh.
    if (!visual.isEmpty()) {
        const QPolygonF outline = continuousCornerPolygon(visual, radius, radius, lower, lower);
        if (_resolved.background.alpha() > 0)
            mesh.addConvex(outline, _resolved.background);
        if (_resolved.border.alpha() > 0)
            mesh.addRing(visual, radius, radius, lower, lower, 1, _resolved.border);
        if (_resolved.overlay.alpha() > 0 && !_pane)
            mesh.addConvex(outline, _resolved.overlay);
        if (_outlineWidth > 0 && _outlineColor.alpha() > 0)
            mesh.addRing(visual, radius, radius, lower, lower, _outlineWidth, _outlineColor);
        if (visualFocus() && _resolved.focusRing != FocusRing::none) {
            const double width = _resolved.focusRingWidth;
            if (_resolved.focusRing == FocusRing::inside) {
                // Inside the part that shows: its corners round only where
                // the button's own edge is, square where it is cut.
                const double top = std::max(0.0, _ringCut[0]), bottom = std::max(0.0, _ringCut[1]);
                // With a radius of 12 and a top cut of 10, the ring starts 10 lower with square
                // upper corners, while uncut lower corners keep their radius.
                const double topRadius = top > 0 ? 0 : radius, bottomRadius = bottom > 0 ? 0 : lower;
                mesh.addRing(visual.adjusted(0, top, 0, -bottom), topRadius, topRadius, bottomRadius, bottomRadius,
                             width, _resolved.focusRingColor);
            } else {
                // Growing the radii by the same amount as the rectangle keeps the ring's corners
                // concentric with the button's: for a ring width of 2, each side moves out by 3
                // and a radius of 8 becomes 11.
                const double out = 1 + width;
                mesh.addRing(visual.adjusted(-out, -out, out, out), radius + out, radius + out, lower + out, lower + out,
                             width, _resolved.focusRingColor);
            }
        }
    }
    mesh.upload(node);
    return node;
}

void KitButton::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The implicit size does not depend on the actual one, so only placement and painting are
    // redone.
    polish();
    update();
}

void KitButton::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemEnabledHasChanged) {
        // Disabling the button in the middle of a press ends the press without a click.
        if (!isEnabled())
            setDown(false);
        Q_EMIT stateChanged();
        reresolve();
    } else if (change == ItemActiveFocusHasChanged) {
        Q_EMIT stateChanged();
        reresolve();
    }
}

void KitButton::setDown(bool down)
{
    // Move events call this repeatedly, so an unchanged value must not emit or resolve again.
    if (down == _down)
        return;
    _down = down;
    Q_EMIT stateChanged();
    reresolve();
}

void KitButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    // The glass lights up where it is pressed.
    if (_pane)
        _pane->followPointer(event);
    // A button taken out of the tab chain leaves the focus where it is when pressed.
    if (activeFocusOnTab())
        forceActiveFocus(Qt::MouseFocusReason);
    setDown(true);
    event->accept();
}

void KitButton::mouseMoveEvent(QMouseEvent *event)
{
    if (_pane)
        _pane->followPointer(event);
    // Dragging off the button shows it released and dragging back shows it pressed again; the
    // release then decides on the click.
    setDown(contains(event->position()));
    event->accept();
}

void KitButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (_pane)
        _pane->followPointer(event);
    // _down has to be read before setDown() clears it. The click comes last, so its handler finds
    // the button up, and enabled is asked after setDown() because a stateChanged() handler can
    // disable the button.
    const bool inside = _down && contains(event->position());
    setDown(false);
    event->accept();
    if (inside && isEnabled())
        Q_EMIT clicked();
}

// A lost grab brings no release event, so the press ends here, without a click.
void KitButton::mouseUngrabEvent() { setDown(false); }

void KitButton::hoverEnterEvent(QHoverEvent *)
{
    _hovered = true;
    Q_EMIT stateChanged();
    reresolve();
}

void KitButton::hoverLeaveEvent(QHoverEvent *)
{
    _hovered = false;
    Q_EMIT stateChanged();
    reresolve();
}

// Goes straight to the click, with no pressed state and no change of focus.
void KitButton::accessiblePressAction()
{
    if (isEnabled())
        Q_EMIT clicked();
}

void KitButton::keyPressEvent(QKeyEvent *event)
{
    // The click waits for the release. _keyDown records that the press began on this button, so a
    // key pressed elsewhere and released here does not click. Other keys and repeats are ignored
    // and can go on to the parent.
    if (isEnabled() && isActivationKey(event->key()) && !event->isAutoRepeat()) {
        _keyDown = true;
        setDown(true);
        event->accept();
        return;
    }
    event->ignore();
}

void KitButton::keyReleaseEvent(QKeyEvent *event)
{
    // A held key can also produce repeated release events; skipping them gives one click per
    // physical press.
    if (_keyDown && isActivationKey(event->key()) && !event->isAutoRepeat()) {
        _keyDown = false;
        setDown(false);
        event->accept();
        Q_EMIT clicked();
        return;
    }
    event->ignore();
}

void KitButton::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    update();
}

void KitButton::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    // The key's release will go to another item, so the pending press is dropped and a later
    // release here cannot click.
    _keyDown = false;
    setDown(false);
    update();
}
