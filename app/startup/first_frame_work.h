#pragma once
// The application root's work without a window: the one-time start work
// after the first frame (Bootstrap::attach), the damaged-preferences
// question, the auto-update timer re-armed after each pass, the question of
// an "install-config" link built from escaped spans, and the connectivity
// hook that decides when the route tracker's host epoch moves on.
//
// The steps come in as functions, so the order and the failures are tested
// without the services behind them.

#include "common/scheduling/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The steps of the first-frame work, in their order. "Started" steps run
// without waiting (their errors go to the error hook); the others are awaited.
struct FirstFrameSteps {
    using Step = std::function<QCoro::Task<void>()>;
    Step updateTray;                              // started
    Step autoUpdateProfiles;                      // started
    std::function<QCoro::Task<void>(bool)> updateAutoLaunch; // started with the setting; empty: no service
    bool autoLaunch = false;
    bool silentLaunch = false;
    Step showWindow;                              // started (hideWindow when silent)
    Step hideWindow;
    Step handleFailedPreference;                  // awaited
    Step showCrashRecoveryTip;                    // awaited
    Step startCore;                               // awaited
    Step initStatus;                              // awaited
    std::function<void()> setInit;                // initProvider := true
    Step resourcesAutoUpdate;                     // started
    Step launchStep;                              // awaited (the boot guard's)
    Step refreshLocationPermissions;              // started
};

// The first-frame work; attach() runs it once per process and then sets
// GlobalState.attached. An awaited step's error ends it there (attached stays
// false) and reaches the caller.
QCoro::Task<void> attachFirstFrameWork(FirstFrameSteps steps);
QCoro::Task<void> runFirstFrameWork(FirstFrameSteps steps);

// When the preferences file could not be opened: asks "The cache is
// corrupted. Clear it?"; confirmed deletes the file; either answer runs the
// exit sequence without saving. Nothing when it could be opened.
struct FailedPreferenceSteps {
    std::function<QCoro::Task<bool>()> isInit;
    std::function<QCoro::Task<std::optional<bool>>()> askToClear;
    std::function<QCoro::Task<void>()> deletePreferencesFile;
    std::function<QCoro::Task<void>()> exitWithoutSaving;
};
QCoro::Task<void> handleFailedPreference(FailedPreferenceSteps steps);

// Profile and resource auto-update: 1,200 seconds after the end of the last
// pass, on a one-shot timer re-armed after each pass, so passes never overlap.
class AutoUpdateTimer {
public:
    static constexpr std::chrono::seconds interval{1200};

    AutoUpdateTimer(Clock &clock, std::function<QCoro::Task<void>()> pass);
    ~AutoUpdateTimer();

    void start();
    // Cancels the pending timer; a running pass arms nothing after it.
    void dispose();
    bool armed() const { return _timer != nullptr; }

private:
    QCoro::Task<void> fire();

    Clock &_clock;
    std::function<QCoro::Task<void>()> _pass;
    std::unique_ptr<ClockTimer> _timer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// One run of the link question's text: plain, or the URL (underlined in the
// primary colour).
struct TextSpan {
    QString text;
    bool link = false;
    bool operator==(const TextSpan &) const = default;
};
// The message split at the URL: the part before it, the URL, and the last
// part after it when the split gives two parts or more.
std::vector<TextSpan> linkQuestionSpans(const QString &message, const QString &url);
// The spans as rich text, each escaped: the URL underlined in `primary` (ARGB).
QString linkQuestionRichText(const std::vector<TextSpan> &spans, std::uint32_t primary);

// The connectivity hook's memory: whether a VPN was among the results of the
// last change (false before the first one).
class ConnectivityHook {
public:
    // Logs "connectivityChanged <results>"; true when the host epoch must be
    // bumped (the VPN's presence is the same as at the last change).
    bool changed(const std::vector<std::string> &results, bool vpnPresent);

private:
    bool _vpn = false;
};
