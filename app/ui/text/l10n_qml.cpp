#include "ui/text/l10n_qml.h"

AppLocalizationsObject *AppLocalizationsForeign::create(QQmlEngine *, QJSEngine *)
{
    // The engine owns the object it asked for.
    return new AppLocalizationsObject;
}
