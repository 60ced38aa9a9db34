#pragma once
// The checkout of one plan: the billing periods (the best value marked, the
// traffic reset only for the plan the user holds), a coupon checked at the
// backend, the payment method, the price, discount, fee and amount to pay,
// and placing the order: an unpaid order is settled first (continued on the
// orders page or cancelled), then the order is saved and paid.

#include "providers/state/providers.h"
#include "velnor/models/account_records.h"
#include "velnor/models/store_records.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace velnor {

// The months of a period key; none for one-time, reset and unknown keys.
std::optional<int> periodMonths(const std::string &key);
// The period with the lowest price per month among those of more than one
// month; ties keep the earlier one.
std::optional<std::size_t> bestValueIndex(const std::vector<PlanPeriod> &periods);
// The plan's periods, and the traffic reset last when `held` is a
// subscription of this plan and the plan sells one.
std::vector<PlanPeriod> checkoutPeriods(const PlanItem &plan, const std::optional<SubscribeInfo> &held);

struct CheckoutFigures {
    std::int64_t price = 0;
    std::int64_t discount = 0;
    std::int64_t fee = 0;
    std::int64_t toPay = 0;
};
CheckoutFigures checkoutFigures(std::int64_t price, const std::optional<CouponInfo> &coupon,
                                const std::optional<PaymentMethod> &method);

// "Fee 3% + ¥1.00"; empty for a method without a fee.
QString methodFeeText(const PaymentMethod &method);
// The coupon field's help text.
QString couponHelpText(const std::optional<CouponInfo> &coupon, std::int64_t discount);

} // namespace velnor

class VelnorCheckoutPageModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for a plan by the plans page")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // {label, months, monthsText, priceText, selected, bestValue} per period.
    Q_PROPERTY(QVariantList periods READ periods NOTIFY changed)
    Q_PROPERTY(QString couponText READ couponText WRITE setCouponText NOTIFY changed)
    Q_PROPERTY(QString couponHelp READ couponHelp NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // "loading", "error" or "data".
    Q_PROPERTY(QString methodsStatus READ methodsStatus NOTIFY changed)
    Q_PROPERTY(QString methodsError READ methodsError NOTIFY changed)
    // {name, feeText, selected} per method.
    Q_PROPERTY(QVariantList methods READ methods NOTIFY changed)
    Q_PROPERTY(QString priceText READ priceText NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText NOTIFY changed)
    Q_PROPERTY(QString feeText READ feeText NOTIFY changed)
    Q_PROPERTY(QString toPayText READ toPayText NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    VelnorCheckoutPageModel(VelnorScreenEnv env, PlanItem plan, QObject *parent = nullptr);
    ~VelnorCheckoutPageModel() override;

    QString title() const { return QString::fromStdString(_plan.name); }
    QVariantList periods() const;
    const std::vector<PlanPeriod> &periodList() const { return _periods; }
    std::optional<std::size_t> selectedPeriod() const { return _selected; }
    const QString &couponText() const { return _couponText; }
    void setCouponText(const QString &text);
    const std::optional<CouponInfo> &coupon() const { return _coupon; }
    QString couponHelp() const;
    bool checking() const { return _checking; }
    QString methodsStatus() const;
    QString methodsError() const;
    QVariantList methods() const;
    // The chosen method, else the first one offered.
    std::optional<PaymentMethod> method() const;
    velnor::CheckoutFigures figures() const;
    QString priceText() const;
    QString discountText() const;
    QString feeText() const;
    QString toPayText() const;
    bool submitting() const { return _submitting; }
    bool canSubmit() const { return _selected.has_value() && !_submitting; }

    Q_INVOKABLE void selectPeriod(int index);
    Q_INVOKABLE void selectMethod(int index);
    Q_INVOKABLE void retryMethods();
    Q_INVOKABLE void checkCoupon();
    Q_INVOKABLE void submit();
    QCoro::Task<void> runCheckCoupon();
    QCoro::Task<void> runSubmit();
    // Whether a new order may be placed.
    QCoro::Task<bool> settlePendingOrder();

Q_SIGNALS:
    void changed();
    // Paid: the checkout closes.
    void closeRequested();

private:
    std::vector<PaymentMethod> _offeredMethods() const;
    // Adds the traffic reset when `held` is a subscription of this plan and
    // the periods do not hold it yet.
    void _offerReset(const std::optional<SubscribeInfo> &held);

    PlanItem _plan;
    std::vector<PlanPeriod> _periods;
    std::optional<std::size_t> _selected;
    QString _couponText;
    std::optional<CouponInfo> _coupon;
    // Counts the coupon field's changes; a check answers for the count it began at.
    std::uint64_t _couponEdits = 0;
    std::optional<PaymentMethod> _chosenMethod;
    bool _checking = false;
    bool _submitting = false;
    state::AsyncValue<std::vector<PaymentMethod>> _methods;
    state::ProviderSubscription<state::AsyncValue<std::vector<PaymentMethod>>> _methodsSubscription;
    state::ProviderSubscription<state::AsyncValue<std::optional<SubscribeInfo>>> _subscribeSubscription;
};
