#pragma once
// ThemeCrossFade wraps the app's content and draws it through an offscreen
// layer of its own, so that the frame on screen is always at hand. When the
// theme of the enclosing ThemeScope changes (its colours, its text theme or
// its text scale), that frame (still the old theme) is kept as the
// snapshot, with no further drawing, and for 200 ms it fades out over the
// content, which is already drawn with the new theme: content x t + old
// frame x (1 - t). A change during a fade keeps the frame on screen at that
// moment, so the fade goes on from there. Skipped when motion is reduced or
// the window is hidden; a resize during the fade stops drawing the snapshot.
//
//   ThemeCrossFade { anchors.fill: parent
//       AppContent { anchors.fill: parent } }   // the content's parent is an inner item

#include "ui/motion/animation_controller.h"
#include "ui/inherited_scope.h"

#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

class ThemeCrossFade : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_CLASSINFO("DefaultProperty", "content")
public:
    explicit ThemeCrossFade(QQuickItem *parent = nullptr);
    ~ThemeCrossFade() override;

    int duration() const { return _controller.duration(); }
    void setDuration(int ms);
    bool fading() const { return _frozen != nullptr; }
    double progress() const { return _controller.value(); }
    QSizeF snapshotSize() const { return _snapshotSize; }
    // Number of snapshots taken (for tests and diagnostics).
    int captures() const { return _captures; }

    QQmlListProperty<QObject> content();
    // The item the content lies in; the layer that draws it (none without a
    // QML engine, when the content is drawn directly); the kept frame while fading.
    QQuickItem *contentItem() const { return _content; }
    QQuickItem *liveLayer() const { return _live; }
    QQuickItem *snapshotLayer() const { return _frozen; }
    // The layer's area: the item's size rounded up to whole device pixels,
    // so that the layer is drawn one texture pixel per device pixel.
    QRectF layerRect() const;
    QSize layerPixels() const;

Q_SIGNALS:
    void durationChanged();
    void fadingChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void followTheme();
    void capture();
    void drop();
    void layOut();

    AnimationController _controller;
    ScopeTracker *_theme;
    QList<QMetaObject::Connection> _themeConnections;
    QQuickItem *_root;    // the content and the fading snapshot over it
    QQuickItem *_content; // the declared content
    QQuickItem *_overlay; // the snapshot, faded out over the content
    QQuickItem *_display; // the live layer, where the content would be
    QPointer<QQuickItem> _live, _frozen;
    QSizeF _snapshotSize;
    int _captures = 0;
    int _liveNumber = 0;                // counts the live layers made
    // The live layer last drawn, written by the render thread; shared with
    // the draw callback, which may run once more after this item is gone.
    std::shared_ptr<std::atomic<int>> _drawnNumber = std::make_shared<std::atomic<int>>(-1);
};
