#pragma once
// Makes the app's texts reachable from QML as the singleton `AppLocalizations` of the module
// "Velnor.L10n" 1.0: `AppLocalizations.search`, `AppLocalizations.itemsCount(n)`. Every text,
// with or without arguments, follows AppLocalizations::load without a restart.

// Registers the singleton (once per process; later calls do nothing). Each engine gets an
// object of its own.
void registerAppLocalizationsQml();
