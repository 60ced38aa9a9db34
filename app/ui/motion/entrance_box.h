#pragma once
// EntranceBox brings its content in once, when it is first shown:
//  - FadeSlide: after `delay` ms the content fades in over the first
//    quarter of 300 ms while it slides up by 12 (emphasized decelerate);
//  - FadeScale: over 300 ms on ease in-out, the content fades in during
//    the first 30 % and grows from 0.7 of its size (legacy decelerate).
// The decision to animate is taken once, when the box first reaches a
// window: it is skipped (the content shows at rest) with reduced motion
// and, when `skipWhileArriving` is set, while the route holding the box is
// still arriving, so items do not animate under a page transition (cards
// that fade and scale in clear it: they enter with their page).
//
//   EntranceBox { delay: 120; Text { text: "Nothing here" } }

#include "ui/motion/animation_controller.h"

#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class EntranceBox : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY settingsChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY settingsChanged)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY settingsChanged)
    Q_PROPERTY(bool skipWhileArriving READ skipWhileArriving WRITE setSkipWhileArriving NOTIFY settingsChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_PROPERTY(QQuickItem *contentItem READ contentItem CONSTANT)
    Q_CLASSINFO("DefaultProperty", "content")
public:
    enum Kind { FadeSlide, FadeScale };
    Q_ENUM(Kind)
    static constexpr int kLength = 300;
    static constexpr double kDistance = 12;
    static constexpr double kStartScale = 0.7;

    explicit EntranceBox(QQuickItem *parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    int delay() const { return _delay; }
    void setDelay(int ms);
    bool animate() const { return _animate; }
    void setAnimate(bool animate);
    bool skipWhileArriving() const { return _skipWhileArriving; }
    void setSkipWhileArriving(bool skip);
    double progress() const { return _controller.value(); }
    QQmlListProperty<QObject> content();
    QQuickItem *contentItem() const { return _content; }
    // Whether the decision was taken and whether it skipped.
    bool decided() const { return _decided; }

    // The content's pose at animation value `t` (0..1 over delay + 300 ms).
    struct Pose {
        double opacity = 1, offset = 0, scale = 1;
    };
    static Pose poseAt(Kind kind, int delay, double t);

    // The entrance rule shared by the kit's entering items: skip with
    // reduced motion, or while the holding route arrives when asked to.
    static bool shouldSkip(const QQuickItem *item, bool whileArriving);

Q_SIGNALS:
    void settingsChanged();
    void progressChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void decide();
    void apply();

    Kind _kind = FadeSlide;
    int _delay = 0;
    bool _animate = true;
    bool _skipWhileArriving = true;
    bool _decided = false;
    QQuickItem *_content;
    AnimationController _controller;
};
