#pragma once
// A locale as the app names it: a language code, an optional script code and an optional
// region code, kept as given (unlike QLocale, which maps unknown codes to "C").

#include <QLocale>
#include <QString>

#include <optional>

class LocaleValue {
public:
    LocaleValue() = default;
    // Deprecated codes are reported by their current ones: the language "iw" reads as
    // "he", the region "BU" as "MM", and so on.
    explicit LocaleValue(const QString &languageCode, std::optional<QString> scriptCode = std::nullopt,
                         std::optional<QString> regionCode = std::nullopt);
    // The language and region of a Qt locale ("zh_CN").
    static LocaleValue fromQLocale(const QLocale &locale);

    const QString &languageCode() const { return _languageCode; }
    const std::optional<QString> &scriptCode() const { return _scriptCode; }
    const std::optional<QString> &regionCode() const { return _regionCode; }

    // The present codes joined with "_": "en", "zh_CN", "zh_Hans_CN".
    QString toString() const;

    bool operator==(const LocaleValue &other) const = default;

private:
    QString _languageCode;
    std::optional<QString> _scriptCode;
    std::optional<QString> _regionCode;
};

// The locale that a locale text of the settings names: split at every "_", one part is a
// language, two are language and region, three are language, script and region; any other
// count, and no text at all, give nothing. Parts are taken as they are.
std::optional<LocaleValue> getLocaleForString(const std::optional<QString> &text);

// The display name of a selectable locale: "English" for en, "Simplified Chinese" for zh_CN
// (in the current language), any other locale's text form unchanged.
namespace LocaleL10n {
QString label(const LocaleValue &locale);
}
