#pragma once
// Keyboard focus tracking: FocusMovedByKey is on while the user moves the
// focus with the keyboard (Tab, a select key, or an arrow key outside text
// editing) and off after any pointer press, so focus highlights show only
// for keyboard users. RemoteFocusAdapter (placed once at the root) attaches
// the tracker for its lifetime and publishes the remote-control flag.

#include "ui/inherited_scope.h"

#include <QKeySequence>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqml.h>

#include <optional>

class QKeyEvent;

class FocusMovedByKey : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool moved READ moved NOTIFY movedChanged)
public:
    static FocusMovedByKey *instance();
    bool moved() const { return _moved; }
    int attachCount() const { return _count; }

    void attach();
    void detach();

Q_SIGNALS:
    void movedChanged(bool moved);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusMovedByKey() = default;
    void setMoved(bool moved);
    void handleKey(const QKeyEvent &event);
    bool arrowsMoveCaret() const;

    int _count = 0;
    bool _moved = false;
};

// Keys that act as the select key on remotes, keyboards and game pads:
// Select, Enter, the keypad's Enter and game-pad button A. Qt has no key
// code for game-pad buttons; Windows hands button A to the window as the
// virtual key VK_GAMEPAD_A, which `windowsVirtualKey` carries (none on
// other systems, whose native key numbers mean something else).
constexpr quint32 windowsGamepadButtonA = 0xC3;
bool isRemoteSelectKey(int key, std::optional<quint32> windowsVirtualKey = std::nullopt);
bool isRemoteSelectKey(const QKeyEvent &event);

// A Control+key shortcut: fires for that key while Control (and no other
// modifier) is held; key repeats count.
struct ControlSingleActivator {
    int key;
    bool accepts(const QKeyEvent &event) const;
    QKeySequence sequence() const { return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key))); }
};
inline ControlSingleActivator controlSingleActivator(int key) { return {key}; }

class RemoteFocusAdapter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool remoteEnabled READ remoteEnabled WRITE setRemoteEnabled NOTIFY remoteEnabledChanged)
public:
    explicit RemoteFocusAdapter(QQuickItem *parent = nullptr);
    ~RemoteFocusAdapter() override;

    bool remoteEnabled() const { return _remoteEnabled; }
    void setRemoteEnabled(bool enabled);

    // Remote-control mode of the nearest adapter; false outside any.
    static bool isEnabledOf(const QQuickItem *item);

Q_SIGNALS:
    void remoteEnabledChanged();

private:
    bool _remoteEnabled = false;
};
