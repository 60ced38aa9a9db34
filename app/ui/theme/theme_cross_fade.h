#pragma once
// ThemeCrossFade wraps the app's content: when the scheme of the enclosing
// ThemeScope changes, it snapshots the frame on screen (still the old
// theme) and fades that snapshot out over 200 ms above the content, which
// is already drawn with the new theme. Skipped when motion is reduced or
// the window is hidden; a resize during the fade stops drawing the snapshot.

#include "ui/motion/animation_controller.h"
#include "ui/inherited_scope.h"

#include <QImage>
#include <QQuickItem>

class ThemeCrossFade : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)
public:
    explicit ThemeCrossFade(QQuickItem *parent = nullptr);

    int duration() const { return _controller.duration(); }
    void setDuration(int ms);
    bool fading() const { return !_snapshot.isNull(); }
    double progress() const { return _controller.value(); }
    const QImage &snapshot() const { return _snapshot; }
    QSizeF snapshotSize() const { return _snapshotSize; }
    // Number of snapshots taken (for tests and diagnostics).
    int captures() const { return _captures; }

Q_SIGNALS:
    void durationChanged();
    void fadingChanged();

private:
    void followTheme();
    void capture();
    void drop();

    AnimationController _controller;
    ScopeTracker *_theme;
    QMetaObject::Connection _themeConnection;
    QImage _snapshot;
    QSizeF _snapshotSize;
    QQuickItem *_overlay;
    int _captures = 0;
};
