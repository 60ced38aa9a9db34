/*
 * Takes the program from its first native step to the running application, reaching the platform
 * through functions passed in. runGuardedStart awaits the steps in order and hands whatever they
 * throw to the error screen. Bootstrap reads the dynamic colours, claims the data directory,
 * migrates the settings, and builds the state container from them before loading profiles, locale
 * and window. Bootstrap owns the container and publishes it as a raw pointer through globalState,
 * so it must outlive the container's users.
 */
#include "startup/bootstrap.h"

#include "color/color_scheme.h"
#include "common/files/app_path.h"
#include "common/print.h"
#include "config_builder/live_patch.h"
#include "database/database.h"
#include "database/profiles_dao.h"
#include "l10n/app_localizations.h"
#include "platform/stack_trace.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"
#include "startup/error_hook.h"
#include "startup/migration.h"

#include <QCoreApplication>

#include <stdexcept>

std::optional<TonalSeeds> tonalSeedsFromCorePalette(const Json &answer)
{
    // A longer list is accepted and its extra entries are ignored; one non-integer among the first
    // 13 rejects the whole palette.
    if (!answer.is_array() || answer.size() < 13)
        return std::nullopt;
    std::vector<std::uint32_t> tones;
    for (std::size_t i = 0; i < 13; ++i) {
        const Json &tone = answer[i];
        if (!tone.is_number_integer())
            return std::nullopt;
        // The cast keeps the low 32 bits, so a signed -14721281 becomes 0xFF1F5EFF; the OR forces
        // full alpha, so 0x1F5EFF gives the same colour.
        tones.push_back(static_cast<std::uint32_t>(tone.get<std::int64_t>()) | 0xFF000000u);
    }
    // The 13 common tones: 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100.
    return TonalSeeds{tones[4], tones[8]};
}

namespace {
Bootstrap *g_currentBootstrap = nullptr;
}

Bootstrap::Bootstrap(StartupPlatform platform, AppMigrationStore &migrationStore)
    : _platform(std::move(platform)), _migrationStore(migrationStore)
{
    // The latest instance becomes the current one; the destructor clears the pointer only if it
    // still refers to itself.
    g_currentBootstrap = this;
}

Bootstrap *Bootstrap::current()
{
    return g_currentBootstrap;
}

Bootstrap::~Bootstrap()
{
    if (g_currentBootstrap == this)
        g_currentBootstrap = nullptr;
    // The container is destroyed after this body, so the global pointer to it must be cleared now;
    // a container set by someone else is left alone.
    if (_container && globalState().hasContainer() && &globalState().container() == _container.get())
        globalState().setContainer(nullptr);
}

QCoro::Task<state::ProviderContainer *> Bootstrap::init(std::int64_t osVersion)
{
    globalState().setAppEnv("stable");
    DynamicColors colors = co_await _initDynamicColor();
    co_return co_await _initData(osVersion, colors);
}

std::optional<TonalSeeds> Bootstrap::_getSystemPrimaryPalette()
{
    if (!_platform.corePalette)
        return std::nullopt;
    return tonalSeedsFromCorePalette(_platform.corePalette());
}

QCoro::Task<DynamicColors> Bootstrap::_initDynamicColor()
{
    // Palette and accent are queried in separate try blocks, so a failure of one still leaves the
    // other usable.
    std::optional<TonalSeeds> palette;
    try {
        palette = _getSystemPrimaryPalette();
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Failed to get core palette: ") + error.what());
    }
    // A system without an accent colour setting gives none: the default
    // colour, and no failure line; only a failed query is logged.
    std::optional<std::uint32_t> accent;
    try {
        if (_platform.accentColor)
            accent = _platform.accentColor();
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Failed to get accent color: ") + error.what());
    }
    DynamicColors colors;
    colors.accentColor = accent.value_or(defaultAccentColor);
    // Without a palette both seeds stay unset, and _initData falls back to the accent colour.
    if (palette) {
        colors.lightSeed = palette->tone40;
        colors.darkSeed = palette->tone80;
    }
    co_return colors;
}

QCoro::Task<void> Bootstrap::_claimDataDirectory()
{
    auto claiming = _platform.claimDataDirectory();
    const bool claimed = co_await std::move(claiming);
    if (claimed)
        co_return;
    CommonPrint::log("another instance owns the data directory, exiting");
    _platform.exitProcess(0);
    // Reached only where ending the process returns (tests).
    throw std::runtime_error("another instance owns the data directory");
}

QCoro::Task<void> Bootstrap::_showCrashRecoveryTip()
{
    // With no default case, compilers that check enum switches can point here when a recovery kind
    // is added.
    switch (_decision.recovery) {
    case BootRecovery::none:
        co_return;
    }
}

QCoro::Task<state::ProviderContainer *> Bootstrap::_initData(std::int64_t osVersion, DynamicColors colors)
{
    // Must come first: a second process stops here, by exit or exception, before migration works
    // on the settings.
    co_await _claimDataDirectory();
    globalState().setPackageInfo(_platform.packageInfo ? _platform.packageInfo() : PackageInfo{});

    Migration migration(_migrationStore);
    Config config = co_await migration.run();
    BootGuard &guard = bootGuard();
    shellServices().bootGuard = &guard;
    // The guard takes the profile's identifier as text, so 7 is passed as "7" and a missing one as
    // nullopt.
    _decision = guard.evaluate(config.currentProfileId ? std::optional<std::string>(std::to_string(*config.currentProfileId))
                                                       : std::nullopt);

    PatchClashConfig patch = PatchClashConfigExt::ensureControllerSecret(config.patchClashConfig);
    // Saved only when ensureControllerSecret changed something, and before the config is copied
    // and used for the overrides, so the stored and running settings carry the same secret.
    if (!(patch == config.patchClashConfig)) {
        config.patchClashConfig = std::move(patch);
        co_await _migrationStore.saveConfig(config);
    }
    _config = config;
    // A seed or style other than the default's (which the program prewarms):
    // the first theme's schemes are built meanwhile.
    const ThemeProps &theme = config.themeProps;
    // The user's colour wins, then the palette's tone 40, then the accent. With none of the three
    // available, colors.accentColor already holds defaultAccentColor, so the seed is 0xFF1F5EFF.
    const std::uint32_t seed = theme.primaryColor ? static_cast<std::uint32_t>(*theme.primaryColor)
                                                  : colors.lightSeed.value_or(colors.accentColor);
    if (seed != static_cast<std::uint32_t>(defaultPrimaryColor) || theme.colorStyle != ColorStyle::vivid)
        prewarmSeededColorSchemes(seed, theme.colorStyle);

    AppState appState;
    appState.pageLabel = PageLabel::dashboard;
    appState.brightness = _platform.platformBrightness ? _platform.platformBrightness() : Brightness::light;
    appState.version = osVersion;
    appState.tunAuthorizationState = TunAuthorizationState::none;
    appState.coreStatus = CoreStatus::connecting;

    std::vector<state::Override> overrides = buildAppStateOverrides(appState);
    std::vector<state::Override> configOverrides = buildConfigOverrides(config);
    overrides.insert(overrides.end(), std::make_move_iterator(configOverrides.begin()),
                     std::make_move_iterator(configOverrides.end()));
    // The overrides seed the container at construction, so its first readers already see the
    // migrated settings and the initial app state.
    _container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    globalState().setContainer(_container.get());
    // The colours are in neither appState nor config, so they are set on the finished container.
    _container->notifier(dynamicColorProvider)->setState(colors);

    auto loading = _migrationStore.database().profilesDao().query().get();
    std::vector<Profile> profiles = co_await std::move(loading);
    _container->notifier(profilesProvider)->reorder(std::move(profiles));

    // An unset locale is passed on as nullopt, which keeps it distinct from an empty name.
    const std::optional<QString> locale = config.appSettingProps.locale
        ? std::optional<QString>(QString::fromStdString(*config.appSettingProps.locale))
        : std::nullopt;
    applyAppLocale(locale);

    // The window comes last, when container, profiles and locale are in place; an empty function
    // skips it.
    if (_platform.initWindow) {
        auto initialising = _platform.initWindow(config.windowProps);
        co_await std::move(initialising);
    }
    co_return _container.get();
}

// The steps are taken by value, so the functions live in the coroutine frame across every
// suspension.
QCoro::Task<void> runGuardedStart(StartSteps steps)
{
    try {
        auto native = steps.initNativeBridge();
        co_await std::move(native);
        auto system = steps.systemInit();
        const std::int64_t osVersion = co_await std::move(system);
        auto booting = steps.bootstrapInit(osVersion);
        state::ProviderContainer *container = co_await std::move(booting);
        // This hook and the next two may be empty. The awaited steps are called unchecked: an
        // empty one throws std::bad_function_call, which lands in the handler below.
        if (steps.trustCoreRoots)
            steps.trustCoreRoots();
        if (steps.installHttpOverrides)
            steps.installHttpOverrides(*container);
        if (steps.bindRequest)
            steps.bindRequest(*container);
        auto running = steps.runApplication(*container);
        // Awaited inside the try block, so an error thrown out of the running application reaches
        // the error screen as well.
        co_await std::move(running);
    } catch (...) {
        // The exception_ptr keeps an exception of whatever type alive beyond this handler, so the
        // error screen may hold on to it.
        std::exception_ptr error = std::current_exception();
        CommonPrint::log("start-up failed: " + errorText(error));
        steps.showInitError(error, platform::currentStackTrace());
    }
}

QCoro::Task<void> exitAfterInitFailure(std::function<void(int code)> exitProcess)
{
    // System::exit does nothing here; the process ends itself.
    if (exitProcess)
        exitProcess(0);
    // Reached when no exit function was given or when it returned; the caller's await then simply
    // completes.
    co_return;
}
