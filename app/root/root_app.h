#pragma once
// Runs the application root in the host window: the QML engine, the root
// frame (Application.qml) filling the window, and the shell services that
// need the view tree (dialogs, the clipboard, the way back to the first
// route). The start-up sequence calls it once the state container exists;
// the program may start reading the frame's QML before that.

#include <qcoro/qcorotask.h>

#include <memory>

class QQuickWindow;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;

namespace state {
class ProviderContainer;
}

namespace RootTypes {
// Keeps the registration of Velnor.Root (and the modules it uses) in a static build.
void registerTypes();
} // namespace RootTypes

class ApplicationRootLoad;

// The running root: its engine and its frame.
class ApplicationRootRun {
public:
    ~ApplicationRootRun();
    QQuickItem *frame() const { return _frame; }
    QQmlEngine *engine() const { return _engine.get(); }

private:
    friend std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window,
                                                                  std::unique_ptr<ApplicationRootLoad> load);
    std::unique_ptr<QQmlEngine> _engine;
    QQuickItem *_frame = nullptr;
};

// The root's engine with the frame's QML being read ahead: the engine's
// loader thread reads and links the frame's types while the program makes
// its window and reads its data. Nothing is created until the root runs.
class ApplicationRootLoad {
public:
    ApplicationRootLoad();
    ~ApplicationRootLoad();

private:
    friend std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window,
                                                                  std::unique_ptr<ApplicationRootLoad> load);
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQmlComponent> _reading;
};

// Builds the root in `window` around the state container of the global
// state, in the engine of `load` when given (waiting for what it still
// reads); throws when the frame cannot be built.
std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window,
                                                       std::unique_ptr<ApplicationRootLoad> load = nullptr);
