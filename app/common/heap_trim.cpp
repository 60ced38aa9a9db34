/*
 * Returns freed heap blocks to the system under glibc, at once or through one shared single-shot
 * timer.
 */
#include "common/heap_trim.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapTrim {

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreeMemorySoon(std::chrono::milliseconds delay)
{
    static QTimer *timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &returnFreeMemory);
        // The application object owns the timer and deletes it; clearing the pointer keeps a later
        // call from using a dead one.
        QObject::connect(timer, &QObject::destroyed, [] { timer = nullptr; });
    }
    if (!timer->isActive() || std::chrono::milliseconds(timer->remainingTime()) < delay)
        timer->start(delay);
}

} // namespace HeapTrim
