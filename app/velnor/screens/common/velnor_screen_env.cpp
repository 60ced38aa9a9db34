/*
 * Supplies account view models with a container, a host for messages and a clock reading, and
 * wraps their asynchronous actions in uniform error reporting. The environment is a value made of
 * plain pointers, so a copy taken before the host or container was set keeps the null. requireDone
 * turns a refusal into an exception, which runGuarded then reports like any other.
 */
#include "velnor/screens/common/velnor_screen_env.h"

#include "providers/global_state.h"
#include "velnor/api/velnor_api_exception.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/common/velnor_texts.h"
#include "velnor/screens/payment/payment_wait_model.h"

#include <QDateTime>

#include <stdexcept>

// openUrl gives no outcome, so true comes back however the question ended; a host that can tell
// the cases apart overrides this.
QCoro::Task<std::optional<bool>> VelnorScreenHost::openAddress(QString address)
{
    auto opening = openUrl(std::move(address));
    co_await std::move(opening);
    co_return true;
}

// The model is held by reference across the wait, so it must live until the result arrives.
QCoro::Task<bool> VelnorScreenHost::showPaymentWait(VelnorPaymentWaitModel &model)
{
    auto waiting = model.result();
    co_return co_await std::move(waiting);
}

VelnorScreenEnv &VelnorScreenEnv::app()
{
    static VelnorScreenEnv env = [] {
        VelnorScreenEnv made;
        made.nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
        return made;
    }();
    // Tried again on each call until a container exists, so an early first call does not fix the
    // null for good.
    if (!env.container && globalState().hasContainer())
        env.container = &globalState().container();
    return env;
}

state::ProviderContainer &VelnorScreenEnv::requireContainer() const
{
    if (!container)
        throw std::logic_error("account screens without a state container");
    return *container;
}

std::int64_t VelnorScreenEnv::now() const
{
    return nowSeconds ? nowSeconds() : QDateTime::currentSecsSinceEpoch();
}

void VelnorScreenEnv::showError(const QString &text) const
{
    if (host)
        host->showError(text);
}

void VelnorScreenEnv::showError(const std::exception_ptr &error) const
{
    showError(velnor::errorText(error));
}

void VelnorScreenEnv::showSuccess(const QString &text) const
{
    if (host)
        host->showSuccess(text);
}

void VelnorScreenEnv::withdrawError(const QString &text) const
{
    if (host)
        host->withdrawError(text);
}

QCoro::Task<bool> runGuarded(VelnorScreenEnv env, QPointer<QObject> screen, QCoro::Task<void> action,
                             QString successText)
{
    try {
        co_await std::move(action);
    } catch (...) {
        // The pointer is tested after the await, since the screen may have been destroyed
        // meanwhile; the result is still false.
        if (screen)
            env.showError(std::current_exception());
        co_return false;
    }
    if (screen)
        env.showSuccess(successText);
    co_return true;
}

QCoro::Task<void> requireDone(QCoro::Task<bool> call, QString refusedText)
{
    // An exception from the call itself passes through unchanged; only a plain false becomes
    // refusedText.
    const bool done = co_await std::move(call);
    if (!done)
        throw VelnorApiException(refusedText);
}

VelnorViewModel::VelnorViewModel(VelnorScreenEnv env, QObject *parent) : QObject(parent), _env(std::move(env))
{
    velnor::followMessageLocale(this);
}

void VelnorFormModel::_setLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

void VelnorFormModel::_setError(const QString &error)
{
    if (_error == error)
        return;
    // Stored before the signal, so a handler that reads error() gets the new text.
    _error = error;
    Q_EMIT errorChanged();
}
