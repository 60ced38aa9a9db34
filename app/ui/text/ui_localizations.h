#pragma once
// The UI kit's own short texts. The kit reads them through UiLocalizations so that it does
// not depend on the app's accessors; the app supplies AppUiLocalizations, which forwards
// each text to the AppLocalizations accessor of the same name.

#include "l10n/app_localizations.h"

#include <QString>

class UiLocalizations {
public:
    virtual ~UiLocalizations() = default;
    virtual QString back() const = 0;
    virtual QString cancel() const = 0;
    virtual QString clearSearch() const = 0;
    virtual QString hidePassword() const = 0;
    virtual QString more() const = 0;
    virtual QString noSearchResults() const = 0;
    virtual QString reset() const = 0;
    virtual QString search() const = 0;
    virtual QString showPassword() const = 0;
    virtual QString sort() const = 0;
    virtual QString submit() const = 0;
};

class AppUiLocalizations final : public UiLocalizations {
public:
    explicit AppUiLocalizations(AppLocalizations localizations) : _localizations(localizations) {}

    QString back() const override { return _localizations.back(); }
    QString cancel() const override { return _localizations.cancel(); }
    QString clearSearch() const override { return _localizations.clearSearch(); }
    QString hidePassword() const override { return _localizations.hidePassword(); }
    QString more() const override { return _localizations.more(); }
    QString noSearchResults() const override { return _localizations.noSearchResults(); }
    QString reset() const override { return _localizations.reset(); }
    QString search() const override { return _localizations.search(); }
    QString showPassword() const override { return _localizations.showPassword(); }
    QString sort() const override { return _localizations.sort(); }
    QString submit() const override { return _localizations.submit(); }

private:
    AppLocalizations _localizations;
};

// Loads the kit's texts for a locale; accepts exactly the locales the app's delegate accepts.
class AppUiLocalizationsDelegate {
public:
    bool isSupported(const LocaleValue &locale) const { return AppLocalizationDelegate::isSupportedLocale(locale); }
    // The app's load finishes at once, so the kit's texts are ready at once too.
    AppUiLocalizations load(const LocaleValue &locale) const { return AppUiLocalizations(AppLocalizations::load(locale)); }
    bool shouldReload(const AppUiLocalizationsDelegate &) const { return false; }
};
