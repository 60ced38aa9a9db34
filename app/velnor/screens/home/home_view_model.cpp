/*
 * Gathers the app's state into the values the home screen displays and passes its taps on. Each
 * listener stores its part and then emits the single changed() signal, so a reader finds the new
 * value in place. HomeViewRules holds the label and ring calculations, which depend on their
 * arguments and the message language. Taps go to the connection toggle, the notice, the page label
 * or the setup action.
 */
#include "velnor/screens/home/home_view_model.h"

#include "common/scheduling/scheduled_task.h"
#include "common/text/num_ext.h"
#include "providers/shell_services.h"
#include "velnor/screens/common/velnor_format.h"
#include "providers/actions/setup_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/home/home_listening.h"
#include "velnor/screens/home/server_groups.h"
#include "velnor/screens/common/velnor_texts.h"

#include <cmath>

using velnor::tr;

namespace HomeViewRules {

namespace {
constexpr double kButtonSquare = 230.0;
constexpr double kInnerRing = 0.82;
} // namespace

// While busy, running still tells the state being left, so running with busy means a disconnect is
// under way.
QString connectLabel(bool running, bool busy)
{
    if (busy)
        return running ? tr(QStringLiteral("断开中"), QStringLiteral("Disconnecting"))
                       : tr(QStringLiteral("连接中"), QStringLiteral("Connecting"));
    return running ? tr(QStringLiteral("断开连接"), QStringLiteral("Disconnect"))
                   : tr(QStringLiteral("连接"), QStringLiteral("Connect"));
}

// Busy outranks running, so a pending request gives connecting in either direction.
Status status(bool running, bool busy)
{
    if (busy)
        return Status::connecting;
    return running ? Status::connected : Status::idle;
}

// The run time is appended only in the connected state; it is ignored in the others.
QString statusText(bool running, bool busy, std::optional<std::int64_t> runTimeMs)
{
    switch (status(running, busy)) {
    case Status::connecting:
        return tr(QStringLiteral("连接中"), QStringLiteral("Connecting"));
    case Status::connected:
        return tr(QStringLiteral("已连接  "), QStringLiteral("Connected  ")) + getTimeText(runTimeMs);
    case Status::idle:
        break;
    }
    return tr(QStringLiteral("未连接"), QStringLiteral("Not connected"));
}

QString nodeText(const std::optional<std::string> &node)
{
    if (!node)
        return tr(QStringLiteral("自动选择"), QStringLiteral("Auto select"));
    return displayNodeName(QString::fromStdString(*node));
}

// Grows from 92% of the base towards 100% as t runs from 0 to 1, then starts over. Ring 0 goes
// from 211.6 at t = 0 to 220.8 at t = 0.5. Any other ring uses the smaller base of 188.6, and ring
// 1 runs half a cycle ahead: about 181.1 at t = 0, and back to about 173.5 at t = 0.5.
double ringDiameter(int ring, double t)
{
    const double base = ring == 0 ? kButtonSquare : kButtonSquare * kInnerRing;
    return base * (0.92 + 0.08 * std::fmod(t + 0.5 * ring, 1.0));
}

// When active, ring 0 gets 0.07 and ring 1 gets 0.12; when inactive, all rings share 0.05.
double ringOpacity(int ring, bool active)
{
    return active ? 0.07 + 0.05 * ring : 0.05;
}

} // namespace HomeViewRules

VelnorHomeViewModel::VelnorHomeViewModel(QObject *parent)
    : VelnorHomeViewModel(VelnorScreenEnv::app(), nullptr, parent)
{
}

// _env must be initialised before _notice, which takes the container from it. Without a container
// this throws std::logic_error, so the model cannot be built.
VelnorHomeViewModel::VelnorHomeViewModel(VelnorScreenEnv env, std::unique_ptr<ConnectionSource> source, QObject *parent)
    : QObject(parent), _env(std::move(env)), _notice(_env.requireContainer(), [this] { Q_EMIT changed(); })
{
    // The public default constructor passes null and so ends up here with the app's source; a
    // caller may hand in its own.
    if (!source)
        source = ConnectionSource::overEnv(_env);
    _toggle = std::make_unique<VelnorConnectionToggle>(std::move(source), _env.timerClock());
    connect(_toggle.get(), &VelnorConnectionToggle::busyChanged, this, &VelnorHomeViewModel::changed);
    _toggle->listenConnection();
    velnor::followMessageLocale(this);
    listen();
}

VelnorHomeViewModel::~VelnorHomeViewModel() = default;

// The callbacks capture this, so the handles are kept in _subscriptions and must not outlive the
// model.
void VelnorHomeViewModel::listen()
{
    state::ProviderContainer &container = _env.requireContainer();
    using Auth = state::AsyncValue<std::optional<UserInfo>>;
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorAuthProvider,
        [this](const Auth *, const Auth &auth) {
            _signedOut = isSignedOut(auth);
            // The notice may emit changed() itself through its callback, so one auth value can
            // cause two signals; _signedOut is already up to date for both.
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
        runTimeProvider,
        [this](const std::optional<std::int64_t> *, const std::optional<std::int64_t> &runTime) {
            _runTime = runTime;
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorCurrentNodeProvider,
        [this](const std::optional<std::string> *, const std::optional<std::string> &node) {
            _node = node;
            Q_EMIT changed();
        },
        true)));
    using Subscribe = state::AsyncValue<std::optional<SubscribeInfo>>;
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorSubscribeProvider,
        [this](const Subscribe *, const Subscribe &subscription) {
            const auto *value = subscription.valueOrNull();
            // The value may be missing, or loaded but hold no subscription; both cases pass
            // nullptr to the card.
            VelnorSubscriptionCardModel::keep(_card, value && *value ? &**value : nullptr, _env, this);
            Q_EMIT changed();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        patchClashConfigProvider,
        [this](const PatchClashConfig *, const PatchClashConfig &config) {
            // Every mode other than global reads as false here.
            _globalMode = config.mode == Mode::global;
            Q_EMIT changed();
        },
        true)));
}

QString VelnorHomeViewModel::ruleModeText() const
{
    return velnor::tr(QStringLiteral("规则模式"), QStringLiteral("Rule mode"));
}

QString VelnorHomeViewModel::globalModeText() const
{
    return velnor::tr(QStringLiteral("全局模式"), QStringLiteral("Global mode"));
}

void VelnorHomeViewModel::goTo(PageLabel label)
{
    _env.requireContainer().notifier(currentPageLabelProvider)->setState(label);
}

void VelnorHomeViewModel::toggle()
{
    // Stops a second tap from reversing a request that is still pending; busy ends with the run
    // state change or the time limit.
    if (busy())
        return;
    // Both callbacks run, if at all, before toggleConnection returns, so capturing this is enough.
    _toggle->toggleConnection([this] { goTo(PageLabel::account); }, [this] { goTo(PageLabel::store); });
}

void VelnorHomeViewModel::openServers()
{
    goTo(PageLabel::servers);
}

void VelnorHomeViewModel::openNotice()
{
    _notice.open();
}

void VelnorHomeViewModel::chooseGlobalMode(bool global)
{
    if (global == _globalMode)
        return;
    // _globalMode is not set here: it follows the config listener, so the screen switches when the
    // config itself has changed.
    _env.requireContainer().notifier(setupActionProvider)->changeMode(global ? Mode::global : Mode::rule);
}
