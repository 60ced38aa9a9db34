/*
 * Builds the current profile's configuration, hands it to the core, and starts or stops the core's
 * listener. Profile applications go through _setupQueue, listener changes through _runQueue. A
 * build whose digest equals the last applied one is not handed over unless forced. A start or stop
 * changes the local running state at once and then asks the core; _runRequest marks the newest
 * request, so that an older one still waiting does nothing and never rolls back. The initial start
 * joins both paths by passing the listener start to the hand-over as its preload callback.
 */
#include "providers/actions/setup_action.h"

#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/print.h"
#include "common/scheduling/debouncer.h"
#include "config_builder/live_patch.h"
#include "config_builder/providers.h"
#include "core/core_controller.h"
#include "core/core_method_exception.h"
#include "core/profile_build_context.h"
#include "l10n/app_localizations.h"
#include "models/profile_download.h"
#include "models/references.h"
#include "models/resources.h"
#include "platform/stack_trace.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/common_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "providers/global_state.h"
#include "providers/proxy_state.h"
#include "providers/setup_state.h"
#include "providers/shell_services.h"
#include "providers/vpn_options.h"

#include <set>
#include <utility>

using namespace std::chrono_literals;

// Returned as an exception_ptr for std::rethrow_exception, so that an unanswered start and an
// unanswered stop fail with the same code and differ only in the method named.
std::exception_ptr unansweredCoreMethod(const std::string &method)
{
    return std::make_exception_ptr(CoreMethodException(CoreErrorCode::noResponse, "Core did not answer " + method));
}

std::monostate SetupAction::build()
{
    const state::Ref &ref = this->ref();
    ref.listen(appVisibleProvider, [this](const bool *, const bool &) { _syncTicker(); });
    ref.listen(appSettingProvider, [this](const AppSettingProps *previous, const AppSettingProps &next) {
        if (!previous || previous->showTrayTitle != next.showTrayTitle)
            _syncTicker();
    });
    // The pending shot of the ticker holds a bare this, so it is dropped together with the
    // notifier.
    ref.onDispose([this] { _stopTicker(); });
    return {};
}

Clock &SetupAction::_clock() { return ref().container().clock(); }

// ---------------------------------------------------------------- profile application

QCoro::Task<bool> SetupAction::applyProfile(bool force, ApplyProfileOptions options)
{
    // Keeps the notifier alive across the suspension below. It can still be unmounted meanwhile,
    // which is why longer coroutines here test mounted() after an await.
    auto self = keepAlive(this);
    auto running = _runSetup(force, std::move(options));
    const SetupTaskResult result = co_await std::move(running);
    // handoffToCoreRestart never arrives here, since _runSetup turns it into completed or failed.
    // True also covers a run that found the digest unchanged and sent nothing.
    co_return result != SetupTaskResult::failed;
}

void SetupAction::applyProfileDebounce(bool force)
{
    // Force sticks across merged calls: a call with true followed by one with false before the
    // debouncer fires still gives false || true, a forced run.
    _pendingForce = force || _pendingForce;
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    auto debouncer = ref().read(debouncerProvider);
    debouncer->call(enumText(FunctionTag::applyProfile), [weak]() -> QCoro::Task<void> {
        auto self = std::static_pointer_cast<SetupAction>(weak.lock());
        if (!self || !self->mounted())
            co_return;
        // Cleared before the await, so that a forced request arriving while this application runs
        // is kept for the next one.
        const bool forced = std::exchange(self->_pendingForce, false);
        ApplyProfileOptions options;
        options.silence = true;
        co_await self->applyProfile(forced, std::move(options));
    });
}

QCoro::Task<bool> SetupAction::fullSetup()
{
    auto self = keepAlive(this);
    // Before initialisation there is nothing to set up, and callers get success rather than a
    // failure.
    if (!ref().read(initProvider))
        co_return true;
    try {
        ref().notifier(proxiesActionProvider)->cancelDelayTests();
        ref().notifier(delayDataSourceProvider)->setState({});
        auto applying = applyProfile(true);
        co_return co_await std::move(applying);
    } catch (...) {
        CommonPrint::log("fullSetup ===> " + compactError(std::current_exception()) + ", " +
                         platform::currentStackTrace());
    }
    co_return false;
}

QCoro::Task<SetupTaskResult> SetupAction::_runSetup(bool force, ApplyProfileOptions options)
{
    auto self = keepAlive(this);
    // The task captures a bare this; the self above stays in this frame until the queue has
    // finished the task.
    std::function<QCoro::Task<SetupTaskResult>()> task = [this, force, options]() {
        return _setupConfig(force, options);
    };
    const SetupTaskResult result = co_await _setupQueue.run(std::move(task));
    if (result != SetupTaskResult::handoffToCoreRestart)
        co_return result;
    // Outside the queue: the restart queues an application of its own.
    const bool restarted = co_await _restartCoreAfterAuthorization();
    co_return restarted ? SetupTaskResult::completed : SetupTaskResult::failed;
}

QCoro::Task<void> SetupAction::_applied()
{
    auto self = keepAlive(this);
    co_await ref().notifier(proxiesActionProvider)->updateGroups();
    co_await ref().notifier(providersProvider)->syncProviders();
}

SetupParams SetupAction::_setupParams(std::optional<SetupBase> base)
{
    const AppSettingProps app = ref().read(appSettingProvider);
    SetupParams params;
    params.selectedMap = ref().read(selectedMapProvider);
    params.testUrl = app.testUrl;
    params.skipCertVerify = !app.checkCertificate;
    params.base = std::move(base);
    return params;
}

// The selection is blanked on both sides of the comparison in _inputsApplied, so that a changed
// selection alone does not make the applied inputs look outdated.
AppliedInputs SetupAction::_inputsOf(SetupState state, PatchClashConfig patch, NetworkProps network,
                                     SetupParams params)
{
    params.selectedMap = {};
    return AppliedInputs{std::move(state), std::move(patch), std::move(network), std::move(params)};
}

// Runs profile check, TUN authorisation, build, digest comparison and hand-over in that order. The
// digest and the inputs describe what the core runs: they are cleared just before the hand-over
// and set again only once the core has accepted it. A failure in between leaves them empty, so the
// next application cannot be skipped as unchanged.
QCoro::Task<SetupTaskResult> SetupAction::_setupConfig(bool force, ApplyProfileOptions options)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    CoreController *core = container.read(coreHandlerProvider);

    // A core whose start failed answers nothing: each call would wait out
    // its limit and add a second notice to the one the failed start already
    // showed. So after a failed start the set-up runs only what needs no
    // core: the TUN authorisation, whose helper installation restarts the
    // core (the way back for a core whose own start was refused), and the
    // reset of what the core was known to run. The download (validated by
    // the core), the build (which reads the profile through the core) and
    // the hand-over wait for the next start, which sets the profile up again.
    const auto coreDown = [&container] { return container.notifier(coreActionProvider)->startFailed(); };

    std::optional<Profile> profile = container.read(currentProfileProvider);
    if (!profile)
        profile = recoverMissingProfile();
    if (profile && !coreDown()) {
        const Profile current = *profile;
        auto check = [core, current]() -> QCoro::Task<std::optional<Profile>> {
            ProfileValidator validate = [core](QString path, QString key) -> QCoro::Task<QString> {
                const std::string error = co_await core->validateProfile(path, key.toStdString());
                co_return QString::fromStdString(error);
            };
            co_return co_await ProfileExtension::checkAndUpdateAndCopy(current, std::move(validate));
        };
        const auto checked = co_await globalState().safeRun<std::optional<Profile>>(std::move(check));
        if (!mounted())
            co_return SetupTaskResult::failed;
        // Two optionals are nested: the outer one is empty when the check failed, the inner one
        // when it returned no new profile. In both cases the profile read above is used on.
        if (checked && *checked) {
            profile = **checked;
            container.notifier(profilesProvider)->put(*profile);
        }
    }
    CommonPrint::log("setup ===> " + (profile ? ProfileExtension::realLabel(*profile) : std::string("null")));

    const PatchClashConfig patch = container.read(patchClashConfigProvider);
    // False means that the authorisation succeeded and the core must restart to use it. Building
    // now would be wasted, since the restart applies the profile again.
    const bool admitted = co_await requestAdmin(patch.tun.enable);
    if (!admitted)
        co_return SetupTaskResult::handoffToCoreRestart;
    if (!mounted())
        co_return SetupTaskResult::failed;
    // Asked again, because the core's state can change during the awaits above. Emptying both
    // records makes the next application hand its build over even if the digest is the same.
    if (coreDown()) {
        _appliedInputs.reset();
        globalState().lastAppliedDigest.reset();
        CommonPrint::log("setup ===> skipped, the core is not running");
        co_return SetupTaskResult::failed;
    }

    // Read again instead of reusing patch: a failed authorisation has just set tun.enable to false
    // in the provider, and the build has to see that.
    const PatchClashConfig effective = _effectivePatchConfig(container.read(patchClashConfigProvider));
    const NetworkProps network = container.read(networkSettingProvider);

    // The build; its failure is logged and shown, and leaves no result.
    auto builtState = std::make_shared<std::optional<SetupState>>();
    const std::optional<std::int64_t> profileId = profile ? std::optional<std::int64_t>(profile->id) : std::nullopt;
    auto build = [this, &container, builtState, profileId, effective]() -> QCoro::Task<ProfileBuildResult> {
        // Copied out before getProfile takes the state by move. The recorded inputs must hold the
        // state this build really used, not one read later.
        SetupState setupState = co_await container.future(setupStateProvider(profileId));
        *builtState = setupState;
        co_return co_await getProfile(effective, std::move(setupState));
    };
    SafeRunOptions buildOptions;
    buildOptions.title = "build profile";
    const auto result = co_await globalState().safeRun<ProfileBuildResult>(std::move(build), buildOptions);
    if (!mounted())
        co_return SetupTaskResult::failed;

    // Without a build result nothing is written or handed over: the core
    // keeps what it runs, and the digest and inputs still describe it.
    if (!result)
        co_return SetupTaskResult::failed;

    const SetupParams params = _setupParams(result->base);
    std::optional<AppliedInputs> inputs;
    if (*builtState)
        inputs = _inputsOf(**builtState, effective, network, params);

    // Different inputs can build to the same digest, so the inputs are renewed even when the
    // hand-over is skipped. Otherwise _inputsApplied would compare against outdated ones and ask
    // for another application at the next start.
    if (!force && result->md5 == globalState().lastAppliedDigest) {
        _appliedInputs = inputs;
        co_return SetupTaskResult::completed;
    }
    _appliedInputs.reset();
    globalState().lastAppliedDigest.reset();

    // The hand-over runs inside safeRun, which keeps its exceptions, so the outcome comes back
    // through shared storage: failed decides the result, kept carries the exception to the rethrow
    // at the end.
    auto failed = std::make_shared<bool>(false);
    auto kept = std::make_shared<std::exception_ptr>();
    const bool withPreload = static_cast<bool>(options.preloadInvoke);
    auto handOver = [this, self, core, params, result, profileId, inputs, failed, kept, withPreload,
                     preload = options.preloadInvoke]() -> QCoro::Task<void> {
        try {
            // Without a base the core depends on the written file, so the write must be complete
            // before setupConfig is called.
            if (!params.base) {
                const QString path = co_await appPath().configFilePath();
                co_await FileExt::writeAsStringAtomically(path, result->yaml);
            }
            if (profileId)
                co_await appPath().ensureProviderDirs(*profileId);
            const std::string message = co_await core->setupConfig(params, preload);
            if (!message.empty()) {
                // A refused configuration still refreshes groups and providers. The refresh has a
                // safeRun of its own, so that an error in it cannot replace the core's message
                // thrown next.
                auto refresh = [this]() { return _applied(); };
                co_await globalState().safeRun<void>(std::move(refresh));
                throw MessageException(message);
            }
        } catch (...) {
            *failed = true;
            // With a preload callback the caller also gets the exception itself; without one it
            // learns of the failure only through the result.
            if (withPreload)
                *kept = std::current_exception();
            throw;
        }
        if (!mounted())
            co_return;
        // Recorded before _applied, which stands outside the try: if the refresh fails, failed
        // stays unset and the run counts as completed, because the core has already taken the
        // configuration.
        globalState().lastAppliedDigest = result->md5;
        _appliedInputs = inputs;
        co_await _applied();
    };
    // options.silence only decides whether the proxies loading state is started and stopped. The
    // safeRun below is silent either way.
    const std::optional<LoadingTag> tag =
        options.silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    SafeRunOptions handOverOptions;
    handOverOptions.silence = true;
    if (tag) {
        const LoadingTag which = *tag;
        handOverOptions.onStart = [&container, which] { container.notifier(loadingProvider(which))->start(); };
        handOverOptions.onEnd = [&container, which] { container.notifier(loadingProvider(which))->stop(); };
    }
    co_await globalState().safeRun<void>(std::move(handOver), std::move(handOverOptions));
    if (*kept)
        std::rethrow_exception(*kept);
    co_return *failed ? SetupTaskResult::failed : SetupTaskResult::completed;
}

// Used when the current id matches no profile. With id 7 and the profiles 3 and 5, the current id
// becomes 3 and profile 3 is returned. Without an id or without profiles nothing changes, and the
// set-up goes on with no profile.
std::optional<Profile> SetupAction::recoverMissingProfile()
{
    state::ProviderContainer &container = ref().container();
    const std::optional<std::int64_t> id = container.read(currentProfileIdProvider);
    const std::vector<Profile> profiles = container.read(profilesProvider);
    if (!id || profiles.empty())
        return std::nullopt;
    const Profile first = profiles.front();
    CommonPrint::log("profile " + std::to_string(*id) + " is missing, falling back to " + std::to_string(first.id));
    container.notifier(currentProfileIdProvider)->setState(first.id);
    return first;
}

// The result depends on the TUN authorisation state at the time of the call. Call it after
// requestAdmin, which can change both that state and the patch.
PatchClashConfig SetupAction::_effectivePatchConfig(const PatchClashConfig &patch)
{
    state::ProviderContainer *container = &ref().container();
    ProfileBuildContext context;
    context.safeMode = [container] { return container->read(safeModeProvider); };
    context.tunAuthorization = [container] { return container->read(authorizedTunEnableProvider); };
    return ProfileBuilder(std::move(context)).effectivePatchConfig(patch);
}

QCoro::Task<ProfileBuildResult> SetupAction::getProfile(PatchClashConfig patch, SetupState state)
{
    auto self = keepAlive(this);
    state::ProviderContainer *container = &ref().container();
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    AppBuildInputs inputs;
    inputs.core = container->read(coreHandlerProvider);
    // Held weakly, so the callback does not keep the notifier alive. Once the notifier is gone, it
    // answers with no providers.
    inputs.resolveInjectedProviders = [weak](SetupState setupState, std::vector<ProxyGroup> groups,
                                             std::vector<Rule> rules) -> QCoro::Task<InjectedProviders> {
        auto action = std::static_pointer_cast<SetupAction>(weak.lock());
        if (!action)
            co_return InjectedProviders{};
        co_return co_await action->_resolveInjectedProviders(std::move(setupState), std::move(groups),
                                                             std::move(rules));
    };
    inputs.networkSettings = [container] { return container->read(networkSettingProvider); };
    inputs.safeMode = [container] { return container->read(safeModeProvider); };
    inputs.tunAuthorization = [container] { return container->read(authorizedTunEnableProvider); };
    ProfileBuilder builder(appProfileBuildContext(std::move(inputs)));
    co_return co_await builder.getProfile(std::move(patch), std::move(state));
}

QCoro::Task<InjectedProviders> SetupAction::_resolveInjectedProviders(SetupState state,
                                                                      std::vector<ProxyGroup> groups,
                                                                      std::vector<Rule> rules)
{
    auto self = keepAlive(this);
    // Only providers that something refers to are injected: proxy providers named in the use list
    // of a group, rule providers named by a rule or, in a custom profile, by the overrides. The
    // sets drop repeated names.
    std::set<std::string> proxyNames;
    for (const ProxyGroup &group : groups)
        if (group.use)
            for (const std::string &name : *group.use)
                proxyNames.insert(name);
    std::set<std::string> ruleSetNames;
    for (const Rule &rule : rules)
        for (const std::string &name : RuleReferences::ruleSets(rule))
            ruleSetNames.insert(name);
    if (state.profileType == ProfileType::custom)
        for (const std::string &name : ProfileOverridesReferences::ruleSets(state.overrides))
            ruleSetNames.insert(name);

    InjectedProviders injected;
    if (proxyNames.empty() && ruleSetNames.empty())
        co_return injected;
    for (const auto &[name, fileId] : state.profileProviders) {
        if (!proxyNames.count(name))
            continue;
        Json definition = Json::object();
        definition["type"] = "file";
        definition["path"] = (co_await appPath().getProfilePath(fileId)).toStdString();
        if (const ProxyProviderOptions *options = state.overrides.proxyProviders.find(name)) {
            // Held here: a range over items() of a temporary outlives the temporary.
            const Json extra = ProxyProviderOptionsExt::definition(*options);
            // Laid over the base definition, so a key present in both ends with the value from the
            // options.
            for (const auto &[key, value] : extra.items())
                definition[key] = value;
        }
        injected.proxies[name] = std::move(definition);
    }
    for (const ClashProvider &provider : state.clashProviders) {
        if (!ruleSetNames.count(provider.label))
            continue;
        // Path, label and definition are all taken from the prepared record, since prepare may
        // return one that differs from the record in the state.
        auto preparing = ref().notifier(clashProvidersActionProvider)->prepare(provider);
        const ClashProvider prepared = co_await std::move(preparing);
        const QString path = co_await ClashProviderExt::corePath(prepared);
        injected.rules[prepared.label] = ClashProviderExt::definition(prepared, path.toStdString());
    }
    co_return injected;
}

// Sends the changed settings to the core without building a profile, and leaves the applied digest
// and inputs alone. If the authorisation calls for a core restart, that restart takes the place of
// the update, as it applies the whole profile.
QCoro::Task<void> SetupAction::updateConfig()
{
    auto self = keepAlive(this);
    auto update = [this, self]() -> QCoro::Task<void> {
        state::ProviderContainer &container = ref().container();
        const PatchClashConfig patch = container.read(patchClashConfigProvider);
        const bool admitted = co_await requestAdmin(patch.tun.enable);
        if (!mounted())
            co_return;
        if (!admitted) {
            co_await _restartCoreAfterAuthorization();
            co_return;
        }
        const NetworkProps network = container.read(networkSettingProvider);
        const AppSettingProps app = container.read(appSettingProvider);
        // The patch is read a second time here, because requestAdmin may have switched TUN off in
        // it.
        const UpdateParams params =
            PatchClashConfigExt::toUpdateParams(_effectivePatchConfig(container.read(patchClashConfigProvider)),
                                                AuthenticationPropsExt::credentials(network.authentication),
                                                !app.checkCertificate);
        CoreController *core = container.read(coreHandlerProvider);
        const std::string message = co_await core->updateConfig(params);
        // A non-empty answer is the core's error text. Throwing it lets safeRun treat it like a
        // failed call.
        if (!message.empty())
            throw MessageException(message);
    };
    co_await globalState().safeRun<void>(std::move(update));
}

void SetupAction::updateConfigDebounce()
{
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    ref().read(debouncerProvider)->call(enumText(FunctionTag::updateConfig), [weak]() -> QCoro::Task<void> {
        auto self = std::static_pointer_cast<SetupAction>(weak.lock());
        if (self && self->mounted())
            co_await self->updateConfig();
    });
}

// ---------------------------------------------------------------- start and stop

std::shared_ptr<SetupAction::RunRequest> SetupAction::_makeRunRequest(bool running, bool initialize)
{
    // The previous start time must be captured before _setLocalRunning changes it, because
    // _rollbackRunning restores from it. Storing the request makes earlier ones outdated at once.
    // A stop never counts as initialising, whatever the caller passes.
    auto request = std::make_shared<RunRequest>(RunRequest{running, running && initialize, _startTime});
    _runRequest = request;
    _setLocalRunning(running);
    if (request->initialize)
        globalState().firstStartPending = false;
    return request;
}

QCoro::Task<bool> SetupAction::setRunning(bool running, bool initialize)
{
    auto self = keepAlive(this);
    // An ordinary start before initialisation is dropped and reported as success. The initialising
    // start passes, and so does a stop.
    if (running && !initialize && !ref().read(initProvider))
        co_return true;
    auto request = _makeRunRequest(running, initialize);
    if (running)
        co_return co_await _start(std::move(request));
    co_return co_await _stop(std::move(request));
}

void SetupAction::_setLocalRunning(bool running)
{
    _stopTicker();
    if (running) {
        // An existing start time is kept, so starting again while running does not set the run
        // time back to zero. _rollbackRunning relies on this too.
        if (!_startTime)
            _startTime = _clock().now();
        _updateRunTime();
        _syncTicker();
        return;
    }
    _startTime.reset();
    // The pending force goes together with the cancelled application. Left set, it would force the
    // next debounced one, which may not have asked for it.
    ref().read(debouncerProvider)->cancel(enumText(FunctionTag::applyProfile));
    _pendingForce = false;
    _updateRunTime();
}

QCoro::Task<bool> SetupAction::_start(std::shared_ptr<RunRequest> request)
{
    auto self = keepAlive(this);
    // The initial start always applies the profile and brings the listener up from within the
    // hand-over, through the preload callback; its failures end as false. A later start brings the
    // listener up first, passes exceptions on, and applies the profile only if the inputs have
    // changed.
    if (request->initialize) {
        bool result = false;
        try {
            ApplyProfileOptions options;
            options.preloadInvoke = [this, self, request]() { return _startCoreRunning(request); };
            auto applying = applyProfile(true, std::move(options));
            result = co_await std::move(applying);
        } catch (...) {
            result = false;
        }
        // The local state already says running, so a failed initial start has to be stopped again.
        // If a newer request came meanwhile, that one decides and nothing is undone here.
        if (!result && _isLatest(request)) {
            auto stop = [this, self]() { return setRunning(false); };
            co_await globalState().safeRun<bool>(std::move(stop));
        }
        co_return result;
    }
    try {
        co_await _startCoreRunning(request);
    } catch (...) {
        _rollbackRunning(request);
        throw;
    }
    // The listener already runs with the configuration the core holds. If the inputs changed
    // since, the new one follows through the debouncer, and this start does not wait for it.
    const bool applied = co_await _inputsApplied();
    if (_isLatest(request) && !applied)
        applyProfileDebounce(true);
    co_return true;
}

QCoro::Task<void> SetupAction::_startCoreRunning(std::shared_ptr<RunRequest> request)
{
    auto self = keepAlive(this);
    const bool answered = co_await _setCoreRunning(request);
    // A missing answer is an error only for the newest request; an outdated one returns normally.
    if (!answered && _isLatest(request))
        std::rethrow_exception(unansweredCoreMethod("startListener"));
}

QCoro::Task<bool> SetupAction::_setCoreRunning(std::shared_ptr<RunRequest> request)
{
    auto self = keepAlive(this);
    std::function<QCoro::Task<bool>()> task = [this, self, request]() -> QCoro::Task<bool> {
        // Checked when the task gets its turn, not when it is queued. If start, stop and start
        // wait together, only the last one reaches the core. A skipped task reports true, so that
        // its caller raises no missing answer.
        if (!_isLatest(request))
            co_return true;
        // Suspension holds back only a start; syncSuspend switches the listener on when the
        // suspension ends. Safe mode, tested next, holds back a stop as well.
        if (request->running && ref().read(suspendProvider))
            co_return true;
        if (ref().read(safeModeProvider))
            co_return true;
        co_return co_await _setListening(request->running);
    };
    co_return co_await _runQueue.run(std::move(task));
}

QCoro::Task<bool> SetupAction::_setListening(bool listening)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    // Read before the switch, so that the recorded options are those in force when the listener
    // was asked to start. They are recorded only for an answered start; a stop or a missing answer
    // clears them.
    const VpnOptions options = co_await container.future(vpnOptionsProvider);
    const bool answered = co_await setCoreRunning(listening);
    if (!mounted())
        co_return answered;
    container.notifier(runningVpnOptionsProvider)
        ->setState(listening && answered ? std::optional<VpnOptions>(options) : std::nullopt);
    co_return answered;
}

QCoro::Task<bool> SetupAction::_stop(std::shared_ptr<RunRequest> request)
{
    auto self = keepAlive(this);
    // The endings differ. An exception restores the running state. An outdated request returns
    // true and leaves the traffic figures to the newer one. A stop without an answer still clears
    // the traffic and then fails, but is not rolled back, so the local state stays stopped.
    bool answered = false;
    try {
        answered = co_await _setCoreRunning(request);
    } catch (...) {
        _rollbackRunning(request);
        throw;
    }
    if (!_isLatest(request))
        co_return true;
    resetCoreTraffic();
    ref().notifier(trafficsProvider)->clear();
    ref().notifier(totalTrafficProvider)->setState(Traffic{});
    if (answered)
        co_return true;
    std::rethrow_exception(unansweredCoreMethod("stopListener"));
}

void SetupAction::_rollbackRunning(const std::shared_ptr<RunRequest> &request)
{
    if (!mounted() || !_isLatest(request))
        return;
    // Restored first, because _setLocalRunning keeps a start time it finds. If a stop fails 40
    // seconds into a run, the run time goes on from 40 seconds instead of 0. After a failed start,
    // _setLocalRunning(false) clears the time again.
    _startTime = request->previousStartTime;
    _setLocalRunning(!request->running);
}

// Tells whether the core still runs what the current settings would give. Without a record, or
// when the state cannot be loaded, the answer is false, which costs one more application but never
// leaves old settings in use.
QCoro::Task<bool> SetupAction::_inputsApplied()
{
    auto self = keepAlive(this);
    if (!_appliedInputs)
        co_return false;
    state::ProviderContainer &container = ref().container();
    const std::optional<std::int64_t> id = container.read(currentProfileIdProvider);
    SetupState setupState;
    try {
        setupState = co_await container.future(setupStateProvider(id));
    } catch (...) {
        co_return false;
    }
    // The record is tested again, since a set-up running during the await may have reset it.
    if (!mounted() || !_appliedInputs)
        co_return false;
    // The base is copied from the applied record, because a new one would need a build. It
    // therefore never counts as a difference.
    const AppliedInputs now = _inputsOf(std::move(setupState), _effectivePatchConfig(container.read(patchClashConfigProvider)),
                                        container.read(networkSettingProvider), _setupParams(_appliedInputs->params.base));
    co_return now == *_appliedInputs;
}

QCoro::Task<void> SetupAction::initStatus()
{
    auto self = keepAlive(this);
    if (!globalState().firstStartPending)
        co_return;
    const bool autoRun = ref().read(appSettingProvider).autoRun;
    // A start time already set, or auto-run, leads to the full initial start. Otherwise the
    // profile is applied without starting the listener.
    if (_startTime || autoRun) {
        co_await setRunning(true, true);
        co_return;
    }
    auto apply = [this, self]() { return applyProfile(true); };
    co_await globalState().safeRun<bool>(std::move(apply));
}

void SetupAction::syncSuspend()
{
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    ref().read(debouncerProvider)->call(enumText(FunctionTag::suspend), [weak]() -> QCoro::Task<void> {
        auto self = std::static_pointer_cast<SetupAction>(weak.lock());
        if (!self || !self->mounted())
            co_return;
        // Shares _runQueue with starts and stops. The state is read inside the task, so the latest
        // suspend value counts however many changes were merged. Suspending switches only the
        // listener off: start time and ticker go on.
        std::function<QCoro::Task<bool>()> task = [self]() -> QCoro::Task<bool> {
            state::ProviderContainer &container = self->ref().container();
            if (!container.read(isStartProvider) || container.read(safeModeProvider))
                co_return true;
            co_return co_await self->_setListening(!container.read(suspendProvider));
        };
        co_await self->_runQueue.run(std::move(task));
    });
}

void SetupAction::changeMode(Mode mode)
{
    ref().notifier(patchClashConfigProvider)->update([mode](PatchClashConfig patch) {
        patch.mode = mode;
        return patch;
    });
    if (mode == Mode::global)
        ref().notifier(proxiesActionProvider)->updateCurrentGroupName("GLOBAL");
}

// Tells whether the caller may go on, not whether TUN was granted. A failed authorisation also
// returns true, with TUN switched off in the settings. Only success returns false, because the
// core must restart first.
QCoro::Task<bool> SetupAction::requestAdmin(bool tunWanted)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    if (!tunWanted || container.read(safeModeProvider) ||
        container.read(authorizedTunEnableProvider) != TunAuthorizationState::none)
        co_return true;
    auto authorization = container.notifier(authorizedTunEnableProvider);
    // Set before the await: the state is no longer none, so a second call made meanwhile returns
    // true at once instead of asking the user again.
    authorization->setState(TunAuthorizationState::unauthorized);
    const AuthorizeCode code = co_await authorizeCore();
    switch (code) {
    case AuthorizeCode::none:
        authorization->setState(TunAuthorizationState::authorized);
        co_return true;
    case AuthorizeCode::success:
        authorization->setState(TunAuthorizationState::authorized);
        co_return false;
    case AuthorizeCode::error:
        break;
    }
    // Back to none, so that switching TUN on later asks again.
    authorization->setState(TunAuthorizationState::none);
    container.notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        patch.tun.enable = false;
        return patch;
    });
    showNotifier(currentAppLocalizations().tunAuthorizationFailed().toStdString(), MessageLevel::error);
    co_return true;
}

QCoro::Task<AuthorizeCode> SetupAction::authorizeCore()
{
    // Without the desktop's helper installer the core runs as the app started it.
    const auto &authorize = shellServices().authorizeCore;
    if (!authorize)
        co_return AuthorizeCode::none;
    co_return co_await authorize();
}

QCoro::Task<bool> SetupAction::_restartCoreAfterAuthorization()
{
    auto self = keepAlive(this);
    try {
        auto restarting = ref().notifier(coreActionProvider)->restartCore();
        co_return co_await std::move(restarting);
    } catch (...) {
        // After a failed restart the authorisation counts as not given, and the next set-up that
        // wants TUN asks again. The exception still reaches the caller.
        if (mounted())
            ref().notifier(authorizedTunEnableProvider)->setState(TunAuthorizationState::none);
        throw;
    }
}

QCoro::Task<bool> SetupAction::setCoreRunning(bool running)
{
    CoreController *core = ref().read(coreHandlerProvider);
    if (running)
        co_return co_await core->startListener();
    co_return co_await core->stopListener();
}

void SetupAction::resetCoreTraffic() { ref().read(coreHandlerProvider)->resetTraffic(); }

// ---------------------------------------------------------------- run-time ticker

void SetupAction::_updateRunTime()
{
    // Stays empty while stopped, which keeps that state apart from a run time of 0 just after a
    // start.
    std::optional<std::int64_t> runTime;
    if (_startTime)
        runTime = (_clock().now() - *_startTime).count();
    ref().notifier(runTimeProvider)->setState(runTime);
}

// Can be called after any change: it ticks only while started and visible. A ticker already
// pending is left alone, so repeated calls do not delay the next tick. A new one ticks at once, so
// the figures are fresh when the app becomes visible.
void SetupAction::_syncTicker()
{
    if (!mounted())
        return;
    if (!_startTime || !ref().read(appVisibleProvider)) {
        _stopTicker();
        return;
    }
    if (_runtimeTicker)
        return;
    _tick();
}

void SetupAction::_tick()
{
    if (!mounted())
        return;
    // Each tick arms the next single shot itself, and the chain ends when _stopTicker drops the
    // handle. Arming comes first, so that the updates below find a ticker pending and cannot start
    // a second one through _syncTicker.
    _runtimeTicker = _clock().singleShot(tickInterval, [this] { _tick(); });
    _updateRunTime();
    ref().notifier(commonActionProvider)->updateTraffic();
}

void SetupAction::_stopTicker() { _runtimeTicker.reset(); }

const ActionProvider<SetupAction> setupActionProvider("setupActionProvider", state::Lifetime::keepAlive);
