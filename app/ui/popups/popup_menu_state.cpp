/*
 * Runs a menu's levels on a single unfold value that belongs to the top level. Opening records a
 * step and springs the value from 0 to 1; folding springs it back to 0 and drops the step only
 * when the spring ends. Until then the folding level stays in the list, so a header press can turn
 * it round by clearing the flag and springing to 1 again.
 */
#include "ui/popups/popup_menu_state.h"

#include <algorithm>

namespace {
// The unfold progress may overshoot with the spring.
constexpr double kUnfoldBound = 1e6;
} // namespace

PopupMenuState::PopupMenuState(QObject *parent) : QObject(parent), _unfold(this, -kUnfoldBound, kUnfoldBound)
{
    _unfold.setValue(1);
    connect(&_unfold, &AnimationController::animatingChanged, this, [this] {
        if (_starting || _unfold.isAnimating() || !_done)
            return;
        // Emptied before the call, so a completion that moves the value or starts another spring
        // cannot run itself twice.
        std::exchange(_done, nullptr)();
    });
}

void PopupMenuState::setItems(std::vector<CommonPopupMenuItem> items)
{
    _items = std::move(items);
    Q_EMIT levelsChanged();
}

double PopupMenuState::arrowTurns() const { return std::clamp(0.25 * _unfold.value(), 0.0, 1.0); }

// Stays 0 up to 0.05 and is complete at 0.4; at 0.225 it is 0.175 / 0.35 = 0.5.
double PopupMenuState::itemsOpacity() const { return std::clamp((_unfold.value() - 0.05) / 0.35, 0.0, 1.0); }

void PopupMenuState::springTo(const SpringDescription &spring, double target, std::function<void()> done)
{
    // The replaced spring's completion is dropped first, so an interrupted fold never removes its
    // level.
    _done = nullptr;
    _starting = true;
    _unfold.animateWith(std::make_unique<SpringSimulation>(spring, _unfold.value(), target, _unfold.velocity()));
    _starting = false;
    if (_unfold.isAnimating())
        _done = std::move(done);
    else
        done();
}

void PopupMenuState::push(int row, std::optional<QRectF> rowRect)
{
    if (onUnfold)
        onUnfold();
    _folding = false;
    _steps.push_back(MenuStep::of(row, rowRect));
    Q_EMIT levelsChanged();
    _unfold.setValue(0);
    unfoldTop();
}

void PopupMenuState::unfoldTop()
{
    springTo(SpringDescription::withDurationAndBounce(0.42, 0.15), 1, [this] {
        if (!_folding)
            _unfold.setValue(1);
    });
}

void PopupMenuState::pop()
{
    if (_steps.empty() || _folding)
        return;
    _folding = true;
    Q_EMIT levelsChanged();
    springTo(SpringDescription::withDurationAndBounce(0.34), 0, [this] {
        if (!_folding)
            return;
        _folding = false;
        const MenuStep step = _steps.back();
        _steps.pop_back();
        // The step is already gone, so the row index refers to the level that is now on top.
        if (onFoldEnded)
            onFoldEnded(step.row);
        _unfold.setValue(1);
        Q_EMIT levelsChanged();
    });
}

void PopupMenuState::toggleTop()
{
    if (_folding) {
        _folding = false;
        Q_EMIT levelsChanged();
        unfoldTop();
        return;
    }
    pop();
}

bool PopupMenuState::allowsBack()
{
    if (levels().size() <= 1)
        return true;
    pop();
    return false;
}
