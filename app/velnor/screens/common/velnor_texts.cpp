#include "velnor/screens/common/velnor_texts.h"

#include "l10n/messages_all.h"
#include "velnor/l10n/velnor_tr.h"

#include <QJSEngine>
#include <QMetaObject>

VelnorTexts::VelnorTexts(QObject *parent) : QObject(parent)
{
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &VelnorTexts::localeChanged);
}

QString VelnorTexts::pick(const QString &chinese, const QString &english) const
{
    return velnor::tr(chinese, english);
}

QVariant VelnorTexts::trFunction() const
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return {};
    if (_tr.isUndefined()) {
        // pick bound to this object: tr(zh, en) = pick(zh, en).
        const QJSValue pick = engine->toScriptValue(const_cast<VelnorTexts *>(this)).property(QStringLiteral("pick"));
        _tr = pick.property(QStringLiteral("bind")).callWithInstance(pick, {QJSValue(QJSValue::NullValue)});
    }
    return QVariant::fromValue(_tr);
}

void velnor::followMessageLocale(QObject *model)
{
    // Looked up when the locale switches: a base class calls this in its
    // constructor, before the model's own signals are known.
    QObject::connect(&localeNotifier(), &LocaleNotifier::localeChanged, model, [model] {
        if (model->metaObject()->indexOfSignal("changed()") >= 0)
            QMetaObject::invokeMethod(model, "changed", Qt::DirectConnection);
    });
}
