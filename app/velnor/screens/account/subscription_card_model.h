#pragma once
// The card of the current subscription: the plan's name, the store button,
// the remaining traffic, the usage bar (in the error colour above 90 %) and
// the validity ("No expiry", "Expired, please renew" or the expiry date with
// the whole days left).

#include "velnor/models/account_records.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

namespace velnor {
// The validity text at `nowSeconds`, dates in `zone`.
QString validityText(const SubscribeInfo &info, std::int64_t nowSeconds, const QTimeZone &zone);
// Whole days from now to the expiry, rounded toward zero.
std::int64_t daysLeft(std::int64_t expiredAt, std::int64_t nowSeconds);
// More than 90 % of the allowance is used.
bool usageIsHigh(const SubscribeInfo &info);
bool hasPlan(const SubscribeInfo &info);
} // namespace velnor

class VelnorSubscriptionCardModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for a subscription")
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QString storeButtonText READ storeButtonText NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(QString remainingSuffix READ remainingSuffix NOTIFY changed)
    Q_PROPERTY(double usage READ usage NOTIFY changed)
    Q_PROPERTY(bool usageIsHigh READ usageIsHigh NOTIFY changed)
    Q_PROPERTY(QString usedText READ usedText NOTIFY changed)
    Q_PROPERTY(QString validityText READ validityText NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
public:
    VelnorSubscriptionCardModel(VelnorScreenEnv env, SubscribeInfo info, QObject *parent = nullptr);

    // Keeps `card` (a child of `parent`) showing `info`: made for the first
    // subscription, updated for the next, deleted when there is none.
    static void keep(VelnorSubscriptionCardModel *&card, const SubscribeInfo *info, const VelnorScreenEnv &env,
                     QObject *parent);

    void setInfo(SubscribeInfo info);
    const SubscribeInfo &info() const { return _info; }

    QString caption() const;
    QString planName() const;
    bool hasPlan() const { return velnor::hasPlan(_info); }
    QString storeButtonText() const;
    QString hint() const;
    QString remainingText() const;
    QString remainingSuffix() const;
    double usage() const { return _info.usagePercent(); }
    bool usageIsHigh() const { return velnor::usageIsHigh(_info); }
    QString usedText() const;
    QString validityText() const;
    bool expired() const { return _info.isExpired(_env.now()); }

Q_SIGNALS:
    void changed();
    // The store button: the plans page opens.
    void storeRequested();

public:
    Q_INVOKABLE void openStore() { Q_EMIT storeRequested(); }

private:
    SubscribeInfo _info;
};
