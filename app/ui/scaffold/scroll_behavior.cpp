/*
 * Walks the item tree below the behaviour and puts a scroll bar on the vertical lists it finds. An
 * animated frame of the window calls frameDone, which starts a one-shot timer; its timeout runs
 * scan, which descends through scanItem and creates bars in placeBar. Settings that change are
 * pushed to the bars in `_bars` at once, and those that decide which lists get a bar start the
 * timer too. The bars are held by weak pointers, because their lists own them.
 */
#include "ui/scaffold/scroll_behavior.h"

#include "ui/scaffold/scaffold_geometry.h"
#include "ui/scaffold/scroll_bar.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {

bool isFlickable(const QQuickItem *item) { return item->inherits("QQuickFlickable"); }

bool isHorizontalList(const QQuickItem *flickable)
{
    // A property the item lacks reads as an invalid QVariant, so a valid orientation marks a list
    // that has one, such as ListView.
    const QVariant orientation = flickable->property("orientation");
    if (orientation.isValid() && orientation.toInt() == Qt::Horizontal)
        return true;
    // GridView flows left to right but scrolls across: TopToBottom (1) scrolls sideways.
    const QVariant flow = flickable->property("flow");
    if (flow.isValid() && !orientation.isValid() && flickable->inherits("QQuickGridView") && flow.toInt() == 1)
        return true;
    // Without the property this reads 0 and counts as vertical, and so does a Flickable that moves
    // both ways (3).
    return flickable->property("flickableDirection").toInt() == 1; // Flickable.HorizontalFlick
}

} // namespace

BaseScrollBehavior::BaseScrollBehavior(QQuickItem *parent) : QQuickItem(parent)
{
    _scanTimer.setSingleShot(true);
    _scanTimer.setInterval(scanIntervalMs);
    connect(&_scanTimer, &QTimer::timeout, this, [this] { scan(); });
}

// The bars belong to their lists and go with them.
BaseScrollBehavior::~BaseScrollBehavior() { disconnect(_frameConnection); }

void BaseScrollBehavior::setBarsOnTouch(bool on)
{
    if (_barsOnTouch == on)
        return;
    _barsOnTouch = on;
    for (ScrollBarTrack *bar : bars())
        bar->setAlways(on);
    Q_EMIT barsOnTouchChanged();
    // Starting a running timer restarts it, so several changes in a row end in one scan.
    _scanTimer.start();
}

void BaseScrollBehavior::setPlatform(const QString &platform)
{
    if (_platform == platform)
        return;
    _platform = platform;
    for (ScrollBarTrack *bar : bars())
        bar->setPlatform(platform);
    Q_EMIT platformChanged();
    _scanTimer.start();
}

// Starts no scan: insets don't decide which lists get a bar, and placeBar hands the stored value
// to later ones.
void BaseScrollBehavior::setBarInsets(const QMarginsF &insets)
{
    if (_barInsets == insets)
        return;
    _barInsets = insets;
    for (ScrollBarTrack *bar : bars())
        bar->setInsets(insets);
}

QList<ScrollBarTrack *> BaseScrollBehavior::bars() const
{
    QList<ScrollBarTrack *> alive;
    for (const QPointer<ScrollBarTrack> &bar : _bars)
        if (bar)
            alive << bar.data();
    return alive;
}

bool BaseScrollBehavior::wantsBar(const QQuickItem *flickable) const
{
    if (!flickable || isHorizontalList(flickable))
        return false;
    return _barsOnTouch || !ScaffoldGeometry::isTouchPlatform(_platform);
}

void BaseScrollBehavior::componentComplete()
{
    QQuickItem::componentComplete();
    _scanTimer.start();
}

void BaseScrollBehavior::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange)
        return;
    // Dropped first, so a move between windows leaves one connection, and leaving a window leaves
    // none.
    disconnect(_frameConnection);
    // A new list shows in a frame: look for lists a little after frames.
    if (data.window)
        _frameConnection = connect(data.window, &QQuickWindow::afterAnimating, this, &BaseScrollBehavior::frameDone);
}

void BaseScrollBehavior::frameDone()
{
    // A running timer is left alone: restarted at each frame, it would not fire while an animation
    // keeps frames coming.
    if (!_scanTimer.isActive())
        _scanTimer.start();
}

int BaseScrollBehavior::scan()
{
    _bars.removeIf([](const QPointer<ScrollBarTrack> &bar) { return !bar; });
    int placed = 0;
    for (QQuickItem *child : childItems())
        scanItem(child, placed);
    return placed;
}

void BaseScrollBehavior::scanItem(QQuickItem *item, int &placed)
{
    // Hidden lists get their bars when they show; a nested behaviour looks
    // after its own subtree; bars hold no lists.
    if (!item->isVisible() || qobject_cast<BaseScrollBehavior *>(item) || qobject_cast<ScrollBarTrack *>(item))
        return;
    // The forFlickable test keeps repeated scans from adding a second bar; placeBar stands last
    // because it creates one.
    if (isFlickable(item) && !ScrollBarTrack::forFlickable(item) && wantsBar(item) && placeBar(item))
        ++placed;
    for (QQuickItem *child : item->childItems())
        scanItem(child, placed);
}

ScrollBarTrack *BaseScrollBehavior::placeBar(QQuickItem *flickable)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    // Built once and kept even after an error, so a broken component warns once and later scans
    // stop at the isReady test.
    if (!_barComponent) {
        _barComponent = new QQmlComponent(engine, this);
        _barComponent->setData("import QtQuick\nimport Velnor.Ui\nCommonScrollBar {}\n",
                               QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Ui/PlacedScrollBar.qml")));
        if (_barComponent->isError())
            qWarning("BaseScrollBehavior: %s", qPrintable(_barComponent->errorString()));
    }
    if (!_barComponent->isReady())
        return nullptr;
    QQmlContext *context = qmlContext(flickable) ? qmlContext(flickable) : engine->rootContext();
    // Creation is split so that the platform, insets and flickable are set before completeCreate
    // finishes the bar's bindings.
    QObject *object = _barComponent->beginCreate(context);
    auto *bar = qobject_cast<ScrollBarTrack *>(object);
    if (!bar) {
        delete object;
        return nullptr;
    }
    bar->setObjectName(QStringLiteral("scrollBar"));
    // Inside the list, over its content: it stays in place while the content moves.
    bar->setParent(flickable);
    // The QObject parent above gives ownership; this one makes the bar visible.
    bar->setParentItem(flickable);
    bar->setZ(1000);
    bar->setPlatform(_platform);
    bar->setAlways(_barsOnTouch);
    bar->setInsets(_barInsets);
    bar->setFlickable(flickable);
    _barComponent->completeCreate();
    _bars << bar;
    return bar;
}

ShowBarScrollBehavior::ShowBarScrollBehavior(QQuickItem *parent) : BaseScrollBehavior(parent) { setBarsOnTouch(true); }
