#pragma once
// The app's entry point inside the runner's process: installs the
// preferences store and the error hook, installs the window's frame
// scheduler, and runs the guarded start; a failure puts the start-up error
// screen into the window.

#include "startup/bootstrap.h"

#include <QString>

#include <functional>
#include <memory>

class QQuickWindow;

// What the host gives the app; an empty function means the host has none.
struct AppHost {
    QQuickWindow *window = nullptr;
    // Ends the process at once with the code.
    std::function<void(int code)> exitProcess;
    // Window::init with the stored window settings (the window stays hidden).
    std::function<QCoro::Task<void>(WindowProps)> initWindow;
    // Window::showInitFailure: 680 by 580, centred, normal title bar, shown
    // and focused; its close runs `exitAction`.
    std::function<void(std::function<void()> exitAction)> showInitFailure;
    // Runs the application root around the container.
    std::function<QCoro::Task<void>(state::ProviderContainer &)> runApplication;
    // Platform facts for Bootstrap.
    std::function<std::optional<std::uint32_t>()> accentColor;
    // The accent-colour plug-in's answer to "getCorePalette".
    std::function<Json()> corePalette;
    std::function<Brightness()> platformBrightness;
};

// Runs the start routine; returns at once (the work goes on in the event loop).
void startApp(AppHost host);

// Ends the app as asked from outside (a signal, the session's end): through
// the exit sequence once the state container exists, as the tray's Exit does;
// through the error screen's exit after a failed start; at once with 0 before
// there is anything to clean up. Completes when the exit is done, which in the
// product ends the process first.
QCoro::Task<void> exitOnRequest();
