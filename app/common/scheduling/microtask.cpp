/*
 * Posts the function as a queued call, run on the application object's thread.
 */
#include "common/scheduling/microtask.h"

#include <QCoreApplication>
#include <QMetaObject>

void scheduleMicrotask(std::function<void()> function)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [function = std::move(function)] { function(); }, Qt::QueuedConnection);
}
