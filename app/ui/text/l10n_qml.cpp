#include "ui/text/l10n_qml.h"

#include "l10n/app_localizations_object.h"

#include <QQmlEngine>

AppLocalizationsObject &appLocalizationsObject()
{
    static AppLocalizationsObject instance;
    return instance;
}

void registerAppLocalizationsQml()
{
    static const bool registered = [] {
        qmlRegisterSingletonInstance("Velnor.L10n", 1, 0, "AppLocalizations", &appLocalizationsObject());
        return true;
    }();
    Q_UNUSED(registered);
}
