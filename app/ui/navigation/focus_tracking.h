#pragma once
// Keyboard focus tracking: FocusMovedByKey is on while the user moves the
// focus with the keyboard (Tab, a select key, or an arrow key outside text
// editing) and off after any pointer press, so focus highlights show only
// for keyboard users. RemoteFocusAdapter (placed once at the root) attaches
// the tracker for its lifetime and publishes the remote-control flag.
// FocusPlace finds an item again where it was made anew; FocusKeeper and
// FocusHandOver keep a keyboard user's place where the items it was on are
// made anew or give way (below).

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
    // Key and pointer presses seen while attached: whether the user did
    // anything between two moments.
    quint64 presses() const { return _presses; }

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
    quint64 _presses = 0;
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

// Where an item stands below a top item, so that the item, or the one made
// in its place, is found again: the item itself while it lives and shows,
// else the item at the same place, each step down a child's place among
// its parent's children, or, for the delegate of a list view (whose
// delegates are not kept in the order of their rows), the row's index in
// the view's model.
//
//   FocusPlace place(page, row);  ...  QQuickItem *now = place.find();
class FocusPlace {
public:
    FocusPlace() = default;
    // Empty when `top` does not hold `item`.
    FocusPlace(QQuickItem *top, QQuickItem *item);
    bool isEmpty() const { return _steps.isEmpty() && !_item; }
    QQuickItem *top() const { return _top; }
    // The item it was made for, while that lives and its list view still
    // shows it as a row (not one let go, its row made anew).
    QQuickItem *item() const;
    // Whether `item` lies in a delegate that its list view has let go.
    static bool released(const QQuickItem *item);
    // The item itself while it lives and shows, else the item at its place
    // (a place past a parent's last child is the last child's), or null.
    QQuickItem *find() const;

private:
    struct Step {
        int child = -1; // the child's place among its parent's children
        int row = -1;   // a list view's delegate: its row in the model
    };
    QPointer<QQuickItem> _top, _item;
    QList<Step> _steps;
};

// FocusKeeper keeps a keyboard user's place among items that are made anew:
// the rows of a list rebuilt when its entries change (an edit, a check box
// toggled). While the focus is inside `target`, the keeper remembers where
// (a FocusPlace below the target). When that item goes (destroyed with its
// row, or hidden) and the focus comes to rest on a scope above the target,
// or comes back there after an overlay closed (a dialog whose opener went
// with the old rows), the focus goes to the item at the same place, when one shows there and takes the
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

    // The remembered place below the target (empty: none).
    const FocusPlace &place() const { return _place; }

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
    FocusPlace _place;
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
