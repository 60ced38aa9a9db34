/*
 * Queues callbacks and runs them on this object's thread after the window swaps a frame. Once the
 * window is gone, no frames are reported and scheduling does nothing.
 */
#include "shell/window_frame_scheduler.h"

#include <QQuickWindow>

WindowFrameScheduler::WindowFrameScheduler(QQuickWindow &window) : _window(&window)
{
    // frameSwapped comes from the render thread on the threaded loop: queued
    // to this object's thread.
    connect(&window, &QQuickWindow::frameSwapped, this, &WindowFrameScheduler::runCallbacks, Qt::QueuedConnection);
}

WindowFrameScheduler::~WindowFrameScheduler()
{
    // A scheduler installed after this one is left in place.
    if (currentFrameScheduler() == this)
        setFrameScheduler(nullptr);
}

bool WindowFrameScheduler::isProducingFrames() const
{
    return _window && _window->isExposed();
}

void WindowFrameScheduler::addPostFrameCallback(std::function<void()> callback)
{
    _callbacks.push_back(std::move(callback));
}

void WindowFrameScheduler::scheduleFrame()
{
    if (_window)
        _window->update();
}

void WindowFrameScheduler::runCallbacks()
{
    std::vector<std::function<void()>> callbacks;
    // Swapped out first, so a callback added during the run waits for the next swap and cannot
    // invalidate the loop.
    callbacks.swap(_callbacks);
    for (auto &callback : callbacks)
        callback();
}
