/*
 * Links the header's buttons to the window. Construction registers the pin glyph, subscribes to
 * the caption state and starts a first sync; later state changes reach QML as one signal shared by
 * the three properties. The actions run as coroutines whose tasks are dropped, so the methods can
 * return before the window has acted.
 */
#include "ui/window/window_header_controller.h"

#include "common/print.h"
#include "ui/icons/glyph_icon.h"

namespace {

// Runs a window action; its failure ends the action and is logged.
QCoro::Task<void> guarded(QCoro::Task<void> action)
{
    try {
        // The action is a by-value parameter, so the coroutine frame owns it while suspended.
        // Callers drop the outer task, so an exception leaving it would go unnoticed.
        co_await std::move(action);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Window action failed: ") + error.what());
    }
}

// The pin of the header's pin button: a push pin leaning to the left.
const Glyph &pinGlyph()
{
    // The registry is given this object's address, so it has to be a static that outlives every
    // controller.
    static const Glyph glyph = [] {
        Glyph g;
        g.name = QStringLiteral("pin");
        g.parts = {std::make_shared<GlyphPolyline>(GlyphRole::body, false,
                                                   QList<GlyphVertex>{{15.42, 3.5, 1.5},
                                                                      {20.5, 8.58, 1.5},
                                                                      {15.73, 13.35, 1.4},
                                                                      {14.94, 19.55, 1.0},
                                                                      {4.45, 9.06, 1.0},
                                                                      {10.65, 8.27, 1.4}},
                                                   true),
                   std::make_shared<GlyphPolyline>(GlyphRole::line, false,
                                                   QList<GlyphVertex>{{9.7, 14.3}, {3.5, 20.5}}, false)};
        return g;
    }();
    return glyph;
}

} // namespace

WindowHeaderController::WindowHeaderController(QObject *parent)
    : QObject(parent), _caption(std::make_unique<WindowCaptionController>(desktopWindow()))
{
    if (!GlyphRegistry::find(QStringLiteral("pin")))
        GlyphRegistry::add(QStringLiteral("pin"), &pinGlyph());
    // Set before sync() starts, so that a change found by the first sync is signalled too.
    _caption->onChanged = [this](const WindowCaptionState &) { Q_EMIT captionChanged(); };
    guarded(_caption->sync());
}

WindowHeaderController::~WindowHeaderController() { _caption->dispose(); }

void WindowHeaderController::togglePin() { guarded(_caption->togglePin()); }
void WindowHeaderController::toggleMaximized() { guarded(_caption->toggleMaximized()); }
void WindowHeaderController::minimize() { guarded(desktopWindow().minimize()); }
void WindowHeaderController::startDragging() { guarded(desktopWindow().startDragging()); }
