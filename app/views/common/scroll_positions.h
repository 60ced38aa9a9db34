#pragma once
// Scroll positions of settings lists kept by a storage key while the app
// runs (the tools page keeps its own under "tools"), so that a page built
// again comes back where the user left it. A position is the distance
// scrolled from the list's start (its top margin included), so it holds
// when the margin differs between layouts. Nothing is written to disk.
//
//   Flickable { Component.onCompleted: if (ScrollPositions.holds("tools")) ...
//               onContentYChanged: ScrollPositions.remember("tools", contentY + topMargin) }

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class ScrollPositions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ScrollPositions *instance();
    static ScrollPositions *create(QQmlEngine *, QJSEngine *);

    // The position kept under `key`, else `fallback`.
    Q_INVOKABLE double position(const QString &key, double fallback) const;
    Q_INVOKABLE void remember(const QString &key, double position);
    Q_INVOKABLE bool holds(const QString &key) const { return _positions.contains(key); }
    void clear() { _positions.clear(); }

private:
    explicit ScrollPositions(QObject *parent = nullptr) : QObject(parent) {}

    QHash<QString, double> _positions;
};
