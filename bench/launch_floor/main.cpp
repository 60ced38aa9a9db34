// The floor of the launch benchmark: a bare Qt Quick window program, started
// the same way as VelnorVPN, that shows one window with one filled item. The
// item draws a rectangle node, so that the floor pays what any Qt Quick
// window that draws something pays (the renderer's shader set-up), not only
// the window's clear.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRectangleNode>

namespace {

class FilledItem : public QQuickItem {
public:
    explicit FilledItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        auto *node = old ? static_cast<QSGRectangleNode *>(old) : window()->createRectangleNode();
        node->setRect(boundingRect());
        node->setColor(QColor(0xEE, 0xEE, 0xEE));
        return node;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.setGeometry(10, 10, 440, 600);
    auto *item = new FilledItem(window.contentItem());
    item->setSize(QSizeF(440, 600));
    window.show();
    return app.exec();
}
