#pragma once
// The account and store screens' inline text pairs for QML: thin QML passes
// the Chinese and the English text and shows the one for the current
// message locale (`VelnorTexts.tr("重试", "Retry")`), as the view models do.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class VelnorTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static VelnorTexts *create(QQmlEngine *, QJSEngine *) { return new VelnorTexts(); }

    Q_INVOKABLE QString tr(const QString &chinese, const QString &english) const;
};
