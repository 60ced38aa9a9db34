/*
 * Compiles rule sets through the core and keeps their stored rows and cached files in step.
 * prepare handles a provider whose loadable file may be missing, while putProvider saves an edit;
 * both leave the work to _compile, which returns the provider with the behavior and format the
 * core detected. A download can suspend for long, so putProvider reads the stored record before
 * and after it and merges in only what its own edit changed. The change then goes to
 * applyIfReferenced, which applies the current custom profile again if _isReferenced finds one of
 * the labels in it.
 */
#include "providers/actions/clash_providers_action.h"

#include "common/print.h"
#include "core/core_controller.h"
#include "database/database.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"
#include "database/table_info.h"
#include "models/references.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/stored_record.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "providers/setup_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The table's row of a provider, written as it stands.
QCoro::Task<void> writeRow(Database *database, ClashProvider provider)
{
    // The provider is captured by value, so the closure does not depend on this coroutine's
    // parameter. The row goes straight to the table here, not through the notifier's put as in
    // putProvider.
    auto put = [provider](SqliteConnection &connection) {
        TableInfoExt::put(connection, ClashProvidersCompanionExt::toCompanion(provider));
    };
    co_await database->run(std::move(put));
}

} // namespace

QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider)
{
    // Holds a shared owner in the coroutine frame: the object must outlive the suspensions below,
    // whatever the caller does meanwhile.
    auto self = keepAlive(this);
    try {
        // Existence of the file the core loads is the whole test: if it is there, nothing is
        // compiled and the row is not touched.
        const QString loaded = co_await ClashProviderExt::corePath(provider);
        if (QFile::exists(loaded))
            co_return provider;
        const QString cache = co_await ClashProviderExt::path(provider);
        // Only a remote provider without a cached source needs the network. A remote one with its
        // cache present gives false and is compiled from that cache.
        const bool download = ClashProviderExt::isRemote(provider) && !QFile::exists(cache);
        ClashProvider result = co_await _compile(provider, download);
        if (!(result == provider)) {
            Database *database = ref().read(databaseProvider);
            co_await writeRow(database, result);
        }
        co_return result;
    } catch (const std::exception &error) {
        CommonPrint::log("prepare rule set " + provider.label + ": " + error.what());
    }
    co_return provider;
}

QCoro::Task<ClashProvider> ClashProvidersAction::_compile(ClashProvider provider, bool download)
{
    auto self = keepAlive(this);
    const QString cache = co_await ClashProviderExt::path(provider);
    QDir().mkpath(QFileInfo(cache).absolutePath());
    CoreController *core = ref().read(coreHandlerProvider);
    std::string url = download ? provider.url : std::string();
    auto compiling = core->compileRuleSet(ClashProviderExt::fileName(provider), std::move(url));
    const auto [behavior, format] = co_await std::move(compiling);
    ClashProvider result = provider;
    result.behavior = behavior;
    result.format = format;
    // When the detected behavior and format do not count as compiled, a compiled file left by an
    // earlier run would be stale, so it goes.
    if (!ClashProviderExt::isCompiled(result))
        QFile::remove(co_await ClashProviderExt::compiledPath(result));
    co_return result;
}

QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::_stored(std::int64_t id)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    auto query = container.read(databaseProvider)->clashProvidersDao().query();
    co_return co_await storedRecord(container, clashProvidersProvider, std::move(query), id);
}

QCoro::Task<void> ClashProvidersAction::_clearCache(ClashProvider provider)
{
    // Removing a file that does not exist merely returns false, which is ignored, so this works
    // with both files, one or neither.
    QFile::remove(co_await ClashProviderExt::path(provider));
    QFile::remove(co_await ClashProviderExt::compiledPath(provider));
}

QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, ClashProvider previous)
{
    auto self = keepAlive(this);
    // Taken before the download, as the base for telling this edit's changes from those made while
    // it ran. It is empty for a provider not stored yet, which skips the merge.
    const std::optional<ClashProvider> before = co_await _stored(provider.id);
    ClashProvider result = provider;
    if (ClashProviderExt::isRemote(provider)) {
        auto compiling = _compile(provider, true);
        result = co_await std::move(compiling);
    }
    if (before) {
        const std::optional<ClashProvider> now = co_await _stored(provider.id);
        // Deleted or given another url during the download: the edit wins.
        if (!now || ClashProviderExt::fileName(*now) != ClashProviderExt::fileName(*before)) {
            // The fresh files are dropped unless the newer edit points at the same file name, in
            // which case they belong to it.
            if (!now || ClashProviderExt::fileName(*now) != ClashProviderExt::fileName(result))
                co_await _clearCache(result);
            co_return now ? *now : result;
        }
        ClashProvider merged = *now;
        // With a label "a" before, an unchanged "a" in this edit and "b" stored meanwhile, "b"
        // stays; had this edit said "c", "c" would win.
        if (provider.label != before->label)
            merged.label = provider.label;
        merged.url = result.url;
        merged.behavior = result.behavior;
        merged.format = result.format;
        result = merged;
    }
    ref().container().notifier(clashProvidersProvider)->put(result);
    // Files are named by fileName, so a changed name would leave the previous value's files
    // orphaned.
    if (ClashProviderExt::fileName(previous) != ClashProviderExt::fileName(result))
        co_await _clearCache(previous);
    // After a rename the profile may still use the old label, so both are looked for.
    std::vector<std::string> labels{result.label, previous.label};
    co_await applyIfReferenced(ProviderKind::rule, std::move(labels), ClashProviderExt::isRemote(result));
    co_return result;
}

QCoro::Task<void> ClashProvidersAction::applyIfReferenced(ProviderKind kind, std::vector<std::string> labels,
                                                          bool force)
{
    auto self = keepAlive(this);
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile || profile->type != ProfileType::custom)
        co_return;
    const bool referenced = co_await _isReferenced(profile->id, kind, std::move(labels));
    // The lookup suspended, so the notifier may have been unmounted since; ref() is used only if
    // it was not.
    if (referenced && mounted())
        ref().notifier(setupActionProvider)->applyProfileDebounce(force);
}

QCoro::Task<bool> ClashProvidersAction::_isReferenced(std::int64_t profileId, ProviderKind kind,
                                                      std::vector<std::string> labels)
{
    auto self = keepAlive(this);
    // Capturing by reference is sound because labels is a parameter of this coroutine and lives in
    // its frame.
    const auto named = [&labels](const std::string &name) {
        return std::find(labels.begin(), labels.end(), name) != labels.end();
    };
    Database *database = ref().read(databaseProvider);
    if (kind == ProviderKind::proxy) {
        const std::vector<ProxyGroup> groups = co_await database->proxyGroupsDao().query(profileId).get();
        for (const ProxyGroup &group : groups)
            if (group.use && std::any_of(group.use->begin(), group.use->end(), named))
                co_return true;
        co_return false;
    }
    // The overrides are already in memory, so they are searched before the rules are queried from
    // the database; the first match ends the search.
    for (const Profile &stored : ref().read(profilesProvider))
        if (stored.id == profileId)
            for (const std::string &name : ProfileOverridesReferences::ruleSets(stored.overrides))
                if (named(name))
                    co_return true;
    const std::vector<Rule> rules = co_await database->rulesDao().queryProfileRules(profileId).get();
    for (const Rule &rule : rules)
        for (const std::string &name : RuleReferences::ruleSets(rule))
            if (named(name))
                co_return true;
    co_return false;
}

const ActionProvider<ClashProvidersAction> clashProvidersActionProvider("clashProvidersActionProvider", state::Lifetime::keepAlive);
