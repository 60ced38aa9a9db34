/*
 * Turns a single drag value into the scale of the dragged copy and the progress its subtree reads.
 */
#include "ui/lists/drag_lift.h"

#include "ui/text/small_effects.h"

void ProxyDecoratorProvider::setProgress(double progress)
{
    if (progress == _progress)
        return;
    _progress = progress;
    Q_EMIT progressChanged();
}

CommonProxyDecorator::CommonProxyDecorator(QQuickItem *parent) : ProxyDecoratorProvider(parent)
{
    setTransformOrigin(QQuickItem::Center);
}

void CommonProxyDecorator::setAnimationValue(double value)
{
    if (value == _value)
        return;
    _value = value;
    setScale(dragLiftScale(value));
    setProgress(dragLiftProgress(value));
    // Emitted last, so a handler finds the scale and progress already matching the new value.
    Q_EMIT animationValueChanged();
}

void CommonProxyDecorator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    ProxyDecoratorProvider::geometryChange(newGeometry, oldGeometry);
    // A drag that merely moves the copy leaves its children alone.
    if (newGeometry.size() == oldGeometry.size())
        return;
    for (QQuickItem *child : childItems())
        child->setSize(newGeometry.size());
}
