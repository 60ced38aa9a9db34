#pragma once
// An on-screen keyboard moved by hand. While it lives it stands in for the
// platform's input context, so QInputMethod reports its rectangle and
// visibility and emits their change signals as a real panel would.

#include <QRectF>

#include <memory>

class SimulatedKeyboard {
public:
    SimulatedKeyboard();
    ~SimulatedKeyboard();
    SimulatedKeyboard(const SimulatedKeyboard &) = delete;
    SimulatedKeyboard &operator=(const SimulatedKeyboard &) = delete;

    // Shows the panel at `rect` (window coordinates).
    void show(const QRectF &rect);
    // Hides the panel; like most platforms it keeps reporting its last
    // rectangle.
    void hide();

private:
    struct Context;
    std::unique_ptr<Context> _context;
};
