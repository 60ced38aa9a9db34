#include "ui/theme/theme_cross_fade.h"

#include "ui/theme/theme_scope.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>

namespace {

// Paints the snapshot above the content at opacity 1 - progress.
class CrossFadeOverlay : public QQuickItem {
public:
    CrossFadeOverlay(ThemeCrossFade *fade) : QQuickItem(fade), _fade(fade)
    {
        setFlag(ItemHasContents, true);
        setZ(1e6);
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        const double opacity = 1.0 - _fade->progress();
        const bool show = _fade->fading() && opacity > 0 && _fade->snapshotSize() == _fade->size() && window();
        if (!show) {
            delete old;
            _uploaded = -1;
            return nullptr;
        }
        auto *root = static_cast<QSGOpacityNode *>(old);
        QSGImageNode *image;
        if (!root) {
            root = new QSGOpacityNode;
            image = window()->createImageNode();
            image->setOwnsTexture(true);
            root->appendChildNode(image);
            _uploaded = -1;
        } else {
            image = static_cast<QSGImageNode *>(root->firstChild());
        }
        if (_uploaded != _fade->captures()) {
            image->setTexture(window()->createTextureFromImage(_fade->snapshot()));
            _uploaded = _fade->captures();
        }
        image->setRect(QRectF(QPointF(), _fade->snapshotSize()));
        root->setOpacity(opacity);
        return root;
    }

private:
    ThemeCrossFade *_fade;
    int _uploaded = -1;
};

} // namespace

ThemeCrossFade::ThemeCrossFade(QQuickItem *parent)
    : QQuickItem(parent), _overlay(new CrossFadeOverlay(this))
{
    _controller.setDuration(200);
    connect(this, &QQuickItem::widthChanged, _overlay, [this] { _overlay->setSize(size()); _overlay->update(); });
    connect(this, &QQuickItem::heightChanged, _overlay, [this] { _overlay->setSize(size()); _overlay->update(); });
    connect(&_controller, &AnimationController::valueChanged, _overlay, &QQuickItem::update);
    connect(&_controller, &AnimationController::statusChanged, this, [this](AnimationController::Status s) {
        if (s == AnimationController::Status::completed)
            drop();
    });
    _theme = new ScopeTracker(this, &isScope<ThemeScope>, this);
    connect(_theme, &ScopeTracker::scopeChanged, this, &ThemeCrossFade::followTheme);
    followTheme();
}

void ThemeCrossFade::setDuration(int ms)
{
    if (ms == _controller.duration())
        return;
    _controller.setDuration(ms);
    Q_EMIT durationChanged();
}

void ThemeCrossFade::followTheme()
{
    disconnect(_themeConnection);
    if (auto *theme = _theme->scopeAs<ThemeScope>())
        _themeConnection = connect(theme, &ThemeScope::schemeAboutToChange, this, &ThemeCrossFade::capture);
}

void ThemeCrossFade::capture()
{
    const ThemeScope *theme = _theme->scopeAs<ThemeScope>();
    if (theme && theme->reduceMotion())
        return;
    QQuickWindow *w = window();
    if (!w || !w->isVisible() || !w->isExposed() || w->visibility() == QWindow::Minimized)
        return;
    if (width() <= 0 || height() <= 0)
        return;
    // The frame on screen still shows the old theme: render it once more and
    // keep the part under this item.
    const QImage frame = w->grabWindow();
    if (frame.isNull())
        return;
    const double dpr = frame.devicePixelRatio();
    const QRectF area = mapRectToScene(boundingRect());
    QImage snapshot = frame.copy(QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect());
    snapshot.setDevicePixelRatio(dpr);
    const bool wasFading = fading();
    _snapshot = snapshot;
    _snapshotSize = size();
    ++_captures;
    if (!wasFading)
        Q_EMIT fadingChanged();
    _controller.forwardFrom(0.0);
    _overlay->update();
}

void ThemeCrossFade::drop()
{
    if (_snapshot.isNull())
        return;
    _snapshot = QImage();
    _snapshotSize = QSizeF();
    Q_EMIT fadingChanged();
    _overlay->update();
}
