#pragma once
// Makes the app's texts reachable from QML as the singleton `AppLocalizations` of the module
// "Velnor.L10n" 1.0: `AppLocalizations.search`, `AppLocalizations.itemsCount(n)`. Every text
// property follows AppLocalizations::load without a restart.

class AppLocalizationsObject;

// Registers the singleton (once per process; later calls do nothing).
void registerAppLocalizationsQml();

// The object behind the singleton.
AppLocalizationsObject &appLocalizationsObject();
