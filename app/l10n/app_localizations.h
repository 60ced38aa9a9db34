#pragma once
// Loading the app's locale: the supported locales, the delegate that loads texts for a
// locale, the process-wide instance for code without a screen, and the one resolver that
// decides the app's locale from the settings and the system.

#include "l10n/l10n.h"
#include "l10n/locale_value.h"

#include <QList>
#include <QString>

#include <optional>

// The instance made by the most recent AppLocalizations::load, for code without a screen
// (tray, notices, dialogs of actions, validators, error texts). Using it before the first
// load is a programming error and throws std::logic_error.
const AppLocalizations &currentAppLocalizations();

// Loads the texts of a locale for the UI: supports English and Simplified Chinese.
class AppLocalizationDelegate {
public:
    // English (no region), then Chinese (China).
    static QList<LocaleValue> supportedLocales();
    // The language code alone decides: "en" and "zh" are supported, whatever the region.
    bool isSupported(const LocaleValue &locale) const { return isSupportedLocale(locale); }
    AppLocalizations load(const LocaleValue &locale) const { return AppLocalizations::load(locale); }
    // A new delegate object alone never reloads.
    bool shouldReload(const AppLocalizationDelegate &) const { return false; }

    static bool isSupportedLocale(const LocaleValue &locale);
};

// The locale the app runs in. The settings' locale text, when it names a locale, is the
// only candidate; otherwise the system's preferred locales are, in order. The first
// candidate that matches a supported locale by language and region, else by language
// alone, gives that supported locale; when none matches, English. Start-up and the
// application root both go through this, so the first texts are already in the language
// the app keeps.
LocaleValue resolveAppLocale(const std::optional<QString> &settingsLocale, const QList<LocaleValue> &systemLocales);

// The system's preferred locales, most preferred first.
QList<LocaleValue> systemPreferredLocales();

// Resolves the app's locale for the settings' locale text (nothing follows the system) and
// loads it when it differs from the current one. Gives the loaded (or kept) locale.
LocaleValue applyAppLocale(const std::optional<QString> &settingsLocale);
