#pragma once
// The store's records as the backend sends them: plans with their billing
// periods, orders, payment methods with their fees, coupons with their
// discounts and the result of a checkout. Money is in integer cents.
//
// Each reader takes a JSON object and fails (JsonReadError) when it is given
// anything else, or when a text field, kept or dropped, holds another kind of
// value; numbers never fail (VelnorJson::_int and _intOrNull).

#include "common/json/json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One billing period that a plan sells.
struct PlanPeriod {
    QString label;
    std::string period; // the period key, e.g. "month_price"
    std::int64_t price = 0;

    bool operator==(const PlanPeriod &) const = default;
};

struct PlanFeature {
    std::string feature;
    bool support = true;

    bool operator==(const PlanFeature &) const = default;
};

struct PlanItem {
    std::int64_t id = 0;
    std::int64_t transferEnable = 0; // whole gigabytes
    std::string name;
    std::optional<std::int64_t> speedLimit;  // megabits per second
    std::optional<std::int64_t> deviceLimit;
    std::optional<std::string> content;
    std::optional<std::int64_t> monthPrice;
    std::optional<std::int64_t> quarterPrice;
    std::optional<std::int64_t> halfYearPrice;
    std::optional<std::int64_t> yearPrice;
    std::optional<std::int64_t> twoYearPrice;
    std::optional<std::int64_t> threeYearPrice;
    std::optional<std::int64_t> onetimePrice;
    std::optional<std::int64_t> resetPrice;

    static PlanItem fromJson(const Json &json);

    // Every period key with its label, month first and the traffic reset last,
    // the labels in the current language.
    static std::vector<std::pair<std::string, QString>> periodLabels();
    // The periods sold (a price of 0 counts), month to one-time; never the reset.
    std::vector<PlanPeriod> availablePeriods() const;
    std::optional<std::int64_t> lowestPrice() const;
    // The content's feature list when it is a JSON list, else none.
    std::optional<std::vector<PlanFeature>> features() const;
    // The price of a period key, none when the plan does not sell it.
    std::optional<std::int64_t> priceOf(std::string_view period) const;

    bool operator==(const PlanItem &) const = default;
};

// The text of an order status in the current language.
QString orderStatusText(std::int64_t status);

namespace velnor {
// The label of a period key in the current language; the key itself when it has none.
QString periodLabel(std::string_view key);
} // namespace velnor

struct OrderItem {
    std::int64_t id = 0;
    std::string tradeNo;
    std::string period;
    std::int64_t status = 0;
    std::int64_t totalAmount = 0;
    std::int64_t createdAt = 0; // Unix seconds
    std::optional<PlanItem> plan;

    static OrderItem fromJson(const Json &json);

    // The label of the period key, or the key itself when it is not a period.
    QString periodLabel() const;
    QString statusText() const { return orderStatusText(status); }

    bool operator==(const OrderItem &) const = default;
};

struct PaymentMethod {
    std::int64_t id = 0;
    std::string name;
    std::string payment;
    std::optional<std::string> icon;
    std::optional<std::int64_t> handlingFeeFixed;   // cents
    std::optional<std::int64_t> handlingFeePercent; // whole percent

    static PaymentMethod fromJson(const Json &json);

    // The fee for an amount in cents: 0 without a fee, else the percentage of
    // the amount plus the fixed fee, rounded half away from zero.
    std::int64_t handlingFee(std::int64_t amount) const;

    bool operator==(const PaymentMethod &) const = default;
};

struct CouponInfo {
    std::string name;
    std::string code;
    std::int64_t type = 1;  // 2: value is a percentage; otherwise cents
    std::int64_t value = 0;

    static CouponInfo fromJson(const Json &json);

    // The discount on an amount in cents, between 0 and the amount.
    std::int64_t discountOf(std::int64_t amount) const;

    bool operator==(const CouponInfo &) const = default;
};

struct CheckoutResult {
    std::int64_t type = 1; // -1: nothing is left to pay
    std::string data;      // the payment address or text

    // From the whole reply object of the checkout.
    static CheckoutResult fromJson(const Json &json);

    bool operator==(const CheckoutResult &) const = default;
};
