/*
 * Keeps the state that the map home page reads: provider listeners copy sign-in, connection,
 * address, traffic, node and latency values into members, and the getters turn those members into
 * text. The properties share the one signal changed, so a single update makes the page read them
 * again. The latency listener depends on the node and the test address and is rebuilt when one of
 * them changes. Taps go through the connection toggle, which answers through the sign-in and plans
 * signals. The update offer goes through a replaceable prompt, by default a dialog run as a
 * scheduled task.
 */
#include "velnor/screens/home/map_home_model.h"

#include "common/scheduling/scheduled_task.h"
#include "common/text/num_ext.h"
#include "manager/dialogs/dialogs.h"
#include "providers/app_state.h"
#include "providers/outbound_ip_probe.h"
#include "providers/proxy_state.h"
#include "providers/shell_services.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/home/home_listening.h"
#include "velnor/screens/home/server_groups.h"
#include "velnor/screens/common/velnor_texts.h"

using velnor::tr;

namespace MapHomeRules {

// Running with "jp" gives "JP". A stopped connection gives an empty string even while a code is
// still stored.
QString highlightCode(bool running, const std::optional<std::string> &countryCode)
{
    if (!running || !countryCode)
        return {};
    return QString::fromStdString(*countryCode).toUpper();
}

QString barText(bool busy)
{
    return busy ? tr(QStringLiteral("连接中…"), QStringLiteral("Connecting…"))
                : tr(QStringLiteral("未连接"), QStringLiteral("Not connected"));
}

// Zero and negative results are shown like a missing one: 0 and -1 both give "-", while 1 gives
// "1".
QString latencyText(std::optional<std::int64_t> delay)
{
    if (!delay || *delay < 1)
        return QStringLiteral("-");
    return QString::number(*delay);
}

bool isWebAddress(const std::string &url)
{
    return velnor::isWebAddress(QString::fromStdString(url));
}

// The version goes in after the language is chosen, so both texts must keep their %1 placeholder.
QString updateText(const QString &version)
{
    return tr(QStringLiteral("Velnor VPN %1 已发布，建议更新到最新版本。"),
              QStringLiteral("Velnor VPN %1 is out. Update to get the latest version."))
        .arg(version);
}

} // namespace MapHomeRules

namespace {

// Asks whether to update; opens the download address (after the dialogs'
// own question) only when the answer is yes and it is a web address: the
// address comes from the server, and one of another scheme would be handed
// to whatever program the system has for it.
void promptInDialogs(const AppVersionInfo &info)
{
    // The task holds its own copy of info, since the caller's reference need not live until the
    // task runs.
    runAndReport("velnorUpdatePrompt", makeScheduledTask([info] {
                     // The coroutine takes info as a parameter, not as a capture: a parameter is
                     // copied into the coroutine frame and survives each co_await, whereas
                     // captures live in the lambda object, a temporary that is gone once the call
                     // returns at a suspension.
                     return [](AppVersionInfo info) -> QCoro::Task<void> {
                         MessageDialogOptions options;
                         options.title = tr(QStringLiteral("发现新版本"), QStringLiteral("Update available")).toStdString();
                         options.confirmText = tr(QStringLiteral("立即更新"), QStringLiteral("Update")).toStdString();
                         options.cancelText = tr(QStringLiteral("稍后"), QStringLiteral("Later")).toStdString();
                         const std::optional<bool> answer = co_await dialogs().showMessage(
                             MapHomeRules::updateText(QString::fromStdString(info.windowsVersion)).toStdString(),
                             options);
                         // Comparing the optional with true treats both false and a missing answer
                         // as a refusal.
                         if (answer != true || !MapHomeRules::isWebAddress(info.windowsDownloadUrl))
                             co_return;
                         co_await dialogs().openUrl(info.windowsDownloadUrl);
                     }(info);
                 }));
}

} // namespace

VelnorMapHomeModel::VelnorMapHomeModel(QObject *parent)
    : VelnorMapHomeModel(VelnorScreenEnv::app(), nullptr, {}, true, parent)
{
}

// _env is declared before _notice, so it is ready when the notice takes its container. An empty
// prompt falls back to the dialog, so _prompt can be called later without a check.
VelnorMapHomeModel::VelnorMapHomeModel(VelnorScreenEnv env, std::unique_ptr<ConnectionSource> source,
                                       UpdatePrompt prompt, bool watchProbe, QObject *parent)
    : QObject(parent), _env(std::move(env)), _prompt(prompt ? std::move(prompt) : UpdatePrompt(promptInDialogs)),
      _notice(_env.requireContainer(), [this] { Q_EMIT changed(); })
{
    if (!source)
        source = ConnectionSource::overEnv(_env);
    // busy() dereferences _toggle, so it must exist before the listeners are attached that emit
    // changed and make the page read the properties.
    _toggle = std::make_unique<VelnorConnectionToggle>(std::move(source), _env.timerClock());
    // Connected before listenConnection, so that a busy change raised from there on reaches the
    // page.
    connect(_toggle.get(), &VelnorConnectionToggle::busyChanged, this, &VelnorMapHomeModel::changed);
    _toggle->listenConnection();
    velnor::followMessageLocale(this);
    if (watchProbe) {
        // The flag records that this object took a watch, so the destructor gives back only what
        // was taken, under the same key.
        _env.requireContainer().notifier(outboundIpProbeProvider)->watch(std::string());
        _watchingProbe = true;
    }
    listen();
}

VelnorMapHomeModel::~VelnorMapHomeModel()
{
    // The listeners capture this, so they are dropped before the probe is released; a probe change
    // caused by unwatch then finds no listener here.
    _delaySubscription.reset();
    _subscriptions.clear();
    if (_watchingProbe)
        _env.requireContainer().notifier(outboundIpProbeProvider)->unwatch(std::string());
}

void VelnorMapHomeModel::listen()
{
    state::ProviderContainer &container = _env.requireContainer();
    using Auth = state::AsyncValue<std::optional<UserInfo>>;
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorAuthProvider,
        [this](const Auth *, const Auth &auth) {
            _signedOut = isSignedOut(auth);
            _notice.followAuth(auth);
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        isStartProvider,
        [this](const bool *, const bool &running) {
            _running = running;
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        outboundIpProbeProvider,
        [this](const RoutedProbeState *, const RoutedProbeState &probe) {
            const ProbeEntry entry = probe.entryOf(std::string());
            // Both values are cleared first, so a probe state without a result keeps nothing from
            // the previous one. An empty country code is stored as none: the address can still be
            // shown, but no country is highlighted.
            _ip.reset();
            _country.reset();
            if (entry.value) {
                _ip = entry.value->ip;
                if (!entry.value->countryCode.empty())
                    _country = entry.value->countryCode;
            }
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        runTimeProvider,
        [this](const std::optional<std::int64_t> *, const std::optional<std::int64_t> &runTime) {
            _runTime = runTime;
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        trafficsProvider,
        [this](const FixedList<Traffic> *, const FixedList<Traffic> &traffics) {
            const auto list = traffics.list();
            // The figures come from the last sample in the list. An empty list gives 0, because
            // back() needs at least one element.
            _down = list->empty() ? 0 : list->back().down;
            _up = list->empty() ? 0 : list->back().up;
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorCurrentNodeProvider,
        [this](const std::optional<std::string> *, const std::optional<std::string> &node) {
            _node = node;
            // The latency belongs to the previous node, so its listener is replaced before changed
            // makes the page read the new name.
            listenDelay();
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorGroupsProvider,
        [this](const std::vector<Group> *, const std::vector<Group> &groups) {
            std::optional<std::string> testUrl = groups.empty() ? std::nullopt : groups.front().testUrl;
            // The test address of the first shown group is part of the latency query. Comparing it
            // first avoids dropping the known latency and listening anew when the groups change
            // but this address does not.
            if (testUrl != _testUrl) {
                _testUrl = std::move(testUrl);
                listenDelay();
                Q_EMIT changed();
            }
        },
        true)));
    using Update = state::AsyncValue<std::optional<AppVersionInfo>>;
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorAppUpdateProvider,
        [this](const Update *, const Update &update) {
            // Two layers can be empty: the async value, and the optional inside it. Only when both
            // hold something is there a version to offer.
            const auto *info = update.valueOrNull();
            if (info && *info)
                offerUpdate(**info);
        },
        true)));
}

void VelnorMapHomeModel::listenDelay()
{
    // The old listener and its value go together, so the latency of one node is never shown beside
    // the name of another. Without a node the method stops here and latencyText gives "-".
    _delaySubscription.reset();
    _delay.reset();
    if (!_node)
        return;
    _delaySubscription = state::keptSubscription(_env.requireContainer().listen(
        delayProvider(DelayQuery{*_node, _testUrl}),
        [this](const std::optional<std::int64_t> *, const std::optional<std::int64_t> &delay) {
            _delay = delay;
            Q_EMIT changed();
        },
        true));
}

void VelnorMapHomeModel::offerUpdate(const AppVersionInfo &info)
{
    if (_updatePrompted)
        return;
    // Set before the prompt is called, so that a further provider update, even one arriving during
    // the call, does not ask again. The flag stays set whatever the user answers.
    _updatePrompted = true;
    _prompt(info);
}

QString VelnorMapHomeModel::highlightCode() const
{
    return _ip ? MapHomeRules::highlightCode(_running, _country) : QString();
}

QString VelnorMapHomeModel::ipText() const
{
    return _running && _ip ? QString::fromStdString(*_ip) : QString();
}

QString VelnorMapHomeModel::runTimeText() const
{
    return getTimeText(_runTime);
}

QString VelnorMapHomeModel::downloadText() const
{
    // The stored figure is a double and the cast drops its fraction: 1536.7 is formatted as 1536.
    return velnor::formatTraffic(std::int64_t(_down));
}

QString VelnorMapHomeModel::uploadText() const
{
    return velnor::formatTraffic(std::int64_t(_up));
}

void VelnorMapHomeModel::toggle()
{
    if (busy())
        return;
    // The toggle decides whether the tap leads to sign-in or plans; this model only passes that on
    // as a signal and leaves the navigation to the page.
    _toggle->toggleConnection([this] { Q_EMIT signInRequested(); }, [this] { Q_EMIT plansRequested(); });
}

void VelnorMapHomeModel::openNotice()
{
    _notice.open();
}
