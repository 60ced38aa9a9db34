#pragma once
// The process-wide locale state: the current locale name, the registry of message tables
// and the lookup of a key in the table of the current locale.

#include "l10n/message_lookup.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MessageLookupBase;

// Registers the table that serves `localeName` (found through the candidate chain among
// "en" and "zh_CN"); true when one was found and registered.
bool initializeMessages(const QString &localeName);

// The text of `key` in the table of the current locale, evaluated with `args`; `fallback`
// when no table is registered yet, none serves the current locale or it lacks the key.
QString lookupMessage(const QString &key, const QString &fallback, const MessageArgs &args = {});

// The current locale name; nothing until the first load.
std::optional<QString> currentLocaleName();
// Sets the current locale name and tells `localeNotifier()` listeners.
void setCurrentLocaleName(const QString &name);

// The table of exactly "en" or "zh_CN" (built on first use); nothing for any other name.
const MessageLookupBase *findExactMessages(const QString &name);

// Tells listeners that the current locale changed, so bound texts read again.
class LocaleNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void localeChanged();
};
LocaleNotifier &localeNotifier();

// The name forms of the candidate chain. A separator is "-" or "_" at position 2, else at 3.
namespace LocaleNames {
// "zh-cn" -> "zh_CN"; names of at most 4 characters or without a separator stay.
QString canonical(const QString &name);
// "zh_Hans_CN" -> "zh_CN"; names of at most 9 characters or without a separator stay.
QString languageAndRegion(const QString &name);
// "en_US" -> "en"; "EN" -> "en".
QString languageOnly(const QString &name);
// The paired old and new codes: iw/he, fil/tl, id/in, no/nb.
QString swapped(const QString &name);
// The first of N, canonical(N), languageAndRegion(N), languageOnly(N), swapped(N),
// swapped(languageOnly(N)), swapped(canonical(N)) and "fallback" that `known` accepts.
std::optional<QString> resolve(const QString &name, const std::function<bool(const QString &)> &known);
} // namespace LocaleNames

namespace l10n_testing {
// Forgets the current locale, the registry and the lookup cache, as at process start.
void resetLocaleState();
}
