#pragma once
// The store: the plans that sell at least one period, one selectable card
// each (facts, lowest price, features or, on the selected card, the plain
// description), the first one selected until the user picks another, and
// "Next" to the checkout of the selected plan. Signed out, the welcome panel.

#include "providers/state/providers.h"
#include "velnor/models/account_records.h"
#include "velnor/models/store_records.h"
#include "velnor/screens/common/velnor_async_status.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class VelnorCheckoutPageModel;

namespace velnor {
std::vector<PlanItem> purchasablePlans(const std::vector<PlanItem> &plans);
// The picked plan when it is listed, else the first; none without plans.
std::optional<std::size_t> selectedPlanIndex(const std::vector<PlanItem> &plans, std::optional<std::int64_t> pickedId);
// "100 GB data · 3 devices · 200 Mbps".
QString planFacts(const PlanItem &plan);
} // namespace velnor

class VelnorPlansPageModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "welcome", "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The plans load again (a pull) while the last list stays shown.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    // {name, facts, priceText, features: [{text, supported}], description, selected} per plan.
    Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
public:
    explicit VelnorPlansPageModel(QObject *parent = nullptr);
    explicit VelnorPlansPageModel(VelnorScreenEnv env, QObject *parent = nullptr);
    ~VelnorPlansPageModel() override;

    QString title() const;
    QString status() const;
    QString error() const;
    bool refreshing() const { return velnor::asyncRefreshing(_plans); }
    QVariantList plans() const;
    bool canContinue() const { return _selected().has_value(); }
    std::vector<PlanItem> purchasable() const;

    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void retry();
    // The checkout of the selected plan (owned by the caller); null without one.
    Q_INVOKABLE VelnorCheckoutPageModel *makeCheckout();

Q_SIGNALS:
    void changed();

private:
    using PlansValue = state::AsyncValue<std::vector<PlanItem>>;
    using AuthValue = state::AsyncValue<std::optional<UserInfo>>;
    std::optional<std::size_t> _selected() const;

    std::optional<std::int64_t> _pickedId;
    PlansValue _plans;
    AuthValue _auth;
    state::ProviderSubscription<PlansValue> _plansSubscription;
    state::ProviderSubscription<AuthValue> _authSubscription;
};
