#pragma once
// Runs the application root in the host window: the QML engine, the root
// frame (Application.qml) filling the window, and the shell services that
// need the view tree (dialogs, the clipboard, the way back to the first
// route). The start-up sequence calls it once the state container exists.

#include <qcoro/qcorotask.h>

#include <memory>

class QQuickWindow;
class QQmlEngine;
class QQuickItem;

namespace state {
class ProviderContainer;
}

namespace RootTypes {
// Keeps the registration of Velnor.Root (and the modules it uses) in a static build.
void registerTypes();
} // namespace RootTypes

// The running root: its engine and its frame.
class ApplicationRootRun {
public:
    ~ApplicationRootRun();
    QQuickItem *frame() const { return _frame; }
    QQmlEngine *engine() const { return _engine.get(); }

private:
    friend std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window);
    std::unique_ptr<QQmlEngine> _engine;
    QQuickItem *_frame = nullptr;
};

// Builds the root in `window` around the state container of the global
// state; throws when the frame cannot be built.
std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window);
