#pragma once
// The database-backed lists: profiles, global rules, rule providers, scripts
// and icon sets. Each loads from a watched query of its table and changes
// optimistically: the new list becomes the state at once, the database write
// follows, and a failed write puts the list from before back, but only when
// nothing has replaced the optimistic list meanwhile (a later change wins).
// While a notifier's writes are pending, its own query events are held back
// (the intermediate rows of a write never overwrite the optimistic list);
// when the last one settles after an event was held back, the query is read
// once more and its rows become the state.

#include "common/scheduling/serial_task_scheduler.h"
#include "database/database.h"
#include "models/profile.h"
#include "models/resources.h"
#include "models/rule.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class SqliteConnection;

// The app's database (tests put their own in its place).
extern const state::Provider<Database *> databaseProvider;

// The pending writes of one notifier: holds back query events while any is
// pending and asks for one read-back when the last one settles after an
// event was held back.
class OptimisticWrites {
public:
    explicit OptimisticWrites(std::function<void()> settle) : _settle(std::move(settle)) {}

    // False while writes are pending (and then notes that something was held back).
    bool admit();
    // Runs `task` as one pending write; its failure is passed on once the
    // count has gone down.
    QCoro::Task<void> track(std::function<QCoro::Task<void>()> task);

    int pending() const { return _pending; }
    bool heldBack() const { return _heldBack; }

private:
    std::function<void()> _settle;
    int _pending = 0;
    bool _heldBack = false;
};

// The two failure reports: "Optimistic database write failed: <error>" with
// the databaseWriteFailedTip notice, and "Database read-back failed: <error>".
void reportOptimisticFailure(const std::exception_ptr &error);
void reportReread(const std::exception_ptr &error);

// The optimistic step: applies `next` (apply gives the list object the state
// then holds), runs `write`, and on failure puts `previous` back when the
// state still holds that very object; the failure is passed on.
template <class List>
QCoro::Task<void> persistOptimistically(std::shared_ptr<const List> previous, List next,
                                        std::function<std::shared_ptr<const List>()> read,
                                        std::function<std::shared_ptr<const List>(List)> apply,
                                        std::function<QCoro::Task<void>()> write)
{
    const std::shared_ptr<const List> applied = apply(std::move(next));
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (read() == applied)
        apply(previous ? *previous : List());
    std::rethrow_exception(failure);
}

// The query of a database table as a stream of values.
template <class T>
state::ValueStream<T> watchQuery(DbQuery<T> query)
{
    return state::ValueStream<T>([query](auto onData, auto onError) -> std::shared_ptr<void> {
        return query.watch(std::move(onData), std::move(onError));
    });
}

// What the asynchronous list notifiers share: `value`, the list the state
// carries (also while loading or failed; empty when it carries none), and
// its assignment, which makes the state a loaded state holding the list.
// Listeners hear of a change only when the carried lists differ element by
// element (a change between loading and loaded that keeps the list is none).
template <class T>
class AsyncNotifierMixin : public state::AsyncNotifier<T> {
public:
    T value() const
    {
        const auto pointer = valuePointer();
        return pointer ? *pointer : T();
    }
    std::shared_ptr<const T> valuePointer() const { return this->state().valuePointer(); }
    void setValue(T value) { this->setState(state::AsyncValue<T>::data(std::move(value))); }

    bool updateShouldNotify(const state::AsyncValue<T> &previous, const state::AsyncValue<T> &next) const override
    {
        return state::AsyncValue<T>::valuesDiffer(previous, next);
    }
};

// An asynchronous notifier of a list of records that changes optimistically.
template <class R>
class OptimisticMixin : public AsyncNotifierMixin<std::vector<R>> {
public:
    using List = std::vector<R>;

    // The watched query with its events held back while writes are pending;
    // the same query read once is the read-back.
    state::ValueStream<List> settled(DbQuery<List> query)
    {
        _rereadQuery.emplace(query);
        std::weak_ptr<state::NotifierBase> weak = this->weak_from_this();
        return watchQuery(std::move(query)).where([weak](const List &) {
            auto self = std::static_pointer_cast<OptimisticMixin>(weak.lock());
            return self && self->writes().admit();
        });
    }

    // The state becomes `next` at once, `write` runs after; a failure rolls
    // back (identity rule) and is reported, never passed to the caller.
    void optimistic(List next, std::function<QCoro::Task<void>()> write)
    {
        [](QCoro::Task<void> task) -> QCoro::Task<void> {
            try {
                co_await std::move(task);
            } catch (...) {
                reportOptimisticFailure(std::current_exception());
            }
        }(optimisticAsync(std::move(next), std::move(write)));
    }
    // The same, with the failure passed on to the caller (after any rollback).
    QCoro::Task<void> optimisticAsync(List next, std::function<QCoro::Task<void>()> write)
    {
        auto self = this->keepAlive(this);
        auto shared = std::make_shared<List>(std::move(next));
        // Made before the await (GCC 12 mishandles temporaries passed to a
        // coroutine inside a co_await expression).
        std::function<QCoro::Task<void>()> task = [self, shared, write]() {
            return persistOptimistically<List>(
                self->valuePointer(), std::move(*shared), [self] { return self->valuePointer(); },
                [self](List list) {
                    self->setValue(std::move(list));
                    return self->valuePointer();
                },
                write);
        };
        co_await writes().track(std::move(task));
    }

    OptimisticWrites &writes()
    {
        if (!_writes)
            _writes = std::make_unique<OptimisticWrites>([this] { _reread(); });
        return *_writes;
    }

private:
    void _reread()
    {
        if (!_rereadQuery)
            return;
        [](std::weak_ptr<state::NotifierBase> weak, DbQuery<List> query) -> QCoro::Task<void> {
            try {
                List rows = co_await query.get();
                auto self = std::static_pointer_cast<OptimisticMixin>(weak.lock());
                if (!self || !self->mounted() || !self->writes().admit())
                    co_return;
                self->setValue(std::move(rows));
            } catch (...) {
                reportReread(std::current_exception());
            }
        }(this->weak_from_this(), *_rereadQuery);
    }

    std::optional<DbQuery<List>> _rereadQuery;
    std::unique_ptr<OptimisticWrites> _writes;
};

// ---------------------------------------------------------------- profiles

// Rewrites of profiles by id (used when a rule provider is renamed).
using ProfileRewrites = std::map<std::int64_t, std::function<Profile(const Profile &)>>;

// The watched query of all profiles (by order, none last, then id).
extern const state::AsyncProvider<std::vector<Profile>> profilesStreamProvider;

// All profiles. Writes run one after another and store what the state holds
// when they run.
class Profiles : public state::Notifier<std::vector<Profile>> {
public:
    std::vector<Profile> build() override;

    // The profile with a label unique among the profiles of the state.
    Profile labeled(const Profile &profile) const;
    // Inserts (at the front) or replaces a profile; a URL or file profile
    // whose label changed is renamed in the custom profiles that use it as a
    // proxy provider, in one transaction.
    void put(Profile profile);
    // Fails when the database delete fails (after the rollback).
    QCoro::Task<void> del(std::int64_t id);
    // Takes the whole list in its new order; writes the profiles whose
    // position changed.
    void reorder(std::vector<Profile> profiles);
    // Runs `build` inside one transaction (it may write rows itself) and
    // applies its rewrites to the profiles of the state and their rows.
    QCoro::Task<void> rewriteCustom(std::function<ProfileRewrites(SqliteConnection &)> build);

    OptimisticWrites &writes();

private:
    QCoro::Task<void> _serial(std::function<QCoro::Task<void>()> task);
    void _optimistic(std::vector<Profile> next, std::function<QCoro::Task<void>()> write);
    QCoro::Task<void> _optimisticAsync(std::vector<Profile> next, std::function<QCoro::Task<void>()> write);
    // Upserts the rows of those ids as the state holds them now; ids no
    // longer in the state are skipped. Inside one transaction when asked.
    QCoro::Task<void> _putLatest(std::vector<std::int64_t> ids, bool transaction,
                                 std::function<void(SqliteConnection &)> before = {});
    void _reread();

    std::unique_ptr<OptimisticWrites> _writes;
    SerialTaskScheduler _queue;
};

extern const state::NotifierProvider<Profiles> profilesProvider;

// ---------------------------------------------------------------- rules, providers, scripts, icon sets

// The list operations of a rule list: every one an optimistic change whose
// write is one rule (persistRule) or the rows it names. Rules are ordered by
// their fractional keys; a move or an insertion writes only the keys of the
// rules it places.
class RuleListMixin : public OptimisticMixin<Rule> {
public:
    // Adds a new rule at the top, or replaces the rule with the same id.
    void put(const Rule &rule);
    // Adds new rules at the top, in the given order.
    void putAll(const std::vector<Rule> &rules);
    // Moves one rule (indices of a drag in the shown list); only the moved
    // rule's key is written. An index outside the list changes nothing.
    void order(std::size_t oldIndex, std::size_t newIndex);
    void delAll(const std::set<std::int64_t> &ids);

    // One rule to the database (insert or update).
    virtual QCoro::Task<void> persistRule(Rule rule) = 0;
};

// The rules of no profile, in key order.
class GlobalRules : public RuleListMixin {
public:
    state::AsyncBuild<List> build() override;
    QCoro::Task<void> persistRule(Rule rule) override;
};

class ClashProviders : public OptimisticMixin<ClashProvider> {
public:
    state::AsyncBuild<List> build() override;
    // Inserts or replaces; a new label is renamed in the custom profiles'
    // rules, DNS policies and sniffer matchers in the same transaction.
    void put(const ClashProvider &provider);
};

class Scripts : public OptimisticMixin<Script> {
public:
    state::AsyncBuild<List> build() override;
    void put(const Script &script);
};

class IconSets : public OptimisticMixin<IconSet> {
public:
    state::AsyncBuild<List> build() override;
    void put(const IconSet &iconSet);
};

extern const state::AsyncNotifierProvider<GlobalRules> globalRulesProvider;
extern const state::AsyncNotifierProvider<ClashProviders> clashProvidersProvider;
extern const state::AsyncNotifierProvider<Scripts> scriptsProvider;
extern const state::AsyncNotifierProvider<IconSets> iconSetsProvider;
