/*
 * Reads plans, orders, payment methods, coupons and checkout replies, and computes prices, fees
 * and discounts from them. Period keys such as "month_price" tie the parts together: periodLabels
 * fixes their order and texts, priceOf maps a key to its field, and availablePeriods joins the two
 * for lowestPrice. Orders carry a period key as well and take their label from the same table.
 * Percentage amounts pass through roundedCents, which keeps them within 64 bits.
 */
#include "velnor/models/store_records.h"

#include "velnor/l10n/velnor_tr.h"
#include "velnor/models/lenient_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace VelnorJson;

namespace {

// A real amount rounded half away from zero to whole cents, held within 64 bits.
std::int64_t roundedCents(long double amount)
{
    const long double rounded = std::round(amount);
    // The negated comparison also catches NaN, which gives 0. The limit lies a little below 2^63
    // (about 9.223e18), so whatever passes both tests can be cast without overflow.
    if (!(rounded < 9.2e18L))
        return rounded > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    if (!(rounded > -9.2e18L))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

} // namespace

PlanItem PlanItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    PlanItem plan;
    plan.id = intOf(object, "id");
    plan.transferEnable = intOf(object, "transfer_enable");
    plan.name = text(object, "name");
    plan.speedLimit = intOrNullOf(object, "speed_limit");
    plan.deviceLimit = intOrNullOf(object, "device_limit");
    plan.content = optionalText(object, "content");
    // An absent or unreadable price stays none, which keeps the period out of availablePeriods; a
    // price of 0 is still offered.
    plan.monthPrice = intOrNullOf(object, "month_price");
    plan.quarterPrice = intOrNullOf(object, "quarter_price");
    plan.halfYearPrice = intOrNullOf(object, "half_year_price");
    plan.yearPrice = intOrNullOf(object, "year_price");
    plan.twoYearPrice = intOrNullOf(object, "two_year_price");
    plan.threeYearPrice = intOrNullOf(object, "three_year_price");
    plan.onetimePrice = intOrNullOf(object, "onetime_price");
    plan.resetPrice = intOrNullOf(object, "reset_price");
    return plan;
}

std::vector<std::pair<std::string, QString>> PlanItem::periodLabels()
{
    // Built anew at each call, so the labels follow the current locale. The order here is the
    // order of availablePeriods, and a key added here also needs a line in priceOf, or the period
    // would have no price.
    return {
        {"month_price", velnor::tr(QStringLiteral("月付"), QStringLiteral("Monthly"))},
        {"quarter_price", velnor::tr(QStringLiteral("季付"), QStringLiteral("Quarterly"))},
        {"half_year_price", velnor::tr(QStringLiteral("半年付"), QStringLiteral("Half-yearly"))},
        {"year_price", velnor::tr(QStringLiteral("年付"), QStringLiteral("Yearly"))},
        {"two_year_price", velnor::tr(QStringLiteral("两年付"), QStringLiteral("2 years"))},
        {"three_year_price", velnor::tr(QStringLiteral("三年付"), QStringLiteral("3 years"))},
        {"onetime_price", velnor::tr(QStringLiteral("一次性"), QStringLiteral("One-time"))},
        {"reset_price", velnor::tr(QStringLiteral("流量重置包"), QStringLiteral("Traffic reset"))},
    };
}

std::optional<std::int64_t> PlanItem::priceOf(std::string_view period) const
{
    if (period == "month_price") return monthPrice;
    if (period == "quarter_price") return quarterPrice;
    if (period == "half_year_price") return halfYearPrice;
    if (period == "year_price") return yearPrice;
    if (period == "two_year_price") return twoYearPrice;
    if (period == "three_year_price") return threeYearPrice;
    if (period == "onetime_price") return onetimePrice;
    if (period == "reset_price") return resetPrice;
    // An unknown key gives the same answer as a known period without a price.
    return std::nullopt;
}

std::vector<PlanPeriod> PlanItem::availablePeriods() const
{
    std::vector<PlanPeriod> periods;
    for (auto &[period, label] : periodLabels()) {
        // The traffic reset has a label and a price but is not listed as a plan period, so
        // lowestPrice ignores it too.
        if (period == "reset_price")
            continue;
        if (const auto price = priceOf(period))
            periods.push_back(PlanPeriod{label, period, *price});
    }
    return periods;
}

std::optional<std::int64_t> PlanItem::lowestPrice() const
{
    // Stays none when no period has a price. With 1000 monthly, 9000 yearly and 300 for a reset,
    // the result is 1000.
    std::optional<std::int64_t> lowest;
    for (const PlanPeriod &period : availablePeriods())
        if (!lowest || period.price < *lowest)
            lowest = period.price;
    return lowest;
}

// None means that the content is not a feature list; an empty vector means that it is one without
// usable entries. Callers must keep the two apart.
std::optional<std::vector<PlanFeature>> PlanItem::features() const
{
    const QString trimmed = QString::fromStdString(content.value_or(std::string())).trimmed();
    // Content that cannot be a list is turned away here without a parse.
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    Json list;
    try {
        list = parseDocument(trimmed.toStdString());
    } catch (const std::exception &) {
        // Malformed or too deeply nested text counts as ordinary content, so a bad description
        // does not make the plan fail.
        return std::nullopt;
    }
    if (!list.is_array())
        return std::nullopt;
    std::vector<PlanFeature> features;
    for (const Json &element : list) {
        const Json *feature = findMember(element, "feature");
        if (!feature || feature->is_null())
            continue;
        const Json *support = findMember(element, "support");
        // Only a JSON false clears the flag. An absent "support", null, 0 or the text "false"
        // leaves it true.
        features.push_back(PlanFeature{textOf(*feature), !(support && support->is_boolean() && !support->get<bool>())});
    }
    return features;
}

QString orderStatusText(std::int64_t status)
{
    switch (status) {
    case 0: return velnor::tr(QStringLiteral("待支付"), QStringLiteral("Unpaid"));
    case 1: return velnor::tr(QStringLiteral("开通中"), QStringLiteral("Activating"));
    case 2: return velnor::tr(QStringLiteral("已取消"), QStringLiteral("Cancelled"));
    case 3: return velnor::tr(QStringLiteral("已完成"), QStringLiteral("Completed"));
    case 4: return velnor::tr(QStringLiteral("已折抵"), QStringLiteral("Credited"));
    default: return velnor::tr(QStringLiteral("未知"), QStringLiteral("Unknown"));
    }
}

OrderItem OrderItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    OrderItem order;
    order.id = intOf(object, "id");
    order.tradeNo = text(object, "trade_no");
    order.period = text(object, "period");
    order.status = intOf(object, "status");
    order.totalAmount = intOf(object, "total_amount");
    order.createdAt = intOf(object, "created_at");
    // As in a subscription, a plan of another kind is ignored, while an error inside a plan object
    // fails the order with "plan" added to its path.
    if (const Json *plan = findMember(object, "plan"); plan && plan->is_object()) {
        try {
            order.plan = PlanItem::fromJson(*plan);
        } catch (JsonReadError &error) {
            error.prependKey("plan");
            throw;
        }
    }
    return order;
}

QString velnor::periodLabel(std::string_view key)
{
    for (auto &[known, label] : PlanItem::periodLabels())
        if (known == key)
            return label;
    // An unknown period is shown by its key. The size is passed because a string_view need not end
    // in a null character.
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString OrderItem::periodLabel() const { return velnor::periodLabel(period); }

PaymentMethod PaymentMethod::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    PaymentMethod method;
    method.id = intOf(object, "id");
    method.name = text(object, "name");
    method.payment = text(object, "payment");
    method.icon = optionalText(object, "icon");
    method.handlingFeeFixed = intOrNullOf(object, "handling_fee_fixed");
    method.handlingFeePercent = intOrNullOf(object, "handling_fee_percent");
    return method;
}

std::int64_t PaymentMethod::handlingFee(std::int64_t amount) const
{
    const std::int64_t fixed = handlingFeeFixed.value_or(0);
    const std::int64_t percent = handlingFeePercent.value_or(0);
    // An absent fee part counts as 0, so a method without both charges nothing.
    if (fixed == 0 && percent == 0)
        return 0;
    // The product is formed in long double, as it could overflow 64 bits, and the sum is rounded
    // once. An amount of 1999 with 3 percent and 50 fixed gives 59.97 + 50 = 109.97, so 110.
    return roundedCents(static_cast<long double>(amount) * percent / 100 + fixed);
}

CouponInfo CouponInfo::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    CouponInfo coupon;
    coupon.name = text(object, "name");
    coupon.code = text(object, "code");
    // A coupon whose type is missing or unreadable becomes type 1, which discountOf treats as a
    // fixed amount.
    coupon.type = intOf(object, "type", 1);
    coupon.value = intOf(object, "value");
    return coupon;
}

std::int64_t CouponInfo::discountOf(std::int64_t amount) const
{
    // Type 2 takes a percentage, any other type the value itself: 15 percent of 1999 is 299.85, so
    // 300.
    const std::int64_t discount =
        type == 2 ? roundedCents(static_cast<long double>(amount) * value / 100) : value;
    // This test must come before the clamp, whose behaviour is undefined when the upper bound lies
    // below the lower one.
    if (amount <= 0)
        return 0;
    // A discount never exceeds the price: 5000 off 1999 gives 1999. A negative value gives 0.
    return std::clamp<std::int64_t>(discount, 0, amount);
}

CheckoutResult CheckoutResult::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    CheckoutResult result;
    const Json *type = findMember(object, "type");
    // Only numbers go through _int, which would read false as 0. Other kinds are read by their
    // text form, so "-1" gives -1, while absence, null and both booleans spell no integer and give
    // 1.
    if (type && type->is_number())
        result.type = _int(type, 1);
    else
        result.type = parseInteger(type ? textOf(*type) : std::string("null")).value_or(1);
    // Data of another kind is ignored here instead of failing the reply, as text() would, and the
    // field keeps its default.
    if (const Json *data = findMember(object, "data"); data && data->is_string())
        result.data = data->get<std::string>();
    return result;
}
