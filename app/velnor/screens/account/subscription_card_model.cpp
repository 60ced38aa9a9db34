/*
 * Formats one subscription record for display and decides when its usage counts as high. The free
 * functions take the record, the time and the zone as arguments, and the card model calls them
 * with its own record and the clock and zone of its environment. An owner drives the card through
 * keep(), which creates, updates or deletes it; each real change of the record emits changed(), so
 * that the bound texts are read again.
 */
#include "velnor/screens/account/subscription_card_model.h"

#include "velnor/l10n/velnor_tr.h"
#include "velnor/screens/common/velnor_format.h"

#include <algorithm>

namespace velnor {

// With 90000 seconds to go the result is 1, with 86399 it is 0, and one second past the expiry
// also gives 0, not -1.
std::int64_t daysLeft(std::int64_t expiredAt, std::int64_t nowSeconds)
{
    // Integer division rounds toward zero.
    return (expiredAt - nowSeconds) / 86400;
}

QString validityText(const SubscribeInfo &info, std::int64_t nowSeconds, const QTimeZone &zone)
{
    // Lifetime and expired records return before a date is formatted, so the days are counted only
    // for a record that is neither.
    if (info.isLifetime())
        return tr(QStringLiteral("长期有效"), QStringLiteral("No expiry"));
    if (info.isExpired(nowSeconds))
        return tr(QStringLiteral("已过期，请续费"), QStringLiteral("Expired, please renew"));
    const std::int64_t expiry = info.expiredAt.value_or(0);
    const QString date = formatDate(expiry, zone);
    const QString days = QString::number(daysLeft(expiry, nowSeconds));
    return tr(date + QStringLiteral(" 到期 · 剩余 ") + days + QStringLiteral(" 天"),
              QStringLiteral("Expires ") + date + QStringLiteral(" · ") + days + QStringLiteral(" days left"));
}

bool usageIsHigh(const SubscribeInfo &info)
{
    // An allowance of zero or less has no meaningful share. This also makes the upper bound of the
    // clamp below at least 1.
    if (info.transferEnable < 1)
        return false;
    // In whole numbers: exactly 90 % is not above it.
    const __int128 used = static_cast<__int128>(info.u) + info.d;
    const __int128 clamped = std::min<__int128>(std::max<__int128>(used, 0), info.transferEnable);
    // Multiplying both sides avoids a rounded quotient: with an allowance of 1000, 900 used gives
    // 9000 > 9000, which is false, and 901 gives 9010 > 9000, which is true. The 128-bit type
    // leaves room for the factors.
    return clamped * 10 > static_cast<__int128>(info.transferEnable) * 9;
}

bool hasPlan(const SubscribeInfo &info)
{
    // A missing plan id and an id below 1 both count as no plan.
    return info.planId && *info.planId >= 1;
}

} // namespace velnor

VelnorSubscriptionCardModel::VelnorSubscriptionCardModel(VelnorScreenEnv env, SubscribeInfo info, QObject *parent)
    : VelnorViewModel(std::move(env), parent), _info(std::move(info))
{
}

void VelnorSubscriptionCardModel::setInfo(SubscribeInfo info)
{
    // An equal record emits nothing, so a reload with the same figures does not refresh the
    // bindings.
    if (_info == info)
        return;
    _info = std::move(info);
    Q_EMIT changed();
}

void VelnorSubscriptionCardModel::keep(VelnorSubscriptionCardModel *&card, const SubscribeInfo *info,
                                       const VelnorScreenEnv &env, QObject *parent)
{
    if (!info) {
        // The caller's pointer is passed by reference and cleared here, so it never keeps the
        // address of the deleted card.
        delete card;
        card = nullptr;
    } else if (card) {
        // The same object is kept, so pointers and connections to the card stay valid across
        // updates.
        card->setInfo(*info);
    } else {
        card = new VelnorSubscriptionCardModel(env, *info, parent);
    }
}

QString VelnorSubscriptionCardModel::caption() const
{
    return velnor::tr(QStringLiteral("当前订阅"), QStringLiteral("Current plan"));
}

QString VelnorSubscriptionCardModel::planName() const
{
    // The name depends on the plan record, while the button text depends on the plan id through
    // hasPlan(); the two are tested separately.
    if (_info.plan)
        return QString::fromStdString(_info.plan->name);
    return velnor::tr(QStringLiteral("暂无订阅"), QStringLiteral("No subscription"));
}

QString VelnorSubscriptionCardModel::storeButtonText() const
{
    return hasPlan() ? velnor::tr(QStringLiteral("续费"), QStringLiteral("Renew"))
                     : velnor::tr(QStringLiteral("购买订阅"), QStringLiteral("Buy a plan"));
}

QString VelnorSubscriptionCardModel::hint() const
{
    return velnor::tr(QStringLiteral("购买订阅后即可一键连接"), QStringLiteral("Buy a plan to connect with one tap"));
}

QString VelnorSubscriptionCardModel::remainingText() const { return velnor::formatTraffic(_info.remainingTraffic()); }

QString VelnorSubscriptionCardModel::remainingSuffix() const
{
    return velnor::tr(QStringLiteral("  剩余流量"), QStringLiteral("  remaining"));
}

QString VelnorSubscriptionCardModel::usedText() const
{
    // The sum is not clamped as in usageIsHigh(), so the text can show more used than allowed.
    return velnor::tr(QStringLiteral("已用 "), QStringLiteral("Used ")) + velnor::formatTraffic(_info.u + _info.d) +
           QStringLiteral(" / ") + velnor::formatTraffic(_info.transferEnable);
}

QString VelnorSubscriptionCardModel::validityText() const
{
    return velnor::validityText(_info, _env.now(), _env.timeZone);
}
