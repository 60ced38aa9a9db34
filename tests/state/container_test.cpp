// The state container: what is rebuilt when, who is told, how long elements
// live, asynchronous values, families and overrides.
#include "providers/state/providers.h"

#include "support/support.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::runTask;
using ::testing::ElementsAre;
using state::AsyncValue;
using state::Lifetime;
using state::Ref;

namespace {

// Adding goes through setState even for a step of 0, which lets a test publish a value equal to
// the current one.
struct Counter : state::Notifier<int> {
    int build() override { return 0; }
    void add(int step) { setState(state() + step); }
};

struct Pair {
    int a = 0;
    int b = 0;
    friend bool operator==(const Pair &, const Pair &) = default;
};
struct PairNotifier : state::Notifier<Pair> {
    Pair build() override { return {}; }
};

const state::NotifierProvider<Counter> counterProvider("counterProvider", Lifetime::keepAlive);
const state::NotifierProvider<PairNotifier> pairProvider("pairProvider", Lifetime::keepAlive);

// The providers below are globals whose builders capture nothing, so their build counts are
// globals too and outlast a single test.
int parityBuilds = 0;
const state::Provider<bool> evenProvider("evenProvider", Lifetime::autoDispose, [](Ref &ref) {
    ++parityBuilds;
    return ref.watch(counterProvider) % 2 == 0;
});

int aBuilds = 0;
const state::Provider<int> aOfPairProvider("aOfPairProvider", Lifetime::autoDispose, [](Ref &ref) {
    ++aBuilds;
    // The selector makes only a a dependency. A change of b alone must not run this builder; an a
    // of 3 gives 30.
    return ref.watch(pairProvider, [](const Pair &pair) { return pair.a; }) * 10;
});

// A diamond: sum reads the counter directly and through a doubling provider.
const state::Provider<int> doubleProvider("doubleProvider", Lifetime::autoDispose,
                                          [](Ref &ref) { return ref.watch(counterProvider) * 2; });
int sumBuilds = 0;
// The result is three times the counter, so a half-updated read is visible: at counter 1 the right
// sum is 1 + 2 = 3, while a stale double would give 1 + 0 = 1.
const state::Provider<int> sumProvider("sumProvider", Lifetime::autoDispose, [](Ref &ref) {
    ++sumBuilds;
    return ref.watch(counterProvider) + ref.watch(doubleProvider);
});

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counts are zeroed because the tests assert absolute numbers.
        parityBuilds = 0;
        aBuilds = 0;
        sumBuilds = 0;
    }
    ManualClock clock;
};

TEST_F(ContainerTest, ChangesReachWatchersOnlyWhenTheValueOrTheSelectedPartDiffers)
{
    state::ProviderContainer container({}, clock);
    std::vector<bool> seen;
    auto even = container.listen(evenProvider, [&](const bool *, const bool &next) { seen.push_back(next); });
    // Listening builds the provider at once, although the listener itself is not called yet.
    EXPECT_EQ(parityBuilds, 1);

    container.notifier(counterProvider)->add(2); // still even: rebuilt, nobody told
    EXPECT_EQ(parityBuilds, 2);
    EXPECT_TRUE(seen.empty());
    container.notifier(counterProvider)->add(1);
    container.notifier(counterProvider)->add(0); // an equal value is not published
    // The steps of 2 and 1 account for the second and third builds; the step of 0 adds none.
    EXPECT_EQ(parityBuilds, 3);
    EXPECT_THAT(seen, ElementsAre(false));

    std::vector<int> parts;
    auto a = container.listen(aOfPairProvider, [&](const int *, const int &next) { parts.push_back(next); });
    EXPECT_EQ(aBuilds, 1);
    auto pair = container.notifier(pairProvider);
    pair->setState({0, 5}); // only b changes: the selection holds it back
    EXPECT_EQ(aBuilds, 1);
    // The function receives the current pair, so the b of 5 survives while a becomes 3.
    pair->update([](Pair p) { return Pair{3, p.b}; });
    EXPECT_EQ(aBuilds, 2);
    EXPECT_THAT(parts, ElementsAre(30));

    // A listener on a selection of a notifier.
    std::vector<std::pair<int, int>> bs;
    // The last argument asks for a call on registration. There is no earlier value then, so
    // previous is null and is recorded as -1. Setting {4, 5} leaves b at 5 and stays silent; {4,
    // 6} gives the pair 5, 6.
    auto b = container.listen(
        pairProvider, [](const Pair &p) { return p.b; },
        [&](const int *previous, const int &next) { bs.emplace_back(previous ? *previous : -1, next); }, true);
    pair->setState({4, 5});
    pair->setState({4, 6});
    EXPECT_THAT(bs, ElementsAre(std::pair(-1, 5), std::pair(5, 6)));
}

TEST_F(ContainerTest, ADiamondIsRebuiltOnceAndItsListenerSeesOnlyTheFinalValue)
{
    state::ProviderContainer container({}, clock);
    std::vector<std::pair<int, int>> seen;
    auto sum = container.listen(sumProvider, [&](const int *previous, const int &next) {
        // Previous can be read without a null check because this listener is not called on
        // registration; each call follows an existing value.
        seen.emplace_back(*previous, next);
    });
    EXPECT_EQ(sum.read(), 0);
    container.notifier(counterProvider)->add(1);
    container.notifier(counterProvider)->add(1);
    // One build comes from listening and one from each step. A rebuild per incoming edge would
    // give five.
    EXPECT_EQ(sumBuilds, 3);
    EXPECT_THAT(seen, ElementsAre(std::pair(0, 3), std::pair(3, 6)));
}

TEST_F(ContainerTest, AutoDisposeElementsGoOnTheNextTurnWhenUnobservedAndComeBackFresh)
{
    // The counters and the provider are declared before the container, so they outlive it and its
    // callbacks can still write to them.
    int disposals = 0;
    int builds = 0;
    const state::Provider<int> watched("watched", Lifetime::autoDispose, [&](Ref &ref) {
        ++builds;
        ref.onDispose([&] { ++disposals; });
        return ref.watch(counterProvider);
    });
    state::ProviderContainer container({}, clock);

    EXPECT_EQ(container.read(watched), 0);
    EXPECT_TRUE(container.exists(watched));
    // Disposal is put off to the next turn of the clock; advancing by zero runs that turn without
    // any time passing.
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(watched)) << "a read alone keeps nothing alive";
    EXPECT_EQ(disposals, 1);
    // Disposal also removes the element from the counter's dependents, so a provider that is kept
    // alive does not collect dead watchers.
    EXPECT_EQ(container.existing(counterProvider)->dependentCount(), 0u);

    auto subscription = container.listen(watched, [](const int *, const int &) {});
    container.notifier(counterProvider)->add(4);
    clock.advance(0ms);
    EXPECT_TRUE(container.exists(watched));
    EXPECT_EQ(subscription.read(), 4);
    EXPECT_EQ(disposals, 2) << "the rebuild ended the first build";

    // Once closed, the element is not rebuilt for the next change; it is dropped on the following
    // turn.
    subscription.close();
    container.notifier(counterProvider)->add(1);
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(watched));
    EXPECT_EQ(container.read(watched), 5) << "built anew at the next read";
    // The builds are the first read, the listen, the step of 4 and the last read. The step of 1
    // after closing caused none.
    EXPECT_EQ(builds, 4);
    EXPECT_TRUE(container.exists(counterProvider)) << "keepAlive stays";
}

TEST_F(ContainerTest, ARebuiltNotifierIsAnotherObjectAndTheOldOneNoLongerMounted)
{
    const state::NotifierProvider<Counter> local("local", Lifetime::autoDispose);
    state::ProviderContainer container({}, clock);
    // This subscription keeps the element alive, so the change of notifier below comes from the
    // invalidation and not from disposal.
    auto keep = container.listen(local, [](const int *, const int &) {});
    auto first = container.notifier(local);
    first->add(3);
    EXPECT_TRUE(first->mounted());

    container.invalidate(local);
    auto second = container.notifier(local);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->mounted());
    EXPECT_TRUE(second->mounted());
    EXPECT_EQ(keep.read(), 0);
    first->add(7); // the old notifier changes nothing
    EXPECT_EQ(keep.read(), 0);

    keep.close();
    clock.advance(0ms);
    EXPECT_FALSE(second->mounted());
    // A disposed notifier's ref refuses to watch, so a handle that is still held cannot register
    // new dependencies.
    EXPECT_THROW((void)second->ref().watch(counterProvider), std::logic_error);
}

TEST_F(ContainerTest, OverridesSeedNotifiersKeepingTheirClassAndReplacePlainValues)
{
    // For a notifier provider the override replaces only the starting state, so add still works
    // and 40 becomes 42. For a plain provider it replaces the builder, so the parity stays false
    // even though 42 is even.
    state::ProviderContainer container({counterProvider.overrideWithValue(40), evenProvider.overrideWithValue(false)},
                                       clock);
    EXPECT_EQ(container.read(counterProvider), 40);
    container.notifier(counterProvider)->add(2);
    EXPECT_EQ(container.read(counterProvider), 42);
    EXPECT_FALSE(container.read(evenProvider));

    struct Doubling : Counter {
        int build() override { return 1; }
    };
    // A factory, unlike a value, swaps the notifier class itself, and the new class's build
    // supplies the start value 1.
    state::ProviderContainer other({counterProvider.overrideWith([] { return std::make_shared<Doubling>(); })}, clock);
    EXPECT_EQ(other.read(counterProvider), 1);
    EXPECT_EQ(container.read(counterProvider), 42) << "containers share nothing";
}

TEST_F(ContainerTest, AsynchronousValuesLoadFailAndReloadKeepingTheValueBefore)
{
    struct Source {
        Completion gate;
        bool fail = false;
        int next = 1;
    } source;
    const state::NotifierProvider<Counter> trigger("trigger", Lifetime::keepAlive);
    const state::AsyncProvider<int> loaded("loaded", Lifetime::keepAlive, [&](Ref ref) -> state::AsyncBuild<int> {
        // The trigger is watched in the builder itself, before the coroutine starts, so the
        // dependency exists even while the load is still waiting.
        ref.watch(trigger);
        // The coroutine lambda captures nothing and takes the source as a parameter, because the
        // temporary closure is gone by the time the coroutine resumes.
        return [](Source *source) -> QCoro::Task<int> {
            // The load keeps its own handle to the gate it started with, so giving the source a
            // new gate later does not change what it waits for.
            Completion gate = source->gate;
            co_await gate.wait();
            if (source->fail)
                throw std::runtime_error("load failed");
            co_return source->next++;
        }(&source);
    });
    state::ProviderContainer container({}, clock);
    std::vector<std::string> states;
    auto subscription = container.listen(loaded, [&](const AsyncValue<int> *, const AsyncValue<int> &next) {
        states.push_back(next.toString([](int v) { return std::to_string(v); }));
    }, true);

    auto awaited = container.future(loaded);
    source.gate.complete();
    EXPECT_EQ(runTask(std::move(awaited)), 1);

    // The new gate must be in place before the trigger fires. With the opened one the reload would
    // not wait, and the loading state could not be observed.
    source.gate = Completion();
    container.notifier(trigger)->add(1);
    EXPECT_TRUE(subscription.read().isLoading());
    EXPECT_EQ(*subscription.read().valueOrNull(), 1) << "loading keeps the value";
    // The flag is read after the gate opens, so it has to be set before the gate is completed.
    source.fail = true;
    source.gate.complete();
    EXPECT_THROW(runTask(container.future(loaded)), std::runtime_error);
    EXPECT_EQ(subscription.read().valueOr(0), 1) << "the error keeps it too";

    // The first entry comes from the call on registration. The error's text does not show the kept
    // value, so only the valueOr check above proves that it is still there.
    EXPECT_THAT(states, ElementsAre("AsyncLoading()", "AsyncData(value: 1)", "AsyncLoading(value: 1)",
                                    "AsyncError(error: load failed)"));
}

TEST_F(ContainerTest, StreamsFeedAsynchronousValuesAndWatchingAFutureWaitsForANewLoadOnly)
{
    struct Feed {
        std::function<void(const int &)> emit;
        int listens = 0;
        int cancels = 0;
    } feed;
    const state::AsyncProvider<int> streamed("streamed", Lifetime::autoDispose, [&](Ref) -> state::AsyncBuild<int> {
        return state::ValueStream<int>([&](auto onData, auto) -> std::shared_ptr<void> {
            ++feed.listens;
            feed.emit = onData;
            // The returned handle stands for the subscription. A shared pointer built from null
            // with a deleter still runs that deleter when its last owner lets go, and this counts
            // the cancellation.
            return std::shared_ptr<void>(nullptr, [&](void *) { ++feed.cancels; });
        });
    });
    int dependentBuilds = 0;
    const state::AsyncProvider<int> plusOne("plusOne", Lifetime::autoDispose, [&](Ref ref) -> state::AsyncBuild<int> {
        ++dependentBuilds;
        // The ref is passed by value into the coroutine, so it can still be used after the builder
        // has returned.
        return [](Ref ref, const state::AsyncProvider<int> *source) -> QCoro::Task<int> {
            co_return co_await ref.watchFuture(*source) + 1;
        }(ref, &streamed);
    });
    state::ProviderContainer container({}, clock);
    auto subscription = container.listen(plusOne, [](const AsyncValue<int> *, const AsyncValue<int> &) {});
    EXPECT_TRUE(subscription.read().isLoading());
    feed.emit(1);
    // The value reaches the dependent through an awaited future, so the test spins until the
    // coroutine has resumed and 1 + 1 has been stored.
    ASSERT_TRUE(testing_support::spinUntil([&] { return subscription.read().hasData(); }));
    EXPECT_EQ(subscription.read().requireValue(), 2);
    feed.emit(5); // a new value of the same load: the awaited future does not change
    EXPECT_EQ(dependentBuilds, 1);
    // The stream's own value moves on to 5 while the dependent was built once and is not loaded
    // again.
    EXPECT_EQ(container.read(streamed).requireValue(), 5);

    subscription.close();
    // One turn is enough for the whole chain: the dependent goes and so does the stream that it
    // alone was keeping alive.
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(streamed));
    EXPECT_EQ(feed.cancels, 1) << "disposal stops the stream";
}

struct Flag : state::FamilyNotifier<bool, std::string> {
    // The argument gives only the starting state; later writes may differ from it.
    bool build() override { return arg() == "on"; }
};
const state::NotifierProviderFamily<Flag, std::string> flagProvider("flagProvider", Lifetime::autoDispose);
const state::ProviderFamily<int, std::int64_t> timesProvider("timesProvider", Lifetime::autoDispose,
                                                             [](Ref &ref, const std::int64_t &factor) {
                                                                 return static_cast<int>(factor) *
                                                                        ref.watch(counterProvider);
                                                             });

TEST_F(ContainerTest, FamiliesGiveOneMemberPerArgumentWithItsNameAndHash)
{
    // Equal arguments must give the same member object, whether they arrive as a literal or as a
    // string.
    EXPECT_EQ(&flagProvider("on"), &flagProvider(std::string("on")));
    EXPECT_NE(&flagProvider("on"), &flagProvider("off"));
    EXPECT_EQ(flagProvider("on").name(), "flagProvider(on)");
    EXPECT_EQ(flagProvider.name(), "flagProvider");
    EXPECT_EQ(flagProvider("on").family(), &flagProvider);
    // The hash comes from the argument alone; the family's name has no part in it.
    EXPECT_EQ(flagProvider("on").hashCode(), records::valueHash(std::string("on")));
    EXPECT_EQ(timesProvider(3).name(), "timesProvider(3)");

    state::ProviderContainer container({counterProvider.overrideWithValue(2)}, clock);
    EXPECT_TRUE(container.read(flagProvider("on")));
    EXPECT_FALSE(container.read(flagProvider("off")));
    // Nothing listens to this member. Its new state is still there at the next read because the
    // clock is not advanced in between, so no disposal turn runs.
    container.notifier(flagProvider("off"))->setState(true);
    EXPECT_TRUE(container.read(flagProvider("off")));
    EXPECT_EQ(container.read(timesProvider(3)), 6);
    EXPECT_EQ(container.read(timesProvider(5)), 10);
}

// The pointer closes the loop: the first provider cannot name the second, which is defined after
// it. It must be set before either is read, since the builder dereferences it.
const state::Provider<int> *loopTarget = nullptr;
const state::Provider<int> loopA("loopA", Lifetime::autoDispose, [](Ref &ref) { return ref.watch(*loopTarget) + 1; });
const state::Provider<int> loopB("loopB", Lifetime::autoDispose, [](Ref &ref) { return ref.watch(loopA) + 1; });

TEST_F(ContainerTest, AProviderThatReadsItselfFailsWithACircularDependencyError)
{
    loopTarget = &loopB;
    state::ProviderContainer container({}, clock);
    // Reading the first builds the second, which asks for the first while that is still being
    // built. This must end in an error and not in endless recursion.
    EXPECT_THROW(container.read(loopA), state::CircularDependencyError);
}

} // namespace
