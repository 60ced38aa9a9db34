/*
 * Turns the loaded plans and the sign-in state into the rows, selection and status of the store
 * page. Two subscriptions copy the latest provider values into _plans and _auth and emit
 * changed(), after which the getters compute their answers afresh from those copies. Rows, pick()
 * and makeCheckout() all work on the same filtered list, so an index means the same plan in each
 * of them. The selection is kept as a plan id, not as a position.
 */
#include "velnor/screens/plans/plans_page_model.h"

#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/screens/checkout/checkout_page_model.h"
#include "velnor/screens/common/velnor_format.h"

#include <QStringList>
#include <QVariantMap>

namespace velnor {

// Keeps the backend's order, so position 0, the default selection, is the first plan that has a
// period to sell.
std::vector<PlanItem> purchasablePlans(const std::vector<PlanItem> &plans)
{
    std::vector<PlanItem> listed;
    for (const PlanItem &plan : plans)
        if (!plan.availablePeriods().empty())
            listed.push_back(plan);
    return listed;
}

// The index refers to `plans` as passed in, so callers must use it on that same list. With ids 4,
// 7 and 9, a picked 7 gives 1, while a picked 8 or no pick gives 0.
std::optional<std::size_t> selectedPlanIndex(const std::vector<PlanItem> &plans, std::optional<std::int64_t> pickedId)
{
    if (plans.empty())
        return std::nullopt;
    if (pickedId)
        for (std::size_t i = 0; i < plans.size(); ++i)
            if (plans[i].id == *pickedId)
                return i;
    return 0;
}

QString planFacts(const PlanItem &plan)
{
    QStringList facts{QString::number(plan.transferEnable) + tr(QStringLiteral(" GB 流量"), QStringLiteral(" GB data"))};
    // An absent limit and a limit of 0 are both left out. A plan with 100 GB, 3 devices and no
    // speed limit reads "100 GB data · 3 devices".
    if (plan.deviceLimit.value_or(0) > 0)
        facts.append(QString::number(*plan.deviceLimit) + tr(QStringLiteral(" 台设备"), QStringLiteral(" devices")));
    if (plan.speedLimit.value_or(0) > 0)
        facts.append(QString::number(*plan.speedLimit) + QStringLiteral(" Mbps"));
    return facts.join(QStringLiteral(" · "));
}

} // namespace velnor

VelnorPlansPageModel::VelnorPlansPageModel(QObject *parent) : VelnorPlansPageModel(VelnorScreenEnv::app(), parent) {}

VelnorPlansPageModel::VelnorPlansPageModel(VelnorScreenEnv env, QObject *parent) : VelnorViewModel(std::move(env), parent)
{
    // Without a container nothing is subscribed, and both values keep their initial state.
    if (!_env.container)
        return;
    _authSubscription = _env.container->listen(
        velnorAuthProvider,
        [this](const AuthValue *, const AuthValue &next) {
            _auth = next;
            Q_EMIT changed();
        },
        true);
    _plansSubscription = _env.container->listen(
        velnorPlansProvider,
        [this](const PlansValue *, const PlansValue &next) {
            _plans = next;
            Q_EMIT changed();
        },
        true);
}

VelnorPlansPageModel::~VelnorPlansPageModel() = default;

QString VelnorPlansPageModel::title() const { return velnor::tr(QStringLiteral("选择订阅"), QStringLiteral("Choose a plan")); }

QString VelnorPlansPageModel::status() const
{
    const auto *user = _auth.valueOrNull();
    // The welcome panel needs a settled sign-in state without a user. While that state is loading
    // or has failed, the status of the plans is shown instead. A null pointer and an empty
    // optional both mean no user.
    if (!(user && *user) && !_auth.isLoading() && !_auth.hasError())
        return QStringLiteral("welcome");
    return velnor::asyncStatus(_plans);
}

QString VelnorPlansPageModel::error() const
{
    return _plans.hasError() ? velnor::errorText(_plans.error()) : QString();
}

std::vector<PlanItem> VelnorPlansPageModel::purchasable() const
{
    const auto *plans = _plans.valueOrNull();
    return plans ? velnor::purchasablePlans(*plans) : std::vector<PlanItem>();
}

std::optional<std::size_t> VelnorPlansPageModel::_selected() const
{
    return velnor::selectedPlanIndex(purchasable(), _pickedId);
}

QVariantList VelnorPlansPageModel::plans() const
{
    const std::vector<PlanItem> listed = purchasable();
    const std::optional<std::size_t> selected = velnor::selectedPlanIndex(listed, _pickedId);
    QVariantList rows;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const PlanItem &plan = listed[i];
        const std::optional<std::vector<PlanFeature>> features = plan.features();
        QVariantList featureRows;
        if (features)
            for (const PlanFeature &feature : *features)
                featureRows.append(QVariantMap{{QStringLiteral("text"), QString::fromStdString(feature.feature)},
                                               {QStringLiteral("supported"), feature.support}});
        QString description;
        // The description fills in only where the plan has no feature list at all; an empty list
        // suppresses it too. `selected == i` compares an optional with a number, so it is false
        // when nothing is selected.
        if (!features && selected == i && plan.content)
            description = velnor::plainText(QString::fromStdString(*plan.content));
        const std::optional<std::int64_t> lowest = plan.lowestPrice();
        rows.append(QVariantMap{
            {QStringLiteral("name"), QString::fromStdString(plan.name)},
            {QStringLiteral("facts"), velnor::planFacts(plan)},
            {QStringLiteral("priceText"), lowest ? velnor::formatMoney(*lowest) : QString()},
            {QStringLiteral("priceSuffix"), velnor::tr(QStringLiteral("起"), QStringLiteral("from"))},
            {QStringLiteral("features"), featureRows},
            {QStringLiteral("description"), description},
            {QStringLiteral("selected"), selected == i},
        });
    }
    return rows;
}

void VelnorPlansPageModel::pick(int index)
{
    const std::vector<PlanItem> listed = purchasable();
    if (index < 0 || static_cast<std::size_t>(index) >= listed.size())
        return;
    // Storing the id lets the choice survive a reload that reorders the plans. The index counts
    // only listed plans: if the first of three has no period, pick(1) takes the third.
    _pickedId = listed[static_cast<std::size_t>(index)].id;
    Q_EMIT changed();
}

void VelnorPlansPageModel::retry()
{
    // Only starts the reload; the new state arrives through the subscription made in the
    // constructor.
    _env.requireContainer().invalidate(velnorPlansProvider);
}

VelnorCheckoutPageModel *VelnorPlansPageModel::makeCheckout()
{
    // Applies the same filter and selection as canContinue(), so null is returned just when
    // canContinue() is false.
    const std::vector<PlanItem> listed = purchasable();
    const std::optional<std::size_t> selected = velnor::selectedPlanIndex(listed, _pickedId);
    if (!selected)
        return nullptr;
    return new VelnorCheckoutPageModel(_env, listed[*selected]);
}
