/*
 * Keeps the current locale name and the registered message tables, and answers text lookups from
 * them. A language is initialised first, then its name is made current; each lookup resolves that
 * name to a registered table and evaluates the message found there. Both initialisation and lookup
 * accept variant spellings through LocaleNames::resolve. Where no table or message is found, the
 * caller's fallback text is used.
 */
#include "l10n/messages_all.h"

#include "l10n/messages_en.h"
#include "l10n/messages_zh_CN.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// All of this lives on the UI thread.
struct LocaleState {
    // Absent until setCurrentLocaleName is first called, which currentAppLocalizations takes to
    // mean that nothing is loaded.
    std::optional<QString> currentName;
    // Tables by registered name; absent until the first successful initializeMessages.
    std::optional<QHash<QString, const MessageLookupBase *>> registry;
    // The last name a lookup resolved and the table found for it.
    std::optional<QString> cacheName;
    // Null beside a set cacheName means that no table was found, so failed searches are cached
    // too.
    const MessageLookupBase *cacheTable = nullptr;
};

LocaleState &state()
{
    static LocaleState instance;
    return instance;
}

// The languages whose tables are part of the program.
bool isDeferredLibrary(const QString &name)
{
    // These names must match those of findExactMessages, or initializeMessages would report
    // success without registering a table.
    return name == u"en"_s || name == u"zh_CN"_s;
}

qsizetype separatorIndex(const QString &name)
{
    // The size check keeps short names such as "en" from being read past their end. Separators
    // count only after a two- or three-letter language.
    auto isSeparator = [&](qsizetype i) { return i < name.size() && (name[i] == u'-' || name[i] == u'_'); };
    if (isSeparator(2))
        return 2;
    if (isSeparator(3))
        return 3;
    return -1;
}

const MessageLookupBase *findGeneratedMessagesFor(const QString &name)
{
    const auto resolved = LocaleNames::resolve(name, [](const QString &n) { return findExactMessages(n) != nullptr; });
    return resolved ? findExactMessages(*resolved) : nullptr;
}

} // namespace

namespace LocaleNames {

QString canonical(const QString &name)
{
    // Four characters are too few for a language, a separator and a two-letter region.
    if (name.size() <= 4)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (sep < 0)
        return name;
    QString region = name.mid(sep + 1);
    // Short regions become upper case, so "zh-cn" gives "zh_CN". A longer rest stays, so
    // "zh-Hans-CN" gives "zh_Hans-CN".
    if (region.size() < 4)
        region = region.toUpper();
    return name.left(sep) + u'_' + region;
}

QString languageAndRegion(const QString &name)
{
    // The shortest name with a script and region, such as "zh_Hans_CN", has ten characters.
    if (name.size() <= 9)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (sep < 0)
        return name;
    QString rest = name.mid(sep + 1);
    // Drops a four-letter script and its separator: "Hans_CN" becomes "CN", and the result is
    // "zh_CN".
    if (rest.size() > 4 && (rest[4] == u'-' || rest[4] == u'_'))
        rest = rest.mid(5);
    if (rest.size() < 4)
        rest = rest.toUpper();
    return name.left(sep) + u'_' + rest;
}

QString languageOnly(const QString &name)
{
    if (name.size() < 2)
        return name;
    const qsizetype sep = separatorIndex(name);
    // Without a separator, up to three characters count as a language code; longer names stay
    // unchanged.
    if (sep < 0)
        return name.size() > 3 ? name : name.toLower();
    return name.left(sep).toLower();
}

QString swapped(const QString &name)
{
    // Each pair is listed in both directions, so either code finds a table registered under the
    // other.
    static const QHash<QString, QString> pairs{
        {u"iw"_s, u"he"_s}, {u"he"_s, u"iw"_s}, {u"fil"_s, u"tl"_s}, {u"tl"_s, u"fil"_s},
        {u"id"_s, u"in"_s}, {u"in"_s, u"id"_s}, {u"no"_s, u"nb"_s}, {u"nb"_s, u"no"_s},
    };
    return pairs.value(name, name);
}

std::optional<QString> resolve(const QString &name, const std::function<bool(const QString &)> &known)
{
    // The order sets the priority, from the name as given to looser forms. With "en" and "zh_CN"
    // known, "en_US" reaches "en" through languageOnly, while "zh_TW" finds nothing. Repeated
    // candidates do no harm.
    const QString candidates[] = {
        name,
        canonical(name),
        languageAndRegion(name),
        languageOnly(name),
        swapped(name),
        swapped(languageOnly(name)),
        swapped(canonical(name)),
        u"fallback"_s,
    };
    for (const QString &candidate : candidates) {
        if (known(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace LocaleNames

const MessageLookupBase *findExactMessages(const QString &name)
{
    if (name == u"en"_s)
        return &messages_en::table();
    if (name == u"zh_CN"_s)
        return &messages_zh_CN::table();
    return nullptr;
}

bool initializeMessages(const QString &localeName)
{
    const auto matched = LocaleNames::resolve(localeName, isDeferredLibrary);
    if (!matched)
        return false;
    // The tables are part of the program, so there is nothing to wait for.
    LocaleState &s = state();
    // Even an empty registry counts as initialised; while it is absent, lookupMessage returns the
    // fallback at once.
    if (!s.registry)
        s.registry.emplace();
    if (!s.registry->contains(*matched)) {
        const QString canonicalName = LocaleNames::canonical(*matched);
        if (const MessageLookupBase *table = findGeneratedMessagesFor(canonicalName)) {
            s.registry->insert(*matched, table);
            s.registry->insert(canonicalName, table);
            // Any cached answer may be stale now that another table exists.
            s.cacheName.reset();
            s.cacheTable = nullptr;
        }
    }
    return true;
}

QString lookupMessage(const QString &key, const QString &fallback, const MessageArgs &args)
{
    LocaleState &s = state();
    if (!s.registry)
        return fallback;
    const QString name = s.currentName.value_or(u"en_US"_s);
    // The cache is tied to the name, so a changed locale is noticed here and setCurrentLocaleName
    // need not clear anything.
    if (s.cacheName != name) {
        const auto &registry = *s.registry;
        const auto resolved = LocaleNames::resolve(name, [&](const QString &n) { return registry.contains(n); });
        s.cacheName = name;
        s.cacheTable = resolved ? registry.value(*resolved) : nullptr;
    }
    if (!s.cacheTable)
        return fallback;
    const Message *message = s.cacheTable->find(key);
    // The arguments are not applied to the fallback, so the caller must pass it fully formed.
    return message ? message->evaluate(args) : fallback;
}

std::optional<QString> currentLocaleName()
{
    return state().currentName;
}

void setCurrentLocaleName(const QString &name)
{
    // The name is stored before the signal, so slots already read the new one. The signal is sent
    // even if the name is unchanged.
    state().currentName = name;
    Q_EMIT localeNotifier().localeChanged();
}

LocaleNotifier &localeNotifier()
{
    static LocaleNotifier notifier;
    return notifier;
}

namespace l10n_testing {
void resetLocaleState()
{
    // Clears the name, the registry and the cache together without emitting localeChanged.
    // Afterwards currentAppLocalizations throws again until a name is set.
    state() = LocaleState{};
}
} // namespace l10n_testing
