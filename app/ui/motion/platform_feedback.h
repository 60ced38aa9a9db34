#pragma once
// The platform's feedback to a recognised long press, played before what
// the press opens, and its selection click (a scroll bar's thumb taken on
// a touch platform). The desktops the app runs on (Windows and Linux) offer
// no haptic feedback and no accessibility event for it, so nothing is felt
// there; a listener (a platform that has such feedback, or a test) hears
// every request.
//
//   PlatformFeedback::forLongPress(this);
//   open(pressAt, true);

#include <functional>

class QQuickItem;

namespace PlatformFeedback {
// Plays the long-press feedback for a press on `item`.
void forLongPress(QQuickItem *item);
// Hears every long-press feedback; none stops listening.
void setLongPressListener(std::function<void(QQuickItem *)> listener);
// Plays the selection click for `item`.
void selectionClick(QQuickItem *item);
// Hears every selection click; none stops listening.
void setSelectionClickListener(std::function<void(QQuickItem *)> listener);
} // namespace PlatformFeedback
