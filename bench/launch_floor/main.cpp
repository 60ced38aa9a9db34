// The floor of the launch benchmark: a bare Qt Quick window program, started
// the same way as VelnorVPN, that shows one window with one filled item.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.setGeometry(10, 10, 440, 600);
    QQuickItem *item = window.contentItem();
    item->setSize(QSizeF(440, 600));
    window.setColor(QColor(0xEE, 0xEE, 0xEE));
    window.show();
    return app.exec();
}
