#pragma once
// A vertical list whose entries animate in and out when its model changes:
// new entries grow open and fade in, removed entries fade out and collapse
// where they stood, and an entry that comes back while leaving turns around
// from where it is. EntryTransitions keeps one animation controller per key;
// AnimatedEntries shows the entries (and those still leaving) in a column,
// each in an EntryTransition, and with `positioned` gives each row its place
// in the section, a leaving row keeping the corners it had. With `lazy` an
// entry's delegate is made only when the entry comes near the visible part
// of the Flickable that holds the list (within a view's height above or
// below it); until then the entry stands in with the height of the rows
// made so far.
//
//   AnimatedEntries { positioned: true; model: rules   // keys, or objects with a "key"
//       delegate: Component { ListItem { required property var modelData; title: modelData.name } } }

#include "ui/lists/item_position.h"
#include "ui/motion/animation_controller.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QQmlComponent>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// The display-order merge: `next` in order, each entry preceded by the run
// of removed entries (of `old`, absent from `next`) that stood just before
// it; removed entries at the end stay at the end.
template <class E, class K>
std::vector<E> keepLeaving(const std::vector<E> &old, const std::vector<E> &next, const std::function<K(const E &)> &keyOf)
{
    QSet<K> nextKeys;
    for (const E &e : next)
        nextKeys.insert(keyOf(e));
    QHash<K, std::vector<E>> before;
    std::vector<E> pending;
    for (const E &e : old) {
        const K key = keyOf(e);
        if (!nextKeys.contains(key)) {
            pending.push_back(e);
        } else {
            if (!pending.empty())
                before.insert(key, std::move(pending));
            pending = {};
        }
    }
    std::vector<E> result;
    for (const E &e : next) {
        const auto it = before.constFind(keyOf(e));
        if (it != before.constEnd())
            result.insert(result.end(), it->begin(), it->end());
        result.push_back(e);
    }
    result.insert(result.end(), pending.begin(), pending.end());
    return result;
}

// The keyed controllers of an animated list. A key's controller lives from
// its first enter or leave until its leave completes (then it is disposed in
// a later turn of the event loop and `onLeft` is told) or until dispose().
template <class K>
class EntryTransitions {
public:
    explicit EntryTransitions(std::function<void(const K &)> onLeft) : _onLeft(std::move(onLeft)) {}
    ~EntryTransitions() { dispose(); }
    EntryTransitions(const EntryTransitions &) = delete;
    EntryTransitions &operator=(const EntryTransitions &) = delete;

    template <class E>
    std::vector<E> sync(const std::vector<E> &old, const std::vector<E> &next, const std::function<K(const E &)> &keyOf,
                        int durationMs)
    {
        QSet<K> nextKeys, oldKeys;
        for (const E &e : next)
            nextKeys.insert(keyOf(e));
        for (const E &e : old) {
            const K key = keyOf(e);
            if (!_leaving.contains(key))
                oldKeys.insert(key);
        }
        for (const E &e : old) {
            const K key = keyOf(e);
            if (oldKeys.contains(key) && !nextKeys.contains(key))
                leave(key, durationMs);
        }
        for (const E &e : next) {
            const K key = keyOf(e);
            if (oldKeys.contains(key))
                continue;
            _leaving.remove(key);
            AnimationController *c = _controllers.value(key);
            if (!c)
                c = create(key, 0);
            c->setDuration(durationMs);
            c->forward();
        }
        return keepLeaving<E, K>(old, next, keyOf);
    }

    void leave(const K &key, int durationMs)
    {
        if (_leaving.contains(key))
            return;
        _leaving.insert(key);
        AnimationController *c = _controllers.value(key);
        if (!c)
            c = create(key, 1);
        c->setDuration(durationMs);
        c->reverse();
    }

    bool isLeaving(const K &key) const { return _leaving.contains(key); }
    AnimationController *animationOf(const K &key) const { return _controllers.value(key); }
    ItemPosition::Value positionOf(const K &key) const { return _positions.value(key, ItemPosition::Middle); }

    // Keys that are not leaving get their places; leaving keys keep theirs.
    void place(const std::vector<K> &keys)
    {
        std::vector<K> present;
        for (const K &key : keys) {
            if (!_leaving.contains(key))
                present.push_back(key);
        }
        for (size_t i = 0; i < present.size(); ++i)
            _positions.insert(present[i], ItemPosition::at(int(i), int(present.size())));
    }

    void dispose()
    {
        for (AnimationController *c : std::as_const(_controllers))
            delete c;
        for (AnimationController *c : std::as_const(_retired))
            delete c;
        _disposed += int(_controllers.size() + _retired.size());
        _controllers.clear();
        _retired.clear();
        _alive.reset();
    }

    int controllerCount() const { return int(_controllers.size()); }
    // How many controllers were deleted (each exactly once).
    int disposed() const { return _disposed; }

private:
    AnimationController *create(const K &key, double value)
    {
        auto *c = new AnimationController;
        c->setValue(value);
        _controllers.insert(key, c);
        if (!_alive)
            _alive = std::make_shared<bool>(true);
        std::weak_ptr<bool> alive = _alive;
        QObject::connect(c, &AnimationController::statusChanged, c, [this, c, key, alive](AnimationController::Status s) {
            if (s != AnimationController::Status::dismissed || !_leaving.contains(key))
                return;
            _leaving.remove(key);
            _controllers.remove(key);
            _retired.insert(c);
            // Later: the controller is still emitting. Nothing happens when
            // the transitions are gone by then (they disposed it already).
            QMetaObject::invokeMethod(
                c,
                [this, c, key, alive] {
                    if (alive.expired() || !_retired.remove(c))
                        return;
                    delete c;
                    ++_disposed;
                    _positions.remove(key);
                    if (_onLeft)
                        _onLeft(key);
                },
                Qt::QueuedConnection);
        });
        return c;
    }

    std::function<void(const K &)> _onLeft;
    QHash<K, AnimationController *> _controllers;
    QSet<AnimationController *> _retired; // left, disposed in a later turn
    QSet<K> _leaving;
    QHash<K, ItemPosition::Value> _positions;
    std::shared_ptr<bool> _alive;
    int _disposed = 0;
};

// One entry of an animated list: opens its height (ease-in-out cubic) and
// fades in over the second half; leaving, it fades out over the first half
// and collapses; it takes no pointer input while leaving.
class EntryTransition : public ItemPositionProvider {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by AnimatedEntries.")
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)
    Q_PROPERTY(double value READ value NOTIFY changed)
public:
    EntryTransition(const QString &key, QQuickItem *parent = nullptr);
    // Lets go of the entry's signals first: the entry is destroyed by the
    // base class, after this part, and may still report a new height.
    ~EntryTransition() override;
    QString key() const { return _key; }
    bool leaving() const { return _leaving; }
    void setLeaving(bool leaving);
    void setController(AnimationController *controller);
    double value() const;
    double sizeFactor() const;
    double fade() const;
    QQuickItem *entry() const { return _entry; }
    void setEntry(QQuickItem *entry);
    // The height it stands in with while it has no entry.
    void setPlaceholderHeight(double height);

Q_SIGNALS:
    void changed();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    // The entry's height is scaled here, not followed as a plain provider does.
    void itemChange(ItemChange change, const ItemChangeData &data) override { QQuickItem::itemChange(change, data); }

private:
    void apply();
    QString _key;
    bool _leaving = false;
    QPointer<AnimationController> _controller;
    QMetaObject::Connection _connection;
    QPointer<QQuickItem> _entry;
    double _placeholderHeight = 0;
};

class AnimatedEntries : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QQmlComponent *delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(bool positioned READ positioned WRITE setPositioned NOTIFY positionedChanged)
    Q_PROPERTY(int displayedCount READ displayedCount NOTIFY displayedChanged)
    Q_PROPERTY(bool lazy READ lazy WRITE setLazy NOTIFY lazyChanged)
public:
    static constexpr int durationMs = 300;

    explicit AnimatedEntries(QQuickItem *parent = nullptr);
    ~AnimatedEntries() override;

    QVariantList model() const { return _model; }
    void setModel(const QVariantList &model);
    QQmlComponent *delegate() const { return _delegate; }
    void setDelegate(QQmlComponent *delegate);
    bool positioned() const { return _positioned; }
    void setPositioned(bool positioned);
    int displayedCount() const { return int(_displayed.size()); }
    bool lazy() const { return _lazy; }
    void setLazy(bool lazy);
    // How many of the displayed entries have their delegate made.
    int builtCount() const;
    Q_INVOKABLE QStringList displayedKeys() const;
    Q_INVOKABLE EntryTransition *transitionOf(const QString &key) const { return _items.value(key); }
    EntryTransitions<QString> &transitions() { return _transitions; }

    struct Entry {
        QString key;
        QVariant data;
    };
    static QString keyOf(const QVariant &value);

Q_SIGNALS:
    void modelChanged();
    void delegateChanged();
    void positionedChanged();
    void displayedChanged();
    void lazyChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private Q_SLOTS:
    void viewportMoved() { polish(); }

private:
    void handleLeft(const QString &key);
    void rebuild();
    void placeEntries();
    EntryTransition *make(const Entry &entry);
    void buildEntry(EntryTransition *item, const Entry &entry);
    // Lays the entries out from the top; gives the total height.
    double layOut();
    // Lazily: makes the delegates of the entries near the view; whether it made any.
    bool buildNearView();
    QQuickItem *viewport();
    QVariantList _model;
    QPointer<QQmlComponent> _delegate;
    bool _positioned = false;
    bool _complete = false;
    bool _lazy = false;
    // The Flickable followed for `lazy`, once found.
    QPointer<QQuickItem> _viewport;
    // The height an entry without its delegate stands in with.
    double _rowEstimate = 56;
    std::vector<Entry> _displayed;
    QHash<QString, EntryTransition *> _items;
    EntryTransitions<QString> _transitions;
};
