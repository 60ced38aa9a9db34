/*
 * Runs the start work after the first frame in a fixed order, mixing steps that are only started
 * with steps that are awaited. start sends a step's error to the error hook, while await lets it
 * travel up through runFirstFrameWork to attachFirstFrameWork. AutoUpdateTimer loops from start
 * through fire and back to start, sharing an alive flag with the running pass. The link helpers go
 * from message to spans to rich text.
 */
#include "startup/first_frame_work.h"

#include "common/print.h"
#include "providers/global_state.h"
#include "startup/error_hook.h"

namespace {

// The step's copy lives in this frame until the step ends: a coroutine
// lambda's captures live in the function object that made it.
QCoro::Task<void> runStep(FirstFrameSteps::Step step)
{
    auto running = step();
    co_await std::move(running);
}

QCoro::Task<void> runAutoLaunch(std::function<QCoro::Task<void>(bool)> step, bool wanted)
{
    auto running = step(wanted);
    co_await std::move(running);
}

void start(const FirstFrameSteps::Step &step)
{
    if (step)
        startUnawaited(runStep(step));
}

QCoro::Task<void> await(const FirstFrameSteps::Step &step)
{
    if (step) {
        auto running = step();
        co_await std::move(running);
    }
}

} // namespace

QCoro::Task<void> attachFirstFrameWork(FirstFrameSteps steps)
{
    if (globalState().attached)
        co_return;
    co_await runFirstFrameWork(std::move(steps));
    globalState().attached = true;
}

QCoro::Task<void> runFirstFrameWork(FirstFrameSteps steps)
{
    start(steps.updateTray);
    start(steps.autoUpdateProfiles);
    if (steps.updateAutoLaunch)
        startUnawaited(runAutoLaunch(steps.updateAutoLaunch, steps.autoLaunch));
    start(steps.silentLaunch ? steps.hideWindow : steps.showWindow);
    co_await await(steps.handleFailedPreference);
    co_await await(steps.showCrashRecoveryTip);
    co_await await(steps.startCore);
    co_await await(steps.initStatus);
    // Reached only when the awaited steps above ended without an error; the steps started before
    // them run on regardless.
    if (steps.setInit)
        steps.setInit();
    start(steps.resourcesAutoUpdate);
    co_await await(steps.launchStep);
    start(steps.refreshLocationPermissions);
}

QCoro::Task<void> handleFailedPreference(FailedPreferenceSteps steps)
{
    if (co_await steps.isInit())
        co_return;
    const std::optional<bool> answer = co_await steps.askToClear();
    // An answer without a value counts as no: the file stays and only the exit runs.
    if (answer.value_or(false))
        co_await steps.deletePreferencesFile();
    co_await steps.exitWithoutSaving();
}

AutoUpdateTimer::AutoUpdateTimer(Clock &clock, std::function<QCoro::Task<void>()> pass)
    : _clock(clock), _pass(std::move(pass))
{
}

AutoUpdateTimer::~AutoUpdateTimer()
{
    dispose();
}

void AutoUpdateTimer::start()
{
    if (!*_alive)
        return;
    _timer = _clock.singleShot(interval, [this] { startUnawaited(fire()); });
}

void AutoUpdateTimer::dispose()
{
    *_alive = false;
    _timer.reset();
}

QCoro::Task<void> AutoUpdateTimer::fire()
{
    // Keeps the flag readable after the pass even if the timer object was destroyed meanwhile;
    // members may be touched again only while it holds true.
    std::shared_ptr<bool> alive = _alive;
    _timer.reset();
    // A copy in this frame: the timer may go while the pass runs.
    std::function<QCoro::Task<void>()> pass = _pass;
    // A failed pass is reported here and not passed on, so the re-arming below still happens.
    try {
        auto running = pass();
        co_await std::move(running);
    } catch (...) {
        reportError(std::current_exception(), {});
    }
    if (*alive)
        start();
}

std::vector<TextSpan> linkQuestionSpans(const QString &message, const QString &url)
{
    if (url.isEmpty())
        return {TextSpan{message, false}};
    const QStringList parts = message.split(url);
    // With "ask U now" and the URL "U" this gives "ask ", "U" and " now"; a message without the
    // URL gives the whole message followed by the URL.
    std::vector<TextSpan> spans{TextSpan{parts.first(), false}, TextSpan{url, true}};
    if (parts.size() >= 2)
        spans.push_back(TextSpan{parts.last(), false});
    return spans;
}

QString linkQuestionRichText(const std::vector<TextSpan> &spans, std::uint32_t primary)
{
    // The mask drops the alpha byte and the padding keeps six digits: 0xFF0000FF becomes
    // "#0000ff".
    const QString color = QStringLiteral("#%1").arg(primary & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
    QString text;
    for (const TextSpan &span : spans) {
        const QString escaped = span.text.toHtmlEscaped();
        // Both values go in with one arg call, so a "%1" inside the message text is not taken for
        // a placeholder.
        if (span.link)
            text += QStringLiteral("<span style=\"color:%1; text-decoration: underline;\">%2</span>").arg(color, escaped);
        else
            text += escaped;
    }
    return text;
}

bool ConnectivityHook::changed(const std::vector<std::string> &results, bool vpnPresent)
{
    std::string list;
    for (const auto &result : results)
        list += (list.empty() ? "" : ", ") + result;
    CommonPrint::log("connectivityChanged [" + list + "]");
    // Compared before the memory is overwritten: a first run of false, true, true returns true,
    // false, true.
    const bool bump = vpnPresent == _vpn;
    _vpn = vpnPresent;
    return bump;
}
