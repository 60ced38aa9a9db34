#pragma once
// Makes the app's texts reachable from QML as the singleton `AppLocalizations` of the kit's
// module "Velnor.Ui": `AppLocalizations.search`, `AppLocalizations.itemsCount(n)`. Every
// text, with or without arguments, follows AppLocalizations::load without a restart. Each
// engine gets an object of its own (a parameterised message is a function of that engine).

#include "l10n/app_localizations_object.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

struct AppLocalizationsForeign {
    Q_GADGET
    QML_FOREIGN(AppLocalizationsObject)
    QML_NAMED_ELEMENT(AppLocalizations)
    QML_SINGLETON
public:
    static AppLocalizationsObject *create(QQmlEngine *, QJSEngine *);
};
