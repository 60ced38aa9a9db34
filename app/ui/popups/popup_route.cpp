/*
 * Shows a popup that grows out of its anchor, from layout down to scene graph nodes. The route
 * reads the anchor, places the content during polish and drives the animation; each layout or
 * animation step then refreshes the morph. The morph asks the route's motion what to paint and
 * spreads it over the glass, the surface painter and the blurred content layer. Leaving runs the
 * animation backwards, and removal is announced once, when it has reached 0 or the route is
 * destroyed.
 */
#include "ui/popups/popup_route.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/icons/glyph.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/popups/popup_menu_model.h"
#include "ui/surfaces/blur_layer.h"
#include "ui/surfaces/box_shadow_node.h"
#include "ui/surfaces/sg_shapes.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGGeometryNode>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlphaFactor(QColor color, double factor)
{
    // Scales the alpha the colour already has, so a colour at 0.5 with factor 0.5 ends at 0.25.
    color.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

QColor lerpQColor(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgba(lerpColor(a.rgba(), b.rgba(), std::clamp(t, 0.0, 1.0)));
}

// The rim of popup glass (in the order of LiquidGlassRim).
LiquidGlassRim popupRim(bool dark)
{
    return dark ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
}

} // namespace

// ---- PopupSurfacePainter ----------------------------------------------------

PopupSurfacePainter::PopupSurfacePainter(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void PopupSurfacePainter::setShape(const QRectF &rect, double radius)
{
    // Like the other setters here it returns early on equal values, because the morph calls them
    // on every refresh and each update() costs a repaint.
    if (rect == _rect && radius == _radius)
        return;
    _rect = rect;
    _radius = radius;
    update();
}

void PopupSurfacePainter::setFill(const QColor &fill)
{
    if (fill == _fill)
        return;
    _fill = fill;
    update();
}

void PopupSurfacePainter::setShadows(const QList<BoxShadow> &shadows, double alphaFactor)
{
    if (shadows == _shadows && alphaFactor == _shadowFactor)
        return;
    _shadows = shadows;
    _shadowFactor = alphaFactor;
    update();
}

void PopupSurfacePainter::setRimLine(const std::optional<LiquidGlassRim> &rim)
{
    if (rim == _rim)
        return;
    _rim = rim;
    update();
}

void PopupSurfacePainter::setShadowsOutside(bool outside)
{
    if (outside == _shadowsOutside)
        return;
    _shadowsOutside = outside;
    update();
}

void PopupSurfacePainter::setImage(const QImage &image, const QRectF &rect, double opacity)
{
    // The cache key tells images apart without comparing pixels. The dirty flag stays set until
    // the texture is made in updatePaintNode, so a new image is uploaded even if its rectangle and
    // opacity are unchanged.
    if (image.cacheKey() != _image.cacheKey()) {
        _image = image;
        _imageDirty = true;
    }
    if (!_imageDirty && rect == _imageRect && opacity == _imageOpacity)
        return;
    _imageRect = rect;
    _imageOpacity = opacity;
    update();
}

// Children are found by position, not by stored pointers: the shadow group first, the shape
// geometry second, the optional image opacity node third. That order is also the paint order, so a
// new node must not be inserted between them without adapting the sibling lookups.
QSGNode *PopupSurfacePainter::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = old ? old : new QSGNode;
    // The shadows (one node each), the fill, then the image.
    QSGNode *shadows = root->firstChild();
    if (!shadows) {
        shadows = new QSGNode;
        root->appendChildNode(shadows);
    }
    auto *shapes = static_cast<QSGGeometryNode *>(shadows->nextSibling());
    if (!shapes) {
        shapes = SgShapes::newColoredNode();
        root->appendChildNode(shapes);
    }
    // An empty shape casts no shadows, so the loops below then remove all shadow nodes.
    const qsizetype drawn = _rect.isEmpty() ? 0 : _shadows.size();
    // Nodes are reused and only the surplus or the shortfall is changed, so a steady shadow list
    // allocates nothing per frame.
    while (shadows->childCount() > drawn) {
        QSGNode *last = shadows->lastChild();
        shadows->removeChildNode(last);
        delete last;
    }
    while (shadows->childCount() < drawn)
        shadows->appendChildNode(new BoxShadowNode);
    if (drawn > 0) {
        // Kept outside the shape, within its bounds grown by the shadows' reach.
        std::optional<BoxShadowNode::Outside> outside;
        if (_shadowsOutside) {
            const double extent = PopupMorphPaint::shadowExtent(_shadows);
            // The outer rectangle has to hold the whole blur: too small an extent would cut the
            // shadow off with a visible edge.
            outside = BoxShadowNode::Outside{_rect, _rect.adjusted(-extent, -extent, extent, extent)};
        }
        QSGNode *node = shadows->firstChild();
        for (const BoxShadow &shadow : std::as_const(_shadows)) {
            static_cast<BoxShadowNode *>(node)->set(_rect, _radius, shadow, _shadowFactor, outside);
            node = node->nextSibling();
        }
    }
    SgShapes::Mesh mesh;
    if (!_rect.isEmpty() && _fill.alpha() > 0)
        mesh.addConvex(continuousCornerPolygon(_rect, _radius), _fill);
    if (!_rect.isEmpty() && _rim) {
        // 0.67 wide, just outside the shape, shaded across from side to side.
        const double r = std::clamp(_radius, 0.0, std::min(_rect.width(), _rect.height()) / 2);
        const LiquidGlassRim rim = *_rim;
        const QRectF rect = _rect;
        // Half of the 0.67 line width is 0.335, so moving the outline out by that much lets its
        // inner edge meet the shape, and the radius grows by the same amount to stay parallel.
        mesh.addOutline(rect.adjusted(-0.335, -0.335, 0.335, 0.335), r + 0.335, 0.67, [&](QPointF p) {
            return QColor::fromRgbF(0, 0, 0, float(std::clamp(
                                                 rim.lineShadeAt((p.x() - rect.left()) / rect.width(), rect.width(), r),
                                                 0.0, 1.0)));
        });
    }
    // Done even when nothing was added, since skipping it would leave the previous frame's fill
    // and rim on screen.
    mesh.upload(shapes);

    auto *opacity = static_cast<QSGOpacityNode *>(shapes->nextSibling());
    // The window is needed to create both the image node and its texture.
    const bool wantImage = !_image.isNull() && _imageOpacity > 0 && window();
    if (!wantImage) {
        if (opacity) {
            // Detached before deletion; the image node below it goes along, and with it the
            // texture it owns.
            root->removeChildNode(opacity);
            delete opacity;
        }
        return root;
    }
    if (!opacity) {
        opacity = new QSGOpacityNode;
        opacity->setFlag(QSGNode::OwnedByParent);
        root->appendChildNode(opacity);
    }
    opacity->setOpacity(_imageOpacity);
    auto *image = static_cast<QSGImageNode *>(opacity->firstChild());
    if (!image) {
        image = window()->createImageNode();
        // With ownership in the node, replacing the snapshot or dropping the node needs no
        // separate texture cleanup.
        image->setOwnsTexture(true);
        opacity->appendChildNode(image);
        // A fresh node has no texture yet, even if the image itself was uploaded before to an
        // earlier node.
        _imageDirty = true;
    }
    if (_imageDirty) {
        image->setTexture(window()->createTextureFromImage(_image));
        _imageDirty = false;
    }
    image->setFiltering(QSGTexture::Linear);
    image->setRect(_imageRect);
    return root;
}

// ---- PopupMorph -------------------------------------------------------------

PopupMorph::PopupMorph(CommonPopupRoute *route, QQuickItem *parent)
    : QQuickItem(parent), _route(route), _stage(new QQuickItem(this)), _surface(new PopupSurfacePainter(_stage)),
      _blur(new BlurLayer(_stage)), _contentHost(new QQuickItem(_blur->inner()))
{
    // The refresh computes the stage's position for scaling about the top-left corner; with the
    // default centre origin the closing popup would drift away from its pivot.
    _stage->setTransformOrigin(TopLeft);
    // Shadows fall only outside the travelling shape: its fill may be translucent.
    _surface->setShadowsOutside(true);
}

void PopupMorph::showContentPlain()
{
    // Without a filter the content is shown unscaled, unblurred and unclipped.
    _blur->setFilter(std::nullopt);
    _blur->setOpacity(1);
}

void PopupMorph::refresh()
{
    if (!_route || !_route->motion())
        return;
    const QSizeF box = size();
    _stage->setSize(box);
    _surface->setSize(box);
    _blur->setSize(box);
    _contentHost->setSize(box);
    // The box is the laid-out popup size, and the content keeps it during the whole morph; only
    // the filter's transform makes it look smaller.
    for (QQuickItem *child : _contentHost->childItems())
        child->setSize(box);
    const PopupRouteMotion::Paint paint = _route->motion()->paint();
    // A context menu closing: the start frame scaled about the anchor and faded.
    if (paint.scale != 1 || paint.alpha != 255) {
        // The anchor is in route coordinates, so it is shifted by the morph's position to become
        // local.
        const QPointF pivot = PopupMorphGeometry{_route->anchorRect().translated(-position()), box}.closePivot();
        _stage->setScale(paint.scale);
        // Keeps the pivot fixed: with a pivot at 100 and scale 0.8 the stage moves to 20, and the
        // pivot is drawn at 20 + 80 = 100.
        _stage->setPosition(pivot - pivot * paint.scale);
        _stage->setOpacity(paint.alpha / 255.0);
    } else {
        // Reset explicitly, as an earlier refresh may have left the stage scaled or faded.
        _stage->setScale(1);
        _stage->setPosition({0, 0});
        _stage->setOpacity(1);
    }
    paintFrame(paint.frame, paint.returning);
}

void PopupMorph::paintFrame(const std::optional<PopupMorphFrame> &frame, bool returning)
{
    const QSizeF box = size();
    const PopupMorphGeometry geometry{_route->anchorRect().translated(-position()), box};
    // Used whenever the morph paints no surface of its own; the glass is hidden, not destroyed, so
    // it can return without being rebuilt.
    auto clearSurface = [this] {
        _drawsSurface = false;
        _surface->setShape({}, 0);
        _surface->setShadows({}, 1);
        _surface->setRimLine(std::nullopt);
        _surface->setImage({}, {}, 0);
        if (_glass)
            _glass->setVisible(false);
    };
    if (!frame) {
        clearSurface();
        // With no frame the popup is at rest, so the shape is the full box with 24, the radius at
        // which the morph's growth ends.
        _shape = geometry.boxRect();
        _radius = 24;
        showContentPlain();
        return;
    }
    const QRectF shape = geometry.shapeRect(*frame);
    const double radius = geometry.radius(*frame);
    // Stored before the early returns below, so shapeRect() and shapeRadius() answer for this
    // frame even if nothing is painted.
    _shape = shape;
    _radius = radius;
    // Until the anchor's snapshot arrives nothing is painted: the first
    // popup frame shows only the untouched anchor. The content keeps its
    // place for input all the same.
    if (_route->hasSnapshotSlot() && _route->snapshot().isNull()) {
        clearSurface();
        _blur->setOpacity(0);
        return;
    }
    // An empty box would make the content transform divide by zero.
    const bool sized = box.width() > 0 && box.height() > 0;
    if (!frame->platter && sized) {
        // The content shows its own card: only moved, not cut, not blurred.
        clearSurface();
        _blur->setFilter(BlurLayer::Filter{geometry.contentTransform(shape, false), 0, std::nullopt});
        _blur->setOpacity(1);
        return;
    }
    _drawsSurface = true;
    // The geometry above uses the raw, overshooting grow; colours, alphas and style blends need it
    // within 0..1.
    const double g = std::clamp(frame->grow, 0.0, 1.0);
    const bool glass = _route->glassOn();
    // On a return without glass the surface fades in as the content fades out: content at 0.25
    // gives 0.75. In the other cases it has full strength.
    const double f = returning && !glass ? 1 - frame->content : 1.0;
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const QColor surfaceColor = _route->surfaceColor();
    const QColor sourceColor = _route->options().sourceColor;
    if (glass) {
        // Created on first need, so popups without glass never pay for it; z -1 puts it under the
        // surface painter and the content.
        if (!_glass) {
            _glass = new LiquidGlass(_stage);
            _glass->setZ(-1);
        }
        const LiquidGlassStyle start = LiquidGlassStyle::regular(scheme);
        const LiquidGlassStyle finish = LiquidGlassStyle::menu(scheme);
        // The blur is taken from the final style from the start, while the rest of the style
        // blends with the growth.
        LiquidGlassStyle style = LiquidGlassStyle::lerp(start, finish, g).copyWith(finish.blur);
        _glass->setStyle(style);
        _glass->setRimValue(popupRim(scheme.isDark()).scale(g));
        _surface->setRimLine(popupRim(scheme.isDark()).scale(g));
        // The morph draws the shadows itself, outside the shape.
        _glass->setShadows(QList<BoxShadow>{});
        _glass->setRadius(radius);
        _glass->setPosition(shape.topLeft());
        _glass->setSize(shape.size());
        // Spans the resting box and the anchor, plus a tenth of the box's longer side all round to
        // leave room for overshoot: 30 for a box of 200 by 300. The translation expresses it
        // relative to the glass item, whose origin moves with the shape.
        const QRectF both = geometry.boxRect().united(geometry.anchor);
        const double grow = 0.1 * std::max(box.width(), box.height());
        _glass->setHold(both.adjusted(-grow, -grow, grow, grow).translated(-shape.topLeft()));
        _glass->setVisible(true);
        _surface->setShadows(glassMenuShadows(scheme), g * f);
        // Over glass the source colour only tints the start: at g = 0.25 it keeps 75 percent of
        // its alpha, at full growth nothing is left.
        _surface->setFill(withAlphaFactor(sourceColor, 1 - g));
    } else {
        // Glass can be switched off while the popup lives, so an item made earlier has to be
        // hidden here.
        if (_glass)
            _glass->setVisible(false);
        _surface->setRimLine(std::nullopt);
        _surface->setShadows(cardShadows(scheme), g * f);
        // Without glass the fill itself turns from the source's colour into the popup's, and f
        // fades the result.
        _surface->setFill(withAlphaFactor(lerpQColor(sourceColor, surfaceColor, g), f));
    }
    _surface->setShape(shape, radius);
    const double c = frame->content;
    const QImage &image = _route->snapshot();
    // The snapshot has the opacity the content lacks, so the two cross-fade; once the content is
    // complete the image is dropped altogether.
    if (!image.isNull() && 1 - c > 0)
        _surface->setImage(image, geometry.snapshotRect(shape), 1 - c);
    else
        _surface->setImage({}, {}, 0);
    // Content at 0 would draw nothing, and an unsized box must not reach contentTransform().
    if (c <= 0 || !sized) {
        _blur->setOpacity(0);
        return;
    }
    // The content fades in through a blur that sharpens as it comes: cut to
    // the shape it covers while opening, fitted inside it and uncut while
    // returning.
    BlurLayer::Filter filter{geometry.contentTransform(shape, returning), 8 * (1 - c), std::nullopt};
    if (!returning)
        filter.clip = BlurLayer::Clip{shape, radius};
    // The blur falls in step with the fade: 8 at content 0, 6 at 0.25 and none at 1.
    _blur->setFilter(filter);
    _blur->setOpacity(c);
}

QRectF PopupMorph::shapeRect() const { return _shape; }
double PopupMorph::shapeRadius() const { return _radius; }
bool PopupMorph::drawsSurface() const { return _drawsSurface; }
double PopupMorph::contentOpacity() const { return _blur->opacity(); }

QTransform PopupMorph::contentTransform() const
{
    // No filter means the content lies untransformed, hence the identity.
    return _blur->filter() ? _blur->filter()->transform : QTransform();
}

double PopupMorph::contentBlur() const { return _blur->filter() ? _blur->filter()->sigma : 0.0; }

bool PopupMorph::contentClipped() const { return _blur->filter() && _blur->filter()->clip.has_value(); }

// ---- CommonPopupRoute -------------------------------------------------------

CommonPopupRoute::CommonPopupRoute(AnchorFunction anchor, Options options, QQuickItem *parent)
    : Route(parent), _anchorFunction(std::move(anchor)), _options(std::move(options))
{
    setOpaque(false);
    setBarrierColor(Qt::transparent);
    // Taps outside the content are handled by this class's own mouse and touch handlers.
    setBarrierDismissible(false);
    setTransitionDuration(PopupMotion::forwardMs);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    // Colours come from the elevated scheme when the popup opens from an
    // elevated surface (a sheet or a dialog).
    _scopes = _options.elevated ? new ElevatedSurfaceTheme(this) : new QQuickItem(this);
    // The surface scope sits inside the elevated one and around the morph, so scheme and level
    // lookups made from the morph pass through both.
    auto *surfaceScope = new SurfaceScope(_scopes);
    _morph = new PopupMorph(this, surfaceScope);
    _host = _morph->contentHost();
    // Must follow the morph: the motion's signal refreshes it.
    _motion = new PopupRouteMotion(animation(), _options.snapshot, this);
    connect(_motion, &PopupRouteMotion::platterChanged, this, [this] {
        Q_EMIT platterChanged();
        _morph->refresh();
    });
    connect(animation(), &AnimationController::statusChanged, this, [this](AnimationController::Status status) {
        // Only a route that is no longer active is removed, so a dismissed status reported while
        // it is still active has no effect.
        if (status == AnimationController::Status::dismissed && !isActive())
            finishRemoval();
    });
    // A change of the media values can move the anchor, so it is read again after the frame.
    _media = followScope<MediaScope>(this, &MediaScope::mediaChanged, [this] { scheduleSync(); });
    // The surface level follows the scheme (block in a dark one, card in a
    // light one), and the surface drawn for the card its colours.
    _theme = followScope<ThemeScope>(_morph, &ThemeScope::schemeChanged, [this, surfaceScope] {
        surfaceScope->setLevel(ThemeScope::schemeOf(_morph).isDark() ? SurfaceLevel::block : SurfaceLevel::card);
        _morph->refresh();
    });
}

CommonPopupRoute::~CommonPopupRoute()
{
    // Deleted first, since its callback touches the morph and the surface scope, which are about
    // to go.
    delete std::exchange(_theme, nullptr);
    // The content goes first, while the route it unhooks itself from is whole.
    delete _content.data();
    _carried.clear();
    // Covers a route destroyed before its exit finished, so listeners still get removed(); after a
    // normal exit it does nothing.
    finishRemoval();
}

void CommonPopupRoute::setContent(QQuickItem *content)
{
    _content = content;
    if (!content)
        return;
    content->setParentItem(_host);
    // An item that already has a QObject parent keeps that owner; otherwise the host takes it over
    // and deletes it along with itself.
    if (!content->parent())
        content->setParent(_host);
    // The content's implicit size decides the popup's size, so each change asks for a new layout.
    connect(content, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(content, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    polish();
}

void CommonPopupRoute::setSnapshot(const QImage &image)
{
    _snapshot = image;
    // Refreshed at once, because the morph holds back its painting until this image is there.
    _morph->refresh();
}

QColor CommonPopupRoute::surfaceColor() const
{
    // Has to pick the same level as the scheme callback in the constructor, or the morph's fill
    // would differ from the card it turns into.
    const ColorScheme &scheme = ThemeScope::schemeOf(_morph);
    return QColor::fromRgba(
        SurfaceLevels::colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme));
}

bool CommonPopupRoute::glassOn() const { return LiquidGlassScope::of(this); }

void CommonPopupRoute::runPicked(std::function<void()> action) { _motion->runPicked(std::move(action)); }

void CommonPopupRoute::unfolded() { _motion->setUnfolded(true); }

void CommonPopupRoute::runEntrance()
{
    if (ThemeScope::motionDuration(this, PopupMotion::forwardMs) == 0) {
        // With motion switched off the popup jumps straight to its open state.
        animation()->setValue(1.0);
        return;
    }
    animation()->setDuration(PopupMotion::forwardMs);
    animation()->forward();
}

void CommonPopupRoute::runExit()
{
    const int ms = ThemeScope::motionDuration(this, PopupMotion::reverseMs(_options.snapshot));
    animation()->setReverseDuration(ms);
    // Setting 0 directly can already report dismissed and finish the removal; the check at the end
    // then finds it done and changes nothing.
    if (ms <= 0 || animation()->value() <= 0.0)
        animation()->setValue(0.0);
    else
        animation()->reverse();
    // A route popped before its entrance started has nothing to play.
    if (animation()->value() <= 0.0 && !animation()->isAnimating())
        finishRemoval();
}

void CommonPopupRoute::finishRemoval()
{
    // Reached from the status handler, the exit and the destructor. The flag is set before the
    // signal, so a listener that leads back here cannot announce the removal twice.
    if (_removed)
        return;
    _removed = true;
    _carried.clear();
    Q_EMIT removed();
    // Told last, after the listeners of removed() have run.
    _motion->routeRemoved();
}

void CommonPopupRoute::updateTransition()
{
    if (_morph)
        _morph->refresh();
}

void CommonPopupRoute::scheduleSync()
{
    if (_syncScheduled)
        return;
    // Several requests within one frame collapse into a single anchor read.
    _syncScheduled = true;
    // The route may be destroyed before the frame ends, so the callback holds a guarded pointer.
    QPointer<CommonPopupRoute> self(this);
    runAfterFrame([self] {
        if (!self)
            return;
        self->_syncScheduled = false;
        const std::optional<QRectF> rect = self->_anchorFunction ? self->_anchorFunction() : std::nullopt;
        // An anchor that cannot be found keeps the last known rectangle, and an unchanged one
        // costs no layout.
        if (rect && *rect != self->_anchor) {
            self->_anchor = *rect;
            self->polish();
        }
    });
}

void CommonPopupRoute::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    Route::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the layout alone, as everything is placed in the route's own coordinates.
    if (newGeometry.size() != oldGeometry.size()) {
        scheduleSync();
        polish();
    }
}

void CommonPopupRoute::updatePolish()
{
    Route::updatePolish();
    layoutPopup();
}

void CommonPopupRoute::layoutPopup()
{
    // The first layout needs an anchor right away and takes an empty rectangle if there is none.
    // It is then read once more after the frame, in case it was not settled yet; later reads come
    // through scheduleSync().
    if (!_anchorRead) {
        _anchorRead = true;
        _anchor = (_anchorFunction ? _anchorFunction() : std::nullopt).value_or(QRectF());
        scheduleSync();
    }
    _scopes->setSize(size());
    for (QQuickItem *child : _scopes->childItems())
        child->setSize(size());
    QMarginsF insets;
    // Only the bottom carries an inset, made of padding and bottom inset; the other sides keep
    // just the layout's margin.
    if (const MediaScope *media = MediaScope::of(this))
        insets.setBottom(media->bottomPadding() + media->bottomInset());
    const PopupLayout layout{_anchor, insets, _options.placement, _options.avoid};
    QSizeF child;
    if (_content)
        child = QSizeF(_content->implicitWidth(), _content->implicitHeight());
    const QSizeF bounds = layout.maxChildSize(size());
    // Content larger than the space is cut down to it: in a view 800 high with a bottom inset of
    // 34, the margins leave 800 - 16 - 50 = 734.
    child = QSizeF(std::min(child.width(), bounds.width()), std::min(child.height(), bounds.height()));
    // The pin lives as long as the route, so content that changes size keeps its top-right corner.
    const QPointF at = layout.position(size(), child, _pin);
    const QRectF rect(at, child);
    // Position and size must be set before the refresh at the end, which derives the local anchor
    // and the box from them.
    _morph->setPosition(at);
    _morph->setSize(child);
    if (_content)
        _content->setSize(child);
    // Listeners hear only of real changes, though layouts may run often.
    if (rect != _popupRect) {
        _popupRect = rect;
        Q_EMIT popupRectChanged();
    }
    _morph->refresh();
}

void CommonPopupRoute::dismissTapped()
{
    // Closing from outside goes past the content's pop guards.
    if (isCurrent() && navigator())
        navigator()->pop();
}

void CommonPopupRoute::mousePressEvent(QMouseEvent *event)
{
    // On its way out: the press belongs to what lies below.
    if (isPopped()) {
        // Ignoring it lets Qt offer the press to items underneath, so a closing popup does not
        // block the page.
        event->ignore();
        return;
    }
    // Only remembered here; the popup closes on release, so a press can still be taken back by
    // leaving the area.
    _dismissPressed = true;
    event->accept();
}

void CommonPopupRoute::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The exchange clears the flag in any case, so a release without a press of its own, or a
    // second one, closes nothing.
    if (std::exchange(_dismissPressed, false) && contains(event->position()))
        dismissTapped();
}

void CommonPopupRoute::touchEvent(QTouchEvent *event)
{
    if (isPopped() && event->type() == QEvent::TouchBegin) {
        event->ignore();
        return;
    }
    // Accepting the begin is what makes Qt deliver the rest of the touch sequence here.
    event->accept();
    if (event->type() == QEvent::TouchBegin)
        _dismissPressed = true;
    else if (event->type() == QEvent::TouchCancel)
        _dismissPressed = false;
    else if (event->type() == QEvent::TouchEnd && std::exchange(_dismissPressed, false))
        dismissTapped();
}
