#pragma once
// The press on a popup anchor, from pointer down to up, with times handed
// in: it takes only a primary press while no popup of the anchor is open,
// claims it at once (or after 100 ms inside a scrollable, so an early drag
// still scrolls), opens the popup at the claim, and carries the press into
// the popup: once it has moved beyond the slop every move slides over the
// menu and the up picks the row under it.
//
//   PopupAnchorPress press(hooks);
//   press.down(id, pos, Qt::LeftButton, PopupAnchorPress::Device::touch, nowMs);
//   press.move(id, pos, nowMs); press.up(id, pos, nowMs);

#include <QPointF>
#include <Qt>

#include <functional>
#include <optional>

class PopupAnchorPress {
public:
    enum class Device { mouse, touch };
    struct Hooks {
        std::function<bool()> canOpen;         // no press carried, no route, a live button
        std::function<void(QPointF)> open;     // the press is claimed: open the popup
        std::function<void(QPointF)> slide;    // the carried press moved
        std::function<void(QPointF)> release;  // the carried press ended after sliding
        std::function<void()> cancel;          // the carried press was cancelled
    };
    static constexpr int scrollableDelayMs = 100;

    explicit PopupAnchorPress(Hooks hooks) : _hooks(std::move(hooks)) {}

    // 1 logical pixel for a mouse, else the touch slop (18 when none is given).
    static double slopFor(Device device, std::optional<double> touchSlop = std::nullopt);
    // 100 ms inside a scrollable, else 0; set on every build of the anchor.
    void setDelayMs(int ms) { _delayMs = ms; }

    // Whether the pointer is taken; an untaken one stays with the anchor's button.
    bool down(int pointer, QPointF position, Qt::MouseButtons buttons, Device device, double nowMs);
    void move(int pointer, QPointF position, double nowMs);
    void up(int pointer, QPointF position, double nowMs);
    void cancel(int pointer);
    // The delay timer: claims once the delay has passed.
    void advance(double nowMs);

    bool tracking() const { return _tracked.has_value(); }
    bool claimed() const { return _claimed; }
    // The carried press has moved beyond the slop (until the next press).
    bool sliding() const { return _sliding; }
    std::optional<int> carried() const { return _carried; }

private:
    void claim();
    void reset();

    Hooks _hooks;
    int _delayMs = 0;
    std::optional<int> _tracked;
    QPointF _origin;
    double _downMs = 0;
    double _slop = 18;
    bool _claimed = false;
    std::optional<int> _carried;
    bool _sliding = false;
};
