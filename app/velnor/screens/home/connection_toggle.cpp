/*
 * Decides what a tap on the connect control does and tracks the busy flag that follows it. The
 * toggle asks its ConnectionSource in a fixed order: profiles, sign-in, paid plan. Only the
 * profile branch starts a run request and sets busy, which a run state change or the timer then
 * clears. listenConnection must have been called for the run state to end it early.
 */
#include "velnor/screens/home/connection_toggle.h"

#include "common/scheduling/scheduled_task.h"
#include "providers/actions/common_action.h"
#include "providers/app_state.h"
#include "providers/database_providers.h"
#include "providers/state/providers.h"
#include "velnor/config/velnor_config.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/common/velnor_screen_env.h"

namespace {

// Reads the container afresh on every call, so answers follow the current state; without a
// container each of these reads throws.
class ContainerConnectionSource : public ConnectionSource {
public:
    explicit ContainerConnectionSource(const VelnorScreenEnv &env) : _env(env) {}

    bool hasProfiles() override { return !_env.requireContainer().read(profilesProvider).empty(); }
    bool isLoggedIn() override { return _env.requireContainer().read(velnorConfigProvider)->isLoggedIn(); }
    bool hasPaidPlan() override
    {
        state::ProviderContainer &container = _env.requireContainer();
        if (!container.exists(velnorSubscribeProvider))
            return false;
        const auto subscription = container.read(velnorSubscribeProvider);
        const auto *value = subscription.valueOrNull();
        // Needs a loaded value, a subscription in it and a plan identifier: 3 counts as paid,
        // while 0 or a missing identifier does not.
        return value && *value && (*value)->planId && *(*value)->planId > 0;
    }
    void toggleRunning() override { _env.requireContainer().notifier(commonActionProvider)->toggleRunning(); }
    void syncSubscription() override
    {
        // The task captures the container rather than this, so it does not depend on the source
        // outliving the request.
        state::ProviderContainer *container = &_env.requireContainer();
        // A failure is only logged: the user saw the message and can tap again.
        runAndReport("velnorToggleSync", makeScheduledTask([container] {
                         return container->notifier(velnorSubscribeProvider)->syncSubscription();
                     }));
    }
    void showError(const QString &text) override { _env.showError(text); }
    std::shared_ptr<void> listenRunState(std::function<void()> onChange) override
    {
        // Held as shared_ptr<void>, which hides the type but still destroys the real subscription
        // when the last handle goes.
        auto subscription = std::make_shared<state::ProviderSubscription<bool>>(_env.requireContainer().listen(
            isStartProvider, [onChange = std::move(onChange)](const bool *, const bool &) { onChange(); }));
        return subscription;
    }

private:
    VelnorScreenEnv _env;
};

} // namespace

std::unique_ptr<ConnectionSource> ConnectionSource::overEnv(const VelnorScreenEnv &env)
{
    return std::make_unique<ContainerConnectionSource>(env);
}

// The clock is kept by reference and must outlive the toggle.
VelnorConnectionToggle::VelnorConnectionToggle(std::unique_ptr<ConnectionSource> source, Clock &clock, QObject *parent)
    : QObject(parent), _source(std::move(source)), _clock(clock)
{
}

// The timer goes with the toggle: its expiry after the host closed changes nothing.
VelnorConnectionToggle::~VelnorConnectionToggle() = default;

void VelnorConnectionToggle::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void VelnorConnectionToggle::toggleConnection(const std::function<void()> &onNotSignedIn,
                                              const std::function<void()> &onNoPlan)
{
    if (_source->hasProfiles()) {
        // Set before toggleRunning, so that a run state change reported during that call can clear
        // it; set afterwards, it would stay on until the timer.
        setBusy(true);
        // A new request replaces the running timer: requests at 0 s and 10 s end busy at 25 s, not
        // 15 s.
        _busyTimer = _clock.singleShot(busyLimit, [this] {
            _busyTimer.reset();
            setBusy(false);
        });
        _source->toggleRunning();
        return;
    }
    if (!_source->isLoggedIn()) {
        if (onNotSignedIn)
            onNotSignedIn();
        return;
    }
    if (_source->hasPaidPlan()) {
        _source->showError(velnor::tr(QStringLiteral("正在同步订阅，请稍候再试"),
                                      QStringLiteral("Syncing your subscription, try again in a moment")));
        _source->syncSubscription();
        return;
    }
    if (onNoPlan)
        onNoPlan();
}

void VelnorConnectionToggle::listenConnection()
{
    // Dropping the old handle first keeps a repeated call from having two listeners at once.
    _runStateListener.reset();
    _runStateListener = _source->listenRunState([this] {
        _busyTimer.reset();
        setBusy(false);
    });
}
