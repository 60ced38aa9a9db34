#pragma once
// The window's keyboard shortcuts, for wherever focus is inside the app:
// Ctrl+W (key repeats included) asks to close the window without exiting
// (the settings are saved and the window hides, even when minimise-on-exit
// is off); Escape without modifiers asks the root navigator to pop its top
// route if it can (nothing without a root navigator). The item is a focus
// scope that holds the focus, so the keys reach it while nothing inside
// takes them.
//
//   WindowShortcuts { WindowHeaderContainer { ...content... } }
//   connectWindowClose(shortcuts, container)   // C++: closing goes to SystemAction::handleClose
//   connect(shortcuts, &WindowShortcuts::homeBackRequested, ...)

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace state {
class ProviderContainer;
}

class WindowShortcuts : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit WindowShortcuts(QQuickItem *parent = nullptr);

Q_SIGNALS:
    // Ctrl+W: `allowExit` is false.
    void closeRequested(bool allowExit);
    // Escape while the root navigator has nothing to pop.
    void homeBackRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Runs SystemAction::handleClose(allowExit) of `container` for each
// `closeRequested(bool)` of `item` (WindowShortcuts, WindowHeaderContainer);
// false when the item has no such signal.
bool connectWindowClose(QObject *item, state::ProviderContainer &container);

// The receiver of connectWindowClose, owned by the item.
class WindowCloseRelay : public QObject {
    Q_OBJECT
public:
    WindowCloseRelay(state::ProviderContainer &container, QObject *parent) : QObject(parent), _container(container) {}

public Q_SLOTS:
    void close(bool allowExit);

private:
    state::ProviderContainer &_container;
};
