#pragma once
// Scene test harness: builds QML scenes of the kit in a real QQuickWindow
// (Xvfb + Mesa OpenGL), drives animations with a hand-stepped frame clock,
// renders and grabs the window to sample pixels.

#include "ui/motion/frame_clock.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

class SceneHarness {
public:
    explicit SceneHarness(QSize size = QSize(320, 240));
    ~SceneHarness();

    // Creates the QML (imports QtQuick and Velnor.Ui are added) as the
    // window's content; returns the root item (nullptr on errors, which are
    // reported through `errors()`).
    QQuickItem *load(const QByteArray &qml);
    QString errors() const { return _errors; }
    template <class T>
    T *find(const QString &objectName) const
    {
        if (!_root)
            return nullptr;
        if (_root->objectName() == objectName)
            return qobject_cast<T *>(_root);
        return _root->findChild<T *>(objectName);
    }

    // Moves the frame clock in frames of 1/60 s.
    void step(double seconds);
    // Renders the scene now and returns the frame.
    QImage grab();
    // Runs one real frame of the window now, as its update request would:
    // unlike a grab, it also hands on the touch moves Qt Quick holds back
    // until the next frame.
    void renderFrame();

    // A real left click at the middle of `item`.
    void click(const QQuickItem &item);

    QQuickWindow &window() { return *_window; }
    ManualFrameClock &clock() { return _clock; }

private:
    ManualFrameClock _clock;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QQmlEngine> _engine;
    QQuickItem *_root = nullptr;
    QString _errors;
};

struct LiquidGlassStyle;
// Renders once and waits until the glass program has loaded.
bool waitForGlassProgram(SceneHarness &scene);
// Glass that only blurs, by `blur`: no refraction, tint, tone, light or outline.
LiquidGlassStyle clearGlassStyle(double blur);

// Colour distance per channel.
int colorDistance(QRgb a, QRgb b);
// `top` blended over opaque `bottom`.
QRgb blendOver(QRgb bottom, QRgb top);
