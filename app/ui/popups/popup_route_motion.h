#pragma once
// The motion state of one popup route on top of its animation: the
// platter flag (whether the morph still draws the popup's surface), the
// frame the morph paints now (opening, returning into the anchor's
// snapshot, or a context menu shrinking away), and picked actions that
// wait until the popup has shrunk back and the route is gone.
//
//   PopupRouteMotion motion(route->animation(), hasSnapshot);
//   motion.runPicked(action);   // later: motion.routeRemoved() runs it

#include "ui/popups/popup_morph.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class PopupRouteMotion : public QObject {
    Q_OBJECT
public:
    PopupRouteMotion(AnimationController *animation, bool hasSnapshot, QObject *parent = nullptr);

    bool platter() const { return _platter; }
    bool hasSnapshot() const { return _hasSnapshot; }
    // A sub-level unfolded in the popup: it takes over its own surface.
    void setUnfolded(bool unfolded);

    // What the morph paints at this moment: none once fully open.
    struct Paint {
        std::optional<PopupMorphFrame> frame;
        bool returning = false;
        double scale = 1; // a context menu closing
        int alpha = 255;
    };
    Paint paint() const;

    // Runs `action` at once without a snapshot, else after `routeRemoved`.
    void runPicked(std::function<void()> action);
    void routeRemoved();

Q_SIGNALS:
    void platterChanged();

private:
    void update();

    QPointer<AnimationController> _animation;
    bool _hasSnapshot;
    bool _unfolded = false;
    bool _platter = true;
    PopupMorphReverse _reverse;
    std::vector<std::function<void()>> _picked;
    bool _removed = false;
};
