#pragma once
// A QML default property that puts the items declared inside a component
// into an inner item of the component's own, so that the component can draw
// them in a way of its own (through an offscreen layer, say) while the
// declared items stay ordinary children for layout, input and bindings:
//
//   Q_PROPERTY(QQmlListProperty<QObject> content READ content)
//   Q_CLASSINFO("DefaultProperty", "content")
//   QQmlListProperty<QObject> content() { return innerContent(this, _content); }
//
// Inside, `parent` is the inner item, which the component keeps at its own
// size.

#include <QQmlListProperty>

class QQuickItem;

QQmlListProperty<QObject> innerContent(QObject *owner, QQuickItem *inner);
