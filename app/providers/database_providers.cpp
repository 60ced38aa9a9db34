/*
 * Keeps the lists of profiles, rules, rule providers, scripts and icon sets in step with the
 * database. A change builds the new list, makes it the state, and then runs its write under
 * OptimisticWrites, which turns query events away while the count of pending writes is above zero.
 * Profiles adds a queue, so its writes run in turn and store the rows the state holds at that
 * moment, while the other lists capture their rows when the change is made. Renaming a rule
 * provider crosses two notifiers: its list changes at once, the custom profiles after the commit.
 */
#include "providers/database_providers.h"

#include "common/collections.h"
#include "common/text/indexing.h"
#include "common/print.h"
#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"
#include "database/table_info.h"
#include "l10n/app_localizations.h"
#include "models/references.h"
#include "platform/stack_trace.h"
#include "providers/shell_services.h"

#include <algorithm>

const state::Provider<Database *> databaseProvider("databaseProvider", state::Lifetime::keepAlive,
                                                   [](state::Ref &) { return &Database::_database(); });

// ---------------------------------------------------------------- OptimisticWrites

bool OptimisticWrites::admit()
{
    // A refused event is not stored, only noted: its rows may show the middle of a write, and the
    // last write to settle in track has the query read afresh instead.
    if (_pending > 0) {
        _heldBack = true;
        return false;
    }
    return true;
}

QCoro::Task<void> OptimisticWrites::track(std::function<QCoro::Task<void>()> task)
{
    // The count rises before the task starts, because the task puts the optimistic list in the
    // state straight away and its write may raise query events soon after.
    ++_pending;
    std::exception_ptr failure;
    try {
        co_await task();
    } catch (...) {
        // The exception is kept rather than passed on here so that the count goes down on failure
        // too; a count stuck above zero would hold back every later event.
        failure = std::current_exception();
    }
    // With two overlapping writes the first to end sees 2 and settles nothing; the second sees 1
    // and settles if an event was refused in between.
    const bool last = _pending == 1;
    --_pending;
    if (last && _heldBack) {
        // Cleared before the read-back starts, since the read-back calls admit again and may set
        // the flag anew when another write has begun by then.
        _heldBack = false;
        _settle();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void reportOptimisticFailure(const std::exception_ptr &error)
{
    CommonPrint::log("Optimistic database write failed: " + compactError(error) + ", " + platform::currentStackTrace());
    try {
        showNotifier(currentAppLocalizations().databaseWriteFailedTip().toStdString(), MessageLevel::error);
    } catch (...) {
        // No texts or no screen yet: the log line stands.
    }
}

void reportReread(const std::exception_ptr &error)
{
    CommonPrint::log("Database read-back failed: " + compactError(error) + ", " + platform::currentStackTrace());
}

// ---------------------------------------------------------------- Profiles

const state::AsyncProvider<std::vector<Profile>> profilesStreamProvider(
    "profilesStreamProvider", state::Lifetime::autoDispose, [](state::Ref ref) -> state::AsyncBuild<std::vector<Profile>> {
        return watchQuery(ref.read(databaseProvider)->profilesDao().query());
    });

namespace {

bool sameId(const Profile &a, std::int64_t id) { return a.id == id; }

// Follows the order of ids and drops an id without a profile, so a write that was queued before
// its profile was deleted does not bring the row back.
std::vector<ProfilesCompanion> companionsOf(const std::vector<Profile> &profiles, const std::vector<std::int64_t> &ids)
{
    std::vector<ProfilesCompanion> companions;
    for (const std::int64_t id : ids) {
        const auto found =
            std::find_if(profiles.begin(), profiles.end(), [id](const Profile &profile) { return sameId(profile, id); });
        if (found != profiles.end())
            companions.push_back(ProfilesCompanionExt::toCompanion(*found));
    }
    return companions;
}

} // namespace

std::vector<Profile> Profiles::build()
{
    ref().listen(profilesStreamProvider, [this](const state::AsyncValue<std::vector<Profile>> *,
                                                const state::AsyncValue<std::vector<Profile>> &next) {
        // Loading and error events leave the last list standing. admit comes second, so only an
        // event that carries rows counts as held back.
        if (!next.hasValue() || !writes().admit())
            return;
        setState(*next.valueOrNull());
    });
    return ref().read(profilesStreamProvider).valueOr({});
}

OptimisticWrites &Profiles::writes()
{
    if (!_writes)
        _writes = std::make_unique<OptimisticWrites>([this] { _reread(); });
    return *_writes;
}

Profile Profiles::labeled(const Profile &profile) const { return ProfilesExt::optimizeLabel(state(), profile); }

QCoro::Task<void> Profiles::_serial(std::function<QCoro::Task<void>()> task)
{
    return _queue.run<void>(std::move(task));
}

void Profiles::_optimistic(std::vector<Profile> next, std::function<QCoro::Task<void>()> write)
{
    // The lambda has no captures and takes the task as a parameter, so the coroutine frame owns
    // what it needs after this call returns. QCoro tasks start eagerly, so the state already holds
    // next when control comes back to the caller.
    [](QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            reportOptimisticFailure(std::current_exception());
        }
    }(_optimisticAsync(std::move(next), std::move(write)));
}

QCoro::Task<void> Profiles::_optimisticAsync(std::vector<Profile> next, std::function<QCoro::Task<void>()> write)
{
    auto self = keepAlive(this);
    // A std::function must be copyable, so its list sits behind a shared pointer. The task moves
    // the list out and therefore may run only once.
    auto shared = std::make_shared<std::vector<Profile>>(std::move(next));
    std::function<QCoro::Task<void>()> task = [self, shared, write]() {
        return persistOptimistically<std::vector<Profile>>(
            self->statePointer(), std::move(*shared), [self] { return self->statePointer(); },
            [self](std::vector<Profile> list) {
                self->setState(std::move(list));
                return self->statePointer();
            },
            write);
    };
    co_await writes().track(std::move(task));
}

QCoro::Task<void> Profiles::_putLatest(std::vector<std::int64_t> ids, bool transaction,
                                       std::function<void(SqliteConnection &)> before)
{
    // The rows as the state holds them when this write runs.
    auto companions = companionsOf(state(), ids);
    Database *database = ref().read(databaseProvider);
    auto writeAll = [companions = std::move(companions), before](SqliteConnection &connection) {
        if (before)
            before(connection);
        for (const auto &companion : companions)
            TableInfoExt::put(connection, companion);
    };
    if (transaction)
        co_await database->transaction(std::move(writeAll));
    else
        co_await database->run(std::move(writeAll));
}

void Profiles::put(Profile profile)
{
    profile = labeled(profile);
    const std::vector<Profile> &current = state();
    std::optional<std::string> oldLabel;
    for (const auto &entry : current)
        if (entry.id == profile.id) {
            oldLabel = ProfileExtension::realLabel(entry);
            break;
        }
    const std::int64_t id = profile.id;
    std::vector<Profile> next =
        ListExt::copyAndPut(current, profile, [id](const Profile &entry) { return entry.id == id; });
    const std::string newLabel = ProfileExtension::realLabel(profile);

    auto self = keepAlive(this);
    // A rename concerns only a profile that existed, is not custom itself and ends up with another
    // label. Changing "Home" to "Work" gives the map Home to Work; if custom profile 7 uses Home,
    // changed becomes 7 followed by this profile's id.
    if (profile.type != ProfileType::custom && oldLabel && newLabel != *oldLabel) {
        RenameMap renames;
        renames.set(*oldLabel, newLabel);
        std::vector<std::int64_t> changed;
        // The loop walks a copy, because next is assigned inside it and iterators into it would
        // dangle.
        for (const auto &entry : std::vector<Profile>(next)) {
            if (entry.type != ProfileType::custom)
                continue;
            Profile copy = entry;
            copy.overrides = ProfileOverridesReferences::renamedProxyProviders(entry.overrides, renames);
            if (copy == entry)
                continue;
            const std::int64_t customId = entry.id;
            next = ListExt::copyAndPut(next, copy, [customId](const Profile &p) { return p.id == customId; });
            changed.push_back(customId);
        }
        changed.push_back(id);
        const std::string from = *oldLabel;
        Database *database = ref().read(databaseProvider);
        _optimistic(std::move(next), [self, changed, from, newLabel, database]() {
            return self->_serial([self, changed, from, newLabel, database]() {
                return self->_putLatest(changed, true, [from, newLabel, database](SqliteConnection &connection) {
                    // Custom ids come from the database inside the transaction, so groups of
                    // custom profiles that the state does not hold yet are renamed as well.
                    // renameUse takes the new label before the old one.
                    const auto customIds = database->profilesDao().customIds().runOn(connection);
                    ProxyGroupsDao::renameUse(connection, customIds, newLabel, from);
                });
            });
        });
        return;
    }
    // Only the id is captured. If one write is running while two further puts of this profile come
    // in, both queued writes store the second version.
    _optimistic(std::move(next), [self, id]() {
        return self->_serial([self, id]() { return self->_putLatest({id}, false); });
    });
}

QCoro::Task<void> Profiles::del(std::int64_t id)
{
    std::vector<Profile> next = state();
    std::erase_if(next, [id](const Profile &profile) { return profile.id == id; });
    auto self = keepAlive(this);
    std::function<QCoro::Task<void>()> write = [self, id]() {
        // The queue lets a write already under way finish first; otherwise its upsert could land
        // after the delete and restore the row.
        return self->_serial([self, id]() -> QCoro::Task<void> {
            co_await self->ref().read(databaseProvider)->deleteProfile(id);
        });
    };
    co_await _optimisticAsync(std::move(next), std::move(write));
}

void Profiles::reorder(std::vector<Profile> profiles)
{
    std::vector<std::int64_t> moved;
    // Positions count from 0. If A, B, C with orders 0, 1, 2 arrive as A, C, B, then A is left
    // alone, C goes from 2 to 1 and B from 1 to 2, so moved holds C and B.
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto position = static_cast<std::int64_t>(i);
        if (profiles[i].order != position) {
            profiles[i].order = position;
            moved.push_back(profiles[i].id);
        }
    }
    auto self = keepAlive(this);
    _optimistic(std::move(profiles), [self, moved]() {
        return self->_serial([self, moved]() { return self->_putLatest(moved, true); });
    });
}

QCoro::Task<void> Profiles::rewriteCustom(std::function<ProfileRewrites(SqliteConnection &)> build)
{
    auto self = keepAlive(this);
    // Nothing changes in the state before the commit, so a failed transaction needs no rollback
    // here. The task is still tracked, which holds back the query events its own rows cause.
    std::function<QCoro::Task<void>()> task = [self, build]() {
        return self->_serial([self, build]() -> QCoro::Task<void> {
            // The builder and the rows it changes commit together; the state
            // takes the rewrites once they are in the database.
            const std::shared_ptr<const std::vector<Profile>> previous = self->statePointer();
            Database *database = self->ref().read(databaseProvider);
            auto rewrite = [previous, build, database](SqliteConnection &connection) {
                ProfileRewrites made = build(connection);
                std::set<std::int64_t> seen;
                // Profiles in the state are rewritten from the state's version, which may be newer
                // than their rows, as optimistic edits can wait in the queue. With rewrites for 3,
                // 5 and 9 and a state holding 3 and 5, this loop handles those two and the next
                // one handles 9.
                for (const Profile &profile : *previous) {
                    seen.insert(profile.id);
                    const auto rewrite = made.find(profile.id);
                    if (rewrite == made.end())
                        continue;
                    const Profile next = rewrite->second(profile);
                    if (!(next == profile))
                        TableInfoExt::put(connection, ProfilesCompanionExt::toCompanion(next));
                }
                for (const auto &[id, rewrite] : made) {
                    if (seen.count(id))
                        continue;
                    const auto stored = database->profilesDao().get(id).runOn(connection);
                    if (!stored)
                        continue;
                    const Profile next = rewrite(*stored);
                    if (!(next == *stored))
                        TableInfoExt::put(connection, ProfilesCompanionExt::toCompanion(next));
                }
                return made;
            };
            ProfileRewrites rewrites = co_await database->transaction(std::move(rewrite));
            if (!self->mounted())
                co_return;
            // The state is read afresh, since it may have changed while the transaction ran.
            // Applying the rewrites to previous would drop those edits.
            std::vector<Profile> next = self->state();
            for (auto &profile : next)
                if (const auto rewrite = rewrites.find(profile.id); rewrite != rewrites.end())
                    profile = rewrite->second(profile);
            self->setState(std::move(next));
        });
    };
    co_await writes().track(std::move(task));
}

void Profiles::_reread()
{
    [](std::weak_ptr<state::NotifierBase> weak) -> QCoro::Task<void> {
        try {
            auto self = std::static_pointer_cast<Profiles>(weak.lock());
            if (!self || !self->mounted())
                co_return;
            auto query = self->ref().read(databaseProvider)->profilesDao().query();
            // Released before the await, so a slow query does not keep a disposed notifier alive;
            // the weak pointer is locked again afterwards.
            self.reset();
            std::vector<Profile> rows = co_await query.get();
            self = std::static_pointer_cast<Profiles>(weak.lock());
            // A write begun during the query makes these rows stale. admit then refuses them and
            // sets the flag, so the end of that write starts another read-back.
            if (!self || !self->mounted() || !self->writes().admit())
                co_return;
            self->setState(std::move(rows));
        } catch (...) {
            reportReread(std::current_exception());
        }
    }(weak_from_this());
}

// ---------------------------------------------------------------- GlobalRules

state::AsyncBuild<GlobalRules::List> GlobalRules::build()
{
    return settled(ref().read(databaseProvider)->rulesDao().queryGlobalRules());
}

QCoro::Task<void> GlobalRules::persistRule(Rule rule)
{
    co_await ref().read(databaseProvider)->rulesDao().putRule(rule);
}

void RuleListMixin::put(const Rule &rule)
{
    const auto current = valuePointer();
    const List &list = current ? *current : List();
    const std::optional<std::string> firstKey = list.empty() ? std::nullopt : list.front().order;
    Rule placed = RuleExt::autoOrder(rule, firstKey);
    const std::int64_t id = placed.id;
    List next = ListExt::copyAndPut(list, placed, [id](const Rule &entry) { return entry.id == id; });
    auto self = keepAlive(this);
    optimistic(std::move(next), [self, placed]() { return self->persistRule(placed); });
}

void RuleListMixin::putAll(const std::vector<Rule> &rules)
{
    if (rules.empty())
        return;
    const auto current = valuePointer();
    const List &list = current ? *current : List();
    const std::optional<std::string> firstKey = list.empty() ? std::nullopt : list.front().order;
    const auto keys = indexing.generateNKeysBetween(firstKey, static_cast<int>(rules.size()));
    List placed;
    placed.reserve(rules.size() + list.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rule copy = rules[i];
        copy.order = keys[i];
        placed.push_back(std::move(copy));
    }
    // Copied before the present rules are appended, so that only the new ones are written: 2 rules
    // added to 50 give a state of 52 and 2 upserts.
    List written(placed.begin(), placed.end());
    placed.insert(placed.end(), list.begin(), list.end());
    Database *database = ref().read(databaseProvider);
    optimistic(std::move(placed), [database, written = std::move(written)]() -> QCoro::Task<void> {
        auto putEach = [written](SqliteConnection &connection) {
            for (const Rule &rule : written)
                RulesDao::putRule(connection, rule);
        };
        // One transaction stores all the new rules or none, which fits the rollback of the whole
        // list. persistRule is not used here.
        co_await database->transaction(std::move(putEach));
    });
}

void RuleListMixin::order(std::size_t oldIndex, std::size_t newIndex)
{
    const auto current = valuePointer();
    if (!current || oldIndex >= current->size() || newIndex >= current->size())
        return; // a drag over a list that changed meanwhile, or before the first load
    List next = ListExt::copyAndReorder(*current, oldIndex, newIndex);
    const auto keyAt = [&next](std::ptrdiff_t index) -> std::optional<std::string> {
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(next.size()))
            return std::nullopt;
        return next[static_cast<std::size_t>(index)].order;
    };
    const auto at = static_cast<std::ptrdiff_t>(newIndex);
    // Moving index 0 to 2 in A, B, C, D gives B, C, A, D, and A gets a key between those of C and
    // D. At either end keyAt finds no neighbour and that side is left open.
    const std::string key = indexing.generateKeyBetween(keyAt(at - 1), keyAt(at + 1));
    next[newIndex].order = key;
    const std::int64_t id = next[newIndex].id;
    Database *database = ref().read(databaseProvider);
    optimistic(std::move(next), [database, key, id]() -> QCoro::Task<void> {
        co_await database->rulesDao().order(key, id);
    });
}

void RuleListMixin::delAll(const std::set<std::int64_t> &ids)
{
    List next = value();
    std::erase_if(next, [&ids](const Rule &rule) { return ids.count(rule.id) != 0; });
    Database *database = ref().read(databaseProvider);
    std::vector<std::int64_t> list(ids.begin(), ids.end());
    optimistic(std::move(next), [database, list]() { return database->rulesDao().delRules(list); });
}

// ---------------------------------------------------------------- providers, scripts, icon sets

namespace {

// Replaces the record with the same id in place, or appends it.
template <class R>
std::vector<R> replacedOrAppended(std::vector<R> list, const R &record)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const R &entry) { return entry.id == record.id; });
    if (found != list.end())
        *found = record;
    else
        list.push_back(record);
    return list;
}

template <class Companion>
std::function<QCoro::Task<void>()> upsertRow(Database *database, Companion companion)
{
    return [database, companion]() -> QCoro::Task<void> {
        auto put = [companion](SqliteConnection &connection) { TableInfoExt::put(connection, companion); };
        co_await database->run(std::move(put));
    };
}

} // namespace

state::AsyncBuild<ClashProviders::List> ClashProviders::build()
{
    return settled(ref().read(databaseProvider)->clashProvidersDao().query());
}

void ClashProviders::put(const ClashProvider &provider)
{
    const List list = value();
    std::optional<std::string> oldLabel;
    for (const auto &entry : list)
        if (entry.id == provider.id && entry.label != provider.label)
            oldLabel = entry.label;
    List next = replacedOrAppended(list, provider);
    Database *database = ref().read(databaseProvider);
    const auto companion = ClashProvidersCompanionExt::toCompanion(provider);
    if (!oldLabel) {
        optimistic(std::move(next), upsertRow(database, companion));
        return;
    }
    RenameMap renames;
    renames.set(*oldLabel, provider.label);
    auto profiles = ref().notifier(profilesProvider);
    const std::string from = *oldLabel;
    const std::string to = provider.label;
    // This list changes now, whereas the profiles change through rewriteCustom after the commit.
    // If the transaction fails, this list rolls back and the profiles in the state were never
    // touched.
    optimistic(std::move(next), [profiles, companion, renames, from, to, database]() {
        return profiles->rewriteCustom([companion, renames, from, to, database](SqliteConnection &connection) {
            const auto customIds = database->profilesDao().customIds().runOn(connection);
            // The new label comes before the old one in this call. The rule rows, the provider's
            // row and the custom profiles share the transaction, so a failure leaves none of them
            // renamed.
            RulesDao::renameRuleProvider(connection, customIds, to, from);
            TableInfoExt::put(connection, companion);
            ProfileRewrites rewrites;
            // Every custom profile gets a rewrite, whether or not it names the provider;
            // rewriteCustom compares the result and writes only those that differ.
            for (const std::int64_t id : customIds)
                rewrites[id] = [renames](const Profile &profile) {
                    Profile copy = profile;
                    copy.overrides = ProfileOverridesReferences::renamedRuleSets(profile.overrides, renames);
                    return copy;
                };
            return rewrites;
        });
    });
}

state::AsyncBuild<Scripts::List> Scripts::build()
{
    return settled(ref().read(databaseProvider)->scriptsDao().query());
}

void Scripts::put(const Script &script)
{
    optimistic(replacedOrAppended(value(), script),
               upsertRow(ref().read(databaseProvider), ScriptsCompanionExt::toCompanion(script)));
}

state::AsyncBuild<IconSets::List> IconSets::build()
{
    return settled(ref().read(databaseProvider)->iconSetsDao().query());
}

void IconSets::put(const IconSet &iconSet)
{
    optimistic(replacedOrAppended(value(), iconSet),
               upsertRow(ref().read(databaseProvider), IconSetsCompanionExt::toCompanion(iconSet)));
}

const state::NotifierProvider<Profiles> profilesProvider("profilesProvider", state::Lifetime::keepAlive);
// An autoDispose notifier may lose its last listener during a write. The write holds the object
// through keepAlive, and a read-back checks mounted before it touches the state.
const state::AsyncNotifierProvider<GlobalRules> globalRulesProvider(
    "globalRulesProvider", state::Lifetime::autoDispose);
const state::AsyncNotifierProvider<ClashProviders> clashProvidersProvider(
    "clashProvidersProvider", state::Lifetime::autoDispose);
const state::AsyncNotifierProvider<Scripts> scriptsProvider("scriptsProvider", state::Lifetime::autoDispose);
const state::AsyncNotifierProvider<IconSets> iconSetsProvider("iconSetsProvider", state::Lifetime::keepAlive);
