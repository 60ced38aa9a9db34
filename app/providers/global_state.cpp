/*
 * Holds the values that start-up fills in, reports failures and runs the busy flag of a loading
 * tag. A getter for a value not yet set throws a logic_error instead of returning a default. A
 * failure goes to the log first, then to the screen as a notice or a dialog. Loading counts
 * overlapping runs and keeps its flag true for at least minimumBusy after the latest start.
 */
#include "providers/global_state.h"

#include "common/print.h"
#include "common/http/request.h"
#include "l10n/app_localizations.h"
#include "l10n/error_texts.h"
#include "providers/config.h"
#include "platform/stack_trace.h"
#include "providers/shell_services.h"

#include <stdexcept>

namespace {

template <class T>
const T &requireSet(const std::optional<T> &value, const char *what)
{
    if (!value)
        throw std::logic_error(std::string("globalState.") + what + " read before start-up set it");
    return *value;
}

// Waits for the answer of a message dialog that is open; nobody else does.
QCoro::Task<void> leaveMessageOpen(QCoro::Task<std::optional<bool>> showing)
{
    try {
        co_await std::move(showing);
    } catch (...) {
        CommonPrint::log("show message failed: " + compactError(std::current_exception()));
    }
}

} // namespace

GlobalState &globalState()
{
    static GlobalState instance;
    return instance;
}

const std::string &GlobalState::appEnv() const { return requireSet(_appEnv, "appEnv"); }

const PackageInfo &GlobalState::packageInfo() const { return requireSet(_packageInfo, "packageInfo"); }

state::ProviderContainer &GlobalState::container() const
{
    if (!_container)
        throw std::logic_error("globalState.container read before start-up set it");
    return *_container;
}

Measure &GlobalState::measure() const
{
    if (!_measure)
        throw std::logic_error("globalState.measure read before the theme manager set it");
    return *_measure;
}

std::string GlobalState::ua() const
{
    const auto globalUa = container().read(patchClashConfigProvider, [](const PatchClashConfig &patch) {
        return patch.globalUa;
    });
    std::optional<QString> text;
    if (globalUa)
        text = QString::fromStdString(*globalUa);
    return effectiveUserAgent(text).toStdString();
}

QCoro::Task<void> GlobalState::reportFailure(std::exception_ptr error, SafeRunOptions options)
{
    std::string line = options.title ? *options.title + " ===> " : std::string();
    line += compactError(error) + ", " + platform::currentStackTrace();
    CommonPrint::log(line);
    const AppLocalizations &l10n = currentAppLocalizations();
    const std::string text = userFacingErrorMessage(error, l10n).toStdString();
    DialogsService *dialogs = shellServices().dialogs;
    // Without a dialogs service the log line written above is the whole report.
    if (!dialogs)
        co_return;
    if (options.silence) {
        dialogs->showNotifier(text, MessageLevel::error);
        co_return;
    }
    // The caller does not wait for the user's answer, only for the dialog to
    // show: a dialog that could not be shown has failed by now, and that
    // failure is the caller's.
    auto showing = dialogs->showMessage(text, options.title ? *options.title : l10n.tip().toStdString());
    if (showing.isReady()) {
        co_await std::move(showing);
        co_return;
    }
    // Ownership of the open dialog's task passes to a coroutine of its own; a failure from here on
    // is only logged.
    leaveMessageOpen(std::move(showing));
}

// ---------------------------------------------------------------- Loading

bool Loading::build()
{
    // The timer's callback uses this, so it must not outlive the notifier.
    ref().onDispose([this] { _timer.reset(); });
    return false;
}

void Loading::start()
{
    ++_running;
    _timer.reset();
    _startedAt = ref().container().clock().now();
    setState(true);
}

void Loading::stop()
{
    // A stop without a start leaves the count at 0. After start, start, stop the count is 1 and
    // the flag stays true.
    if (_running > 0)
        --_running;
    if (_running > 0)
        return; // another run on this tag is still busy
    Clock &clock = ref().container().clock();
    if (_startedAt) {
        const auto elapsed = clock.now() - *_startedAt;
        if (elapsed < minimumBusy) {
            const auto startedAt = *_startedAt;
            // With a minimum of 500 ms, say, and a run of 200 ms, the flag goes down 300 ms after
            // this call. The check inside ignores the timer if a new start has changed _startedAt
            // or raised _running.
            _timer = clock.singleShot(minimumBusy - elapsed, [this, startedAt] {
                if (_startedAt == startedAt && _running == 0)
                    setState(false);
            });
            return;
        }
    }
    setState(false);
}

const state::NotifierProviderFamily<Loading, LoadingTag> loadingProvider("loadingProvider", state::Lifetime::keepAlive);
