#pragma once
// The account and store screens' inline text pairs for QML. Thin QML passes
// the Chinese and the English text and shows the one for the current
// message locale (`VelnorTexts.tr("重试", "Retry")`), as the view models do.
// `VelnorTexts` is a QML singleton (VelnorTexts.qml) whose `tr` reads
// `VelnorTextSource.chinese`, a property notified on every switch of the
// message locale: a binding that calls `tr` depends on it and follows the
// language without a restart.

#include <QObject>
#include <QString>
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

class VelnorTextSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The message locale is Chinese: the first text of a pair shows.
    Q_PROPERTY(bool chinese READ chinese NOTIFY localeChanged)
public:
    explicit VelnorTextSource(QObject *parent = nullptr);
    static VelnorTextSource *create(QQmlEngine *, QJSEngine *) { return new VelnorTextSource(); }

    bool chinese() const;

Q_SIGNALS:
    void localeChanged();
};
