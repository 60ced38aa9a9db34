/*
 * Keeps one table of scroll positions for the whole process, shared by C++ and QML through the
 * same object.
 */
#include "views/common/scroll_positions.h"

#include <QJSEngine>
#include <QQmlEngine>

ScrollPositions *ScrollPositions::instance()
{
    // Lives as long as the app; QML only borrows it.
    static ScrollPositions *const positions = new ScrollPositions();
    return positions;
}

ScrollPositions *ScrollPositions::create(QQmlEngine *, QJSEngine *)
{
    ScrollPositions *positions = instance();
    // Without this the engine could take the parentless object as its own and delete it, leaving
    // instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(positions, QJSEngine::CppOwnership);
    return positions;
}

double ScrollPositions::position(const QString &key, double fallback) const { return _positions.value(key, fallback); }

void ScrollPositions::remember(const QString &key, double position) { _positions.insert(key, position); }
