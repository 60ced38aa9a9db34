// Reading every fixed text of the Chinese table through the app's lookup (current locale,
// one-entry cache, English fallback at hand), beside reading the same texts straight from
// the table (the map lookups alone); then both in paired rounds for the ratio.
#include "l10n/app_localizations.h"
#include "l10n/messages_all.h"
#include "l10n/messages_zh_CN.h"

#include "paired.h"

#include <benchmark/benchmark.h>

namespace {

// The lists run in parallel: fallbacks[i] belongs to keys[i], so entries must be added in pairs.
struct Keys {
    QList<QString> keys;
    QList<QString> fallbacks;
};

const Keys &fixedTextKeys()
{
    // Built on the first call and kept, so converting the keys costs nothing inside the timed
    // loops, which fetch the reference beforehand.
    static const Keys data = [] {
        Keys k;
        for (const MessageKeyInfo &info : messageKeys()) {
            // Only texts without arguments qualify, because readTable calls evaluate() with none.
            if (info.arity == 0) {
                k.keys.append(QString::fromUtf8(info.key));
                k.fallbacks.append(QStringLiteral("fallback"));
            }
        }
        return k;
    }();
    return data;
}

qsizetype lookUpThroughCurrentLocale(const Keys &k)
{
    qsizetype total = 0;
    for (qsizetype i = 0; i < k.keys.size(); ++i)
        total += lookupMessage(k.keys[i], k.fallbacks[i]).size();
    // Summing the sizes and handing over the total keeps the compiler from dropping the lookups as
    // unused work.
    benchmark::DoNotOptimize(total);
    return total;
}

// Needs no loaded locale, as the caller passes the table; each key must be in it, since the result
// of find is dereferenced at once.
qsizetype readTable(const MessageLookupBase &table, const Keys &k)
{
    qsizetype total = 0;
    for (const QString &key : k.keys)
        total += table.find(key)->evaluate().size();
    benchmark::DoNotOptimize(total);
    return total;
}

void loadChinese() { AppLocalizations::load(LocaleValue(QStringLiteral("zh"), std::nullopt, QStringLiteral("CN"))); }

void BM_LookupThroughCurrentLocale(benchmark::State &state)
{
    // Must come before the loop: the lookups go through the current locale, and loading it should
    // not be timed.
    loadChinese();
    const Keys &k = fixedTextKeys();
    for (auto _ : state)
        lookUpThroughCurrentLocale(k);
    state.counters["texts"] = static_cast<double>(k.keys.size());
}
BENCHMARK(BM_LookupThroughCurrentLocale)->Unit(benchmark::kMicrosecond);

void BM_DirectTableReference(benchmark::State &state)
{
    const MessageLookupBase &table = messages_zh_CN::table();
    const Keys &k = fixedTextKeys();
    for (auto _ : state)
        readTable(table, k);
}
BENCHMARK(BM_DirectTableReference)->Unit(benchmark::kMicrosecond);

void BM_LookupPaired(benchmark::State &state)
{
    loadChinese();
    const MessageLookupBase &table = messages_zh_CN::table();
    const Keys &k = fixedTextKeys();
    paired::run(state, "BM_LookupThroughCurrentLocale", "BM_DirectTableReference",
                {.work = [&] { lookUpThroughCurrentLocale(k); }}, {.work = [&] { readTable(table, k); }});
}
// One iteration is enough, since paired::run repeats both sides in rounds of its own.
BENCHMARK(BM_LookupPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return paired::main(argc, argv); }
