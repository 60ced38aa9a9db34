#pragma once
// The override editor: one area of the user's patch of the core
// configuration (DNS, TUN) is a set of overridden keys and a model record
// holding a value for every key. A PatchOverrideTarget reads and writes the
// two fields of an area inside the patch config; an OverrideSpec says which
// keys are offered (in display order), how each is edited (its field), its
// title, explanation and section, and the defaults a value returns to when
// its key is added or removed. Keys of the enumeration that a spec does not
// offer are never shown, added or removed: a stored set keeps them.
//
//   const auto &spec = dnsOverrideSpec();
//   spec.add(container, DnsOverrideKey::enhancedMode);    // value reset from the defaults
//   spec.remove(container, DnsOverrideKey::enhancedMode); // key gone, value reset again

#include "l10n/l10n.h"
#include "models/ordered_collections.h"
#include "models/patch_clash_config.h"
#include "providers/config.h"
#include "providers/state/container.h"

#include <QList>
#include <algorithm>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

enum class OverrideFieldKind { toggle, options, number, text, list };

// What a field offers and checks, whatever its model: the kind, the
// choices (their stored names, in display order) with their texts, the
// accepted number range, the most characters typed (of one entry for a
// list) and the check of a text or of one list entry (may be absent).
struct OverrideFieldLimits {
    OverrideFieldKind kind = OverrideFieldKind::toggle;
    QStringList options;
    std::function<QString(const QString &)> labelOf;
    std::int64_t min = 0;
    std::int64_t max = 2147483647;
    int maxLength = 10;
    std::function<std::optional<QString>(const QString &, const AppLocalizations &)> validator;
};

// How one key's value is edited: a lens on the model with the value as a
// QVariant (bool, qint64, QString or QStringList by kind).
template <class M>
struct ValueOverrideField : OverrideFieldLimits {
    std::function<QVariant(const M &)> getter;
    std::function<M(const M &, const QVariant &)> setter;

    // The model with this key's value taken from `defaults`.
    M reset(const M &model, const M &defaults) const { return setter(model, getter(defaults)); }
};

namespace OverrideFields {
// A 64-bit integer: optional sign, then decimal digits or "0x" and
// hexadecimal digits; none for anything else, also beyond 64 bits.
std::optional<std::int64_t> parseInteger(const QString &text);
// The number check: "<label> must be a number" or "<label> must be between
// <min> and <max>"; none for an accepted text.
std::optional<QString> validateNumber(const QString &text, const QString &label, std::int64_t min, std::int64_t max,
                                      const AppLocalizations &l10n);
} // namespace OverrideFields

template <class K, class M>
struct OverridePair {
    OrderedSet<K> keys;
    M model;
    bool operator==(const OverridePair &) const = default;
};

template <class K, class M>
struct PatchOverrideTarget {
    std::function<OverridePair<K, M>(const PatchClashConfig &)> reader;
    std::function<PatchClashConfig(const PatchClashConfig &, const OverridePair<K, M> &)> writer;
    std::function<QString(const AppLocalizations &)> description;

    OverridePair<K, M> read(state::ProviderContainer &container) const
    {
        return reader(container.read(patchClashConfigProvider));
    }
    // One update of the patch config; an equal result is dropped there.
    void update(state::ProviderContainer &container,
                const std::function<OverridePair<K, M>(const OverridePair<K, M> &)> &change) const
    {
        auto reader = this->reader;
        auto writer = this->writer;
        container.notifier(patchClashConfigProvider)->update([&](const PatchClashConfig &patch) {
            return writer(patch, change(reader(patch)));
        });
    }
    // Writes a value with a field's setter; the key set stays as it is.
    void writeModel(state::ProviderContainer &container, const std::function<M(const M &, const QVariant &)> &setter,
                    const QVariant &value) const
    {
        update(container, [&](const OverridePair<K, M> &pair) { return OverridePair<K, M>{pair.keys, setter(pair.model, value)}; });
    }
};

template <class K, class M>
struct OverrideSpec {
    using Pair = OverridePair<K, M>;

    PatchOverrideTarget<K, M> target;
    QList<K> keys;
    std::function<ValueOverrideField<M>(K)> fieldOf;
    std::function<QString(K, const AppLocalizations &)> labelOf;
    std::function<std::optional<QString>(K, const AppLocalizations &)> descriptionOf;
    std::function<QString(K, const AppLocalizations &)> sectionOf;
    M defaultModel;

    // The offered keys that the stored set holds, in offered order.
    QList<K> shownKeys(const OrderedSet<K> &stored) const
    {
        QList<K> shown;
        for (K key : keys)
            if (stored.contains(key))
                shown.append(key);
        return shown;
    }
    // The offered keys that the stored set lacks, in offered order.
    QList<K> candidates(const OrderedSet<K> &stored) const
    {
        QList<K> left;
        for (K key : keys)
            if (!stored.contains(key))
                left.append(key);
        return left;
    }
    // The keys grouped by section title, sections in the order of their first key.
    QList<std::pair<QString, QList<K>>> sectionsOf(const AppLocalizations &l10n, const QList<K> &given) const
    {
        QList<std::pair<QString, QList<K>>> sections;
        for (K key : given) {
            const QString title = sectionOf(key, l10n);
            auto found = std::find_if(sections.begin(), sections.end(), [&](const auto &s) { return s.first == title; });
            if (found == sections.end())
                sections.append({title, {key}});
            else
                found->second.append(key);
        }
        return sections;
    }
    // The explanations of the keys that have one, one per line; none without any.
    std::optional<QString> footerOf(const QList<K> &given, const AppLocalizations &l10n) const
    {
        QStringList lines;
        for (K key : given)
            if (auto line = descriptionOf(key, l10n))
                lines << *line;
        if (lines.isEmpty())
            return std::nullopt;
        return lines.join(QLatin1Char('\n'));
    }
    // The pair without those keys, their values back at the defaults.
    Pair withoutKeys(const Pair &pair, const QList<K> &removed) const
    {
        Pair next = pair;
        for (K key : removed) {
            next.model = fieldOf(key).reset(next.model, defaultModel);
            next.keys.remove(key);
        }
        return next;
    }
    Pair withKey(const Pair &pair, K key) const
    {
        Pair next = pair;
        next.model = fieldOf(key).reset(next.model, defaultModel);
        next.keys.add(key);
        return next;
    }

    void add(state::ProviderContainer &container, K key) const
    {
        if (!keys.contains(key))
            return;
        target.update(container, [&](const Pair &pair) { return withKey(pair, key); });
    }
    void remove(state::ProviderContainer &container, K key) const
    {
        if (!keys.contains(key))
            return;
        target.update(container, [&](const Pair &pair) { return withoutKeys(pair, {key}); });
    }
    bool isEmpty(const OrderedSet<K> &stored) const { return shownKeys(stored).isEmpty(); }
    bool canAdd(const OrderedSet<K> &stored) const { return !candidates(stored).isEmpty(); }
};

// The DNS area: ten keys in three sections, the defaults of Dns.
const OverrideSpec<DnsOverrideKey, Dns> &dnsOverrideSpec();
// The TUN area: the eight editable keys in one section "Options".
OverrideSpec<TunOverrideKey, ProfileTun> appTunOverrideSpec();
