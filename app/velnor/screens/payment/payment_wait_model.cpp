/*
 * Watches one order until it is paid, cancelled or given up, and delivers the outcome as a bool. A
 * timer that renews itself and the paid button both lead to check(), which asks the backend and
 * calls close() on a final status. close() marks the model closed, stops the timer, emits the
 * signals and completes the shared _result that result() awaits. A request can outlast the model,
 * so coroutines that touch it after an await test a QPointer first.
 */
#include "velnor/screens/payment/payment_wait_model.h"

#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_format.h"

// _canReopen is computed from the member _data, as the parameter has been moved from by then. This
// needs _data to stay declared before _canReopen in the class.
VelnorPaymentWaitModel::VelnorPaymentWaitModel(VelnorScreenEnv env, QString tradeNo, QString data, QObject *parent)
    : VelnorViewModel(std::move(env), parent), _tradeNo(std::move(tradeNo)), _data(std::move(data)),
      _canReopen(velnor::isWebAddress(_data))
{
    _schedule();
}

VelnorPaymentWaitModel::~VelnorPaymentWaitModel()
{
    // A model destroyed without close() still answers with false, so a pending result() does not
    // wait forever.
    _poll.reset();
    _result->complete(false);
}

QString VelnorPaymentWaitModel::title() const
{
    return velnor::tr(QStringLiteral("等待付款"), QStringLiteral("Waiting for payment"));
}

QString VelnorPaymentWaitModel::message() const
{
    // The failure flag counts only for a web address; payment data that was copied as text gets
    // the general message at the end.
    if (_canReopen && _browserFailed)
        return velnor::tr(QStringLiteral("无法启动浏览器打开支付页面。请复制地址并在浏览器中打开以完成支付，支付成功后将自动开通。"),
                          QStringLiteral("No browser could be started for the payment page. Copy its address and "
                                         "open it in a browser to pay. Your plan activates automatically."));
    if (_canReopen)
        return velnor::tr(QStringLiteral("请在打开的页面中完成支付，支付成功后将自动开通。"),
                          QStringLiteral("Finish paying on the page that opened. Your plan activates automatically."));
    return velnor::tr(QStringLiteral("请完成支付，支付成功后将自动开通。"),
                      QStringLiteral("Finish paying. Your plan activates automatically."));
}

QString VelnorPaymentWaitModel::reopenText() const { return velnor::tr(QStringLiteral("重新打开"), QStringLiteral("Reopen")); }
QString VelnorPaymentWaitModel::copyText() const { return velnor::tr(QStringLiteral("复制地址"), QStringLiteral("Copy address")); }

void VelnorPaymentWaitModel::setBrowserFailed(bool failed)
{
    if (_browserFailed == failed)
        return;
    _browserFailed = failed;
    Q_EMIT browserFailedChanged();
}

QString VelnorPaymentWaitModel::notReceivedText()
{
    return velnor::tr(QStringLiteral("您还未支付，如已支付请等待，系统将会在5分钟内自动处理。"),
                      QStringLiteral("Payment not received yet. If you've paid, it will be processed within 5 minutes."));
}

QString VelnorPaymentWaitModel::backText() const { return velnor::tr(QStringLiteral("返回"), QStringLiteral("Back")); }
QString VelnorPaymentWaitModel::paidText() const
{
    return velnor::tr(QStringLiteral("我已完成付款"), QStringLiteral("I've paid"));
}

void VelnorPaymentWaitModel::_schedule()
{
    // Each tick arms the next one before it starts its check. In the reverse order, a check that
    // closes the model could be followed by a fresh timer. Ticks go on during a slow request but
    // return early in check(): a request of 7 seconds lets two ticks pass without sending another.
    _poll = _env.timerClock().singleShot(pollInterval, [this] {
        _schedule();
        startUnawaited(check(false));
    });
}

void VelnorPaymentWaitModel::_setChecking(bool checking)
{
    if (_checking == checking)
        return;
    _checking = checking;
    Q_EMIT checkingChanged();
}

void VelnorPaymentWaitModel::reopen()
{
    if (!_canReopen || _closed || !_env.host)
        return;
    // The lambda captures nothing and takes what it needs as parameters, since those live in the
    // coroutine frame. Captures would be gone with the lambda object once reopen() returns.
    auto opening = [](QPointer<VelnorPaymentWaitModel> self, VelnorScreenHost *host, QString data) -> QCoro::Task<void> {
        auto opened = host->openAddress(std::move(data));
        const std::optional<bool> outcome = co_await std::move(opened);
        // An empty outcome leaves the flag as it was; true clears an earlier failure and false
        // sets it, which changes message().
        if (self && outcome)
            self->setBrowserFailed(!*outcome);
    };
    startUnawaited(opening(QPointer<VelnorPaymentWaitModel>(this), _env.host, _data));
}

void VelnorPaymentWaitModel::copyAddress()
{
    if (_closed || !_env.host || _data.isEmpty())
        return;
    auto copying = [](QPointer<VelnorPaymentWaitModel> self, VelnorScreenEnv env, QString data) -> QCoro::Task<void> {
        auto copied = env.host->copyText(std::move(data));
        co_await std::move(copied);
        if (self)
            env.showSuccess(velnor::tr(QStringLiteral("地址已复制"), QStringLiteral("Address copied")));
    };
    startUnawaited(copying(QPointer<VelnorPaymentWaitModel>(this), _env, _data));
}

void VelnorPaymentWaitModel::paid()
{
    startUnawaited(check(true));
}

void VelnorPaymentWaitModel::close(bool result)
{
    if (_closed)
        return;
    // Set before the signals go out, so a listener that answers them with dismiss() or back()
    // returns at the guard above. The first result stands.
    _closed = true;
    _poll.reset();
    // Whoever waits for the result, or follows the signals, may delete this model.
    const std::shared_ptr<OneShot<bool>> done = _result;
    QPointer<VelnorPaymentWaitModel> self(this);
    Q_EMIT closedChanged();
    if (self)
        Q_EMIT closeRequested(result);
    done->complete(result);
}

QCoro::Task<bool> VelnorPaymentWaitModel::result()
{
    // The local shared pointer keeps the OneShot alive when the model is deleted during the wait.
    auto result = _result;
    const std::optional<bool> value = co_await result->wait();
    co_return value.value_or(false);
}

QCoro::Task<void> VelnorPaymentWaitModel::check(bool manual)
{
    // One request at a time; the button and the timer share the mark.
    if (_checking || _closed)
        co_return;
    _setChecking(true);
    QPointer<VelnorPaymentWaitModel> self(this);
    const VelnorScreenEnv env = _env;
    std::optional<std::int64_t> status;
    std::exception_ptr failure;
    try {
        auto request = env.requireContainer().read(velnorApiProvider)->checkOrder(_tradeNo);
        status = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _setChecking(false);
    // The dialog may have closed while the request ran. A paid status that arrives after "Back" is
    // dropped here, and the result stays false.
    if (_closed)
        co_return;
    // Closing may delete this model: nothing touches it afterwards.
    if (failure) {
        // The timer's next tick tries again.
        if (manual)
            env.showError(failure);
    } else if (*status == 1 || *status == 3 || *status == 4) {
        // An earlier "I've paid" may still say that nothing came in.
        if (_saidNotReceived)
            env.withdrawError(notReceivedText());
        close(true);
    } else if (*status == 2) {
        env.showError(velnor::tr(QStringLiteral("订单已取消"), QStringLiteral("Order cancelled")));
        close(false);
    } else if (manual) {
        // Remembered so that a later paid status can withdraw this message. A timer check that
        // finds the order unpaid says nothing.
        _saidNotReceived = true;
        env.showError(notReceivedText());
    }
}
