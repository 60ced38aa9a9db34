#pragma once
// The lift of the row being dragged in a reorderable list. Lists wrap the
// dragged copy of a row in a CommonProxyDecorator driven by their drag
// animation: the copy grows to 1.02 of its size about its centre (eased
// in-out) and publishes itself as the ProxyDecoratorProvider of its subtree,
// so the row's own decoration can follow the lift. Rows that are not being
// dragged find no provider. The decorator hands its size on to what it
// wraps when it changes.
//
//   CommonProxyDecorator { animationValue: drag.progress; Row { ... } }

#include "ui/inherited_scope.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ProxyDecoratorProvider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Always set on the dragged copy.
    Q_PROPERTY(bool dragged READ dragged CONSTANT)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
public:
    explicit ProxyDecoratorProvider(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    bool dragged() const { return true; }
    double progress() const { return _progress; }
    void setProgress(double progress);
    // The nearest provider above `item`, or nullptr outside a dragged copy.
    static ProxyDecoratorProvider *of(const QQuickItem *item) { return nearestScope<ProxyDecoratorProvider>(item); }

Q_SIGNALS:
    void progressChanged();

private:
    double _progress = 0;
};

class CommonProxyDecorator : public ProxyDecoratorProvider {
    Q_OBJECT
    QML_ELEMENT
    // The list's drag animation value, 0..1.
    Q_PROPERTY(double animationValue READ animationValue WRITE setAnimationValue NOTIFY animationValueChanged)
public:
    explicit CommonProxyDecorator(QQuickItem *parent = nullptr);
    double animationValue() const { return _value; }
    void setAnimationValue(double value);

Q_SIGNALS:
    void animationValueChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double _value = 0;
};
