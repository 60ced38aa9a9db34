/*
 * Backs the orders page: a list of order cards that can each be paid or cancelled. The page model
 * listens to the orders provider and replaces its cards whenever data arrives. A card's actions
 * are coroutines that may outlive it, since a reload deletes the old cards, so they check a
 * guarded pointer after waiting. A successful cancel invalidates the provider, and the new list
 * reaches the page through the same listener.
 */
#include "velnor/screens/orders/orders_page_model.h"

#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_async_status.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/payment/pay_order.h"

#include <utility>

namespace velnor {

QString orderTitle(const OrderItem &order)
{
    if (order.plan)
        return QString::fromStdString(order.plan->name);
    return tr(QStringLiteral("订单 #"), QStringLiteral("Order #")) + QString::number(order.id);
}

// tradeNo is taken by value so that the coroutine keeps its own copy while suspended. api is a
// reference and must live until the task ends.
QCoro::Task<void> cancelOrder(VelnorApi &api, QString tradeNo)
{
    auto cancelling = requireDone(api.cancelOrder(std::move(tradeNo)),
                                  tr(QStringLiteral("订单取消失败，请重试"), QStringLiteral("The order could not be cancelled. Try again")));
    co_await std::move(cancelling);
}

// Any status other than 0, 1 and 3, including one not known here, is shown as muted.
QString orderStatusKind(std::int64_t status)
{
    if (status == 0)
        return QStringLiteral("unpaid");
    if (status == 1 || status == 3)
        return QStringLiteral("active");
    return QStringLiteral("muted");
}

} // namespace velnor

VelnorOrderCardModel::VelnorOrderCardModel(VelnorScreenEnv env, OrderItem order, QObject *parent)
    : VelnorViewModel(std::move(env), parent), _order(std::move(order))
{
}

QString VelnorOrderCardModel::summary() const
{
    return _order.periodLabel() + QStringLiteral("  ·  ") + velnor::formatMoney(_order.totalAmount);
}

QString VelnorOrderCardModel::detail() const
{
    return velnor::formatDateTime(_order.createdAt, _env.timeZone) + QStringLiteral("  ·  ") +
           QString::fromStdString(_order.tradeNo);
}

void VelnorOrderCardModel::_setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

// Returns without waiting for the payment; progress shows through busyChanged.
void VelnorOrderCardModel::pay()
{
    startUnawaited(runPay());
}

QCoro::Task<void> VelnorOrderCardModel::runPay()
{
    if (_busy)
        co_return;
    // Set before the first wait, so a second tap meanwhile returns at the check above.
    _setBusy(true);
    QPointer<VelnorOrderCardModel> self(this);
    // A copy held by the coroutine, as _env goes with the card. tradeNo is copied for the same
    // reason.
    const VelnorScreenEnv env = _env;
    state::ProviderContainer &container = env.requireContainer();
    const QString tradeNo = QString::fromStdString(_order.tradeNo);
    try {
        auto loading = container.future(velnorPaymentMethodsProvider);
        std::vector<PaymentMethod> methods = co_await std::move(loading);
        // No reset of busy on this path: the card that held the flag is gone.
        if (!self)
            co_return;
        // Stays empty when there is nothing to pay with, when the picker returns no choice, or
        // when several methods exist but there is no host to ask. A single method is used without
        // asking.
        std::optional<PaymentMethod> method;
        if (methods.empty())
            env.showError(velnor::tr(QStringLiteral("暂无可用的支付方式"), QStringLiteral("No payment methods available")));
        else if (methods.size() == 1)
            method = methods.front();
        else if (env.host)
        {
            auto picking = env.host->pickPaymentMethod(std::move(methods));
            method = co_await std::move(picking);
        }
        if (method && self) {
            auto paying = velnor::payOrder(env, self.data(), *method, tradeNo);
            co_await std::move(paying);
        }
    } catch (...) {
        // An error is reported just while its card exists; the exception goes no further either
        // way.
        if (self)
            env.showError(std::current_exception());
    }
    if (self)
        _setBusy(false);
}

void VelnorOrderCardModel::cancel()
{
    startUnawaited(runCancel());
}

QCoro::Task<void> VelnorOrderCardModel::runCancel()
{
    if (_busy || !_env.host)
        co_return;
    QPointer<VelnorOrderCardModel> self(this);
    const VelnorScreenEnv env = _env;
    VelnorQuestion question;
    question.title = velnor::tr(QStringLiteral("取消订单"), QStringLiteral("Cancel order"));
    question.message = velnor::tr(QStringLiteral("确定取消该订单吗？"), QStringLiteral("Cancel this order?"));
    question.destructive = true;
    auto asking = env.host->ask(std::move(question));
    const std::optional<bool> answer = co_await std::move(asking);
    // Comparing the optional with true treats a missing answer like a no, so the order is
    // cancelled on an explicit yes alone.
    if (answer != true || !self)
        co_return;
    _setBusy(true);
    state::ProviderContainer &container = env.requireContainer();
    VelnorApi &api = *container.read(velnorApiProvider);
    auto guarded = runGuarded(env, self.data(), velnor::cancelOrder(api, QString::fromStdString(_order.tradeNo)),
                              velnor::tr(QStringLiteral("订单已取消"), QStringLiteral("Order cancelled")));
    const bool cancelled = co_await std::move(guarded);
    // Runs even if the card has gone meanwhile, because the list is out of date either way.
    if (cancelled)
        container.invalidate(velnorOrdersProvider);
    if (self)
        _setBusy(false);
}

VelnorOrdersPageModel::VelnorOrdersPageModel(QObject *parent) : VelnorOrdersPageModel(VelnorScreenEnv::app(), parent) {}

VelnorOrdersPageModel::VelnorOrdersPageModel(VelnorScreenEnv env, QObject *parent) : VelnorViewModel(std::move(env), parent)
{
    // Without a container there is nothing to listen to, and the list stays empty.
    if (!_env.container)
        return;
    _subscription = _env.container->listen(
        velnorOrdersProvider,
        [this](const OrdersValue *, const OrdersValue &next) {
            // The order matters: _rebuildCards reads _orders, and listeners of changed() must find
            // the new cards in place.
            _orders = next;
            _rebuildCards();
            Q_EMIT changed();
        },
        true);
}

VelnorOrdersPageModel::~VelnorOrdersPageModel() = default;

QVariantList VelnorOrdersPageModel::cardList() const
{
    QVariantList list;
    for (QObject *card : _cards)
        list.append(QVariant::fromValue(card));
    return list;
}

QString VelnorOrdersPageModel::title() const { return velnor::tr(QStringLiteral("我的订单"), QStringLiteral("My orders")); }

QString VelnorOrdersPageModel::status() const
{
    return velnor::asyncStatus(_orders);
}

QString VelnorOrdersPageModel::error() const
{
    return _orders.hasError() ? velnor::errorText(_orders.error()) : QString();
}

void VelnorOrdersPageModel::_rebuildCards()
{
    // While a reload has no data, or fails without any, the previous cards stay. The check also
    // makes the dereference of valueOrNull below valid.
    if (!_orders.hasData())
        return;
    // The old cards go once the event loop turns (a card may be the one whose payment reloaded the list).
    for (QObject *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    // The cards follow the order of the list and are children of this model, which frees any that
    // are left when it goes.
    for (const OrderItem &order : *_orders.valueOrNull())
        _cards.append(new VelnorOrderCardModel(_env, order, this));
}

// The outcome comes back through the listener set up in the constructor, so nothing is returned or
// awaited here.
void VelnorOrdersPageModel::retry()
{
    _env.requireContainer().invalidate(velnorOrdersProvider);
}
