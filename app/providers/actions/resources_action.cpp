/*
 * Updates rule providers, scripts and icon sets, singly or in a timed pass over those that are
 * due, and mirrors the core's geo data updates as updating keys. autoUpdate admits one pass at a
 * time and leaves the work to _pass, which takes icon sets, then scripts, then providers, and
 * sends each update through _tryUpdate so that a logged failure does not stop the next.
 * GeoResourceAction downloads nothing itself; it holds one token per resource from the core's
 * start event to its end event.
 */
#include "providers/actions/resources_action.h"

#include "common/print.h"
#include "database/database.h"
#include "database/resource_daos.h"
#include "models/patch_clash_config.h"
#include "models/update_due.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/scripts_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/updating_keys.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <utility>

const ActionProvider<ResourcesAction> resourcesActionProvider("resourcesActionProvider", state::Lifetime::keepAlive);
const ActionProvider<GeoResourceAction> geoResourceActionProvider("geoResourceActionProvider",
                                                                  state::Lifetime::keepAlive);

namespace {

// Holds the local updating key while `run` runs.
template <class T>
QCoro::Task<T> tracked(std::shared_ptr<UpdatingKeys> keys, std::string key, std::function<QCoro::Task<T>()> run)
{
    // The token ties stop to this very start. It is handed back on success and on failure, so a
    // failed update does not leave the key held. The parameters are taken by value because
    // references could dangle once the coroutine is suspended.
    const std::int64_t token = keys->start(key, UpdatingScope::local);
    try {
        T result = co_await run();
        keys->stop(key, token);
        co_return result;
    } catch (...) {
        keys->stop(key, token);
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------- single updates

QCoro::Task<ClashProvider> ResourcesAction::updateRuleProvider(ClashProvider provider)
{
    auto self = keepAlive(this);
    auto action = ref().notifier(clashProvidersActionProvider);
    // Copies what it needs, so it does not depend on this object or on the caller's provider.
    std::function<QCoro::Task<ClashProvider>()> put = [action, provider] {
        return action->putProvider(provider, provider);
    };
    auto run = tracked(ref().notifier(updatingKeysProvider), ClashProviderExt::updatingKey(provider), std::move(put));
    co_return co_await std::move(run);
}

QCoro::Task<void> ResourcesAction::updateScript(Script script)
{
    auto self = keepAlive(this);
    // Not wrapped in tracked(), so no updating key is taken at this level.
    auto run = ref().notifier(scriptsActionProvider)->updateScript(std::move(script));
    co_await std::move(run);
}

QCoro::Task<IconSet> ResourcesAction::updateIconSet(IconSet iconSet)
{
    auto self = keepAlive(this);
    auto action = ref().notifier(iconSetsActionProvider);
    std::function<QCoro::Task<IconSet>()> sync = [action, iconSet] { return action->sync(iconSet); };
    auto run = tracked(ref().notifier(updatingKeysProvider), IconSetExt::updatingKey(iconSet), std::move(sync));
    co_return co_await std::move(run);
}

// Taking run by value matters: a coroutine lambda reaches its captures through the lambda object,
// which therefore has to live in this frame until the update has ended.
QCoro::Task<void> ResourcesAction::_tryUpdate(std::string name, std::function<QCoro::Task<void>()> run)
{
    try {
        co_await run();
    } catch (const std::exception &error) {
        CommonPrint::log("auto update " + name + ": " + compactError(error));
    }
}

// ---------------------------------------------------------------- timed pass

QCoro::Task<void> ResourcesAction::autoUpdate()
{
    auto self = keepAlive(this);
    // The geoAutoUpdate setting governs the whole pass, icon sets and scripts included. The flag
    // turns away a call that comes while a long pass is still running.
    if (_autoUpdating || !ref().read(patchClashConfigProvider).geoAutoUpdate)
        co_return;
    _autoUpdating = true;
    // The exception is held back so that the flag is lowered first; left raised, it would block
    // each later pass.
    std::exception_ptr failure;
    try {
        co_await _pass();
    } catch (...) {
        failure = std::current_exception();
    }
    _autoUpdating = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ResourcesAction::_pass()
{
    // The stored setting may hold any 64-bit count of hours; one beyond what
    // the due-time check can count in microseconds stands at that end.
    constexpr std::int64_t maxHours = std::numeric_limits<std::int64_t>::max() / 3'600'000'000LL;
    // The upper bound is the largest 64-bit value divided by 3,600,000,000 microseconds per hour,
    // which is 2,562,047,788 hours. A negative setting becomes 0.
    const std::chrono::hours interval(
        std::clamp<std::int64_t>(ref().read(patchClashConfigProvider).geoUpdateInterval, 0, maxHours));
    Database *database = ref().read(databaseProvider);
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    // Asked again when an update begins, so the updates left over do nothing once the notifier is
    // unmounted. The returned pointer also holds the notifier while its update is awaited.
    const auto alive = [weak]() -> std::shared_ptr<ResourcesAction> {
        auto self = std::static_pointer_cast<ResourcesAction>(weak.lock());
        return self && self->mounted() ? self : nullptr;
    };

    const std::vector<IconSet> iconSets = co_await database->iconSetsDao().query().get();
    for (const IconSet &iconSet : iconSets) {
        if (iconSet.url.empty())
            continue;
        // An icon set without an update time counts as due.
        if (iconSet.lastUpdateTime && !isUpdateDue(*iconSet.lastUpdateTime, interval, DateTime::now()))
            continue;
        std::function<QCoro::Task<void>()> run = [alive, iconSet]() -> QCoro::Task<void> {
            if (auto self = alive())
                co_await self->updateIconSet(iconSet);
        };
        co_await _tryUpdate(iconSet.name, std::move(run));
    }

    // Read when its turn comes, so scripts changed while the icon sets were updated are seen as
    // they are now.
    const std::vector<Script> scripts = co_await database->scriptsDao().query().get();
    for (const Script &script : scripts) {
        if (!script.url || !isUpdateDue(script.lastUpdateTime, interval, DateTime::now()))
            continue;
        std::function<QCoro::Task<void>()> run = [alive, script]() -> QCoro::Task<void> {
            if (auto self = alive())
                co_await self->updateScript(script);
        };
        co_await _tryUpdate(script.label, std::move(run));
    }

    const std::vector<ClashProvider> providers = co_await database->clashProvidersDao().query().get();
    for (const ClashProvider &provider : providers) {
        // Checked before each provider because the connection can end during the pass. Providers
        // come last, so leaving the loop skips nothing else.
        if (!mounted() || ref().read(coreStatusProvider) != CoreStatus::connected)
            break;
        if (!ClashProviderExt::isRemote(provider))
            continue;
        const std::optional<FileInfo> info = co_await ClashProviderExt::fileInfo(provider);
        // The file's modification time serves as the update time; a missing file or time counts as
        // due.
        if (info && info->lastModified && !isUpdateDue(*info->lastModified, interval, DateTime::now()))
            continue;
        std::function<QCoro::Task<void>()> run = [alive, provider]() -> QCoro::Task<void> {
            if (auto self = alive())
                co_await self->updateRuleProvider(provider);
        };
        co_await _tryUpdate(provider.label, std::move(run));
    }
}

// ---------------------------------------------------------------- geo data

std::monostate GeoResourceAction::build()
{
    // Forgetting the tokens lets the next start event take a new one; with an old entry left,
    // _startUpdating would return at once.
    ref().listen(coreStatusProvider, [this](const CoreStatus *, const CoreStatus &status) {
        if (status != CoreStatus::connected)
            _tokens.clear();
    });
    return {};
}

// The type is matched in lower case, so "GeoIP" and "geoip" name the same resource. The last two
// parameters are not used, so an update that ended badly clears its key just like a good one.
void GeoResourceAction::handleCoreUpdate(const std::string &type, bool updating, bool, const std::optional<std::string> &)
{
    std::string lower = type;
    // The unsigned char parameter is needed because tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const GeoResource resource = geoResourceFromJson(lower);
    if (updating)
        _startUpdating(resource);
    else
        _stopUpdating(resource);
}

void GeoResourceAction::_startUpdating(GeoResource resource)
{
    // A repeated start keeps the first token; overwriting it would lose the one needed to stop the
    // first key.
    if (_tokens.count(resource))
        return;
    _tokens[resource] =
        ref().notifier(updatingKeysProvider)->start(GeoResourceExt::updatingKey(resource), UpdatingScope::core);
}

void GeoResourceAction::_stopUpdating(GeoResource resource)
{
    // An end without a known start, as after a disconnect, is ignored.
    const auto found = _tokens.find(resource);
    if (found == _tokens.end())
        return;
    const std::int64_t token = found->second;
    _tokens.erase(found);
    ref().notifier(updatingKeysProvider)->stop(GeoResourceExt::updatingKey(resource), token);
}
