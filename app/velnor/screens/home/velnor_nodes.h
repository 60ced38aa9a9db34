#pragma once
// Node names for QML: the display name, the country code, the badge colour
// and the latency colour and text (server_groups.h). Screens show the names
// as plain text only: a name is the subscription's free text and may hold
// markup.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class VelnorNodes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static VelnorNodes *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QString displayName(const QString &name) const;
    // The code, or an empty text.
    Q_INVOKABLE QString countryCode(const QString &name) const;
    Q_INVOKABLE QColor badgeColor(const QString &name, const QColor &primary) const;
    // A latency in milliseconds, or undefined / null for none.
    Q_INVOKABLE QColor delayColor(const QVariant &delay, const QColor &muted, const QColor &error) const;
    Q_INVOKABLE QString delayText(const QVariant &delay) const;

private:
    explicit VelnorNodes(QObject *parent = nullptr);
};
