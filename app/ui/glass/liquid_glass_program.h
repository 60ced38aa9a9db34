#pragma once
// The process-wide glass program and the pane suppression of snapshots.
//
// GlassProgram loads the program once per process, asynchronously, on the
// first request made on a renderer that runs fragment programs. Until it is
// there (or when loading failed, or on the software renderer, where no load
// is ever attempted) panes draw their frost. A pane that asked while the
// load ran is called back once, when the program arrives, and repaints.
//
// GlassPanes::Suppression (behind LiquidGlass::withoutPanes) keeps every
// pane from adding glass to the scene while it lives; suppressions nest.

#include <QString>

#include <functional>
#include <optional>

class QQuickWindow;

// The program's two compiled packages (resource paths).
struct GlassShaders {
    QString vertex;
    QString fragment;
};

class GlassProgram {
public:
    enum class State { idle, loading, loaded, failed };
    using Callback = std::function<void()>;

    // The program, or none; registers `callback` under `owner` when a load
    // is still to come on this renderer.
    static const GlassShaders *request(const QQuickWindow *window, const void *owner, Callback callback);
    static void forget(const void *owner);

    static State state();
    static int loadsStarted();
    static int waitingCount();
    // Whether the renderer of `window` runs fragment programs.
    static bool rendererRunsPrograms(const QQuickWindow *window);
    // Where the packages are read from (tests point it at a missing file).
    static void setSourceForTesting(const QString &vertex, const QString &fragment);
    static void resetForTesting();
};

namespace GlassPanes {

int suppression();

// Raises the suppression while alive; every live pane is asked to repaint
// when it is raised and lowered.
class Suppression {
public:
    Suppression();
    ~Suppression();
    Suppression(const Suppression &) = delete;
    Suppression &operator=(const Suppression &) = delete;
};

// Panes register themselves so the suppression can repaint them.
void registerPane(const void *pane, std::function<void()> repaint);
void unregisterPane(const void *pane);

} // namespace GlassPanes
