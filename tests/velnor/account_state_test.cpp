// The sign-in state, the start-up hook and the update offer against the
// stand-in backend, with accounts that have no plan (so no profile is made).
#include "account_fixture.h"
#include "stand_in_backend.h"

#include "providers/app_state.h"
#include "providers/global_state.h"
#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/velnor_bootstrap.h"

using testing_support::AccountTest;
using testing_support::closedPort;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::StandInBackend;
using namespace std::chrono_literals;

namespace {

using AuthValue = state::AsyncValue<std::optional<UserInfo>>;

constexpr const char *userInfoPath = "/api/v1/user/info";
constexpr const char *subscribePath = "/api/v1/user/getSubscribe";
constexpr const char *guestConfigPath = "/api/v1/guest/comm/config";

class AccountState : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        _backend = std::make_unique<StandInBackend>(Json{
            {"accounts", Json::array({Json{{"email", "bo@example.com"},
                                           {"password", "pw"},
                                           {"auth_data", "auth-bo"},
                                           {"subscribe", Json{{"plan_id", nullptr}, {"token", "tok-bo"}}}}})}});
    }
    void TearDown() override
    {
        // Taken down in reverse order of construction: the container was given bare pointers to
        // _api and _config, and _api was built from _config. The base class goes last, as it
        // resets the preferences and the HTTP policy these objects work with.
        _container.reset();
        _api.reset();
        _config.reset();
        _backend.reset();
        AccountTest::TearDown();
    }

    // The app's account objects over the stored preferences; the remote
    // configuration names `candidates`.
    void start(std::vector<std::string> candidates = {}, std::vector<state::Override> extra = {})
    {
        // Drops the in-memory preferences, so the new objects see only what is in the file, as
        // after a restart.
        useFreshPreferences();
        // In a JSON pointer ~1 stands for a slash, so this sets the document called /config.json,
        // the only location the settings below list.
        _backend->set("/documents/~1config.json", Json{{"json", Json{{"api", candidates}}}});
        _config = std::make_unique<VelnorConfig>(testSettings({_backend->http(QStringLiteral("/config.json"))}), _clock);
        _api = std::make_unique<VelnorApi>(*_config, _clock);
        // The overrides make the providers use this test's objects; the caller's own overrides are
        // already in the list.
        extra.push_back(velnorConfigProvider.overrideWithValue(_config.get()));
        extra.push_back(velnorApiProvider.overrideWithValue(_api.get()));
        _container = std::make_unique<state::ProviderContainer>(std::move(extra), _clock);
    }
    // Stored sign-in data and address, as a previous run left them.
    void storeSignIn(const std::string &authData, const QString &address)
    {
        // A configuration of its own that ends with this function, so the sign-in reaches start()
        // only through the preferences file. It has no locations, as nothing is fetched here.
        VelnorConfig config(testSettings(), _clock);
        runTask(config.init());
        runTask(config.saveAuthData(AuthData{"t", false, authData}, QStringLiteral("bo@example.com")));
        runTask(config.setActiveApi(address));
    }
    AuthValue authSettled()
    {
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a
        // timeout the value returned is still loading, and the caller's checks fail on it.
        EXPECT_TRUE(spinUntil([&] { return !_container->read(velnorAuthProvider).isLoading(); }));
        return _container->read(velnorAuthProvider);
    }
    // Counts every request since SetUp(). start() keeps the backend, so a test that calls it
    // repeatedly has to compare with an earlier count.
    size_t requestsTo(const char *path) const { return _backend->requestsTo(path).size(); }

    std::unique_ptr<StandInBackend> _backend;
    std::unique_ptr<VelnorConfig> _config;
    std::unique_ptr<VelnorApi> _api;
    std::unique_ptr<state::ProviderContainer> _container;
};

TEST_F(AccountState, SignedOutAtStartShowsTheAccountPageAndAsksNothingOfTheAccount)
{
    start({_backend->http().toStdString()});
    runTask(initVelnor(*_container));
    EXPECT_EQ(_container->read(currentPageLabelProvider), PageLabel::account);
    EXPECT_TRUE(_container->exists(velnorRemoteConfigProvider)) << "the race started";
    // exists() asks without reading the provider, so the check does not itself start the
    // subscription.
    EXPECT_FALSE(_container->exists(velnorSubscribeProvider));
    ASSERT_TRUE(spinUntil([&] { return _container->read(velnorRemoteConfigProvider).hasData(); }));
    // Counted only once the race has finished, so a request sent alongside it would have had time
    // to show up.
    EXPECT_EQ(requestsTo(userInfoPath) + requestsTo(subscribePath), 0u);
}

TEST_F(AccountState, SignedInAtStartAsksForTheSubscriptionThroughTheStoredAddressWhileTheRaceRuns)
{
    // The stored address is the backend's root, while the candidates lie under /a and /b. A
    // request to the bare subscription path can therefore only have used the stored address.
    storeSignIn("auth-bo", _backend->http());
    // Two candidates whose probes never answer: the race runs until the clock moves.
    _backend->fault("/a" + std::string(guestConfigPath), Json{{"hang", true}});
    _backend->fault("/b" + std::string(guestConfigPath), Json{{"hang", true}});
    start({_backend->http("/a").toStdString(), _backend->http("/b").toStdString()});
    runTask(initVelnor(*_container));

    // Waits for the request itself, not for its result, so the next checks can look at the header
    // and at the race while it is still open.
    ASSERT_TRUE(spinUntil([&] { return requestsTo(subscribePath) == 1; }));
    EXPECT_EQ(_backend->requestsTo(subscribePath)[0]["headers"]["authorization"], "auth-bo");
    EXPECT_TRUE(_container->read(velnorRemoteConfigProvider).isLoading()) << "the race is still running";
    EXPECT_NE(_container->read(currentPageLabelProvider), PageLabel::account);
    ASSERT_TRUE(spinUntil([&] { return _container->read(velnorSubscribeProvider).hasData(); }));
    EXPECT_EQ(_container->read(velnorSubscribeProvider).requireValue()->token, "tok-bo");

    // The clock is stepped by hand, so six seconds pass at once. Without this step the hanging
    // probes would keep the race loading.
    _clock.advance(6s);
    ASSERT_TRUE(spinUntil([&] { return !_container->read(velnorRemoteConfigProvider).isLoading(); }));
    EXPECT_EQ(_config->activeApi(), _backend->http("/a")) << "the fallback: the first candidate";
}

TEST_F(AccountState, StoredSignInIsKeptOnlyWhenTheBackendDidNotRefuseIt)
{
    // Empty sign-in value: signed out without a request.
    storeSignIn("", _backend->http());
    start();
    // The value is there but holds no user: signed out is a normal result, not an error.
    EXPECT_FALSE(authSettled().requireValue());
    EXPECT_EQ(requestsTo(userInfoPath), 0u);

    // No network: an error in the user's language, the data kept.
    storeSignIn("auth-bo", QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    start();
    const AuthValue failed = authSettled();
    // An unreachable server says nothing about the sign-in, so the outcome must be an error and
    // not signed out. Nothing listens on the closed port, so the connection fails without a long
    // wait.
    ASSERT_TRUE(failed.hasError());
    try {
        // The error is held as an exception pointer, and rethrowing it is how its type and message
        // are read. An exception of another type would leave the test body and fail it.
        std::rethrow_exception(failed.error());
    } catch (const VelnorApiException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot reach the server. Check your network or switch routes"));
    }
    EXPECT_TRUE(storedPreferences().contains("velnor_auth_data"));

    // Refused: signed out, the data gone.
    storeSignIn("auth-gone", _backend->http());
    start();
    // The backend knows only auth-bo, so it refuses this value. Unlike the network failure above,
    // that ends the sign-in and removes the stored data.
    EXPECT_FALSE(authSettled().requireValue());
    EXPECT_FALSE(storedPreferences().contains("velnor_auth_data"));
}

TEST_F(AccountState, ASignInWhoseUserCannotBeLoadedStoresNothing)
{
    start({_backend->http().toStdString()});
    // Only the user request fails; the login itself still succeeds. This is the case where a
    // sign-in value has been received but must not be kept.
    _backend->fault(userInfoPath, Json{{"status", 500}, {"message", "Server busy"}});
    // Settles the start-up state first. Being signed out it sends no user request, so the one
    // counted at the end comes from the login.
    EXPECT_FALSE(authSettled().requireValue());
    try {
        runTask(_container->notifier(velnorAuthProvider)->login(QStringLiteral("bo@example.com"), QStringLiteral("pw")));
        ADD_FAILURE() << "the sign-in succeeded";
    } catch (const VelnorApiException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Server busy"));
    }
    // The login request did go out, so the failure came from the step after it.
    EXPECT_EQ(requestsTo("/api/v1/passport/auth/login"), 1u);
    // Checked both in memory and in the file, since a value left in either place would sign the
    // user in later.
    EXPECT_FALSE(_config->isLoggedIn());
    EXPECT_FALSE(storedPreferences().contains("velnor_auth_data"));
    EXPECT_FALSE(_container->read(velnorAuthProvider).requireValue());

    // A reload while signed out asks nothing.
    runTask(_container->notifier(velnorAuthProvider)->refreshUser());
    // Still the one request made by the login above.
    EXPECT_EQ(requestsTo(userInfoPath), 1u);
}

// Runs a table of offers against the running version 1.2.3+4. A higher build is enough (1.2.3+5),
// a missing build does not hold back a higher minor version (1.3), and a high build does not make
// up for a lower patch (1.2.2+9). An offer without a download address or with a version that
// cannot be read is dropped.
TEST_F(AccountState, AnUpdateIsOfferedOnlyWhenNewer)
{
    globalState().setPackageInfo(PackageInfo{"Velnor VPN", "velnor", "1.2.3", "4"});
    struct Case {
        std::string token;
        Json offer;
        bool offered;
    };
    const Json url = "https://example.com/Velnor.exe";
    const std::vector<Case> cases{
        {"tok-bo", Json{{"windows_version", "1.2.3+4"}, {"windows_download_url", url}}, false},
        {"tok-bo", Json{{"windows_version", "1.2.3+5"}, {"windows_download_url", url}}, true},
        {"tok-bo", Json{{"windows_version", "1.3"}, {"windows_download_url", url}}, true},
        {"tok-bo", Json{{"windows_version", "1.2.2+9"}, {"windows_download_url", url}}, false},
        {"tok-bo", Json{{"windows_version", "2.0.0"}}, false},
        {"tok-bo", Json{{"windows_version", "two"}, {"windows_download_url", url}}, false},
        {"unknown", Json{{"windows_version", "9.0.0"}, {"windows_download_url", url}}, false},
        {"", Json{{"windows_version", "9.0.0"}, {"windows_download_url", url}}, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.token + " " + item.offer.dump());
        _backend->set("/version", item.offer);
        // Overriding the subscription with a fixed value lets each case choose its token without
        // asking the backend for one.
        SubscribeInfo info;
        info.token = item.token;
        // Taken per case, because the backend's count keeps growing over the loop.
        const size_t before = requestsTo("/api/v1/client/app/getVersion");
        start({}, {velnorSubscribeProvider.overrideWithValue(info)});
        // start() was given no candidates, so the address is set directly before the update
        // provider is read.
        runTask(_config->setActiveApi(_backend->http()));
        const std::optional<AppVersionInfo> offer = runTask(_container->future(velnorAppUpdateProvider));
        EXPECT_EQ(offer.has_value(), item.offered);
        // An unknown token is still sent once and yields no offer, while an empty one is stopped
        // before any request.
        EXPECT_EQ(requestsTo("/api/v1/client/app/getVersion") - before, item.token.empty() ? 0u : 1u);
    }
    // A build number that is no number (the version again) leaves the
    // running version comparable.
    globalState().setPackageInfo(PackageInfo{"Velnor VPN", "velnor", "1.2.3", "1.2.3"});
    _backend->set("/version", Json{{"windows_version", "1.3"}, {"windows_download_url", url}});
    SubscribeInfo info;
    info.token = "tok-bo";
    start({}, {velnorSubscribeProvider.overrideWithValue(info)});
    runTask(_config->setActiveApi(_backend->http()));
    // 1.3 is still found newer than 1.2.3, although the build could not be used.
    EXPECT_TRUE(runTask(_container->future(velnorAppUpdateProvider)).has_value());
    EXPECT_EQ(velnorRunningVersion(), "1.2.3");
    // The global state outlives the test, so the package details are put back to empty ones.
    globalState().setPackageInfo(PackageInfo{});
}

TEST(ProfileUrl, FlagIsAddedOnceAndEveryValueStaysAsWritten)
{
    // The separator depends on how the address ends: a question mark when there is no query, an
    // ampersand after a parameter, nothing after a trailing ? or &. A fragment stays last. A flag
    // already present counts even without a value or written as %66lag, since %66 is an f, but the
    // longer name flags does not. The first row keeps %2B and + as they are, because decoding and
    // encoding again could change the token.
    const std::vector<std::pair<QString, QString>> cases{
        {"https://s.example/sub?token=a%2Bb+c", "https://s.example/sub?token=a%2Bb+c&flag=meta"},
        {"https://s.example/sub", "https://s.example/sub?flag=meta"},
        {"https://s.example/sub?", "https://s.example/sub?flag=meta"},
        {"https://s.example/sub?token=x&", "https://s.example/sub?token=x&flag=meta"},
        {"https://s.example/sub?token=x#top", "https://s.example/sub?token=x&flag=meta#top"},
        {"https://s.example/sub?flag=clash&token=x", "https://s.example/sub?flag=clash&token=x"},
        {"https://s.example/sub?token=x&flag", "https://s.example/sub?token=x&flag"},
        {"https://s.example/sub?token=x&%66lag=y", "https://s.example/sub?token=x&%66lag=y"},
        {"https://s.example/sub?flags=1", "https://s.example/sub?flags=1&flag=meta"},
    };
    for (const auto &[address, expected] : cases)
        EXPECT_EQ(VelnorSubscribeNotifier::_profileUrl(address), expected) << address.toStdString();
}

} // namespace
