/*
 * Chooses the locale the app runs in and makes it current. The settings text or the system's
 * language list supplies candidates, which are matched against the supported locales; the winner's
 * message table is registered and its name then becomes the process-wide current name. Code that
 * asks for the current texts depends on that name, so a load must come first.
 */
#include "l10n/app_localizations.h"

#include "l10n/messages_all.h"

#include <QLocale>

#include <stdexcept>

using namespace Qt::StringLiterals;

AppLocalizations AppLocalizations::load(const LocaleValue &locale)
{
    // A region that is present but empty would make toString end in a bare "_", so the language
    // code alone is used then.
    const QString name = locale.regionCode() && locale.regionCode()->isEmpty() ? locale.languageCode() : locale.toString();
    const QString canonicalName = LocaleNames::canonical(name);
    initializeMessages(canonicalName); // without a table the English texts apply
    // This emits localeChanged, so the table has to be registered first for slots that look up
    // texts at once.
    setCurrentLocaleName(canonicalName);
    return AppLocalizations();
}

const AppLocalizations &currentAppLocalizations()
{
    // Instances carry no state, so one serves every locale loaded later.
    static const AppLocalizations instance;
    if (!currentLocaleName())
        throw std::logic_error("currentAppLocalizations: no locale has been loaded yet");
    return instance;
}

QList<LocaleValue> AppLocalizationDelegate::supportedLocales()
{
    // The order matters: resolveAppLocale falls back to the first entry.
    return {LocaleValue(u"en"_s), LocaleValue(u"zh"_s, std::nullopt, u"CN"_s)};
}

bool AppLocalizationDelegate::isSupportedLocale(const LocaleValue &locale)
{
    for (const LocaleValue &supported : supportedLocales()) {
        if (supported.languageCode() == locale.languageCode())
            return true;
    }
    return false;
}

LocaleValue resolveAppLocale(const std::optional<QString> &settingsLocale, const QList<LocaleValue> &systemLocales)
{
    const QList<LocaleValue> supported = AppLocalizationDelegate::supportedLocales();
    QList<LocaleValue> candidates;
    // A settings text that parses shuts out the system's locales even when it is unsupported: "fr"
    // ends in English on a Chinese system.
    if (auto fromSettings = getLocaleForString(settingsLocale))
        candidates.append(*fromSettings);
    else
        candidates = systemLocales;
    for (const LocaleValue &candidate : candidates) {
        // The exact match runs over all supported locales before the looser one. "en_US" fails
        // here because the supported English has no region, and is then matched by language.
        for (const LocaleValue &s : supported) {
            if (s.languageCode() == candidate.languageCode() && s.regionCode() && s.regionCode() == candidate.regionCode())
                return s;
        }
        for (const LocaleValue &s : supported) {
            if (s.languageCode() == candidate.languageCode())
                return s;
        }
    }
    return supported.front();
}

QList<LocaleValue> systemPreferredLocales()
{
    QList<LocaleValue> locales;
    const QLocale system = QLocale::system();
    for (const QString &tag : system.uiLanguages()) {
        // BCP 47 tags such as "zh-Hans-CN" or "en-US".
        const QStringList parts = tag.split(u'-');
        // A four-character second part is taken as a script, any other as a region. Tags of four
        // or more parts are skipped.
        if (parts.size() == 3)
            locales.append(LocaleValue(parts[0], parts[1], parts[2]));
        else if (parts.size() == 2 && parts[1].size() == 4)
            locales.append(LocaleValue(parts[0], parts[1]));
        else if (parts.size() == 2)
            locales.append(LocaleValue(parts[0], std::nullopt, parts[1]));
        else if (parts.size() == 1)
            locales.append(LocaleValue(parts[0]));
    }
    if (locales.isEmpty())
        locales.append(LocaleValue::fromQLocale(system));
    return locales;
}

LocaleValue applyAppLocale(const std::optional<QString> &settingsLocale)
{
    const LocaleValue locale = resolveAppLocale(settingsLocale, systemPreferredLocales());
    // load stores the canonical name, so the comparison uses the same form. Before the first load
    // the current name is absent and differs from every name, so a load follows.
    if (currentLocaleName() != LocaleNames::canonical(locale.toString()))
        AppLocalizations::load(locale);
    return locale;
}

namespace LocaleL10n {

QString label(const LocaleValue &locale)
{
    const QString name = locale.toString();
    if (name == u"en"_s)
        return currentAppLocalizations().en();
    if (name == u"zh_CN"_s)
        return currentAppLocalizations().zhCN();
    return name;
}

} // namespace LocaleL10n
