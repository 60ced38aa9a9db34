#include "velnor/providers/velnor_remote_config_notifier.h"

#include "common/scheduling/completion.h"
#include "velnor/config/velnor_config.h"

struct VelnorRemoteConfigNotifier::Run {
    Completion done;
    std::optional<VelnorRemoteConfig> value;
    std::exception_ptr error;
};

VelnorRemoteConfigNotifier::VelnorRemoteConfigNotifier(VelnorConfig &config) : _config(config) {}

QCoro::Task<std::optional<VelnorRemoteConfig>> VelnorRemoteConfigNotifier::_load()
{
    co_await _config.init();
    std::optional<VelnorRemoteConfig> config = co_await _config.fetchRemoteConfig();
    const QStringList candidates = _config.apiCandidates();
    if (!candidates.isEmpty()) {
        auto race = _config.selectFastestApi(candidates);
        co_await std::move(race);
    }
    co_return config;
}

std::shared_ptr<VelnorRemoteConfigNotifier::Run> VelnorRemoteConfigNotifier::start()
{
    auto run = std::make_shared<Run>();
    _current = run;
    [](VelnorRemoteConfigNotifier *self, std::shared_ptr<Run> run) -> QCoro::Task<void> {
        try {
            run->value = co_await self->_load();
        } catch (...) {
            run->error = std::current_exception();
        }
        // A later run (a refresh) decides the state from its own outcome.
        if (self->_current == run && !run->error)
            self->_value = run->value;
        run->done.complete();
    }(this, run);
    return run;
}

void VelnorRemoteConfigNotifier::build()
{
    if (!_current)
        start();
}

QCoro::Task<std::optional<VelnorRemoteConfig>> VelnorRemoteConfigNotifier::future()
{
    build();
    const auto run = _current;
    co_await run->done.wait();
    if (run->error)
        std::rethrow_exception(run->error);
    // A copy: co_return would move the run's value out, and other waiters share it.
    co_return std::optional<VelnorRemoteConfig>(run->value);
}

QCoro::Task<void> VelnorRemoteConfigNotifier::refresh()
{
    const auto run = start();
    co_await run->done.wait();
}

VelnorRemoteConfigNotifier::Phase VelnorRemoteConfigNotifier::phase() const
{
    if (!_current || !_current->done.isDone())
        return Phase::loading;
    return _current->error ? Phase::error : Phase::data;
}

std::exception_ptr VelnorRemoteConfigNotifier::error() const
{
    return _current && _current->done.isDone() ? _current->error : nullptr;
}

QCoro::Task<void> VelnorRemoteConfigNotifier::_ensureApi()
{
    co_await _config.init();
    if (_config.activeApi().isEmpty()) {
        auto value = future();
        co_await std::move(value);
    }
}
