/*
 * Hosts one QML scene in a real window so tests can drive it and check its pixels. A test calls
 * load(), moves the hand-stepped clock with step(), sends input, then reads the result through
 * grab(). The colour helpers at the end work out and compare expected pixel values.
 */
#include "scene_harness.h"

#include "support/graphics_driver_pin.h"

#include "support/support.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/kit_types.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QTest>


SceneHarness::SceneHarness(QSize size) : _window(std::make_unique<QQuickWindow>()), _engine(std::make_unique<QQmlEngine>())
{
    pinGraphicsDriver();
    UiKit::registerTypes();
    _window->resize(size);
    _window->setColor(Qt::white);
    _window->show();
    // show() only requests the window, so wait up to five seconds for the platform to expose it.
    testing_support::spinUntil([this] { return _window->isExposed(); }, std::chrono::seconds(5));
}

SceneHarness::~SceneHarness()
{
    // The visual parent does not own the root, so it is deleted here, before its window and
    // engine. Default member destruction would drop the engine before the window.
    delete _root;
    _root = nullptr;
    _window.reset();
    _engine.reset();
}

QQuickItem *SceneHarness::load(const QByteArray &qml)
{
    const QByteArray source = "import QtQuick\nimport Velnor.Ui\n" + qml;
    QQmlComponent component(_engine.get());
    component.setData(source, QUrl::fromLocalFile(QStringLiteral(VELNOR_BINARY_DIR "/scene.qml")));
    QObject *object = component.create();
    if (!object) {
        _errors = component.errorString();
        return nullptr;
    }
    _root = qobject_cast<QQuickItem *>(object);
    if (!_root) {
        delete object;
        _errors = QStringLiteral("the root is not an item");
        return nullptr;
    }
    _root->setParentItem(_window->contentItem());
    return _root;
}

void SceneHarness::step(double seconds) { _clock.advanceInFrames(seconds); }

void SceneHarness::click(const QQuickItem &item)
{
    // Mapping to the scene takes in the offsets and transforms of parent items.
    const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

QImage SceneHarness::grab()
{
    QImage frame = _window->grabWindow();
    return frame.convertToFormat(QImage::Format_ARGB32);
}

void SceneHarness::renderFrame()
{
    // sendEvent delivers synchronously, so the event can live on the stack.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(_window.get(), &request);
}

int colorDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

QRgb blendOver(QRgb bottom, QRgb top)
{
    const double a = qAlpha(top) / 255.0;
    // Blue with alpha 31 over white gives red 255 * (1 - 31/255) = 224 and blue 255.
    auto mix = [a](int b, int t) { return int(std::lround(t * a + b * (1 - a))); };
    return qRgb(mix(qRed(bottom), qRed(top)), mix(qGreen(bottom), qGreen(top)), mix(qBlue(bottom), qBlue(top)));
}

bool waitForGlassProgram(SceneHarness &scene)
{
    scene.grab();
    return testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::loaded; });
}

LiquidGlassStyle clearGlassStyle(double blur)
{
    LiquidGlassStyle s;
    s.tint = 0;
    s.blur = blur;
    s.refraction = 0;
    s.saturation = 1;
    s.brightness = 1;
    s.edgeLight = 0;
    s.outline = 0;
    s.outlineEnd = 0;
    return s;
}
