/*
 * Presents a barrier to assistive technology as a button without handling pointer input. The item
 * keeps the label, hint and clip, copies the two texts to its attached accessible object, and
 * follows the barrier's size through layOut(). The accessible interface reads the item's current
 * values on each query and sends its press action to tap(), which runs the callback given at
 * construction.
 */
#include "ui/navigation/barrier_semantics.h"

#include "ui/item_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

namespace {

// The barrier as assistive technology reads it: a button named by the
// barrier's label, over the barrier's area less its clip, whose press action
// carries the tap hint as its description.
class BarrierSemanticsAccessible : public ItemButtonAccessible {
public:
    explicit BarrierSemanticsAccessible(BarrierSemantics *item) : ItemButtonAccessible(item) {}

    // The cast holds because the factory builds this interface only for a BarrierSemantics.
    BarrierSemantics *item() const { return static_cast<BarrierSemantics *>(object()); }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return item()->label();
        case QAccessible::Description:
        case QAccessible::Help:
            return item()->tapHint();
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const BarrierSemantics *b = item();
        // An area clipped away to nothing has zero size from layOut() and so reads as invisible
        // here.
        state.invisible = !b->isVisible() || b->width() <= 0 || b->height() <= 0 || !b->window()
                          || !b->window()->isVisible();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QString localizedActionDescription(const QString &name) const override
    {
        return name == pressAction() ? item()->tapHint() : QString();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            item()->tap();
    }
};

QAccessibleInterface *barrierSemanticsAccessibleFactory(const QString &, QObject *object)
{
    if (auto *item = qobject_cast<BarrierSemantics *>(object))
        return new BarrierSemanticsAccessible(item);
    // Null leaves other objects to the remaining accessibility factories.
    return nullptr;
}

} // namespace

BarrierSemantics::BarrierSemantics(QQuickItem *barrier, std::function<void()> onTap)
    : QQuickItem(barrier), _onTap(std::move(onTap))
{
    // A static initializer runs once per process, so further barriers do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(barrierSemanticsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Its Accessible attached object puts it in Qt Quick's tree.
    if (QObject *accessible = accessibleOf(this))
        accessible->setProperty("role", QVariant::fromValue(QAccessible::Button));
    connect(barrier, &QQuickItem::widthChanged, this, &BarrierSemantics::layOut);
    connect(barrier, &QQuickItem::heightChanged, this, &BarrierSemantics::layOut);
    // The connections report only later size changes, so the current size is applied here.
    layOut();
}

void BarrierSemantics::setLabel(const QString &label)
{
    _label = label;
    if (QObject *accessible = accessibleOf(this))
        accessible->setProperty("name", label);
}

void BarrierSemantics::setTapHint(const QString &hint)
{
    _tapHint = hint;
    if (QObject *accessible = accessibleOf(this))
        accessible->setProperty("description", hint);
}

bool BarrierSemantics::setClip(const QMarginsF &clip)
{
    // An equal clip skips the layout, and the result tells the caller whether anything changed.
    if (clip == _clip)
        return false;
    _clip = clip;
    layOut();
    return true;
}

void BarrierSemantics::tap()
{
    if (_onTap)
        _onTap();
}

void BarrierSemantics::layOut()
{
    const QQuickItem *barrier = parentItem();
    if (!barrier)
        return;
    // An 800 by 600 barrier with a right clip of 300 leaves an area of 500 by 600 at the origin;
    // left and top clips also move the position.
    const QRectF area = QRectF(0, 0, barrier->width(), barrier->height()).marginsRemoved(_clip);
    setPosition(area.topLeft());
    // Margins wider than the barrier would give a negative size, so an area without positive width
    // and height becomes 0 by 0.
    setSize(area.isValid() ? area.size() : QSizeF(0, 0));
}
