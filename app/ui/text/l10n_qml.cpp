#include "ui/text/l10n_qml.h"

#include "l10n/app_localizations_object.h"

#include <QQmlEngine>

void registerAppLocalizationsQml()
{
    static const bool registered = [] {
        qmlRegisterSingletonType<AppLocalizationsObject>(
            "Velnor.L10n", 1, 0, "AppLocalizations",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new AppLocalizationsObject; });
        return true;
    }();
    Q_UNUSED(registered);
}
