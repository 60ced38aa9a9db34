// The connect control's four branches and its busy display on a stepped clock.
#include "velnor/screens/home/connection_toggle.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct FakeConnection {
    bool profiles = false;
    bool loggedIn = false;
    bool paidPlan = false;
    int toggles = 0;
    int syncs = 0;
    QStringList errors;
    std::function<void()> runStateChanged;
    std::weak_ptr<void> listener;
};

class FakeSource : public ConnectionSource {
public:
    explicit FakeSource(FakeConnection &state) : _s(state) {}
    bool hasProfiles() override { return _s.profiles; }
    bool isLoggedIn() override { return _s.loggedIn; }
    bool hasPaidPlan() override { return _s.paidPlan; }
    void toggleRunning() override { ++_s.toggles; }
    void syncSubscription() override { ++_s.syncs; }
    void showError(const QString &text) override { _s.errors.append(text); }
    std::shared_ptr<void> listenRunState(std::function<void()> onChange) override
    {
        auto handle = std::make_shared<int>(0);
        _s.listener = handle;
        _s.runStateChanged = [weak = std::weak_ptr<void>(handle), onChange] {
            if (!weak.expired())
                onChange();
        };
        return handle;
    }

private:
    FakeConnection &_s;
};

struct ToggleFixture {
    FakeConnection state;
    ManualClock clock;
    std::unique_ptr<VelnorConnectionToggle> toggle =
        std::make_unique<VelnorConnectionToggle>(std::make_unique<FakeSource>(state), clock);
    int signIns = 0;
    int stores = 0;
    void tap()
    {
        toggle->toggleConnection([this] { ++signIns; }, [this] { ++stores; });
    }
};

} // namespace

TEST(ConnectionToggle, TheFirstBranchThatAppliesWins)
{
    struct Case {
        bool profiles, loggedIn, paidPlan;
        int toggles, signIns, syncs, stores;
        bool busy;
    };
    const Case cases[] = {
        {true, false, false, 1, 0, 0, 0, true}, // a stored profile connects while signed out
        {true, true, true, 1, 0, 0, 0, true},
        {false, false, true, 0, 1, 0, 0, false}, // signed out (or an empty authorisation value)
        {false, true, true, 0, 0, 1, 0, false},  // a paid plan whose profile is not there yet
        {false, true, false, 0, 0, 0, 1, false}, // no subscription yet, plan 0 or none: the store
    };
    for (const Case &c : cases) {
        ToggleFixture f;
        f.state.profiles = c.profiles;
        f.state.loggedIn = c.loggedIn;
        f.state.paidPlan = c.paidPlan;
        f.tap();
        SCOPED_TRACE(testing::Message() << c.profiles << c.loggedIn << c.paidPlan);
        EXPECT_EQ(f.state.toggles, c.toggles);
        EXPECT_EQ(f.signIns, c.signIns);
        EXPECT_EQ(f.state.syncs, c.syncs);
        EXPECT_EQ(f.stores, c.stores);
        EXPECT_EQ(f.toggle->busy(), c.busy);
        EXPECT_EQ(f.state.errors.size(), c.syncs);
    }
}

TEST(ConnectionToggle, BusyLastsFifteenSecondsFromTheLatestTapOrUntilTheRunStateChanges)
{
    ToggleFixture f;
    f.state.profiles = true;
    f.toggle->listenConnection();
    f.tap();
    f.clock.advance(10s);
    f.tap(); // restarts the 15 seconds
    f.clock.advance(14s);
    EXPECT_TRUE(f.toggle->busy());
    f.clock.advance(1s);
    EXPECT_FALSE(f.toggle->busy());
    EXPECT_EQ(f.state.toggles, 2);

    // The run state changes 2 seconds after a tap: busy ends at once, no timer is left.
    f.tap();
    f.clock.advance(2s);
    f.state.runStateChanged();
    EXPECT_FALSE(f.toggle->busy());
    EXPECT_EQ(f.clock.pendingTimers(), 0u);

    // Listening again drops the former subscription.
    f.toggle->listenConnection();
    EXPECT_EQ(f.clock.pendingTimers(), 0u);

    // A timer running when the host goes changes nothing afterwards.
    f.tap();
    f.toggle.reset();
    EXPECT_EQ(f.clock.pendingTimers(), 0u);
    EXPECT_TRUE(f.state.listener.expired());
    f.clock.advance(20s);
}
