#include "account_fixture.h"
#include "stand_in_backend.h"

#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"

using testing_support::AccountTest;
using testing_support::closedPort;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::StandInBackend;
using namespace std::chrono_literals;

namespace {

// Appended to a candidate's address, so the probe for "a" arrives at
// "/a/api/v1/guest/comm/config".
constexpr const char *probe = "/api/v1/guest/comm/config";

class ApiRace : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        _backend = std::make_unique<StandInBackend>();
        _config = std::make_unique<VelnorConfig>(testSettings(), _clock);
        runTask(_config->init());
    }
    void TearDown() override
    {
        _config.reset();
        AccountTest::TearDown();
    }

    // A candidate on the stand-in, told apart by its path.
    QString candidate(const std::string &name) const { return _backend->http(QString::fromStdString("/" + name)); }
    // Makes the candidate reply with a JSON object holding "data". The optional fault changes that
    // reply, for example by a delay or another status; null leaves it as it is.
    void answers(const std::string &name, Json fault = nullptr)
    {
        // The whole path is a single key under "documents", so its slashes have to be escaped or
        // they would separate pointer steps.
        _backend->set("/documents/" + StandInBackend::pointerKey("/" + name + probe), Json{{"json", Json{{"data", Json::object()}}}});
        if (!fault.is_null())
            _backend->fault("/" + name + probe, fault);
    }
    void fails(const std::string &name) { _backend->fault("/" + name + probe, Json{{"status", 500}}); }
    size_t probesOf(const std::string &name) const { return _backend->requestsTo("/" + name + probe).size(); }

    // Runs the race to its end without moving the clock.
    QString race(QStringList candidates) { return runTask(_config->selectFastestApi(std::move(candidates))); }

    std::unique_ptr<StandInBackend> _backend;
    std::unique_ptr<VelnorConfig> _config;
};

TEST_F(ApiRace, NoCandidatesChangeNothing)
{
    // With an empty list the race has nothing to probe and returns the address already held.
    runTask(_config->setActiveApi(QStringLiteral("https://kept.example")));
    EXPECT_EQ(race({}), QStringLiteral("https://kept.example"));
}

TEST_F(ApiRace, OneCandidateIsTakenWithoutAProbe)
{
    // Blanks and the trailing slash are removed even though no probe is sent, and the cleaned form
    // is also what gets stored.
    EXPECT_EQ(race({QStringLiteral("  ") + candidate("a") + QStringLiteral("/ ")}), candidate("a"));
    EXPECT_EQ(storedPreferences()["velnor_active_api"], candidate("a").toStdString());
    EXPECT_TRUE(_backend->requests().empty());
}

TEST_F(ApiRace, TheFirstToAnswerWins)
{
    answers("slow", Json{{"delayMs", 300}});
    answers("fast");
    EXPECT_EQ(race({candidate("slow"), candidate("fast")}), candidate("fast"));
    EXPECT_EQ(storedPreferences()["velnor_active_api"], candidate("fast").toStdString());
    // The later answer changes nothing.
    spinFor(400ms);
    // By now 400 ms have passed and the slow reply, due after 300 ms, has come in. The probe count
    // below confirms that it was really asked.
    EXPECT_EQ(_config->activeApi(), candidate("fast"));
    EXPECT_EQ(probesOf("slow"), 1u);
}

TEST_F(ApiRace, OtherSuccessStatusesCountAsFailures)
{
    // The 204 comes at once and the good reply 200 ms later, so accepting any success status would
    // pick the wrong one.
    answers("empty", Json{{"status", 204}});
    answers("late", Json{{"delayMs", 200}});
    EXPECT_EQ(race({candidate("empty"), candidate("late")}), candidate("late"));
    // Now neither candidate succeeds, and the fallback gives "late", which is both the remembered
    // address and the first in the list.
    fails("late");
    EXPECT_EQ(race({candidate("late"), candidate("empty")}), candidate("late"));
}

TEST_F(ApiRace, WhenAllRefuseTheFallbackWinsAtOnce)
{
    // Nothing listens on a closed port, so the connection is refused without any waiting.
    const QString first = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    const QString second = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    // No clock step: every probe fails, so the race does not wait for its limit.
    EXPECT_EQ(race({first + QLatin1Char('/'), second}), first);
}

TEST_F(ApiRace, TheRememberedAddressStaysWhenItIsACandidate)
{
    fails("a");
    fails("b");
    runTask(_config->setActiveApi(candidate("b")));
    // Both probes fail, and "b" wins over the earlier "a" because it is remembered. Below, the
    // remembered address is not in the list, so the first candidate is taken.
    EXPECT_EQ(race({candidate("a"), candidate("b")}), candidate("b"));
    runTask(_config->setActiveApi(QStringLiteral("https://gone.example")));
    EXPECT_EQ(race({candidate("a"), candidate("b")}), candidate("a"));
}

TEST_F(ApiRace, CandidatesAreProbedCleanedAndComparedAsWritten)
{
    answers("a");
    fails("b");
    EXPECT_EQ(race({candidate("b"), candidate("a") + QLatin1Char('/')}), candidate("a"));
    // Without the cleaning the probe would have gone to "/a//api/v1/guest/comm/config" and this
    // count would be 0.
    EXPECT_EQ(probesOf("a"), 1u);
    // The remembered address is the cleaned one, which differs from the candidate as written.
    fails("a");
    // Holding ".../a" while the list says ".../a/" is no match, so the first candidate, "b", is
    // the fallback.
    EXPECT_EQ(race({candidate("b"), candidate("a") + QLatin1Char('/')}), candidate("b"));
}

TEST_F(ApiRace, TheRaceEndsAfterSixSecondsOnTheClock)
{
    // Both probes get a reply head late, so their own receive limits restart
    // after the clock has moved on and the race's limit comes first.
    _backend->fault("/a" + std::string(probe), Json{{"delayMs", 1000}, {"stallAfterBytes", 1}});
    _backend->fault("/b" + std::string(probe), Json{{"delayMs", 1000}, {"stallAfterBytes", 1}});
    std::optional<QString> winner;
    const QStringList candidates = {candidate("a"), candidate("b")};
    // The coroutine reaches its captures through this lambda object, so the lambda is named and
    // outlives the running task.
    auto body = [&]() -> QCoro::Task<void> { winner = co_await _config->selectFastestApi(candidates); };
    auto running = body();
    ASSERT_TRUE(spinUntil([&] { return probesOf("a") == 1 && probesOf("b") == 1; }));
    _clock.advance(3000ms);
    // Real time for the reply heads, which the backend holds back for 1000 ms, to arrive while the
    // clock stands at 3000 ms.
    spinFor(1500ms);
    // 3000 + 2999 = 5999 ms, one short of the limit; the single millisecond below completes the
    // 6000.
    _clock.advance(2999ms);
    spinFor(50ms);
    EXPECT_FALSE(winner);
    _clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return winner.has_value(); }));
    EXPECT_EQ(*winner, candidate("a"));
}

class RemoteConfigState : public ApiRace {
protected:
    void SetUp() override
    {
        ApiRace::SetUp();
        // Replaces the base fixture's config with one that has a location to fetch from. Of the
        // two addresses found there, "a" answers at once and "b" 100 ms later, so "a" wins the
        // race.
        _config = std::make_unique<VelnorConfig>(testSettings({_backend->http(QStringLiteral("/config.json"))}), _clock);
        answers("a");
        answers("b", Json{{"delayMs", 100}});
        _backend->set("/documents/~1config.json",
                      Json{{"json", Json{{"api", Json::array({candidate("a").toStdString(), candidate("b").toStdString()})}}}});
    }
    size_t fetches() const { return _backend->requestsTo("/config.json").size(); }
};

TEST_F(RemoteConfigState, OneRunServesEveryWaiterAndRefreshRunsAgain)
{
    state::ProviderContainer container({velnorConfigProvider.overrideWithValue(_config.get())}, _clock);
    EXPECT_TRUE(container.read(velnorRemoteConfigProvider).isLoading());
    // Both futures are taken while the first run is still loading, and a third after it has
    // finished; one fetch serves all three.
    auto first = container.future(velnorRemoteConfigProvider);
    auto second = container.future(velnorRemoteConfigProvider);
    EXPECT_EQ(runTask(std::move(first))->api.size(), 2u);
    EXPECT_EQ(runTask(std::move(second))->api.size(), 2u);
    EXPECT_EQ(runTask(container.future(velnorRemoteConfigProvider))->api.size(), 2u);
    EXPECT_EQ(fetches(), 1u);
    EXPECT_TRUE(container.read(velnorRemoteConfigProvider).hasData());
    EXPECT_EQ(_config->activeApi(), candidate("a"));

    // A refresh loads again, keeping the value meanwhile, and whoever awaits
    // the state then waits for the new run.
    auto refresh = container.notifier(velnorRemoteConfigProvider)->refresh();
    // Read before the refresh is awaited. The call alone has already put the state into loading,
    // with the old value still in it.
    const auto during = container.read(velnorRemoteConfigProvider);
    EXPECT_TRUE(during.isLoading());
    EXPECT_TRUE(during.hasValue());
    auto waiter = container.future(velnorRemoteConfigProvider);
    runTask(std::move(refresh));
    EXPECT_EQ(runTask(std::move(waiter))->api.size(), 2u);
    EXPECT_EQ(fetches(), 2u);
    EXPECT_TRUE(container.read(velnorRemoteConfigProvider).hasData());
}

TEST_F(RemoteConfigState, EnsureApiWaitsOnlyWithoutAnAddress)
{
    {
        // The inner scope destroys this container before _config, which it borrows as a raw
        // pointer, is replaced.
        state::ProviderContainer container({velnorConfigProvider.overrideWithValue(_config.get())}, _clock);
        runTask(_ensureApi(container));
        EXPECT_EQ(_config->activeApi(), candidate("a"));
        EXPECT_EQ(fetches(), 1u);
    }

    // After a restart with a stored address, nothing is fetched.
    useFreshPreferences();
    _config = std::make_unique<VelnorConfig>(testSettings({_backend->http(QStringLiteral("/config.json"))}), _clock);
    state::ProviderContainer restarted({velnorConfigProvider.overrideWithValue(_config.get())}, _clock);
    // init() is not called on the new config here, yet the stored address is in place once this
    // returns.
    runTask(_ensureApi(restarted));
    EXPECT_EQ(_config->activeApi(), candidate("a"));
    EXPECT_EQ(fetches(), 1u);
    // The remote config provider was never even created, so the stored address alone was enough.
    EXPECT_FALSE(restarted.exists(velnorRemoteConfigProvider));
}

} // namespace
