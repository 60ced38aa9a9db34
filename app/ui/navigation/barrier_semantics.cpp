#include "ui/navigation/barrier_semantics.h"

#include "ui/item_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

namespace {

// The barrier as assistive technology reads it: a button named by the
// barrier's label, over the barrier's area less its clip, whose press action
// carries the tap hint as its description.
class BarrierSemanticsAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit BarrierSemanticsAccessible(BarrierSemantics *item) : QAccessibleObject(item) {}

    BarrierSemantics *item() const { return static_cast<BarrierSemantics *>(object()); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QWindow *window() const override { return item()->window(); }
    QAccessibleInterface *parent() const override { return accessibleParentOf(item()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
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
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const BarrierSemantics *b = item();
        state.invisible = !b->isVisible() || b->width() <= 0 || b->height() <= 0 || !b->window()
                          || !b->window()->isVisible();
        return state;
    }
    QRect rect() const override { return accessibleRectOf(item()); }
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
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *barrierSemanticsAccessibleFactory(const QString &, QObject *object)
{
    if (auto *item = qobject_cast<BarrierSemantics *>(object))
        return new BarrierSemanticsAccessible(item);
    return nullptr;
}

} // namespace

BarrierSemantics::BarrierSemantics(QQuickItem *barrier, std::function<void()> onTap)
    : QQuickItem(barrier), _onTap(std::move(onTap))
{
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
    const QRectF area = QRectF(0, 0, barrier->width(), barrier->height()).marginsRemoved(_clip);
    setPosition(area.topLeft());
    setSize(area.isValid() ? area.size() : QSizeF(0, 0));
}
