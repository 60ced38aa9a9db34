#pragma once
// MediaScope publishes the bottom view padding and the bottom view inset
// (the on-screen keyboard) to a subtree. The root scope follows the input
// method's keyboard when `followInputMethod` is set; any scope below may
// set its own values (tests set them by hand), and a scope without values
// of its own passes on those of the scope above.
//
// KeyboardInsetHold is such a scope around a page: while the page is not
// the current one (covered by a sheet or dialog; a plain page of a
// navigator, such as the home, while another route is on top of it) it
// keeps the inset it had,
// as long as the keyboard would only make it larger, so the covered page
// does not relayout while the keyboard rises. The focus moving into the
// page releases the hold at once. PageActivityScope tells whether a page
// counts as active (absent: active).

#include "ui/inherited_scope.h"
#include "ui/navigation/route_motion.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Route;

class MediaScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double bottomPadding READ bottomPadding WRITE setBottomPadding NOTIFY mediaChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY mediaChanged)
    Q_PROPERTY(bool followInputMethod READ followInputMethod WRITE setFollowInputMethod NOTIFY followChanged)
public:
    explicit MediaScope(QQuickItem *parent = nullptr);

    double bottomPadding() const;
    void setBottomPadding(double padding);
    double bottomInset() const;
    void setBottomInset(double inset);
    bool followInputMethod() const { return _follow; }
    void setFollowInputMethod(bool follow);

    static MediaScope *of(const QQuickItem *item) { return nearestScope<MediaScope>(item); }
    // The pair in force at `item` (zero outside any scope).
    static KeyboardInset::Pair pairOf(const QQuickItem *item);

Q_SIGNALS:
    void mediaChanged();
    void followChanged();

protected:
    // The pair this scope publishes, before its own overrides.
    virtual KeyboardInset::Pair published();
    KeyboardInset::Pair inherited() const;
    void publish();
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void readInputMethod();
    std::optional<double> _padding, _inset;
    double _imeInset = 0;
    bool _follow = false;
    ScopeTracker *_tracker = nullptr;
    QMetaObject::Connection _parentConnection, _imeConnection;
    KeyboardInset::Pair _last;
};

class PageActivityScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit PageActivityScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    bool active() const { return _active; }
    void setActive(bool active);
    // The nearest scope's flag; true without one.
    static bool isActiveOf(const QQuickItem *item);

Q_SIGNALS:
    void activeChanged();

private:
    bool _active = true;
};

class KeyboardInsetHold : public MediaScope {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holding READ holding NOTIFY mediaChanged)
public:
    explicit KeyboardInsetHold(QQuickItem *parent = nullptr);
    bool holding() const { return _held.has_value(); }
    // Looks at the route, the focus and the live media again.
    void refresh();

protected:
    KeyboardInset::Pair published() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    bool focusInside() const;
    bool active() const;
    void track();
    std::optional<KeyboardInset::Pair> _held;
    KeyboardInset::Pair _lastPair;
    bool _computing = false;
    ScopeTracker *_routeTracker = nullptr;
    ScopeTracker *_navigatorTracker = nullptr;
    ScopeTracker *_activityTracker = nullptr;
    QMetaObject::Connection _routeConnection, _navigatorConnection, _activityConnection, _focusConnection;
};
