/*
 * Keeps one clipped wrapper per key and stacks the wrappers in a column, so that rows open, close
 * and move as the model changes. setModel() merges the new model with the rows on screen,
 * rebuild() makes, updates and deletes wrappers to match, and updatePolish() stacks them. An
 * animation step changes a wrapper's implicit height, which asks for another polish. When a row
 * has finished leaving, handleLeft() drops it and rebuilds. In lazy mode wrappers begin as
 * placeholders and get their delegate's item near the viewport.
 */
#include "ui/lists/animated_entries.h"

#include "ui/theme/theme_scope.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

namespace {
// Progress of x within a..b, held to 0..1; a and b must differ.
double entrySpan(double a, double b, double x) { return std::clamp((x - a) / (b - a), 0.0, 1.0); }
} // namespace

EntryTransition::EntryTransition(const QString &key, QQuickItem *parent) : ItemPositionProvider(parent), _key(key)
{
    // While the height is animated the wrapper is shorter than its entry, and the overflow must
    // not paint over the next row.
    setClip(true);
}

void EntryTransition::setLeaving(bool leaving)
{
    if (leaving == _leaving)
        return;
    _leaving = leaving;
    // No pointer input while leaving (see childMouseEventFilter). The entry
    // stays enabled: it keeps its look, and its keyboard focus, while it goes.
    setFiltersChildMouseEvents(leaving);
    Q_EMIT changed();
}

// While leaving, presses, touches and hovers meant for the entry end here;
// the lists around it have filtered them already, so a drag that starts on
// a leaving row still scrolls.
bool EntryTransition::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    if (!_leaving)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        return true;
    default:
        return false;
    }
}

EntryTransition::~EntryTransition()
{
    // buildEntry() makes the entry a child object, which is destroyed after this body; cutting its
    // connections first keeps late height changes from reaching apply().
    if (_entry)
        disconnect(_entry, nullptr, this, nullptr);
    disconnect(_connection);
}

void EntryTransition::setController(AnimationController *controller)
{
    // layOut() calls this for each row on each pass, so an unchanged controller must cost nothing.
    if (controller == _controller)
        return;
    disconnect(_connection);
    _controller = controller;
    if (controller)
        _connection = connect(controller, &AnimationController::valueChanged, this, &EntryTransition::apply);
    apply();
}

// Without a controller the entry counts as fully open.
double EntryTransition::value() const { return _controller ? _controller->value() : 1.0; }
double EntryTransition::sizeFactor() const { return Curves::easeInOutCubic(std::clamp(value(), 0.0, 1.0)); }
// Opacity stays 0 for the first half, while the room opens, then rises: a value of 0.75 gives 0.5.
double EntryTransition::fade() const { return entrySpan(0.5, 1.0, value()); }

void EntryTransition::setEntry(QQuickItem *entry)
{
    _entry = entry;
    if (entry) {
        entry->setParentItem(this);
        // Both heights are followed because apply() falls back to the plain height when the
        // implicit one is 0.
        connect(entry, &QQuickItem::implicitHeightChanged, this, &EntryTransition::apply);
        connect(entry, &QQuickItem::heightChanged, this, &EntryTransition::apply);
    }
    apply();
}

void EntryTransition::setPlaceholderHeight(double height)
{
    if (height == _placeholderHeight)
        return;
    _placeholderHeight = height;
    // With an entry in place its own height counts, so the new placeholder is only stored.
    if (!_entry)
        apply();
}

void EntryTransition::apply()
{
    double h = _placeholderHeight;
    if (_entry) {
        h = _entry->implicitHeight() > 0 ? _entry->implicitHeight() : _entry->height();
        _entry->setWidth(width());
        _entry->setOpacity(fade());
    }
    // The list stacks rows by implicit height, so this is what moves the rows below: a 48 high
    // entry at a size factor of 0.25 takes 12.
    setImplicitHeight(h * sizeFactor());
    Q_EMIT changed();
}

void EntryTransition::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (_entry && newGeometry.width() != oldGeometry.width())
        _entry->setWidth(newGeometry.width());
}

// ---------------------------------------------------------------------------

AnimatedEntries::AnimatedEntries(QQuickItem *parent)
    : QQuickItem(parent), _transitions([this](const QString &key) { handleLeft(key); })
{
}

AnimatedEntries::~AnimatedEntries() { _transitions.dispose(); }

QString AnimatedEntries::keyOf(const QVariant &value)
{
    // A map is identified by its "key" value, anything else by its text, so the number 7 has the
    // key "7". Keys must be unique, as _items holds one wrapper per key.
    const QVariantMap map = value.toMap();
    if (!map.isEmpty())
        return map.value(QStringLiteral("key")).toString();
    return value.toString();
}

QStringList AnimatedEntries::displayedKeys() const
{
    QStringList keys;
    for (const Entry &e : _displayed)
        keys << e.key;
    return keys;
}

void AnimatedEntries::setModel(const QVariantList &model)
{
    _model = model;
    Q_EMIT modelChanged();
    std::vector<Entry> next;
    for (const QVariant &v : model)
        next.push_back(Entry{keyOf(v), v});
    // Before completion the model is taken over as it stands, without a sync, and
    // componentComplete() builds the rows.
    if (!_complete) {
        _displayed = std::move(next);
        return;
    }
    const std::function<QString(const Entry &)> key = [](const Entry &e) { return e.key; };
    _displayed = _transitions.sync<Entry>(_displayed, next, key, ThemeScope::motionDuration(this, durationMs));
    // Data of present entries follows the model.
    for (Entry &e : _displayed) {
        // A leaving entry has no match in the new model and keeps its last data while it closes.
        for (const Entry &n : next) {
            if (n.key == e.key)
                e.data = n.data;
        }
    }
    rebuild();
}

void AnimatedEntries::setDelegate(QQmlComponent *delegate)
{
    if (delegate == _delegate)
        return;
    _delegate = delegate;
    Q_EMIT delegateChanged();
    if (_complete) {
        // Wrappers hold objects of the old delegate, so they are all made anew. The animations
        // belong to _transitions, and rebuild() attaches them again.
        qDeleteAll(_items);
        _items.clear();
        rebuild();
    }
}

void AnimatedEntries::setPositioned(bool positioned)
{
    if (positioned == _positioned)
        return;
    _positioned = positioned;
    Q_EMIT positionedChanged();
    placeEntries();
    polish();
}

void AnimatedEntries::componentComplete()
{
    QQuickItem::componentComplete();
    // The first build waits until here, when QML has set the initial properties, so that rows are
    // not built with a partial setup.
    _complete = true;
    rebuild();
}

void AnimatedEntries::setLazy(bool lazy)
{
    if (lazy == _lazy)
        return;
    _lazy = lazy;
    Q_EMIT lazyChanged();
    polish();
}

int AnimatedEntries::builtCount() const
{
    int built = 0;
    for (const Entry &e : _displayed) {
        const EntryTransition *item = _items.value(e.key);
        built += item && item->entry() ? 1 : 0;
    }
    return built;
}

EntryTransition *AnimatedEntries::make(const Entry &entry)
{
    auto *item = new EntryTransition(entry.key, this);
    // Lazily the delegate waits until the entry comes near the view.
    if (_lazy)
        item->setPlaceholderHeight(_rowEstimate);
    else
        buildEntry(item, entry);
    // Several rows may change height in one frame; polish() gathers these changes into a single
    // layout pass.
    connect(item, &QQuickItem::implicitHeightChanged, this, [this] { polish(); });
    return item;
}

void AnimatedEntries::buildEntry(EntryTransition *item, const Entry &entry)
{
    if (_delegate) {
        // The creation context lets the delegate see the ids and properties of the place where it
        // was written.
        QQmlContext *context = _delegate->creationContext() ? _delegate->creationContext() : qmlContext(this);
        QObject *object = _delegate->beginCreate(context);
        if (auto *quick = qobject_cast<QQuickItem *>(object)) {
            QVariantMap initial;
            // Only properties the delegate has are passed on. They are set between beginCreate()
            // and completeCreate(), which also satisfies required properties before completion
            // handlers run.
            if (quick->metaObject()->indexOfProperty("modelData") >= 0)
                initial.insert(QStringLiteral("modelData"), entry.data);
            if (quick->metaObject()->indexOfProperty("entryKey") >= 0)
                initial.insert(QStringLiteral("entryKey"), entry.key);
            _delegate->setInitialProperties(quick, initial);
            quick->setParent(item); // goes with its transition
            // Parented before completion, so the row can already find the items above it when its
            // completion handlers run.
            quick->setParentItem(item);
            _delegate->completeCreate();
            item->setEntry(quick);
        } else if (object) {
            // A begun creation has to be completed even for an object that is not an item and is
            // deleted at once.
            _delegate->completeCreate();
            delete object;
        }
    }
}

void AnimatedEntries::rebuild()
{
    QSet<QString> keys;
    for (const Entry &e : _displayed) {
        keys.insert(e.key);
        EntryTransition *item = _items.value(e.key);
        if (!item) {
            item = make(e);
            _items.insert(e.key, item);
        } else if (item->entry() && item->entry()->metaObject()->indexOfProperty("modelData") >= 0) {
            // The check above matters because setProperty() on an undeclared name would add a
            // dynamic property.
            item->entry()->setProperty("modelData", e.data);
        }
        item->setController(_transitions.animationOf(e.key));
        item->setLeaving(_transitions.isLeaving(e.key));
    }
    for (auto it = _items.begin(); it != _items.end();) {
        if (!keys.contains(it.key())) {
            // The entry is a child object of its wrapper and is deleted with it.
            delete it.value();
            it = _items.erase(it);
        } else {
            ++it;
        }
    }
    // Places are given as the entries change, outside the polish pass.
    placeEntries();
    Q_EMIT displayedChanged();
    polish();
}

void AnimatedEntries::handleLeft(const QString &key)
{
    for (const QVariant &v : std::as_const(_model)) {
        if (keyOf(v) == key)
            return; // back again meanwhile
    }
    // Until now the leaving entry was in _displayed but no longer in _model; with it gone from
    // both, rebuild() deletes its wrapper.
    _displayed.erase(std::remove_if(_displayed.begin(), _displayed.end(), [&](const Entry &e) { return e.key == key; }),
                     _displayed.end());
    rebuild();
}

void AnimatedEntries::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width affects the rows. Their total height is a result of the layout, so reacting
    // to it would ask for needless passes.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void AnimatedEntries::placeEntries()
{
    if (!_positioned)
        return;
    std::vector<QString> keys;
    for (const Entry &e : _displayed)
        keys.push_back(e.key);
    // The whole order is handed over before any position is read back.
    _transitions.place(keys);
    for (const Entry &e : _displayed) {
        if (EntryTransition *item = _items.value(e.key))
            item->setItemPosition(_transitions.positionOf(e.key));
    }
}

// Rows made in a pass can differ from their estimated height and bring others near the view, hence
// the repeated layout. The limit of eight passes bounds the work per polish, and also ends the
// loop when the delegate yields no item, since such a row is tried again in each pass.
void AnimatedEntries::updatePolish()
{
    double height = layOut();
    // Each pass makes the rows near the view; the rows made may move the
    // others, so the places are given again until the view is covered.
    for (int pass = 0; _lazy && pass < 8 && buildNearView(); ++pass)
        height = layOut();
    setImplicitHeight(height);
}

double AnimatedEntries::layOut()
{
    double y = 0;
    for (const Entry &e : _displayed) {
        EntryTransition *item = _items.value(e.key);
        if (!item)
            continue;
        item->setController(_transitions.animationOf(e.key));
        item->setLeaving(_transitions.isLeaving(e.key));
        item->setPosition(QPointF(0, y));
        // The width goes first because a row with wrapped text may change its implicit height with
        // it. Rows of 40, 20 (half open) and 40 then start at 0, 40 and 60, and the total is 100.
        item->setWidth(width());
        item->setHeight(item->implicitHeight());
        y += item->implicitHeight();
    }
    return y;
}

QQuickItem *AnimatedEntries::viewport()
{
    // Only a found Flickable is remembered; without one the search runs again on the next call, so
    // a list placed into one later still finds it.
    if (_viewport)
        return _viewport;
    for (QQuickItem *up = parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        _viewport = up;
        // QQuickFlickable has no public C++ header, so its type is tested by name and its signals
        // are connected by string.
        connect(up, SIGNAL(contentYChanged()), this, SLOT(viewportMoved()));
        connect(up, SIGNAL(contentHeightChanged()), this, SLOT(viewportMoved()));
        connect(up, &QQuickItem::heightChanged, this, &AnimatedEntries::viewportMoved);
        break;
    }
    return _viewport;
}

bool AnimatedEntries::buildNearView()
{
    // Outside a Flickable every row is near.
    QQuickItem *view = viewport();
    // The band reaches one view height above and below the view. For a view 600 high, scrolled by
    // 1000 with this list at the top of the content, it spans 400 to 2200 in list coordinates.
    const QRectF nearView = view ? view->mapRectToItem(this, QRectF(0, -view->height(), view->width(), 3 * view->height()))
                             : QRectF(0, -1e9, 1, 2e9);
    bool built = false;
    for (const Entry &e : _displayed) {
        EntryTransition *item = _items.value(e.key);
        if (!item || item->entry())
            continue;
        if (item->y() + item->height() < nearView.top() || item->y() > nearView.bottom())
            continue;
        buildEntry(item, e);
        // The latest row made sets the estimate for those still waiting.
        if (const QQuickItem *row = item->entry())
            _rowEstimate = row->implicitHeight() > 0 ? row->implicitHeight() : row->height();
        built = true;
    }
    if (built) {
        // The rows still waiting take the height of those made.
        for (const Entry &e : _displayed)
            if (EntryTransition *item = _items.value(e.key); item && !item->entry())
                item->setPlaceholderHeight(_rowEstimate);
        placeEntries();
    }
    // True makes updatePolish() lay out again, as both the new rows and the changed placeholders
    // may have moved the others.
    return built;
}
