// The account from sign-in to the managed profile, through the real pieces:
// a preferences file, SQLite and profile files in a temporary home, the
// stand-in core started by CoreService over the real pipe, and the stand-in
// backend.
#include "account_fixture.h"
#include "stand_in_backend.h"

#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/desktop/native_bridge.h"
#include "database/database.h"
#include "database/preferences.h"
#include "models/config.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/velnor_bootstrap.h"

#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fstream>

using testing_support::AccountTest;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::StandInBackend;
using namespace std::chrono_literals;

#ifndef _WIN32

namespace {

// Stored in the preferences exactly as typed and still there after a sign-out, as the tests below
// check.
constexpr const char *email = "ann@example.com";
// Holds a plus, a space and a slash, characters that form and URL encoding treat specially.
constexpr const char *password = "p+ss word/1";
// Distinctive enough that searching the preferences and the log for it finds nothing but a leak of
// the sign-in data.
constexpr const char *authValue = "auth-ann-7f3c";
// A "+" and a "/" that the subscription address carries percent-encoded.
constexpr const char *subscriptionToken = "sub+To/ken";
constexpr const char *clientSubscribePath = "/api/v1/client/subscribe";
constexpr const char *profileText = "proxies: []\nproxy-groups: []\nrules: []\n";

using SubscribeValue = state::AsyncValue<std::optional<SubscribeInfo>>;

// Splits the pieces by lifetime. The temporary home, the backend and the core last for the whole
// test, while start() and stop() build and drop the app's own objects around them. That is what
// lets restart() act like a new launch against the same files and the same server.
class AccountSync : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        QDir(_dir.path()).mkpath(QStringLiteral("home/responses"));
        QDir(_dir.path()).mkpath(QStringLiteral("temp"));
        // Set before the service, the database and any profile path are used, and cleared again in
        // TearDown() so the next test does not inherit these folders.
        setAppPathFoldersForTesting(path("home"), path("temp"));

        _backend = std::make_unique<StandInBackend>(Json{
            {"accounts", Json::array({Json{{"email", email},
                                           {"password", password},
                                           {"token", "t-ann"},
                                           {"auth_data", authValue},
                                           {"user", Json{{"created_at", 1700000000}}},
                                           {"subscribe", Json{{"plan_id", 3},
                                                              {"token", subscriptionToken},
                                                              {"u", 100},
                                                              {"d", 200},
                                                              {"transfer_enable", 5000},
                                                              {"expired_at", 1900000000}}}}})},
            {"subscription", profileText}});
        // Added after construction because the address contains the backend's own base address.
        // "%2B" and "%2F" are the plus and slash of the token, so "sub+To/ken" travels as
        // "sub%2BTo%2Fken".
        _backend->set("/accounts/0/subscribe/subscribe_url",
                      _backend->http(QStringLiteral("/api/v1/client/subscribe?token=sub%2BTo%2Fken")).toStdString());
        // The path is a JSON Pointer, in which "~1" stands for a slash inside a key, so this sets
        // the document "/config.json". It names the backend itself as the one API address.
        _backend->set("/documents/~1config.json",
                      Json{{"json", Json{{"api", Json::array({_backend->http().toStdString()})}}}});

        auto &bridge = NativeBridge::instance();
        // The bridge is one instance for the whole process, so the first test to get here
        // initialises it and later ones find it ready.
        if (!bridge.isInitialized())
            runTask(bridge.init());
        QFile script(path("core.json"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The core accepts every configuration and clears what it is asked to.
        const Json accept = Json{{"result", ""}};
        // The record file named here is the one validations() reads back.
        script.write(QByteArray::fromStdString(
            Json{{"record", path("core.jsonl").toStdString()},
                 {"methods", Json{{"validateConfig", accept}, {"clearEffect", accept}}}}
                .dump()));
        script.close();
        // Set before start() launches the core, because a child process takes its environment from
        // the parent at launch. The script is complete and closed by then.
        qputenv("VELNOR_STAND_IN_SCRIPT", path("core.json").toUtf8());
        _service = CoreService::create(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"),
                                       path("home/responses"), [](const QString &) {});
        // The controller works on a reference to the service, so the service has to outlive it.
        _controller = std::make_unique<CoreController>(*_service);
        ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);
        start();
    }
    void TearDown() override
    {
        // The order follows who points at whom. The container was handed the raw controller
        // pointer, so it goes first. The service is then closed while still whole, and the
        // controller is dropped before the service it refers to.
        stop();
        runTask(_service->close(), 10s);
        _controller.reset();
        _service.reset();
        qunsetenv("VELNOR_STAND_IN_SCRIPT");
        _backend.reset();
        setAppPathFoldersForTesting({}, {});
        AccountTest::TearDown();
    }

    QString path(const char *name) const { return QDir(_dir.path()).filePath(QString::fromUtf8(name)); }

    // The app as it starts: the stored settings, the database, the account
    // part's objects and a screen that watches the subscription.
    void start()
    {
        // Comes before the settings are read below, so that a second start() in the same test
        // works from what the first one stored.
        useFreshPreferences();
        const QString databasePath = path("home/database.sqlite");
        // The file lies under home, which restart() leaves alone, so the second Database opens the
        // profiles written through the first.
        _database = std::make_unique<Database>([databasePath]() -> QCoro::Task<QString> { co_return databasePath; });
        _config = std::make_unique<VelnorConfig>(testSettings({_backend->http(QStringLiteral("/config.json"))}), _clock);
        _api = std::make_unique<VelnorApi>(*_config, _clock);
        const std::optional<Json> stored = runTask(preferences().getConfigMap());
        // On a first start nothing is stored and the default settings are used; after restart()
        // the stored ones carry the current profile's id.
        std::vector<state::Override> overrides = buildConfigOverrides(stored ? Config::fromJson(*stored) : Config());
        // The container borrows these four objects as raw pointers. The fixture owns them, and
        // stop() must reset the container before any of them.
        overrides.push_back(databaseProvider.overrideWithValue(_database.get()));
        overrides.push_back(coreHandlerProvider.overrideWithValue(_controller.get()));
        overrides.push_back(velnorConfigProvider.overrideWithValue(_config.get()));
        overrides.push_back(velnorApiProvider.overrideWithValue(_api.get()));
        _container = std::make_unique<state::ProviderContainer>(std::move(overrides), _clock);
        // Held until stop(), because the chosen profile is part of the settings and has to reach
        // the preferences for a restart to find it.
        _settingsSave = listenForSettingsSave(*_container);
        // The callback does nothing. The subscription itself matters, since it keeps the provider
        // watched while the tests sign in and out.
        _screen = _container->listen(velnorSubscribeProvider, [](const SubscribeValue *, const SubscribeValue &) {});
        _container->read(profilesProvider);
        // Waits for the database's first answer, so that initVelnor() starts with the stored
        // profiles loaded and not with a list that is empty for the moment.
        ASSERT_TRUE(spinUntil([&] { return _container->read(profilesStreamProvider).hasData(); }));
        runTask(initVelnor(*_container));
    }
    void stop()
    {
        // Takes things down in the reverse of start(): subscriptions, then the container they
        // belong to, then the objects the container borrowed.
        _screen.close();
        _settingsSave.close();
        _container.reset();
        _api.reset();
        _config.reset();
        // There is no database if SetUp() ended at the core's failed start, and TearDown() still
        // calls stop() in that case.
        if (_database)
            runTask(_database->close());
        _database.reset();
    }
    void restart()
    {
        // The settings are saved 600 ms after their last change.
        _clock.advance(600ms);
        // The clock step only makes the save due. Real time on the event loop lets it reach the
        // file before stop() destroys the container.
        spinFor(100ms);
        stop();
        start();
    }

    std::shared_ptr<VelnorAuthNotifier> auth() { return _container->notifier(velnorAuthProvider); }
    std::shared_ptr<VelnorSubscribeNotifier> subscription() { return _container->notifier(velnorSubscribeProvider); }
    std::vector<Profile> managedProfiles()
    {
        std::vector<Profile> found;
        // Matches the label exactly, so a duplicate stored under a numbered name is not found
        // here.
        for (const Profile &profile : _container->read(profilesProvider))
            if (profile.label == VelnorSubscribeNotifier::managedLabel)
                found.push_back(profile);
        return found;
    }
    std::optional<std::int64_t> currentProfileId() { return _container->read(currentProfileIdProvider); }
    // Counts requests the backend received, whether or not they led to a stored profile.
    size_t downloads() const { return _backend->requestsTo(clientSubscribePath).size(); }
    // The core's validations so far.
    size_t validations() const
    {
        // Opened afresh on each call, because the core goes on adding lines. If the file does not
        // exist yet, the loop does not run and the count is 0.
        std::ifstream record(path("core.jsonl").toStdString());
        size_t count = 0;
        for (std::string line; std::getline(record, line);)
            count += line.find("\"validateConfig\"") != std::string::npos;
        return count;
    }
    // Signed in, with the managed profile downloaded and current.
    void signIn()
    {
        runTask(auth()->login(QString::fromUtf8(email), QString::fromUtf8(password)));
        // login() can return before its background sync has finished, so this waits for the whole
        // result: one managed profile, selected, with an update date, and the subscription loaded.
        // The size is tested first, which keeps profiles[0] from being read on an empty list.
        ASSERT_TRUE(spinUntil([&] {
            const auto profiles = managedProfiles();
            const auto subscribed = _container->read(velnorSubscribeProvider);
            return profiles.size() == 1 && currentProfileId() == profiles[0].id && profiles[0].lastUpdateDate &&
                   subscribed.hasData() && subscribed.requireValue().has_value();
        })) << "the managed profile was made current";
    }

    std::unique_ptr<StandInBackend> _backend;
    std::unique_ptr<CoreService> _service;
    std::unique_ptr<CoreController> _controller;
    std::unique_ptr<Database> _database;
    std::unique_ptr<VelnorConfig> _config;
    std::unique_ptr<VelnorApi> _api;
    std::unique_ptr<state::ProviderContainer> _container;
    // Both subscriptions are declared after the container, so they would be destroyed before it
    // even if stop() had not run.
    state::ProviderSubscription<Config> _settingsSave;
    state::ProviderSubscription<SubscribeValue> _screen;
};

TEST_F(AccountSync, SignInMakesTheSubscriptionTheCurrentProfileAndARestartReadsItBack)
{
    // Created before the sign-in, so the secrets check further down covers the lines logged by the
    // login, the download and the forced sync.
    LogCapture log;
    EXPECT_EQ(_container->read(currentPageLabelProvider), PageLabel::account);
    signIn();

    // The sign-in data is stored protected; the e-mail as typed.
    const Json stored = storedPreferences();
    // value() with a default turns a missing key into an empty string, which fails the prefix
    // check below instead of accessing a key that is not there.
    const std::string storedAuth = stored.value("velnor_auth_data", std::string());
    EXPECT_TRUE(storedAuth.starts_with("protected1:")) << storedAuth;
    EXPECT_EQ(storedAuth.find(authValue), std::string::npos);
    EXPECT_EQ(stored.value("velnor_user_email", std::string()), email);
    EXPECT_EQ(_container->read(velnorAuthProvider).requireValue()->email, email);

    // The subscription address, token intact, with "flag=meta".
    const Profile profile = managedProfiles().at(0);
    // The address already has a query, so the flag is joined with "&". The token must stay
    // encoded: a bare "+" in a query is commonly read as a space, which would make it a different
    // token.
    EXPECT_EQ(profile.url, _backend->http(QStringLiteral("/api/v1/client/subscribe?token=sub%2BTo%2Fken&flag=meta")).toStdString());
    EXPECT_EQ(profile.type, ProfileType::url);
    ASSERT_EQ(downloads(), 1u);
    // The same check from the server's side, on the raw query that arrived.
    EXPECT_EQ(_backend->requestsTo(clientSubscribePath)[0]["query"], "token=sub%2BTo%2Fken&flag=meta");
    EXPECT_EQ(validations(), 1u) << "the core checked the download";
    ASSERT_TRUE(profile.subscriptionInfo);
    EXPECT_EQ(profile.subscriptionInfo->upload, 100);
    EXPECT_EQ(profile.subscriptionInfo->total, 5000);
    QFile file(runTask(appPath().getProfilePath(profile.id)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), profileText);
    const auto subscribed = _container->read(velnorSubscribeProvider);
    ASSERT_TRUE(subscribed.hasData() && subscribed.requireValue().has_value());
    EXPECT_EQ(subscribed.requireValue()->planId, 3);

    // A forced sync downloads again, even with the address unchanged.
    runTask(subscription()->syncSubscription());
    // One download from the sign-in plus this one makes 2, and the profile is updated in place, so
    // there is still one.
    EXPECT_EQ(downloads(), 2u);
    EXPECT_EQ(managedProfiles().size(), 1u);

    // Nothing secret reached the log.
    for (const std::string &secret : {std::string(authValue), std::string(password), std::string("sub%2BTo"),
                                      std::string(subscriptionToken)})
        EXPECT_TRUE(log.linesContaining(secret).empty()) << secret;

    // After a restart: still signed in, the profile current, and a sync that
    // finds the address unchanged downloads nothing.
    restart();
    EXPECT_TRUE(_config->isLoggedIn());
    EXPECT_EQ(_config->activeApi(), _backend->http());
    ASSERT_TRUE(spinUntil([&] { return _container->read(velnorSubscribeProvider).hasData(); }));
    ASSERT_EQ(managedProfiles().size(), 1u);
    // The same id shows that the row was read back, not made again from the subscription.
    EXPECT_EQ(managedProfiles()[0].id, profile.id);
    EXPECT_EQ(currentProfileId(), profile.id);
    EXPECT_NE(_container->read(currentPageLabelProvider), PageLabel::account);
    // Gives an unwanted background download time to show up before the count is compared with the
    // 2 from before the restart.
    spinFor(200ms);
    EXPECT_EQ(downloads(), 2u);
}

TEST_F(AccountSync, LogOutRemovesTheProfileUnlessKeptAndOverlappingSyncsMakeOne)
{
    signIn();
    const std::int64_t first = managedProfiles().at(0).id;

    // Passing true keeps the managed profile; the call without an argument further down removes
    // it.
    runTask(auth()->logout(true));
    EXPECT_FALSE(_config->isLoggedIn());
    EXPECT_FALSE(storedPreferences().contains("velnor_auth_data"));
    EXPECT_EQ(storedPreferences().value("velnor_user_email", std::string()), email);
    ASSERT_TRUE(spinUntil([&] { return _container->read(velnorSubscribeProvider).hasData(); }));
    // Two layers are checked: the provider has finished loading, and the value it loaded is an
    // empty optional, meaning no subscription.
    EXPECT_FALSE(_container->read(velnorSubscribeProvider).requireValue().has_value());
    EXPECT_EQ(managedProfiles().size(), 1u) << "kept";

    // The kept profile already has its update date, so what this sign-in newly waits for is the
    // subscription's data.
    signIn();
    EXPECT_EQ(managedProfiles().at(0).id, first) << "found again, not made anew";
    runTask(auth()->logout());
    EXPECT_TRUE(managedProfiles().empty());
    EXPECT_EQ(currentProfileId(), std::nullopt);
    // Removal covers the row, the selection and the file on disk.
    EXPECT_FALSE(QFile::exists(runTask(appPath().getProfilePath(first))));

    // The sign-in's background sync and a forced sync, both started before
    // either has stored a profile.
    const size_t before = downloads();
    // Calls login() directly because signIn() would wait for the background sync to finish, and
    // the overlap would be gone.
    runTask(auth()->login(QString::fromUtf8(email), QString::fromUtf8(password)));
    // A QCoro task starts running when it is called, so the forced sync is under way before
    // runTask() waits for it.
    auto forced = subscription()->syncSubscription();
    runTask(std::move(forced));
    // runTask() waited for the forced sync alone, so the background one gets time to finish as
    // well.
    spinFor(300ms);
    // A lower bound, since the test leaves open whether overlapping syncs share one download or
    // make two. What is fixed is the number of profiles.
    EXPECT_GE(downloads(), before + 1);
    // (A second one would be stored as "Velnor VPN(1)".)
    ASSERT_EQ(_container->read(profilesProvider).size(), 1u);
    // This filter alone would miss a duplicate with a numbered label, which is why the unfiltered
    // list is counted first.
    ASSERT_EQ(managedProfiles().size(), 1u);
    EXPECT_EQ(currentProfileId(), managedProfiles()[0].id);
}

TEST_F(AccountSync, ARefusedSignInAtStartSignsOutAndKeepsTheProfile)
{
    signIn();
    // The backend forgets the sign-in.
    _backend->set("/accounts/0/auth_data", "auth-other");
    // The preferences still hold the old sign-in, which the backend no longer accepts, so the
    // refusal comes during this start.
    restart();
    ASSERT_TRUE(spinUntil([&] {
        const auto value = _container->read(velnorAuthProvider);
        return value.hasData() && !value.requireValue().has_value();
    }));
    EXPECT_FALSE(_config->isLoggedIn());
    EXPECT_FALSE(storedPreferences().contains("velnor_auth_data"));
    EXPECT_EQ(managedProfiles().size(), 1u);
    // A start whose sign-in is refused must not go on to ask for the subscription.
    EXPECT_TRUE(_backend->requestsTo("/api/v1/user/getSubscribe").size() == 1u) << "only the first sign-in's";
}

TEST_F(AccountSync, AReloadSignsOutOnlyWhenRefusedAndKeepsTheProfile)
{
    signIn();
    const std::int64_t profileId = managedProfiles().at(0).id;

    // A busy server: the failure reaches the caller, the user stays signed in.
    _backend->fault("/api/v1/user/info", Json{{"status", 500}, {"message", "Server busy"}, {"times", 1}});
    // The refusal type is caught first, so a sign-out error cannot pass for the ordinary API
    // failure expected below.
    try {
        runTask(auth()->refreshUser());
        ADD_FAILURE() << "the reload succeeded";
    } catch (const VelnorAuthException &) {
        ADD_FAILURE() << "a 500 is no refusal";
    } catch (const VelnorApiException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Server busy"));
    }
    EXPECT_TRUE(_config->isLoggedIn());
    ASSERT_TRUE(_container->read(velnorAuthProvider).requireValue().has_value());

    // The backend forgets the sign-in: signed out with the refusal's message,
    // the sign-in data gone, the managed profile left on the device.
    _backend->set("/accounts/0/auth_data", "auth-other");
    try {
        runTask(auth()->refreshUser());
        ADD_FAILURE() << "the reload succeeded";
    } catch (const VelnorAuthException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("未登录或登陆已过期"));
    }
    EXPECT_FALSE(_config->isLoggedIn());
    EXPECT_FALSE(storedPreferences().contains("velnor_auth_data"));
    // Read without waiting: the sign-in state has already changed when refreshUser() throws. The
    // subscription state follows later and needs the wait below.
    EXPECT_FALSE(_container->read(velnorAuthProvider).requireValue().has_value());
    ASSERT_TRUE(spinUntil([&] {
        const auto subscribed = _container->read(velnorSubscribeProvider);
        return subscribed.hasData() && !subscribed.requireValue().has_value();
    }));
    // Leaves time for a late removal to show before the profile is checked.
    spinFor(200ms);
    ASSERT_EQ(managedProfiles().size(), 1u);
    EXPECT_EQ(managedProfiles()[0].id, profileId);
    EXPECT_EQ(currentProfileId(), profileId);
}

} // namespace

#endif
