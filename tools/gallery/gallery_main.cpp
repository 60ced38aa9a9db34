// The kit's gallery: shows the kit's pieces in light and dark and writes a
// screenshot. Test tooling, not part of the product.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX +render" velnor_gallery gallery.png
//   velnor_gallery --show        (stays open)

#include "ui/kit_types.h"
#include "../../tests/support/graphics_driver_pin.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    pinGraphicsDriver();
    QGuiApplication app(argc, argv);
    UiKit::registerTypes();
    const QStringList args = app.arguments().mid(1);
    const bool show = args.contains(QStringLiteral("--show"));
    QString out = QStringLiteral("gallery.png");
    for (const QString &a : args) {
        if (!a.startsWith(QLatin1String("--")))
            out = a;
    }

    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Gallery/Gallery.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "gallery: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.setTitle(QStringLiteral("Velnor UI kit"));
    window.resize(int(root->width()), int(root->height()));
    root->setParentItem(window.contentItem());
    window.show();

    if (show)
        return app.exec();
    int result = 1;
    // Let the window be exposed and the ring turn a little before the shot.
    QTimer::singleShot(400, &app, [&] {
        const QImage shot = window.grabWindow();
        if (!shot.isNull() && shot.save(out)) {
            std::printf("gallery: wrote %s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());
            result = 0;
        } else {
            std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(out));
        }
        app.quit();
    });
    app.exec();
    delete root;
    return result;
}
