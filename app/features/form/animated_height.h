#pragma once
// A box whose height follows `targetHeight` over `duration` ms (300 by
// default) on the kit's frame clock, so a form's error banner grows in,
// grows with a longer text and shrinks away instead of jumping; its content
// stays anchored at the top and is clipped while the box is smaller. With
// `animate` off the height follows at once.
//
//   AnimatedHeight { width: parent.width; targetHeight: banner.implicitHeight; Banner { id: banner } }

#include "ui/motion/animation_controller.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AnimatedHeight : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double targetHeight READ targetHeight WRITE setTargetHeight NOTIFY targetHeightChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY settingsChanged)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY settingsChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
public:
    static constexpr int defaultDuration = 300;

    explicit AnimatedHeight(QQuickItem *parent = nullptr);

    double targetHeight() const { return _target; }
    void setTargetHeight(double height);
    int duration() const { return _duration; }
    void setDuration(int ms);
    bool animate() const { return _animate; }
    void setAnimate(bool animate);
    bool animating() const { return _controller.isAnimating(); }

Q_SIGNALS:
    void targetHeightChanged();
    void settingsChanged();
    void animatingChanged();

protected:
    void componentComplete() override;

private:
    void apply();

    AnimationController _controller;
    double _from = 0;
    double _target = 0;
    int _duration = defaultDuration;
    bool _animate = true;
    bool _complete = false;
};
