#pragma once
// Keyboard focus tracking: FocusMovedByKey is on while the user moves the
// focus with the keyboard (Tab, a select key, or an arrow key outside text
// editing) and off after any pointer press, so focus highlights show only
// for keyboard users. RemoteFocusAdapter (placed once at the root) attaches
// the tracker for its lifetime and publishes the remote-control flag.
// FocusKeeper and FocusHandOver keep a keyboard user's place where the
// items it was on are made anew or give way (below).

#include "ui/inherited_scope.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqml.h>

#include <optional>

class QKeyEvent;
class QQuickWindow;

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

// FocusKeeper keeps a keyboard user's place among items that are made anew:
// the rows of a list rebuilt when its entries change (an edit, a check box
// toggled). While the focus is inside `target`, the keeper remembers where,
// as the path of child places from the target down to the focused item.
// When that item goes (destroyed with its row, or hidden) and the focus
// comes to rest on a scope above the target, or comes back there after an
// overlay closed (a dialog whose opener went with the old rows), the focus
// goes to the item at the same place, when one shows there and takes the
// focus. A move of the focus elsewhere on the target's page forgets the
// place; the keeper acts only while the focus is moved by keys.
//
//   FocusKeeper { target: list }
//
// FocusHandOver does the same for controls that stand in for one another in
// one place, one showing at a time (Connect, a spinner while it works, then
// Disconnect): the focus of the one that gives way goes on to the one that
// shows.
//
//   FocusHandOver { items: [connect, spinner, disconnect] }

class FocusKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
public:
    explicit FocusKeeper(QObject *parent = nullptr);

    QQuickItem *target() const { return _target; }
    void setTarget(QQuickItem *target);

    // The remembered place, as child indices from the target (empty: none).
    const QList<int> &place() const { return _place; }

Q_SIGNALS:
    void targetChanged();

private:
    void watchWindow();
    void focusMoved();
    void restore();
    bool resting(const QQuickItem *focus) const;

    QPointer<QQuickItem> _target;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _windowChange, _focusChange;
    QList<int> _place;
    bool _restoring = false;
};

class FocusHandOver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
public:
    explicit FocusHandOver(QObject *parent = nullptr);

    QVariantList items() const;
    void setItems(const QVariantList &items);
    // One of the items held the focus when it last moved.
    bool holds() const { return _holds; }

Q_SIGNALS:
    void itemsChanged();

private:
    void watchWindow();
    void focusMoved();
    void handOn();
    bool ours(const QQuickItem *item) const;

    QList<QPointer<QQuickItem>> _items;
    QList<QMetaObject::Connection> _itemConnections;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _focusChange;
    bool _holds = false;
};
