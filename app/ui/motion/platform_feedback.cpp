/*
 * Forwards each feedback request to a single replaceable listener per kind, and does nothing while
 * that listener is empty. The listeners live in function-local statics, built on first use, so
 * setting one does not depend on static initialization order.
 */
#include "ui/motion/platform_feedback.h"

namespace {

std::function<void(QQuickItem *)> &longPressListener()
{
    static std::function<void(QQuickItem *)> listener;
    return listener;
}

std::function<void(QQuickItem *)> &selectionClickListener()
{
    static std::function<void(QQuickItem *)> listener;
    return listener;
}

} // namespace

namespace PlatformFeedback {

void forLongPress(QQuickItem *item)
{
    if (const auto &listener = longPressListener())
        listener(item);
}

// Replaces the previous listener; an empty function turns forwarding off.
void setLongPressListener(std::function<void(QQuickItem *)> listener) { longPressListener() = std::move(listener); }

void selectionClick(QQuickItem *item)
{
    if (const auto &listener = selectionClickListener())
        listener(item);
}

void setSelectionClickListener(std::function<void(QQuickItem *)> listener)
{
    selectionClickListener() = std::move(listener);
}

} // namespace PlatformFeedback
