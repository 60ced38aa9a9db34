#include "velnor/providers/velnor_providers.h"

#include "common/text/version_compare.h"
#include "providers/global_state.h"
#include "velnor/api/velnor_api.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"

#include <string>

namespace {

using SubscribeValue = state::AsyncValue<std::optional<SubscribeInfo>>;

// A state that is one request of the backend client.
template <class T>
state::AsyncProvider<T> backendState(const char *name, QCoro::Task<T> (VelnorApi::*request)())
{
    return state::AsyncProvider<T>(name, state::Lifetime::autoDispose, [request](state::Ref ref) -> state::AsyncBuild<T> {
        return (ref.read(velnorApiProvider)->*request)();
    });
}

QCoro::Task<GuestConfig> loadGuestConfig(state::ProviderContainer &container)
{
    auto remote = container.future(velnorRemoteConfigProvider);
    co_await std::move(remote);
    auto request = container.read(velnorApiProvider)->getGuestConfig();
    co_return co_await std::move(request);
}

// The subscription token as the update check follows it: the token of the
// value the state carries (kept while it loads again), empty without one or
// after a failure, none while the first load runs.
std::optional<std::string> tokenOf(const SubscribeValue &value)
{
    if (const auto *carried = value.valueOrNull())
        return *carried ? (*carried)->token : std::string();
    if (value.isLoading())
        return std::nullopt;
    return std::string();
}

QCoro::Task<std::optional<AppVersionInfo>> checkForUpdate(state::Ref ref, std::optional<std::string> token)
{
    try {
        if (!token) {
            // The first load of the subscription; its end builds this state
            // again, so this run only goes on when nothing has replaced it.
            auto subscription = ref.container().future(velnorSubscribeProvider);
            const std::optional<SubscribeInfo> info = co_await std::move(subscription);
            if (!ref.mounted())
                co_return std::nullopt;
            token = info ? info->token : std::string();
        }
        if (token->empty())
            co_return std::nullopt;
        auto request = ref.read(velnorApiProvider)->getAppVersion(QString::fromStdString(*token));
        const std::optional<AppVersionInfo> offer = co_await std::move(request);
        if (!offer)
            co_return std::nullopt;
        if (compareVersions(QString::fromStdString(offer->windowsVersion), velnorRunningVersion()) <= 0)
            co_return std::nullopt;
        co_return offer;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

const state::AsyncProvider<std::vector<NoticeItem>> velnorNoticesProvider =
    backendState("velnorNoticesProvider", &VelnorApi::getNotices);
const state::AsyncProvider<std::vector<OrderItem>> velnorOrdersProvider =
    backendState("velnorOrdersProvider", &VelnorApi::getOrders);
const state::AsyncProvider<std::vector<PaymentMethod>> velnorPaymentMethodsProvider =
    backendState("velnorPaymentMethodsProvider", &VelnorApi::getPaymentMethods);
const state::AsyncProvider<std::vector<PlanItem>> velnorPlansProvider =
    backendState("velnorPlansProvider", &VelnorApi::getPlans);
const state::AsyncProvider<InviteData> velnorInviteProvider = backendState("velnorInviteProvider", &VelnorApi::getInvites);

const state::AsyncProvider<GuestConfig> velnorGuestConfigProvider(
    "velnorGuestConfigProvider", state::Lifetime::keepAlive,
    [](state::Ref ref) -> state::AsyncBuild<GuestConfig> { return loadGuestConfig(ref.container()); });

const state::AsyncProvider<std::optional<AppVersionInfo>> velnorAppUpdateProvider(
    "velnorAppUpdateProvider", state::Lifetime::keepAlive,
    [](state::Ref ref) -> state::AsyncBuild<std::optional<AppVersionInfo>> {
        std::optional<std::string> token;
        try {
            token = ref.watch(velnorSubscribeProvider, &tokenOf);
        } catch (...) {
            token = std::string();
        }
        return checkForUpdate(ref, std::move(token));
    });

QString velnorRunningVersion()
{
    const PackageInfo &package = globalState().packageInfo();
    QString version = QString::fromStdString(package.version);
    // Only a build number of digits joins the version: any other text (say,
    // the version again) would make every comparison fail, and no update
    // would ever be offered.
    const QString build = QString::fromStdString(package.buildNumber);
    bool numeric = !build.isEmpty();
    for (const QChar c : build)
        numeric = numeric && c.isDigit() && c.unicode() < 128;
    if (numeric)
        version += QLatin1Char('+') + build;
    return version;
}
