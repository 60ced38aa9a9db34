#pragma once
// The account and store screens' inline text pairs for QML: thin QML passes
// the Chinese and the English text and shows the one for the current
// message locale (`VelnorTexts.tr("重试", "Retry")`), as the view models do.
// `tr` is a property holding the function (a plain value for QML, so that
// qmllint takes the call as it is), notifying on every switch of the message
// locale, so that a binding that calls it reads the property first and
// follows the language without a restart.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velnor {

// Emits `model`'s changed() (when it has one) on every switch of the message
// locale while the model lives, so that every text property it notifies
// through changed() is read again in the new language (the view models make
// their texts when they are read). Every VelnorViewModel follows it.
void followMessageLocale(QObject *model);

} // namespace velnor

class VelnorTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant tr READ trFunction NOTIFY localeChanged)
public:
    explicit VelnorTexts(QObject *parent = nullptr);
    static VelnorTexts *create(QQmlEngine *, QJSEngine *) { return new VelnorTexts(); }

    // The text of the pair for the current message locale.
    Q_INVOKABLE QString pick(const QString &chinese, const QString &english) const;

Q_SIGNALS:
    void localeChanged();

private:
    QVariant trFunction() const;

    mutable QJSValue _tr;
};
