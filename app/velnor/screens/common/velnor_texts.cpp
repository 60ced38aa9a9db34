#include "velnor/screens/common/velnor_texts.h"

#include "l10n/messages_all.h"
#include "velnor/l10n/velnor_tr.h"

#include <QMetaObject>

VelnorTextSource::VelnorTextSource(QObject *parent) : QObject(parent)
{
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &VelnorTextSource::localeChanged);
}

bool VelnorTextSource::chinese() const { return velnor::chineseTexts(); }

void velnor::followMessageLocale(QObject *model)
{
    // Looked up when the locale switches: a base class calls this in its
    // constructor, before the model's own signals are known.
    QObject::connect(&localeNotifier(), &LocaleNotifier::localeChanged, model, [model] {
        if (model->metaObject()->indexOfSignal("changed()") >= 0)
            QMetaObject::invokeMethod(model, "changed", Qt::DirectConnection);
    });
}
