// The account and store pages of the gallery stand on fixed state: a state
// container whose account states hold made-up records (a signed-in user with
// an expired, nearly used-up plan, plans, payment methods, orders of every
// status and referral figures), a fixed "now" and the UTC+8 time zone. No
// request leaves the process: there is no backend address. Test tooling.
#include "gallery_account_fixture.h"

#include "l10n/messages_all.h"
#include "providers/state/container.h"
#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/models/account_records.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/common/velnor_screen_env.h"
#include "velnor/screens/payment/payment_wait_model.h"

#include <memory>

namespace {

// Turns JSON literals into account records through the models' own fromJson, then hands them to
// the screens as provider overrides. The installer collects them in one container and points the
// shared VelnorScreenEnv at it, together with a fixed clock and time zone. The gallery runs the
// installer before it creates the page, and the payment wait model, made later, is given that same
// environment. Order dates and the plan's expiry are offsets from this constant, so they move with
// it.
constexpr std::int64_t galleryNow = 1741305600; // 2025-03-07 08:00 at UTC+8

// Plan 2 is the one the subscription and the orders refer to by id, so its id and name should stay
// in step with theirs.
std::vector<PlanItem> galleryPlans()
{
    // The plans differ in which fields they have: content is a JSON list in a string for plan 1,
    // HTML for plan 2 and absent from the others. Plan 3 has only a one-time price and plan 4 only
    // a reset price.
    const Json plans = Json::array({
        Json{{"id", 1},
             {"name", "Lite 轻享"},
             {"transfer_enable", 100},
             {"device_limit", 3},
             {"speed_limit", 200},
             {"month_price", 1500},
             {"quarter_price", 3900},
             {"year_price", 13800},
             {"content", R"([{"feature":"All regions 全部地区","support":true},{"feature":"Streaming unlock","support":true},{"feature":"Dedicated IP 独享 IP","support":false}])"}},
        Json{{"id", 2},
             {"name", "Pro 专业版"},
             {"transfer_enable", 500},
             {"device_limit", 6},
             {"month_price", 2990},
             {"half_year_price", 15900},
             {"year_price", 28800},
             {"reset_price", 990},
             {"content", "<p>Priority routes &amp; <b>support</b></p><p>优先线路与客服</p>"}},
        Json{{"id", 3}, {"name", "Traffic pack 流量包"}, {"transfer_enable", 50}, {"onetime_price", 1200}},
        Json{{"id", 4}, {"name", "Hidden (reset only)"}, {"transfer_enable", 10}, {"reset_price", 500}},
    });
    std::vector<PlanItem> made;
    for (const Json &plan : plans)
        made.push_back(PlanItem::fromJson(plan));
    return made;
}

std::vector<PaymentMethod> galleryMethods()
{
    // One method carries both a percentage and a fixed fee, the other neither, so checkout can be
    // seen with and without fee fields.
    return {PaymentMethod::fromJson(Json{{"id", 5}, {"name", "Alipay 支付宝"}, {"payment", "alipay"},
                                         {"handling_fee_percent", 3}, {"handling_fee_fixed", 100}}),
            PaymentMethod::fromJson(Json{{"id", 6}, {"name", "USDT (TRC20)"}, {"payment", "crypto"}})};
}

std::vector<OrderItem> galleryOrders()
{
    std::vector<OrderItem> made;
    // The position in this list also drives the variations below, through n: reordering the
    // statuses changes which order lacks a plan or has the unusual period.
    const int statuses[] = {0, 1, 2, 3, 4, 7};
    // The first order is an hour old and each later one nine days older, so the sixth lies 45 days
    // and an hour before galleryNow.
    std::int64_t at = galleryNow - 3600;
    int n = 0;
    for (const int status : statuses) {
        // Ids run from 40 to 45 and amounts from 2990 to 7990. The number's last four digits grow
        // by 37 per order, from 1000 to 1185, while its date prefix stays the same whatever
        // created_at says.
        Json order{{"id", 40 + n},
                   {"trade_no", "2025030708" + std::to_string(1000 + n * 37)},
                   {"period", n == 4 ? "custom_key" : "month_price"},
                   {"status", status},
                   {"total_amount", 2990 + n * 1000},
                   {"created_at", at}};
        // The third order gets no plan key at all, which shows how the page treats an order
        // without its plan.
        if (n != 2)
            order["plan"] = Json{{"id", 2}, {"name", n == 1 ? "Lite 轻享" : "Pro 专业版"}, {"transfer_enable", 500}};
        made.push_back(OrderItem::fromJson(order));
        at -= 86400 * 9;
        ++n;
    }
    return made;
}

} // namespace

// The match is exact and case-sensitive. The gallery installs this fixture only for names listed
// here, so a new account page must be added both here and in the gallery's own page table.
bool isAccountGalleryPage(const QString &page)
{
    static const QStringList pages = {QStringLiteral("welcome"),  QStringLiteral("signin"),
                                      QStringLiteral("register"), QStringLiteral("resetpassword"),
                                      QStringLiteral("plans"),    QStringLiteral("checkout"),
                                      QStringLiteral("paymentwait"), QStringLiteral("orders"),
                                      QStringLiteral("referrals"), QStringLiteral("account"),
                                      QStringLiteral("routes")};
    return pages.contains(page);
}

// Call it before the page's QML is created. In the subscription, u is 5 GiB and d is 181 half-GiB
// steps, or 90.5 GiB, which together give the 95.5 used.
void installAccountGalleryFixture(const QString &page, const QString &locale)
{
    if (!locale.isEmpty())
        setCurrentLocaleName(locale);
    // These outlive the call because the overrides and the environment keep plain pointers to
    // them.
    static std::unique_ptr<VelnorConfig> config;
    static std::unique_ptr<VelnorApi> api;
    static std::unique_ptr<state::ProviderContainer> container;
    // No backend address: a request the pages make fails at once, without
    // leaving the process, with the client's "no server route" message.
    config = std::make_unique<VelnorConfig>();
    // The client is built on the config object, so the config has to exist first.
    api = std::make_unique<VelnorApi>(*config);

    const bool signedOut = page == QLatin1String("welcome") || page == QLatin1String("signin") ||
                           page == QLatin1String("register") || page == QLatin1String("resetpassword");
    // Stays empty on the four signed-out pages, which is how the auth provider reports that nobody
    // is signed in. Otherwise the account was created exactly 365 days before galleryNow.
    std::optional<UserInfo> user;
    if (!signedOut)
        user = UserInfo::fromJson(Json{{"email", "lin.wei@example.com"}, {"created_at", 1709769600}});
    // Nearly used up (95.5 of 100 GB) and expired three days ago.
    SubscribeInfo subscription = SubscribeInfo::fromJson(
        Json{{"plan_id", 2},
             {"token", "gallery"},
             {"expired_at", galleryNow - 3 * 86400},
             {"u", std::int64_t(5) << 30},
             {"d", std::int64_t(181) << 29},
             {"transfer_enable", std::int64_t(100) << 30},
             {"plan", Json{{"id", 2}, {"name", "Pro 专业版"}, {"transfer_enable", 100}}}},
        "https://api.example.com");
    // The stat figures are a bare array without keys, so their order must be kept.
    InviteData invite = InviteData::fromJson(
        Json{{"codes", Json::array({Json{{"code", "VELNOR8K2"}, {"pv", 128}, {"created_at", 1738368000}},
                                    Json{{"code", "SPRING25"}, {"pv", 7}, {"created_at", 1740960000}}})},
             {"stat", Json::array({12, 36800, 4500, 20, 21300})}});
    GuestConfig guest = GuestConfig::fromJson(Json{{"app_url", "https://www.example.com/"}});

    // Only the user depends on the page: the signed-out pages get the same subscription, orders
    // and invite data as the others.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        velnorConfigProvider.overrideWithValue(config.get()),
        velnorApiProvider.overrideWithValue(api.get()),
        velnorRemoteConfigProvider.overrideWithValue(std::nullopt),
        velnorAuthProvider.overrideWithValue(user),
        velnorSubscribeProvider.overrideWithValue(std::optional<SubscribeInfo>(subscription)),
        velnorPlansProvider.overrideWithValue(galleryPlans()),
        velnorPaymentMethodsProvider.overrideWithValue(galleryMethods()),
        velnorOrdersProvider.overrideWithValue(galleryOrders()),
        velnorInviteProvider.overrideWithValue(invite),
        velnorGuestConfigProvider.overrideWithValue(guest),
    });
    VelnorScreenEnv &env = VelnorScreenEnv::app();
    env.container = container.get();
    // A constant clock keeps texts that depend on the current time the same from one screenshot to
    // the next.
    env.nowSeconds = [] { return galleryNow; };
    // An offset of 28800 seconds, independent of the machine's own zone and without daylight
    // saving.
    env.timeZone = QTimeZone(8 * 3600);
}

// Install the fixture first, since the model is given the shared environment. The order number
// appears both as an argument and in the address and should match in the two; it is not one of the
// numbers made in galleryOrders.
QObject *makeGalleryPaymentWait(QObject *parent)
{
    return new VelnorPaymentWaitModel(VelnorScreenEnv::app(), QStringLiteral("2025030708100"),
                                      QStringLiteral("https://pay.example.com/checkout?order=2025030708100"), parent);
}
