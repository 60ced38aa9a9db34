// Beside the launch benchmark's floor: a Qt Quick program that makes a QML
// engine and loads a window of one filled item through it, started the same
// way, so that the engine's own fixed cost shows next to the bare window.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\n"
                                        "Window {\n"
                                        "    x: 10; y: 10; width: 440; height: 600; visible: true\n"
                                        "    Rectangle { anchors.fill: parent; color: \"#eeeeee\" }\n"
                                        "}\n"),
                      QUrl());
    const std::unique_ptr<QObject> window(component.create());
    if (!window)
        return 1;
    return app.exec();
}
