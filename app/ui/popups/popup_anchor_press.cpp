/*
 * Turns pointer events into one press that opens a popup and then steers it. The press starts in
 * down and opens the popup only when claimed: once the delay has passed, or at the up. One pointer
 * is followed at a time, and reset makes room for the next.
 */
#include "ui/popups/popup_anchor_press.h"

#include <QLineF>

double PopupAnchorPress::slopFor(Device device, std::optional<double> touchSlop)
{
    return device == Device::mouse ? 1.0 : touchSlop.value_or(18.0);
}

bool PopupAnchorPress::down(int pointer, QPointF position, Qt::MouseButtons buttons, Device device, double nowMs)
{
    if (_tracked || _carried || buttons != Qt::LeftButton || !(_hooks.canOpen && _hooks.canOpen()))
        return false;
    _tracked = pointer;
    _origin = position;
    _downMs = nowMs;
    _slop = slopFor(device);
    _claimed = false;
    if (_delayMs <= 0)
        claim();
    return true;
}

void PopupAnchorPress::claim()
{
    if (!_tracked || _claimed)
        return;
    _claimed = true;
    // Set before the hook runs, so a canOpen asked from inside open already finds the press
    // carried.
    _carried = _tracked;
    _sliding = false;
    if (_hooks.open)
        _hooks.open(_origin);
}

void PopupAnchorPress::advance(double nowMs)
{
    if (_tracked && !_claimed && nowMs - _downMs >= _delayMs)
        claim();
}

void PopupAnchorPress::move(int pointer, QPointF position, double nowMs)
{
    if (pointer != _tracked)
        return;
    advance(nowMs);
    // With a slop of 18, a move of (10, 10) is about 14.1 long and stays a tap; (15, 15) is about
    // 21.2 and counts as a drag.
    const bool beyond = QLineF(_origin, position).length() > _slop;
    if (!_claimed) {
        // An early drag: the press goes to whatever scrolls.
        if (beyond)
            reset();
        return;
    }
    _sliding = _sliding || beyond;
    if (_sliding && _hooks.slide)
        _hooks.slide(position);
}

void PopupAnchorPress::up(int pointer, QPointF position, double nowMs)
{
    if (pointer != _tracked)
        return;
    (void)nowMs;
    claim(); // a quick tap opens at the up
    _carried.reset();
    if (_sliding && _hooks.release)
        _hooks.release(position);
    reset();
}

void PopupAnchorPress::cancel(int pointer)
{
    if (pointer != _tracked)
        return;
    if (_carried) {
        _carried.reset();
        if (_hooks.cancel)
            _hooks.cancel();
    }
    reset();
}

void PopupAnchorPress::reset()
{
    _tracked.reset();
    _claimed = false;
}
