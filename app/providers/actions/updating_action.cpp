/*
 * Drops core-scope updating keys that have been held too long. Each change of the key set goes
 * through _onKeys(), which forgets the ages of released keys and starts or cancels the timer;
 * _sweep() does the ageing.
 */
#include "providers/actions/updating_action.h"

#include "common/print.h"
#include "providers/updating_keys.h"

std::monostate UpdatingAction::build()
{
    ref().listen(updatingKeysProvider,
                 [this](const OrderedSet<std::string> *, const OrderedSet<std::string> &) { _onKeys(); });
    ref().onDispose([this] { _cancelSweep(); });
    // Covers keys that were already held before the listener was set.
    _onKeys();
    return {};
}

void UpdatingAction::_onKeys()
{
    const auto keys = ref().read(updatingKeysProvider);
    std::erase_if(_ages, [&](const auto &entry) { return !keys.contains(entry.first); });
    if (keys.empty())
        _cancelSweep();
    else if (!_sweepTimer)
        _armSweep();
}

void UpdatingAction::_armSweep()
{
    // One-shot timers re-armed after each sweep make the 30-second period.
    _sweepTimer = ref().container().clock().singleShot(sweepInterval, [this] {
        _sweepTimer.reset();
        _sweep();
        // Dropping keys can lead back into _onKeys(), which may have armed a timer already, so a
        // second one is not started.
        if (mounted() && !_sweepTimer && !ref().read(updatingKeysProvider).empty())
            _armSweep();
    });
}

void UpdatingAction::_cancelSweep()
{
    _sweepTimer.reset();
    _ages.clear();
}

void UpdatingAction::_sweep()
{
    auto updatingKeys = ref().notifier(updatingKeysProvider);
    std::vector<std::string> stale;
    for (const auto &key : ref().read(updatingKeysProvider)) {
        if (updatingKeys->scopeOf(key) != UpdatingScope::core)
            continue;
        // A new key starts at zero and reaches 180 seconds on its sixth sweep. One added 25
        // seconds into a period gets its first 30 after only 5 seconds, so it goes after about
        // 155.
        const auto age = (_ages[key] += sweepInterval);
        if (age >= staleAge)
            stale.push_back(key);
    }
    if (stale.empty())
        return;
    std::string joined;
    for (const auto &key : stale)
        joined += (joined.empty() ? "" : ", ") + key;
    CommonPrint::log("discard stale updating state: " + joined);
    updatingKeys->stopKeys(stale);
}

const ActionProvider<UpdatingAction> updatingActionProvider("updatingActionProvider", state::Lifetime::keepAlive);
