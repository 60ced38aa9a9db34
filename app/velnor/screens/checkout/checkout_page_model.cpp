/*
 * Prices a plan for a chosen period, coupon and payment method, and carries the order from the
 * submit to the payment. The free functions hold the rules for periods and amounts; the model
 * keeps the choices and computes the figures anew at each read, so no total is stored that could
 * go stale. A submission first settles an unpaid order, then saves the new one and then pays it.
 * Each coroutine may outlive the page, so it works on copies and tests a QPointer after
 * suspending.
 */
#include "velnor/screens/checkout/checkout_page_model.h"

#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/orders/orders_page_model.h"
#include "velnor/screens/payment/pay_order.h"

#include <QStringList>
#include <QVariantMap>

namespace velnor {

// Keys outside this list, "reset_price" among them, have no length in months. Such a period gets
// no months text and takes no part in the best value comparison.
std::optional<int> periodMonths(const std::string &key)
{
    if (key == "month_price") return 1;
    if (key == "quarter_price") return 3;
    if (key == "half_year_price") return 6;
    if (key == "year_price") return 12;
    if (key == "two_year_price") return 24;
    if (key == "three_year_price") return 36;
    return std::nullopt;
}

// Finds the longer period with the lowest price per month: 2700 for a quarter is 900 a month and
// 9600 for a year is 800, so the year wins. On a tie the earlier entry stays, and without a period
// longer than one month there is no winner.
std::optional<std::size_t> bestValueIndex(const std::vector<PlanPeriod> &periods)
{
    std::optional<std::size_t> best;
    double bestPerMonth = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const std::optional<int> months = periodMonths(periods[i].period);
        if (!months || *months <= 1)
            continue;
        // Divided as floating point, because whole numbers would hide small differences: 1000 over
        // 3 months and 1999 over 6 would both give 333, and the dearer quarter would keep the
        // mark.
        const double perMonth = static_cast<double>(periods[i].price) / *months;
        if (!best || perMonth < bestPerMonth) {
            best = i;
            bestPerMonth = perMonth;
        }
    }
    return best;
}

std::vector<PlanPeriod> checkoutPeriods(const PlanItem &plan, const std::optional<SubscribeInfo> &held)
{
    std::vector<PlanPeriod> periods = plan.availablePeriods();
    // The reset is added only when the plan has a reset price and the held subscription is of this
    // very plan. In every other case the plan's own periods are returned unchanged.
    if (!plan.resetPrice || !held || held->planId != plan.id)
        return periods;
    // The plan may already list the reset itself; a second row would be a duplicate.
    for (const PlanPeriod &period : periods)
        if (period.period == "reset_price")
            return periods;
    // The label comes from the shared table; if the table had no such key, nothing would be added.
    for (auto &[key, label] : PlanItem::periodLabels())
        if (key == "reset_price")
            periods.push_back(PlanPeriod{label, key, *plan.resetPrice});
    return periods;
}

// The order of the steps matters: the fee is worked out on the discounted price. With a price of
// 10000 and a discount of 2000 the method is asked for its fee on 8000, and a fee of 160 makes
// 8160 to pay.
CheckoutFigures checkoutFigures(std::int64_t price, const std::optional<CouponInfo> &coupon,
                                const std::optional<PaymentMethod> &method)
{
    CheckoutFigures figures;
    figures.price = price;
    figures.discount = coupon ? coupon->discountOf(price) : 0;
    figures.fee = method ? method->handlingFee(price - figures.discount) : 0;
    figures.toPay = price - figures.discount + figures.fee;
    return figures;
}

QString methodFeeText(const PaymentMethod &method)
{
    QStringList parts;
    // A part that is missing, zero or negative is left out, and with neither part the whole text
    // is empty. When both are present they are joined with a plus sign.
    if (method.handlingFeePercent.value_or(0) > 0)
        parts.append(QString::number(*method.handlingFeePercent) + QLatin1Char('%'));
    if (method.handlingFeeFixed.value_or(0) > 0)
        parts.append(formatMoney(*method.handlingFeeFixed));
    if (parts.isEmpty())
        return {};
    return tr(QStringLiteral("手续费"), QStringLiteral("Fee")) + QLatin1Char(' ') + parts.join(QStringLiteral(" + "));
}

// The discount is passed in, not taken from the coupon, because it depends on the price of the
// chosen period.
QString couponHelpText(const std::optional<CouponInfo> &coupon, std::int64_t discount)
{
    if (!coupon)
        return tr(QStringLiteral("如果优惠券有效，下单时将会被自动应用。"),
                  QStringLiteral("A valid coupon is applied automatically when you order."));
    const QString name = QString::fromStdString(coupon->name);
    return tr(QStringLiteral("已使用「") + name + QStringLiteral("」，立减 ") + formatMoney(discount),
              QStringLiteral("Applied \"") + name + QStringLiteral("\", ") + formatMoney(discount) +
                  QStringLiteral(" off"));
}

} // namespace velnor

namespace {

using MethodsValue = state::AsyncValue<std::vector<PaymentMethod>>;
using SubscribeValue = state::AsyncValue<std::optional<SubscribeInfo>>;

} // namespace

VelnorCheckoutPageModel::VelnorCheckoutPageModel(VelnorScreenEnv env, PlanItem plan, QObject *parent)
    : VelnorViewModel(std::move(env), parent), _plan(std::move(plan))
{
    state::ProviderContainer &container = _env.requireContainer();
    _periods = velnor::checkoutPeriods(_plan, std::nullopt);
    // The first period is preselected. With no periods the selection stays unset: figures() then
    // counts a price of 0 and runSubmit() returns at once.
    if (!_periods.empty())
        _selected = 0;
    // The traffic reset is offered once the held subscription is known to
    // be of this plan: at once, or when it arrives after the page opened.
    // (Nothing is asked for when nothing follows the subscription yet.)
    if (container.exists(velnorSubscribeProvider))
        _subscribeSubscription = container.listen(
            velnorSubscribeProvider,
            [this](const SubscribeValue *, const SubscribeValue &next) {
                // While the subscription is loading or failed without a value there is nothing to
                // compare, and the periods stay as they are.
                if (const auto *value = next.valueOrNull())
                    _offerReset(*value);
            },
            true);
    _methodsSubscription = container.listen(
        velnorPaymentMethodsProvider,
        [this](const MethodsValue *, const MethodsValue &next) {
            _methods = next;
            Q_EMIT changed();
        },
        true);
}

VelnorCheckoutPageModel::~VelnorCheckoutPageModel() = default;

void VelnorCheckoutPageModel::_offerReset(const std::optional<SubscribeInfo> &held)
{
    // Added at the end, once: the chosen period keeps its place.
    std::vector<PlanPeriod> periods = velnor::checkoutPeriods(_plan, held);
    // What is already shown is taken out of the new list: with month and year on the page and
    // month, year and reset in the new list, only the reset remains. On a later update nothing
    // remains, and no signal is sent.
    for (const PlanPeriod &period : _periods)
        std::erase(periods, period);
    if (periods.empty())
        return;
    // Appending matters because _selected is an index; inserting earlier would silently move the
    // choice to another period.
    _periods.insert(_periods.end(), periods.begin(), periods.end());
    Q_EMIT changed();
}

QVariantList VelnorCheckoutPageModel::periods() const
{
    // Worked out at each read, as _offerReset() may have added a row. The reset itself cannot win,
    // since it has no months.
    const std::optional<std::size_t> best = velnor::bestValueIndex(_periods);
    QVariantList rows;
    for (std::size_t i = 0; i < _periods.size(); ++i) {
        const PlanPeriod &period = _periods[i];
        const std::optional<int> months = velnor::periodMonths(period.period);
        QString monthsText;
        if (months)
            monthsText = *months == 1 ? velnor::tr(QStringLiteral("个月"), QStringLiteral("month"))
                                      : velnor::tr(QStringLiteral("个月"), QStringLiteral("months"));
        // An empty optional never equals an index, so with nothing selected or no best value the
        // flags are false in every row.
        rows.append(QVariantMap{
            // Named in the language of the moment: the periods were made when
            // the page opened, and the language may have switched since.
            {QStringLiteral("label"), velnor::periodLabel(period.period)},
            {QStringLiteral("months"), months.value_or(0)},
            {QStringLiteral("monthsText"), monthsText},
            {QStringLiteral("priceText"), velnor::formatMoney(period.price)},
            {QStringLiteral("selected"), _selected == i},
            {QStringLiteral("bestValue"), best == i},
        });
    }
    return rows;
}

void VelnorCheckoutPageModel::setCouponText(const QString &text)
{
    if (_couponText == text)
        return;
    _couponText = text;
    // A coupon belongs to the text it was checked for.
    _coupon.reset();
    // The counter lets runCheckCoupon() notice an edit made during its request, even if the text
    // was changed and then typed back as it was.
    ++_couponEdits;
    Q_EMIT changed();
}

QString VelnorCheckoutPageModel::couponHelp() const
{
    // The discount is taken from the current figures, so the text follows the chosen period.
    return velnor::couponHelpText(_coupon, figures().discount);
}

QString VelnorCheckoutPageModel::methodsStatus() const
{
    if (_methods.hasData())
        return QStringLiteral("data");
    if (_methods.hasError())
        return QStringLiteral("error");
    return QStringLiteral("loading");
}

QString VelnorCheckoutPageModel::methodsError() const
{
    return _methods.hasError() ? velnor::errorText(_methods.error()) : QString();
}

std::vector<PaymentMethod> VelnorCheckoutPageModel::_offeredMethods() const
{
    // Without a loaded value this gives an empty list, so callers need no separate test for
    // loading or error.
    const auto *methods = _methods.valueOrNull();
    return methods ? *methods : std::vector<PaymentMethod>();
}

std::optional<PaymentMethod> VelnorCheckoutPageModel::method() const
{
    // The choice is kept as a copy of the method, not as an index, so a reload in another order
    // does not switch it. Until one is chosen the first offered method counts, and with none
    // offered the result is empty.
    if (_chosenMethod)
        return _chosenMethod;
    const std::vector<PaymentMethod> offered = _offeredMethods();
    if (offered.empty())
        return std::nullopt;
    return offered.front();
}

QVariantList VelnorCheckoutPageModel::methods() const
{
    // Rows are matched by id against method(), so the default first method is marked as selected
    // too.
    const std::optional<PaymentMethod> current = method();
    QVariantList rows;
    for (const PaymentMethod &offered : _offeredMethods())
        rows.append(QVariantMap{
            {QStringLiteral("name"), QString::fromStdString(offered.name)},
            {QStringLiteral("feeText"), velnor::methodFeeText(offered)},
            {QStringLiteral("selected"), current && current->id == offered.id},
        });
    return rows;
}

velnor::CheckoutFigures VelnorCheckoutPageModel::figures() const
{
    // All the amounts come from here, so the price, discount, fee and total always belong to the
    // same choices.
    const std::int64_t price = _selected ? _periods[*_selected].price : 0;
    return velnor::checkoutFigures(price, _coupon, method());
}

QString VelnorCheckoutPageModel::priceText() const { return velnor::formatMoney(figures().price); }

QString VelnorCheckoutPageModel::discountText() const
{
    const std::int64_t discount = figures().discount;
    // Without a discount the text is empty instead of a zero amount; feeText() does the same for
    // the fee.
    return discount > 0 ? QStringLiteral("-") + velnor::formatMoney(discount) : QString();
}

QString VelnorCheckoutPageModel::feeText() const
{
    const std::int64_t fee = figures().fee;
    return fee > 0 ? velnor::formatMoney(fee) : QString();
}

QString VelnorCheckoutPageModel::toPayText() const { return velnor::formatMoney(figures().toPay); }

void VelnorCheckoutPageModel::selectPeriod(int index)
{
    // The index comes from the view and is tested against the current list; one out of range
    // leaves the choice as it was.
    if (index < 0 || static_cast<std::size_t>(index) >= _periods.size())
        return;
    _selected = static_cast<std::size_t>(index);
    Q_EMIT changed();
}

void VelnorCheckoutPageModel::selectMethod(int index)
{
    // Read once, so that the range test and the access below use the same list.
    const std::vector<PaymentMethod> offered = _offeredMethods();
    if (index < 0 || static_cast<std::size_t>(index) >= offered.size())
        return;
    _chosenMethod = offered[static_cast<std::size_t>(index)];
    Q_EMIT changed();
}

void VelnorCheckoutPageModel::retryMethods()
{
    _env.requireContainer().invalidate(velnorPaymentMethodsProvider);
}

void VelnorCheckoutPageModel::checkCoupon()
{
    startUnawaited(runCheckCoupon());
}

QCoro::Task<void> VelnorCheckoutPageModel::runCheckCoupon()
{
    const QString code = _couponText.trimmed();
    // A blank field sends no request, and a check already running is not doubled.
    if (code.isEmpty() || _checking)
        co_return;
    _checking = true;
    Q_EMIT changed();
    QPointer<VelnorCheckoutPageModel> self(this);
    const VelnorScreenEnv env = _env;
    // Remembers which edit the request belongs to. If this is 4 and the user types one more
    // character, the counter reads 5 when the answer comes, and neither the coupon nor an error
    // from it is used.
    const std::uint64_t checkedEdit = _couponEdits;
    std::optional<CouponInfo> coupon;
    std::exception_ptr failure;
    try {
        auto request = env.requireContainer().read(velnorApiProvider)->checkCoupon(code, _plan.id);
        coupon = co_await std::move(request);
    } catch (...) {
        // The error is held back until it is known that the page still exists and the text is
        // still the one checked.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An answer for a text that has changed since is dropped: the order
    // would carry a coupon the field no longer shows.
    if (checkedEdit == _couponEdits) {
        // After a failure coupon is empty, so this also clears a coupon accepted earlier for the
        // same text.
        _coupon = std::move(coupon);
        if (failure)
            env.showError(failure);
    }
    // Cleared even when the answer was dropped; otherwise no further check could start.
    _checking = false;
    Q_EMIT changed();
}

void VelnorCheckoutPageModel::submit()
{
    startUnawaited(runSubmit());
}

QCoro::Task<void> VelnorCheckoutPageModel::runSubmit()
{
    if (!_selected || _submitting)
        co_return;
    const velnor::CheckoutFigures figures = this->figures();
    std::optional<PaymentMethod> method = this->method();
    // A method is required only if something is left to pay. A price of 3000 with a discount of
    // 3000 leaves 0, so that order goes on without one.
    if (!method && figures.price - figures.discount > 0) {
        _env.showError(velnor::tr(QStringLiteral("请选择支付方式"), QStringLiteral("Choose a payment method")));
        co_return;
    }
    _submitting = true;
    Q_EMIT changed();
    QPointer<VelnorCheckoutPageModel> self(this);
    const VelnorScreenEnv env = _env;
    state::ProviderContainer &container = env.requireContainer();
    // The period, coupon and plan id are copied before the first suspension, as figures and method
    // were above. A choice changed while the requests run does not alter this order, and the
    // copies outlive the page.
    const PlanPeriod period = _periods[*_selected];
    const std::optional<QString> couponCode =
        _coupon ? std::optional<QString>(QString::fromStdString(_coupon->code)) : std::nullopt;
    const std::int64_t planId = _plan.id;
    bool paid = false;
    try {
        auto settling = settlePendingOrder();
        const bool mayOrder = co_await std::move(settling);
        // False means the user left the question open-ended or went to the unpaid order, so this
        // submission ends without saving anything.
        if (mayOrder) {
            auto save = container.read(velnorApiProvider)->saveOrder(planId, QString::fromStdString(period.period),
                                                                     couponCode);
            const QString tradeNo = co_await std::move(save);
            // Done as soon as the order exists and before the payment, so the order list is loaded
            // again even if the payment fails or the page has closed.
            container.invalidate(velnorOrdersProvider);
            // Paying needs the page. If it closed while the order was being saved, the order stays
            // saved and no payment is started.
            if (self) {
                // A free order is paid with a placeholder method.
                auto paying = velnor::payOrder(env, self.data(), method.value_or(PaymentMethod{}), tradeNo);
                paid = co_await std::move(paying);
            }
        }
    } catch (...) {
        if (self)
            env.showError(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after an error or a refusal as well, so the user can submit again.
    _submitting = false;
    Q_EMIT changed();
    // The page closes only after a completed payment; otherwise it stays open with its choices.
    if (paid)
        Q_EMIT closeRequested();
}

// Returns true when a new order may be made: there was no unpaid order, or it has just been
// cancelled. A failed request is not caught here but reaches the catch in runSubmit(), which shows
// it.
QCoro::Task<bool> VelnorCheckoutPageModel::settlePendingOrder()
{
    QPointer<VelnorCheckoutPageModel> self(this);
    const VelnorScreenEnv env = _env;
    state::ProviderContainer &container = env.requireContainer();
    auto fetch = container.read(velnorApiProvider)->getOrders();
    const std::vector<OrderItem> orders = co_await std::move(fetch);
    const OrderItem *pending = nullptr;
    // The first order with status 0 is taken as the unpaid one. The pointer refers into orders,
    // which lives in this coroutine and is not changed afterwards, so it stays valid.
    for (const OrderItem &order : orders)
        if (order.status == 0) {
            pending = &order;
            break;
        }
    if (!pending)
        co_return true;
    // With the page gone or no host the question cannot be put, and without an answer no new order
    // is made.
    if (!self || !env.host)
        co_return false;
    VelnorQuestion question;
    question.title = velnor::tr(QStringLiteral("提示"), QStringLiteral("Notice"));
    question.message = velnor::tr(QStringLiteral("你还有未支付的订单，是否继续支付？"),
                                  QStringLiteral("You have an unpaid order. Continue paying it?"));
    question.confirmText = velnor::tr(QStringLiteral("继续"), QStringLiteral("Continue"));
    question.cancelText = velnor::tr(QStringLiteral("取消订单"), QStringLiteral("Cancel order"));
    const QString tradeNo = QString::fromStdString(pending->tradeNo);
    auto asking = env.host->ask(std::move(question));
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer neither pays nor cancels; only an explicit false goes on to cancel the old
    // order.
    if (!self || !answer)
        co_return false;
    if (*answer) {
        auto ordersPage = env.host->openOrdersPage();
        co_await std::move(ordersPage);
        // Returns false whatever happened on the orders page, so the user has to submit again to
        // order this plan.
        co_return false;
    }
    // Refused: the failure ends the submission, and no second order is made.
    auto cancel = velnor::cancelOrder(*container.read(velnorApiProvider), tradeNo);
    co_await std::move(cancel);
    // Reached only after a successful cancellation, so that the order list no longer shows the old
    // state.
    container.invalidate(velnorOrdersProvider);
    if (self)
        env.showSuccess(velnor::tr(QStringLiteral("未支付订单已取消，请继续操作"),
                                   QStringLiteral("The unpaid order was cancelled. Please continue")));
    co_return true;
}
