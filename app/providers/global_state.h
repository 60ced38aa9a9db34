#pragma once
// The one process-wide object of the state layer: the state container, the
// facts that outlive any screen, and the two runners of user actions.
//
//   auto result = co_await globalState().safeRun<int>([&]() -> QCoro::Task<int> { ... },
//                                                     {.title = "Update profile"});
//   // none after a failure: it was logged and shown to the user
//
// A runner's failure never leaves safeRun: it becomes the log line
// "<title> ===> <short error>, <stack>", an error notice (or, not silent, a
// message dialog) and a none result.

#include "common/scheduling/scheduled_task.h"
#include "enum/enums.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

class Measure;

// The package information of the app (its version feeds the user agent).
struct PackageInfo {
    std::string appName;
    std::string packageName;
    std::string version;
    std::string buildNumber;
};

struct SafeRunOptions {
    std::function<void()> onStart;
    std::function<void()> onEnd;
    // The log line's prefix and the dialog's title.
    std::optional<std::string> title;
    // true: a failure is shown as an error notice; false: as a message dialog.
    bool silence = true;
};

// What a runner of T gives through safeRun: the value, or none after a failure.
template <class T>
using SafeResult = std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>;

class GlobalState {
public:
    // Set by start-up before anything reads them; reading one earlier throws
    // std::logic_error.
    const std::string &appEnv() const;
    const PackageInfo &packageInfo() const;
    state::ProviderContainer &container() const;
    Measure &measure() const;
    void setAppEnv(std::string appEnv) { _appEnv = std::move(appEnv); }
    void setPackageInfo(PackageInfo packageInfo) { _packageInfo = std::move(packageInfo); }
    // Not owned: start-up keeps the container for the whole run (tests set their own).
    void setContainer(state::ProviderContainer *container) { _container = container; }
    void setMeasure(Measure *measure) { _measure = measure; }
    bool hasContainer() const { return _container != nullptr; }

    // True until the first start request that initialises the core was made.
    bool firstStartPending = true;
    // MD5 of the configuration text the core last accepted.
    std::optional<std::string> lastAppliedDigest;
    // The one-time start work has run.
    bool attached = false;

    // The user agent of the app's HTTP clients: the trimmed global user agent
    // of the core settings when it is not blank, else the app's own.
    std::string ua() const;

    // Runs an action (a callable giving T or a QCoro::Task<T>) and turns a
    // failure into a log line, a notice or dialog, and a none result. onEnd
    // runs once, also when onStart or the runner throws.
    template <class T, class F>
    QCoro::Task<SafeResult<T>> safeRun(F runner, SafeRunOptions options = {});

    // safeRun with the busy flag of `tag` on while it runs (not silent by
    // default).
    template <class T, class F>
    QCoro::Task<SafeResult<T>> loadingRun(F runner, std::optional<LoadingTag> tag, bool silence = false,
                                          std::optional<std::string> title = std::nullopt);

    // The failure report of safeRun (log line, then notice or dialog; it ends
    // once the dialog shows, without its answer). Fails when logging or
    // showing fails.
    QCoro::Task<void> reportFailure(std::exception_ptr error, SafeRunOptions options);

private:
    std::optional<std::string> _appEnv;
    std::optional<PackageInfo> _packageInfo;
    state::ProviderContainer *_container = nullptr;
    Measure *_measure = nullptr;
};

// The one GlobalState, created on first use.
GlobalState &globalState();

// ---------------------------------------------------------------- Loading

// The busy flag of one kind of work, on at least one second per busy phase.
// Overlapping runs on one tag make one busy phase: the flag goes off when the
// last of them has stopped, and not before one second after the last start.
class Loading : public state::FamilyNotifier<bool, LoadingTag> {
public:
    static constexpr std::chrono::milliseconds minimumBusy{1000};

    bool build() override;
    void start();
    void stop();

private:
    int _running = 0;
    std::optional<std::chrono::milliseconds> _startedAt;
    std::unique_ptr<ClockTimer> _timer;
};

extern const state::NotifierProviderFamily<Loading, LoadingTag> loadingProvider;

// ---------------------------------------------------------------- templates


template <class T, class F>
QCoro::Task<SafeResult<T>> GlobalState::safeRun(F runner, SafeRunOptions options)
{
    bool ended = false;
    const auto end = [&] {
        if (!ended && options.onEnd) {
            ended = true;
            options.onEnd();
        }
    };
    std::exception_ptr failure;
    try {
        if (options.onStart)
            options.onStart();
        constexpr bool isTask = scheduling_detail::IsTask<std::invoke_result_t<F &>>::value;
        if constexpr (std::is_void_v<T>) {
            if constexpr (isTask)
                co_await runner();
            else
                runner();
            end();
            // Built as the optional: a bare monostate would read as "no
            // result yet" inside the task's own variant.
            co_return SafeResult<T>(std::in_place);
        } else {
            std::optional<T> value;
            if constexpr (isTask)
                value.emplace(co_await runner());
            else
                value.emplace(runner());
            end();
            co_return std::move(value);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await reportFailure(failure, options);
    } catch (...) {
        end();
        throw;
    }
    end();
    co_return std::nullopt;
}

template <class T, class F>
QCoro::Task<SafeResult<T>> GlobalState::loadingRun(F runner, std::optional<LoadingTag> tag, bool silence,
                                                   std::optional<std::string> title)
{
    SafeRunOptions options;
    options.silence = silence;
    options.title = std::move(title);
    if (tag) {
        state::ProviderContainer *container = &this->container();
        const LoadingTag which = *tag;
        options.onStart = [container, which] { container->notifier(loadingProvider(which))->start(); };
        options.onEnd = [container, which] { container->notifier(loadingProvider(which))->stop(); };
    }
    co_return co_await safeRun<T>(std::move(runner), std::move(options));
}
