#include "ui/theme/theme_cross_fade.h"

#include "ui/surfaces/inner_content.h"
#include "ui/surfaces/offscreen_layer.h"
#include "ui/theme/theme_scope.h"

#include <QQuickWindow>

#include <cmath>

namespace {

// Draws one layer of the cross-fade over `rect` of the owner: the live
// layer where the content would be, or the kept frame over the content.
class LayerView : public QQuickItem {
public:
    using Source = std::function<QQuickItem *()>;
    // `keepOfTarget`: none draws the layer over what lies below; a number k
    // adds the layer times (1 - k) to k of what lies below.
    LayerView(QQuickItem *parent, Source source, std::function<bool()> shown,
              std::function<std::optional<double>()> keepOfTarget, std::function<QRectF()> rect)
        : QQuickItem(parent), _source(std::move(source)), _shown(std::move(shown)), _keep(std::move(keepOfTarget)),
          _rect(std::move(rect))
    {
        setFlag(ItemHasContents);
    }
    // Called on the render thread before each draw, given what `stamp`
    // gave when the item last updated its node.
    void setOnDraw(std::function<int()> stamp, std::function<void(int)> drawn)
    {
        _stamp = std::move(stamp);
        _drawn = std::move(drawn);
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        QQuickItem *layer = _source();
        QSGTextureProvider *provider = layer ? layer->textureProvider() : nullptr;
        if (!provider || !_shown()) {
            delete old;
            return nullptr;
        }
        auto *node = old ? static_cast<TextureQuadNode *>(old) : new TextureQuadNode;
        const std::optional<double> keep = _keep();
        TextureQuadMaterial &m = node->quadMaterial();
        const float weight = keep ? float(1 - *keep) : 1.0f;
        const std::optional<float> keepF = keep ? std::optional<float>(float(*keep)) : std::nullopt;
        if (m.weight != weight || m.keep != keepF) {
            m.weight = weight;
            m.keep = keepF;
            node->touch();
        }
        node->set(provider, _rect());
        if (_drawn)
            node->setBeforeDraw([drawn = _drawn, stamp = _stamp()] { drawn(stamp); });
        return node;
    }

private:
    std::function<int()> _stamp;
    std::function<void(int)> _drawn;
    Source _source;
    std::function<bool()> _shown;
    std::function<std::optional<double>()> _keep;
    std::function<QRectF()> _rect;
};

} // namespace

ThemeCrossFade::ThemeCrossFade(QQuickItem *parent)
    : QQuickItem(parent), _root(new QQuickItem(this)), _content(new QQuickItem(_root))
{
    _controller.setDuration(200);
    _overlay = new LayerView(
        _root, [this] { return _frozen.data(); },
        [this] { return fading() && 1 - progress() > 0 && _snapshotSize == size(); },
        [this] { return std::optional<double>(progress()); }, [this] { return layerRect(); });
    _overlay->setZ(1e6);
    _display = new LayerView(
        this, [this] { return _live.data(); }, [this] { return _live != nullptr; },
        [] { return std::optional<double>(); }, [this] { return layerRect(); });
    // Which live layer was drawn last (a number per layer, since the
    // render thread draws while a snapshot may be taken).
    static_cast<LayerView *>(_display)->setOnDraw([this] { return _liveNumber; },
                                                  [drawn = _drawnNumber](int number) { drawn->store(number); });
    connect(&_controller, &AnimationController::valueChanged, _overlay, &QQuickItem::update);
    connect(&_controller, &AnimationController::statusChanged, this, [this](AnimationController::Status s) {
        if (s == AnimationController::Status::completed)
            drop();
    });
    _theme = new ScopeTracker(this, &isScope<ThemeScope>, this);
    connect(_theme, &ScopeTracker::scopeChanged, this, &ThemeCrossFade::followTheme);
    followTheme();
}

ThemeCrossFade::~ThemeCrossFade() = default;

QQmlListProperty<QObject> ThemeCrossFade::content() { return innerContent(this, _content); }

void ThemeCrossFade::setDuration(int ms)
{
    if (ms == _controller.duration())
        return;
    _controller.setDuration(ms);
    Q_EMIT durationChanged();
}

QRectF ThemeCrossFade::layerRect() const
{
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = layerPixels();
    return QRectF(0, 0, pixels.width() / dpr, pixels.height() / dpr);
}

QSize ThemeCrossFade::layerPixels() const
{
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(std::max(1, int(std::ceil(width() * dpr - 1e-6))), std::max(1, int(std::ceil(height() * dpr - 1e-6))));
}

void ThemeCrossFade::componentComplete()
{
    QQuickItem::componentComplete();
    if (!_live)
        _live = makeOffscreenLayer(this, _root, this, true);
    layOut();
}

void ThemeCrossFade::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layOut();
}

void ThemeCrossFade::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        layOut();
}

void ThemeCrossFade::layOut()
{
    for (QQuickItem *item : {_root, _content, _overlay, _display})
        item->setSize(size());
    setOffscreenLayerArea(_live, layerRect(), layerPixels());
    _display->update();
    _overlay->update();
}

void ThemeCrossFade::followTheme()
{
    for (const auto &c : std::as_const(_themeConnections))
        disconnect(c);
    _themeConnections.clear();
    if (auto *theme = _theme->scopeAs<ThemeScope>()) {
        // The frame on screen is still the old theme's until the next frame
        // is drawn, whichever of these comes first. Only the theme (colours
        // and fonts) fades: a new text scale is no new theme and shows at once.
        for (auto signal : {&ThemeScope::schemeAboutToChange, &ThemeScope::textThemeChanged})
            _themeConnections << connect(theme, signal, this, &ThemeCrossFade::capture);
    }
}

void ThemeCrossFade::capture()
{
    const ThemeScope *theme = _theme->scopeAs<ThemeScope>();
    if (theme && theme->reduceMotion())
        return;
    QQuickWindow *w = window();
    if (!w || !w->isVisible() || !w->isExposed() || w->visibility() == QWindow::Minimized)
        return;
    if (!_live || width() <= 0 || height() <= 0)
        return;
    if (_drawnNumber->load() != _liveNumber) {
        // No frame drawn since the last snapshot: the one on screen is that
        // snapshot, so the fade starts again from it (and before the first
        // frame there is nothing to fade from).
        if (_frozen) {
            ++_captures;
            _controller.forwardFrom(0.0);
        }
        return;
    }
    // The live layer holds the frame on screen (the content with any fade
    // still over it): keep it as it is, and draw on with a new layer.
    QQuickItem *next = makeOffscreenLayer(this, _root, this, true);
    if (!next)
        return;
    const bool wasFading = fading();
    QPointer<QQuickItem> older = _frozen;
    _frozen = _live;
    _frozen->setProperty("live", false);
    _live = next;
    ++_liveNumber;
    delete older.data();
    _snapshotSize = size();
    ++_captures;
    layOut();
    if (!wasFading)
        Q_EMIT fadingChanged();
    _controller.forwardFrom(0.0);
}

void ThemeCrossFade::drop()
{
    if (!_frozen)
        return;
    delete _frozen.data();
    _frozen = nullptr;
    _snapshotSize = QSizeF();
    Q_EMIT fadingChanged();
    _overlay->update();
}
