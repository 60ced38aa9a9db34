/*
 * Drives the start-up code from the boot guard and the guarded step sequence up to a complete
 * Bootstrap::init over a scratch home. The Bootstrap cases take the platform from quietPlatform,
 * swap in the hooks under test and run the coroutine to its end with runTask, which passes its
 * exception on to the test. Exit codes land in a vector, so an exit can be checked without ending
 * the test process. The error reporter, the registered boot guard and the locale are process-wide,
 * so a case that changes one puts it back at its end.
 */
#include "startup_fixture.h"

#include "l10n/messages_all.h"
#include "platform/file_lock.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"
#include "startup/bootstrap.h"
#include "startup/error_hook.h"
#include "startup/runner_arguments.h"
#include "support/log_capture.h"

#include <QFileInfo>

#include <utility>

#include <gmock/gmock.h>

#include <qcoro/qcorotimer.h>

using testing_support::runTask;

namespace {

// The exit hook keeps the pointer, so the vector has to outlive the platform and each Bootstrap
// built from it.
StartupPlatform quietPlatform(std::vector<int> *exits)
{
    StartupPlatform platform;
    // A claim that just says yes keeps these cases away from the process-wide single-instance
    // lock, which the default claim takes and then holds.
    platform.claimDataDirectory = []() -> QCoro::Task<bool> { co_return true; };
    platform.packageInfo = [] { return PackageInfo{"Velnor VPN", "velnor", "4.2.4", "1"}; };
    platform.platformBrightness = [] { return Brightness::light; };
    // This hook returns to its caller, unlike a real exit, so the code under test must stop by
    // other means after calling it.
    platform.exitProcess = [exits](int code) { exits->push_back(code); };
    return platform;
}

} // namespace

// The decision has to be the same with and without a profile id, and both step coroutines have to
// end without throwing.
TEST(BootGuard, AlwaysGivesTheNeutralDecision)
{
    EXPECT_EQ(BootDecision::neutral().toString(),
              "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)");
    EXPECT_EQ(toString(BootRecovery::none), "BootRecovery.none");
    for (std::optional<std::string> profile : {std::optional<std::string>(), std::optional<std::string>("42")})
        EXPECT_EQ(bootGuard().evaluate(profile), BootDecision::neutral());
    runTask(bootGuard().launchStep());
    runTask(bootGuard().exitStep());
}

// The accent falls back to 0xFF1F5EFF when its query is absent, fails or gives nothing. The two
// palette colours are set only by a complete list of thirteen tones. No failing query may escape
// from _initDynamicColor.
TEST(StartupColors, AccentAndPaletteOrTheDefaults)
{
    // Each tone carries its own index in the low byte, so an expected 0xFF000008 shows that entry
    // 8 was picked and 0xFF000004 that entry 4 was.
    Json thirteen = Json::array();
    for (int i = 0; i < 13; ++i)
        thirteen.push_back(0xFF000000u + static_cast<std::uint32_t>(i));
    // One tone short of a full palette: the list ends at index 11, and although entries 4 and 8
    // are there, neither may be used.
    Json twelve = thirteen;
    twelve.erase(twelve.size() - 1);

    struct Case {
        const char *name;
        std::function<std::optional<std::uint32_t>()> accent;
        std::function<Json()> palette;
        DynamicColors expected;
    };
    const Case cases[] = {
        {"no accent, no palette", nullptr, nullptr, {0xFF1F5EFF, std::nullopt, std::nullopt}},
        {"accent that fails", [] () -> std::optional<std::uint32_t> { throw std::runtime_error("no plug-in"); },
         [] { return Json(); }, {0xFF1F5EFF, std::nullopt, std::nullopt}},
        {"accent and twelve tones", [] { return std::optional<std::uint32_t>(0xFF336699); },
         [twelve] { return twelve; }, {0xFF336699, std::nullopt, std::nullopt}},
        {"palette of thirteen tones", [] { return std::optional<std::uint32_t>(); }, [thirteen] { return thirteen; },
         {0xFF1F5EFF, 0xFF000008u, 0xFF000004u}},
        {"palette that fails", nullptr, [] () -> Json { throw std::runtime_error("channel"); },
         {0xFF1F5EFF, std::nullopt, std::nullopt}},
    };
    std::vector<int> exits;
    // The store needs a database to be constructed, but this test calls only the colour step and
    // never init.
    Database unused([]() -> QCoro::Task<QString> { co_return QString(); });
    AppMigrationStore store(preferences(), unused, appPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartupPlatform platform = quietPlatform(&exits);
        platform.accentColor = c.accent;
        platform.corePalette = c.palette;
        Bootstrap bootstrap(platform, store);
        // A fresh capture for each case, so that the message of the failing accent does not count
        // for the cases after it.
        testing_support::LogCapture log;
        EXPECT_EQ(runTask(bootstrap._initDynamicColor()), c.expected);
        // A system without an accent colour is no failure; a failed query is.
        EXPECT_EQ(log.contains("Failed to get accent color"), std::string(c.name) == "accent that fails");
    }
}

// The guarded block runs its steps in order; a failure in any of them shows
// the error screen and runs nothing after it.
TEST(StartupSequence, StepsRunInOrderAndAFailureShowsTheErrorScreen)
{
    const std::vector<std::string> all = {"native", "system", "bootstrap", "roots", "overrides", "request", "app"};
    // The last round, with failing at 7, matches no step index and is therefore the run without a
    // failure.
    for (std::size_t failing = 0; failing <= all.size(); ++failing) {
        SCOPED_TRACE(failing);
        std::vector<std::string> ran;
        std::string shown;
        state::ProviderContainer container;
        // The name is noted before the throw, so the failing step itself counts as run.
        auto step = [&](std::size_t index) {
            ran.push_back(all[index]);
            if (index == failing)
                throw std::runtime_error(all[index] + " failed");
        };
        StartSteps steps;
        steps.initNativeBridge = [&]() -> QCoro::Task<void> { step(0); co_return; };
        // The build number has to travel from this step into bootstrapInit, which checks that it
        // gets the same 19045.
        steps.systemInit = [&]() -> QCoro::Task<std::int64_t> { step(1); co_return 19045; };
        steps.bootstrapInit = [&](std::int64_t build) -> QCoro::Task<state::ProviderContainer *> {
            EXPECT_EQ(build, 19045);
            step(2);
            co_return &container;
        };
        steps.trustCoreRoots = [&] { step(3); };
        steps.installHttpOverrides = [&](state::ProviderContainer &) { step(4); };
        steps.bindRequest = [&](state::ProviderContainer &) { step(5); };
        steps.runApplication = [&](state::ProviderContainer &) -> QCoro::Task<void> { step(6); co_return; };
        steps.showInitError = [&](std::exception_ptr error, std::string) { shown = errorText(error); };
        runTask(runGuardedStart(std::move(steps)));
        // With failing at 2 three steps have run, native, system and bootstrap; with failing at 7
        // the minimum of 8 and 7 gives all seven.
        const std::size_t expectedRuns = std::min(failing + 1, all.size());
        EXPECT_EQ(ran, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(expectedRuns)));
        EXPECT_EQ(shown, failing < all.size() ? all[failing] + " failed" : "");
    }
}

// The exception has no awaiting caller to go to, so the error hook is the one place where it can
// show up.
TEST(StartupSequence, UnawaitedWorkReportsToTheHookAndGoesOn)
{
    std::vector<std::string> reported;
    setErrorReporter([&](const std::string &error, const std::string &) { reported.push_back(error); });
    // The lambda captures nothing, so its coroutine can resume after the temporary closure is
    // gone.
    startUnawaited([]() -> QCoro::Task<void> {
        // The sleep suspends the coroutine, so the throw comes in a later turn of the event loop
        // and the test has to spin for it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("tray update failed");
    }());
    EXPECT_TRUE(testing_support::spinUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<std::string>{"tray update failed"});
    // The hook refers to the local vector and must be gone before the test returns.
    setErrorReporter(nullptr);
}

// The start claims the home folder with the process's single-instance lock:
// a lock file that cannot be used at all is an error for the error screen,
// another holder ends the start quietly, and the lock taken stays held.
TEST_F(StartupTest, DataDirectoryClaimIsTheSingleInstanceLock)
{
    // A default platform carries the real claim, which quietPlatform replaces.
    const auto claim = StartupPlatform().claimDataDirectory;
    // The lock belongs to the whole process; if it were already held here, the claims below would
    // not start from a free lock.
    ASSERT_FALSE(singleInstanceLock().held());
    const QString lockPath = home() + "/VelnorVPN.lock";
    // A folder at the lock file's path cannot be opened as a lock file, which forces the error
    // case. It has to go again before a file of that name can be locked.
    QDir().mkpath(lockPath);
    EXPECT_THROW(runTask(claim()), std::exception);
    QDir().rmdir(lockPath);

    auto other = platform::FileLock::tryAcquire(lockPath.toStdString());
    ASSERT_TRUE(other.has_value());
    // A lock held elsewhere is an ordinary answer, false, and not an exception; the failed claim
    // must not leave the process marked as holder.
    EXPECT_FALSE(runTask(claim()));
    EXPECT_FALSE(singleInstanceLock().held());
    other->release();
    EXPECT_TRUE(runTask(claim()));
    EXPECT_TRUE(singleInstanceLock().held());
    // A second acquire fails even within the same process, which shows that the claim kept its
    // lock after the task ended.
    EXPECT_FALSE(platform::FileLock::tryAcquire(lockPath.toStdString()).has_value());
    // Claiming again while already holding the lock succeeds, so a repeated claim does no harm.
    EXPECT_TRUE(runTask(claim()));
}

// Another instance owns the home folder: exit 0 before the settings file or
// the database is touched.
TEST_F(StartupTest, HeldLockExitsBeforeTouchingTheSettings)
{
    std::vector<int> exits;
    StartupPlatform platform = quietPlatform(&exits);
    platform.claimDataDirectory = []() -> QCoro::Task<bool> { co_return false; };
    ScratchMigrationStore store(database());
    Bootstrap bootstrap(platform, store);
    // The recorded exit returns, so init has to throw to keep the rest of the start from running.
    EXPECT_THROW(runTask(bootstrap.init(19045)), std::exception);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(QFileInfo::exists(preferencesPath()));
    EXPECT_FALSE(QFileInfo::exists(home() + "/database.sqlite"));
    EXPECT_EQ(store.saves, 0);
}

// A full start-up over a scratch home: the controller secret is stored before
// the container exists, the container is seeded, the profiles and the locale
// are loaded and the window gets the stored geometry.
TEST_F(StartupTest, InitBuildsTheSeededContainer)
{
    Config stored;
    stored.patchClashConfig.externalController = ExternalControllerStatus::open;
    stored.appSettingProps.locale = "zh_CN";
    stored.windowProps.width = 900;
    // The config is stored as JSON text inside the JSON file, which is why it is parsed a second
    // time when read back below.
    writePreferences({{"config", stored.toJson().dump()}, {"version", 1}, {"upgradeVersion", 2}});

    std::vector<int> exits;
    std::optional<WindowProps> window;
    StartupPlatform platform = quietPlatform(&exits);
    platform.accentColor = [] { return std::optional<std::uint32_t>(0xFF112233); };
    platform.initWindow = [&](WindowProps props) -> QCoro::Task<void> {
        window = props;
        co_return;
    };
    ScratchMigrationStore store(database());
    Bootstrap bootstrap(platform, store);
    EXPECT_EQ(bootstrap.decision(), BootDecision::neutral());
    // Cleared first, so that the pointer found after init can only have been set during it.
    BootGuardService *const guardBefore = std::exchange(shellServices().bootGuard, nullptr);
    state::ProviderContainer *container = runTask(bootstrap.init(19045));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(bootstrap.decision(), BootDecision::neutral());
    // Asked once, the boot guard is what the exit clean-up reports to.
    EXPECT_EQ(shellServices().bootGuard, &bootGuard());
    shellServices().bootGuard = guardBefore;
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(&globalState().container(), container);
    EXPECT_EQ(globalState().appEnv(), "stable");

    const Json saved = Json::parse(storedPreferences().at("config").get<std::string>());
    // The stored config was written without setting a secret. The one found on disk must equal the
    // one in the container, or the two would disagree about the controller's password.
    const std::string secret = Config::fromJson(saved).patchClashConfig.secret;
    EXPECT_FALSE(secret.empty());
    EXPECT_EQ(container->read(patchClashConfigProvider).secret, secret);
    EXPECT_EQ(container->read(versionProvider), 19045);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(container->read(dynamicColorProvider).accentColor, 0xFF112233u);
    EXPECT_TRUE(container->read(profilesProvider).empty());
    EXPECT_EQ(currentLocaleName(), QStringLiteral("zh_CN"));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->width, 900);
    l10n_testing::resetLocaleState();
}

// A database that a newer version of the app wrote stops the start with a
// text that says what happened and what to do; the file keeps its version.
TEST_F(StartupTest, NewerDatabaseStopsTheStartAndSaysWhatToDo)
{
    const std::string path = (home() + "/database.sqlite").toStdString();
    // 21 is one above the highest version the app reads, 20, and so the smallest that must be
    // refused.
    SqliteConnection::open(path)->setUserVersion(21);

    std::vector<int> exits;
    StartupPlatform platform = quietPlatform(&exits);
    ScratchMigrationStore store(database());
    Bootstrap bootstrap(platform, store);
    std::string shown;
    bool ran = false;
    StartSteps steps;
    steps.initNativeBridge = []() -> QCoro::Task<void> { co_return; };
    steps.systemInit = []() -> QCoro::Task<std::int64_t> { co_return 19045; };
    // Here the real init runs inside the guarded sequence, so its exception takes the same way to
    // the error screen as in a real start.
    steps.bootstrapInit = [&](std::int64_t build) { return bootstrap.init(build); };
    steps.runApplication = [&](state::ProviderContainer &) -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
    steps.showInitError = [&](std::exception_ptr error, std::string) { shown = errorText(error); };
    runTask(runGuardedStart(std::move(steps)));

    EXPECT_FALSE(ran);
    for (const char *part : {"schema version 21", "reads versions up to 20", "a newer version of the app wrote it",
                             "left unchanged", "install the newer version of the app again", "Clear data deletes"})
        EXPECT_THAT(shown, testing::HasSubstr(part));
    EXPECT_THAT(shown, testing::HasSubstr(path));
    // The database is closed before the file is opened again to read its version.
    testing_support::runTask(database().close());
    EXPECT_EQ(SqliteConnection::open(path)->userVersion(), 21);
}

// The option must match a whole argument, letter case included. It counts in first or later
// position and beside other arguments, while an attached value such as =1 makes it a different
// argument.
TEST(RunnerArguments, OnlyTheExactCleanUpOptionSelectsIt)
{
    struct Case {
        std::vector<std::string> arguments;
        bool cleanUp;
    };
    const Case cases[] = {
        {{"--clear-stale-proxy"}, true},
        {{"quillex://install-config?url=x", "--clear-stale-proxy"}, true},
        {{"--clear-stale-proxy", "--verbose"}, true},
        {{"--CLEAR-STALE-PROXY"}, false},
        {{"--clear-stale-proxy=1"}, false},
        {{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wantsStaleProxyCleanUp(c.arguments), c.cleanUp);
}
