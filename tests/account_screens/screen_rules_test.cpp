// The account and store screens' rules without a window and without a
// backend: texts, checks and figures over tables, in both languages, with
// dates in a fixed time zone and "now" handed in.
#include "l10n/messages_all.h"
#include "velnor/api/velnor_api_exception.h"
#include "velnor/screens/account/subscription_card_model.h"
#include "velnor/screens/checkout/checkout_page_model.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/common/velnor_texts.h"
#include "velnor/screens/invite/invite_page_model.h"
#include "velnor/screens/login/login_form_model.h"
#include "velnor/screens/login/route_selector_model.h"
#include "velnor/screens/orders/orders_page_model.h"
#include "velnor/screens/plans/plans_page_model.h"
#include "velnor/screens/register/register_page_model.h"
#include "velnor/screens/reset_password/forget_password_page_model.h"
#include "velnor/screens/welcome/welcome_panel_model.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// UTC+8 without daylight saving: the day changes at 16:00 UTC.
const QTimeZone beijing(8 * 3600);
// 2025-03-07 00:00:00 UTC.
constexpr std::int64_t march7 = 1741305600;

// The locale is shared by the whole process. Each test starts in English, and the reset afterwards
// keeps a test that switched to Chinese from changing the texts of the next one.
class ScreenRules : public ::testing::Test {
protected:
    void SetUp() override { setCurrentLocaleName(QStringLiteral("en_US")); }
    void TearDown() override { l10n_testing::resetLocaleState(); }
};

TEST_F(ScreenRules, DatesAreWrittenInTheGivenZoneAndNothingBeforeTheEpochIsADate)
{
    EXPECT_EQ(velnor::formatDate(march7, beijing), "2025-03-07");
    // Nine hours before midnight UTC is 15:00 on the 6th, which is 23:00 in UTC+8. Seven hours
    // before is 17:00 UTC and already 01:00 on the 7th there, so the two cases lie on either side
    // of the local day change.
    EXPECT_EQ(velnor::formatDate(march7 - 9 * 3600, beijing), "2025-03-06") << "23:00 in UTC+8";
    EXPECT_EQ(velnor::formatDate(march7 - 9 * 3600, QTimeZone::utc()), "2025-03-06");
    EXPECT_EQ(velnor::formatDate(march7 - 7 * 3600, beijing), "2025-03-07") << "01:00 in UTC+8";
    // Midnight UTC is 08:00 in UTC+8, and 65 minutes more give 09:05. A formatter that used the
    // machine's own zone would fail here on most settings.
    EXPECT_EQ(velnor::formatDateTime(march7 + 65 * 60, beijing), "2025-03-07 09:05");
    EXPECT_EQ(velnor::formatDateTime(59, QTimeZone::utc()), "1970-01-01 00:00") << "seconds are never shown";
    // A missing time, zero and a negative time are treated alike and shown as a dash, so a zero
    // from the backend does not turn up as a day in 1970.
    for (const std::optional<std::int64_t> none : {std::optional<std::int64_t>(), std::optional<std::int64_t>(0),
                                                   std::optional<std::int64_t>(-5)})
        EXPECT_EQ(velnor::formatDate(none, beijing), "-");
    EXPECT_EQ(velnor::formatDateTime(0, beijing), "-");
    EXPECT_EQ(velnor::formatDateTime(-1, beijing), "-");
}

TEST_F(ScreenRules, MoneyAndTrafficTexts)
{
    // Amounts are whole cents. The cases cover the padding of small amounts, where 5 becomes 0.05,
    // and large ones, which get no thousands separator.
    const std::vector<std::pair<std::int64_t, const char *>> money{
        {1990, "¥19.90"}, {0, "¥0.00"}, {123450, "¥1234.50"}, {5, "¥0.05"}, {100, "¥1.00"}, {100000000, "¥1000000.00"}};
    for (const auto &[cents, text] : money)
        EXPECT_EQ(velnor::formatMoney(cents), QString::fromUtf8(text)) << cents;
    const std::int64_t tb = 1LL << 40;
    // The units step by 1024, so 1023 is still bytes and 1536 is 1.5KB. TB is the largest unit,
    // which is why 5120 of them stay 5120TB, and a fraction of zero is left out.
    const std::vector<std::pair<std::int64_t, const char *>> traffic{
        {0, "0B"},          {1023, "1023B"},        {1024, "1KB"},           {1536, "1.5KB"},
        {1LL << 30, "1GB"}, {tb * 1024, "1024TB"}, {tb * 5120, "5120TB"}, {(1LL << 30) * 3 / 2, "1.5GB"}};
    for (const auto &[bytes, text] : traffic)
        EXPECT_EQ(velnor::formatTraffic(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(ScreenRules, ErrorTextDropsOnlyTheFirstPrefix)
{
    // Just one leading prefix is removed, so a text that carries it twice keeps the second. A text
    // without it passes through unchanged.
    EXPECT_EQ(velnor::errorText(QStringLiteral("Exception: Exception: twice")), "Exception: twice");
    EXPECT_EQ(velnor::errorText(QStringLiteral("plain")), "plain");
    EXPECT_EQ(velnor::errorText(std::make_exception_ptr(VelnorApiException(QStringLiteral("Server busy")))),
              "Server busy");
    // The prefix is removed from the message of an ordinary exception too, not just from plain
    // strings.
    EXPECT_EQ(velnor::errorText(std::make_exception_ptr(std::runtime_error("Exception: boom"))), "boom");
}

TEST_F(ScreenRules, PlainTextOfTheBackendsHtml)
{
    // Tags match in either case, a line break or the end of a block starts a new line, and longer
    // runs of breaks shrink to one blank line. Entities are decoded once: the doubly escaped case
    // gives "&lt;b&gt;" and not a tag. The script case loses its tags but keeps its content as
    // ordinary text. Outer blanks are trimmed, and a missing text gives an empty one.
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {std::nullopt, ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("a<br><br/><BR /><br>b"), "a\n\nb"},
        {QStringLiteral("<p>x</p><p>y</p>"), "x\ny"},
        {QStringLiteral("<ul><li>1</li><LI>2< /li></ul>"), "1\n2"},
        {QStringLiteral("<h2>Title</h2>text</div>"), "Title\ntext"},
        {QStringLiteral("&amp;lt;b&amp;gt;"), "&lt;b&gt;"},
        {QStringLiteral("  <b>Hi</b>&nbsp;&quot;you&quot; &#39;n&#39; &lt;3\n\n\n\nok \n"), "Hi \"you\" 'n' <3\n\nok"},
        {QStringLiteral("<script>alert(1)</script>"), "alert(1)"},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(velnor::plainText(html), text) << html.value_or(QStringLiteral("(none)")).toStdString();
}

TEST_F(ScreenRules, OnlyAbsoluteWebAddressesWithAHostGoToTheBrowser)
{
    const std::vector<std::pair<const char *, bool>> cases{
        {"https://pay.example.com/checkout/T1?x=1", true},
        {"http://pay.example.com", true},
        {"HTTPS://PAY.EXAMPLE.COM/", true},
        {"httpfoo", false},
        {"http_code_123", false},
        {"http:/pay.example.com", false},
        {"http://", false},
        {"https:///path", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"weixin://wxpay/bizpayurl?pr=abc", false},
        {"http://exa mple.com", false},
        {"", false},
    };
    for (const auto &[address, web] : cases)
        EXPECT_EQ(velnor::isWebAddress(QString::fromUtf8(address)), web) << address;
}

TEST_F(ScreenRules, EmailChecks)
{
    // A null message means that the address is accepted. The cases ask for something before and
    // after a single @, a dot in the domain and no blanks anywhere, while a plus sign and a longer
    // domain are fine.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"", "Enter your email address"},
        {"bo@example", "Enter a valid email address"},
        {"b o@example.com", "Enter a valid email address"},
        {"bo@@example.com", "Enter a valid email address"},
        // Blanks beyond ASCII: a no-break space, an em space.
        {"b\u00a0o@example.com", "Enter a valid email address"},
        {"bo@exa\u2003mple.com", "Enter a valid email address"},
        {"bo@example.com", nullptr},
        {"bo+tag@mail.example.co", nullptr},
    };
    for (const auto &[email, message] : cases) {
        // An accepted address gives no text, so both sides are mapped to the same placeholder and
        // can be compared as strings.
        const std::optional<QString> result = velnor::validateEmail(QString::fromUtf8(email));
        EXPECT_EQ(result.value_or(QStringLiteral("(none)")), message ? QString::fromUtf8(message) : "(none)") << email;
    }
    // The locale is looked up at each call, so the switch shows in the very next message.
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(velnor::validateEmail(QString()), QStringLiteral("请输入邮箱地址"));
    EXPECT_TRUE(VelnorTextSource().chinese());
}

// A route shows its address's host; an address that names none shows an
// empty line, and a text that is no address at all shows as it is.
TEST_F(ScreenRules, ARouteShowsItsHost)
{
    const std::vector<std::pair<const char *, const char *>> cases{
        {"https://api.example.com/", "api.example.com"},
        {"http://127.0.0.1:8080/base", "127.0.0.1"},
        {"api.example.com", ""},
        {"http://[::1", "http://[::1"},
    };
    for (const auto &[candidate, host] : cases)
        EXPECT_EQ(VelnorRouteSelectorModel::routeHost(QString::fromUtf8(candidate)), QString::fromUtf8(host)) << candidate;
}

TEST_F(ScreenRules, TheDomainListNamesEveryEntryInEitherLanguage)
{
    GuestConfig guest;
    guest.emailWhitelistSuffix = {"example.com", "mail.test"};
    // The part after the @ must equal an entry exactly. A subdomain, another letter case and a
    // longer domain that merely begins with an entry are all refused.
    const std::vector<std::pair<const char *, bool>> cases{
        {"bo@example.com", true},   {"bo@mail.test", true},       {"bo@other.org", false},
        {"bo@sub.example.com", false}, {"bo@EXAMPLE.com", false}, {"bo@example.com.cn", false},
    };
    for (const auto &[email, allowed] : cases)
        EXPECT_EQ(!velnor::validateRegisterEmail(QString::fromUtf8(email), guest).has_value(), allowed) << email;
    EXPECT_EQ(velnor::validateRegisterEmail(QStringLiteral("bo@other.org"), guest),
              QStringLiteral("Only these email domains are allowed: example.com, mail.test"));
    // As long as no configuration has arrived there is no list to check against, so a well-formed
    // address passes.
    EXPECT_FALSE(velnor::validateRegisterEmail(QStringLiteral("bo@other.org"), std::nullopt)) << "no configuration yet";
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    // The entries are joined by the separator of the language: a comma and a blank in English, an
    // enumeration comma in Chinese.
    EXPECT_EQ(velnor::validateRegisterEmail(QStringLiteral("bo@other.org"), guest),
              QStringLiteral("仅支持以下邮箱后缀：example.com、mail.test"));
}

TEST_F(ScreenRules, RegistrationAndResetChecksComeInTheirOrder)
{
    // This configuration asks for both an email code and an invite code. Cases without a
    // configuration need neither.
    GuestConfig strict;
    strict.isEmailVerify = true;
    strict.isInviteForce = true;
    struct Case {
        velnor::RegisterFields fields;
        std::optional<GuestConfig> guest;
        const char *message;
    };
    const QString pw = QStringLiteral("12345678");
    // The fields are the address, code, password, confirmation and invite code. The first row is
    // wrong in several places and must report the address first. Blanks count in passwords: "1234
    // 67 " reaches eight characters, and one extra blank in the confirmation is a mismatch. A code
    // or invite code made of blanks counts as missing.
    const std::vector<Case> cases{
        {{"bad", "", "1", "2", ""}, std::nullopt, "Enter a valid email address"},
        {{" bo@example.com ", "", pw, pw, ""}, std::nullopt, nullptr},
        {{"bo@example.com", " ", pw, pw, "X"}, strict, "Enter the email verification code"},
        {{"bo@example.com", "", "1234567", "1234567", ""}, std::nullopt, "Password must be at least 8 characters"},
        {{"bo@example.com", "", "1234 67 ", "1234 67 ", ""}, std::nullopt, nullptr},
        {{"bo@example.com", "", pw, pw + " ", ""}, std::nullopt, "Passwords don't match"},
        {{"bo@example.com", "123456", pw, pw, "  "}, strict, "Enter an invite code"},
        {{"bo@example.com", "123456", pw, pw, "INV"}, strict, nullptr},
    };
    for (const Case &item : cases) {
        const std::optional<QString> result = velnor::validateRegister(item.fields, item.guest);
        EXPECT_EQ(result.value_or(QStringLiteral("(none)")), item.message ? QString::fromUtf8(item.message) : "(none)")
            << item.fields.email.toStdString() << " / " << item.fields.password.toStdString();
    }

    // A reset takes no configuration and asks for the code every time. Two equal but short
    // passwords report the length, and the mismatch is reported for passwords that are long
    // enough.
    const std::vector<std::pair<velnor::ResetFields, const char *>> resets{
        {{"", "1", pw, pw}, "Enter your email address"},
        {{"bo@example.com", " ", pw, pw}, "Enter the email verification code"},
        {{"bo@example.com", "1", "short", "short"}, "Password must be at least 8 characters"},
        {{"bo@example.com", "1", pw, "other123"}, "Passwords don't match"},
        {{"bo@example.com", "1", pw, pw}, nullptr},
    };
    for (const auto &[fields, message] : resets)
        EXPECT_EQ(velnor::validateReset(fields).value_or(QStringLiteral("(none)")),
                  message ? QString::fromUtf8(message) : "(none)");
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(velnor::validateReset({"bo@example.com", "1", "short", "short"}), QStringLiteral("密码长度不能少于 8 位"));
}

// The label is filled with the key, because the comparison below depends on the key and the price
// alone.
PlanPeriod period(const char *key, std::int64_t price)
{
    return PlanPeriod{QString::fromUtf8(key), key, price};
}

TEST_F(ScreenRules, BestValueIsTheLowestPricePerMonthAndTiesKeepTheShorterPeriod)
{
    struct Case {
        std::vector<PlanPeriod> periods;
        std::optional<std::size_t> best;
    };
    // Prices are compared per month: 1000, 2700 / 3 = 900 and 9600 / 12 = 800 make the year best.
    // In the second case 2400 / 3 and 4800 / 6 are both 800, and the earlier, shorter period wins.
    // One-time and reset prices take no part, and with a single comparable period left nothing is
    // marked. A price of 0 is a valid lowest price.
    const std::vector<Case> cases{
        {{period("month_price", 1000), period("quarter_price", 2700), period("year_price", 9600)}, 2},
        {{period("quarter_price", 2400), period("half_year_price", 4800)}, 0},
        {{period("month_price", 1000)}, std::nullopt},
        {{period("month_price", 100), period("onetime_price", 1), period("reset_price", 1)}, std::nullopt},
        {{period("quarter_price", 3000), period("year_price", 9600), period("reset_price", 1)}, 1},
        {{period("year_price", 0), period("three_year_price", 100)}, 0},
    };
    for (const Case &item : cases)
        EXPECT_EQ(velnor::bestValueIndex(item.periods), item.best) << item.periods.size();
}

TEST_F(ScreenRules, TheTrafficResetIsOfferedOnlyForTheHeldPlan)
{
    PlanItem plan;
    plan.id = 7;
    plan.monthPrice = 1000;
    plan.resetPrice = 300;
    SubscribeInfo held;
    held.planId = 7;
    SubscribeInfo other;
    other.planId = 8;

    // The plan has one monthly price, so the list has one entry without the reset and two with it.
    // The reset goes last, behind the regular periods.
    const std::vector<PlanPeriod> withReset = velnor::checkoutPeriods(plan, held);
    ASSERT_EQ(withReset.size(), 2u);
    EXPECT_EQ(withReset.back(), (PlanPeriod{QStringLiteral("Traffic reset"), "reset_price", 300}));
    EXPECT_EQ(velnor::checkoutPeriods(plan, other).size(), 1u);
    // Without a known subscription the reset is not offered, the same as for a user who holds
    // another plan.
    EXPECT_EQ(velnor::checkoutPeriods(plan, std::nullopt).size(), 1u);
    // Holding the plan is not enough: a plan without a reset price gives no reset entry.
    plan.resetPrice.reset();
    EXPECT_EQ(velnor::checkoutPeriods(plan, held).size(), 1u);
    plan.resetPrice = 300;
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(velnor::checkoutPeriods(plan, held).back().label, QStringLiteral("流量重置包"));
}

TEST_F(ScreenRules, CheckoutFigures)
{
    // Type 1 takes its value as a fixed amount in cents and type 2 as a percentage, as the
    // expected discounts below show.
    const auto coupon = [](std::int64_t type, std::int64_t value) {
        CouponInfo info;
        info.name = "Spring";
        info.code = "SPRING";
        info.type = type;
        info.value = value;
        return std::optional<CouponInfo>(info);
    };
    // Either part of the fee may be missing. A missing part adds nothing, just like a zero.
    const auto method = [](std::optional<std::int64_t> percent, std::optional<std::int64_t> fixed) {
        PaymentMethod info;
        info.id = 1;
        info.handlingFeePercent = percent;
        info.handlingFeeFixed = fixed;
        return std::optional<PaymentMethod>(info);
    };
    struct Case {
        std::int64_t price;
        std::optional<CouponInfo> coupon;
        std::optional<PaymentMethod> method;
        std::int64_t discount, fee, toPay;
    };
    // Discounts round to the nearest cent: 15% of 999 is 149.85 and becomes 150, and 15% of 10 is
    // 1.5 and becomes 2. A discount stops at the price, so 5000 off 3000 is 3000, and the fixed
    // fee of 100 is still due. The percentage fee is taken after the discount: 10000 - 1000 =
    // 9000, 3% of it is 270, plus 100 is 370, and 9370 is to be paid.
    const std::vector<Case> cases{
        {999, coupon(2, 15), std::nullopt, 150, 0, 849},
        {10, coupon(2, 15), std::nullopt, 2, 0, 8},
        {3000, coupon(1, 5000), method(std::nullopt, 100), 3000, 100, 100},
        {10000, coupon(1, 1000), method(3, 100), 1000, 370, 9370},
        {1000, std::nullopt, method(0, 0), 0, 0, 1000},
        {1000, coupon(2, 150), std::nullopt, 1000, 0, 0},
        {0, std::nullopt, std::nullopt, 0, 0, 0},
    };
    for (const Case &item : cases) {
        const velnor::CheckoutFigures figures = velnor::checkoutFigures(item.price, item.coupon, item.method);
        EXPECT_EQ(figures.price, item.price);
        EXPECT_EQ(figures.discount, item.discount) << item.price;
        EXPECT_EQ(figures.fee, item.fee) << item.price;
        EXPECT_EQ(figures.toPay, item.toPay) << item.price;
    }
    EXPECT_EQ(velnor::methodFeeText(*method(3, 100)), "Fee 3% + ¥1.00");
    EXPECT_EQ(velnor::methodFeeText(*method(std::nullopt, 100)), "Fee ¥1.00");
    // A zero percentage and a missing fixed part leave no fee to mention, so the text is empty.
    EXPECT_EQ(velnor::methodFeeText(*method(0, std::nullopt)), "");
    // The amount shown is the discount already worked out, 150 cents, and not the coupon's own
    // value of 15.
    EXPECT_EQ(velnor::couponHelpText(coupon(2, 15), 150), "Applied \"Spring\", ¥1.50 off");
    EXPECT_EQ(velnor::couponHelpText(std::nullopt, 0), "A valid coupon is applied automatically when you order.");
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(velnor::couponHelpText(coupon(2, 15), 150), QStringLiteral("已使用「Spring」，立减 ¥1.50"));
    EXPECT_EQ(velnor::methodFeeText(*method(3, 100)), QStringLiteral("手续费 3% + ¥1.00"));
}

TEST_F(ScreenRules, ValidityTextsCountWholeDaysTowardZero)
{
    const std::int64_t now = march7;
    // The plan and the expiry are the arguments, and the other figures stay the same in all cases,
    // so differences in the text come from the expiry alone.
    const auto subscription = [](std::optional<std::int64_t> planId, std::optional<std::int64_t> expiredAt) {
        SubscribeInfo info;
        info.planId = planId;
        info.expiredAt = expiredAt;
        info.transferEnable = 1000;
        info.u = 600;
        info.d = 400;
        return info;
    };
    struct Case {
        SubscribeInfo info;
        const char *text;
    };
    // The date follows the zone, while the days left are whole spans of 86400 seconds. In 23 hours
    // it is 07:00 on the 8th in UTC+8, yet 0 days are left. Ten days and 86399 seconds still count
    // as 10. A missing or zero expiry means that the plan does not run out, and one second in the
    // past is already expired.
    const std::vector<Case> cases{
        {subscription(1, std::nullopt), "No expiry"},
        {subscription(1, 0), "No expiry"},
        {subscription(1, now - 1), "Expired, please renew"},
        {subscription(1, now + 30 * 3600), "Expires 2025-03-08 · 1 days left"},
        {subscription(1, now + 5 * 3600), "Expires 2025-03-07 · 0 days left"},
        {subscription(1, now + 23 * 3600), "Expires 2025-03-08 · 0 days left"},
        {subscription(1, now + 10 * 86400 + 86399), "Expires 2025-03-18 · 10 days left"},
    };
    for (const Case &item : cases)
        EXPECT_EQ(velnor::validityText(item.info, now, beijing), QString::fromUtf8(item.text))
            << item.info.expiredAt.value_or(-1);
    EXPECT_EQ(velnor::daysLeft(now + 30 * 3600, now), 1);
    EXPECT_EQ(velnor::daysLeft(now + 5 * 3600, now), 0);
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(velnor::validityText(subscription(1, now + 30 * 3600), now, beijing),
              QStringLiteral("2025-03-08 到期 · 剩余 1 天"));
    EXPECT_EQ(velnor::validityText(subscription(1, std::nullopt), now, beijing), QStringLiteral("长期有效"));
}

TEST_F(ScreenRules, TheErrorColourStartsAboveNinetyPercent)
{
    struct Case {
        std::int64_t total, up, down;
        bool high;
    };
    // The limit itself does not count as high: 900 of 1000 is fine and 901 is not. For 1000000007
    // the limit is 900000006.3, so 900000006 stays below it and 900000007 goes above, which an
    // imprecise calculation could miss. A total of 0 gives false, and use beyond the total is
    // high.
    const std::vector<Case> cases{
        {1000, 900, 0, false},
        {1000, 450, 451, true},
        {10, 9, 0, false},
        {1000000007, 900000000, 6, false},
        {1000000007, 900000000, 7, true},
        {0, 5, 5, false},
        {1000, 2000, 0, true},
    };
    for (const Case &item : cases) {
        SubscribeInfo info;
        info.transferEnable = item.total;
        info.u = item.up;
        info.d = item.down;
        EXPECT_EQ(velnor::usageIsHigh(info), item.high) << item.total << " " << item.up + item.down;
    }
}

TEST_F(ScreenRules, TheCardOfAnAccountWithoutAPlan)
{
    VelnorScreenEnv env;
    // The card takes the current time and the zone from its environment, so fixed values make the
    // date and the days left repeatable.
    env.nowSeconds = [] { return march7; };
    env.timeZone = beijing;
    SubscribeInfo info;
    // A plan id of 0 counts as having no plan, the same as a missing one would suggest, and the
    // card offers to buy instead of to renew.
    info.planId = 0;
    VelnorSubscriptionCardModel card(env, info);
    EXPECT_FALSE(card.hasPlan());
    EXPECT_EQ(card.planName(), "No subscription");
    EXPECT_EQ(card.storeButtonText(), "Buy a plan");
    info.planId = 3;
    info.expiredAt = march7 + 30 * 3600;
    // The allowance is 1GB and half of it is used, so both the used and the remaining part read
    // 512MB.
    info.transferEnable = 1LL << 30;
    info.u = 1LL << 29;
    info.plan = PlanItem{};
    info.plan->name = "Pro";
    // The same card gets a new subscription, and its name, button and figures must all follow
    // without building another model.
    card.setInfo(info);
    EXPECT_EQ(card.storeButtonText(), "Renew");
    EXPECT_EQ(card.planName(), "Pro");
    EXPECT_EQ(card.remainingText(), "512MB");
    EXPECT_EQ(card.usedText(), "Used 512MB / 1GB");
    EXPECT_EQ(card.validityText(), "Expires 2025-03-08 · 1 days left");
    EXPECT_FALSE(card.expired());
}

TEST_F(ScreenRules, InviteLinks)
{
    const QString activeApi = QStringLiteral("https://api.example.com");
    struct Case {
        std::optional<QString> site;
        QString active;
        const char *link;
    };
    // Blanks around the site are trimmed and then one trailing slash is cut, so two slashes leave
    // one before "/#/register". A blank or missing site falls back to the active address. With
    // neither, the link is the bare code, and a site of just "/" ends the same way because nothing
    // is left of it.
    const std::vector<Case> cases{
        {QStringLiteral("https://site.example.com/"), activeApi, "https://site.example.com/#/register?code=C1"},
        {QStringLiteral(" https://site.example.com// "), activeApi, "https://site.example.com//#/register?code=C1"},
        {QStringLiteral("   "), activeApi, "https://api.example.com/#/register?code=C1"},
        {std::nullopt, activeApi, "https://api.example.com/#/register?code=C1"},
        {std::nullopt, QString(), "C1"},
        {QStringLiteral("/"), QString(), "C1"},
    };
    for (const Case &item : cases)
        EXPECT_EQ(velnor::inviteLink(QStringLiteral("C1"), item.site, item.active), QString::fromUtf8(item.link))
            << item.site.value_or(QStringLiteral("(none)")).toStdString();
}

TEST_F(ScreenRules, PlansOnSaleAndTheirFacts)
{
    // A traffic reset alone does not make a plan purchasable, so this one is missing from the
    // list. A one-time price is enough, and the order of the others is kept.
    PlanItem resetOnly;
    resetOnly.id = 1;
    resetOnly.resetPrice = 100;
    PlanItem oneTime;
    oneTime.id = 2;
    oneTime.onetimePrice = 5000;
    oneTime.transferEnable = 100;
    oneTime.deviceLimit = 0;
    PlanItem full;
    full.id = 3;
    full.monthPrice = 1000;
    full.transferEnable = 200;
    full.deviceLimit = 3;
    full.speedLimit = 100;
    const std::vector<PlanItem> listed = velnor::purchasablePlans({resetOnly, oneTime, full});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, 2);
    EXPECT_EQ(listed[0].lowestPrice(), 5000);
    // With no earlier choice, or one that is no longer listed, the first plan is selected. An
    // empty list has no first plan, so the result is empty and a caller must check it.
    EXPECT_EQ(velnor::selectedPlanIndex(listed, std::nullopt), 0u);
    EXPECT_EQ(velnor::selectedPlanIndex(listed, 3), 1u);
    EXPECT_EQ(velnor::selectedPlanIndex(listed, 1), 0u) << "a plan no longer listed";
    EXPECT_EQ(velnor::selectedPlanIndex({}, 3), std::nullopt);
    // A device limit of 0 and a missing speed limit are left out of the text and are not printed
    // as zero.
    EXPECT_EQ(velnor::planFacts(oneTime), "100 GB data");
    EXPECT_EQ(velnor::planFacts(full), "200 GB data · 3 devices · 100 Mbps");
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(velnor::planFacts(full), QStringLiteral("200 GB 流量 · 3 台设备 · 100 Mbps"));
}

TEST_F(ScreenRules, OrderTitlesAndStatusColours)
{
    OrderItem order;
    order.id = 42;
    // An order that came without its plan is still recognisable by its number. Once a plan is
    // there, the plan's name takes over.
    EXPECT_EQ(velnor::orderTitle(order), "Order #42");
    order.plan = PlanItem{};
    order.plan->name = "Pro";
    EXPECT_EQ(velnor::orderTitle(order), "Pro");
    // A status outside the known ones, here 7, falls back to muted. Status 4 is muted as well,
    // although the payment dialog takes it as paid.
    const std::vector<std::pair<std::int64_t, const char *>> kinds{
        {0, "unpaid"}, {1, "active"}, {2, "muted"}, {3, "active"}, {4, "muted"}, {7, "muted"}};
    for (const auto &[status, kind] : kinds)
        EXPECT_EQ(velnor::orderStatusKind(status), kind) << status;
}

} // namespace

namespace {

TEST(WelcomePanel, TheHeaderKeepsItsBoundsAndTheWavesCloseBelowTheCurve)
{
    // The header is 45% of the available height, 315 for 700, held between 260 and 400. For 400
    // the share would be 180 and is raised to 260; for 2000 it would be 900 and is cut to 400.
    const std::vector<std::pair<double, double>> heights{{400, 260}, {700, 315}, {2000, 400}};
    for (const auto &[available, header] : heights)
        EXPECT_DOUBLE_EQ(VelnorWelcomePanelModel::headerHeight(available), header) << available;

    const QPolygonF back = VelnorWelcomePanelModel::waveOutline(0, 10, 56);
    // (0, h), samples at x = 0, 4, 8, the right end of the curve, (w, h).
    ASSERT_EQ(back.size(), 6);
    // The outline starts and ends on the bottom edge, so filling it covers the area below the
    // curve.
    EXPECT_EQ(back.front(), QPointF(0, 56));
    // At x = 0 the back wave has no phase shift, so the sine adds nothing and the point lies on
    // the base line, 56 * 0.35 = 19.6.
    EXPECT_DOUBLE_EQ(back[1].y(), 56 * 0.35);
    EXPECT_DOUBLE_EQ(back[2].x(), 4);
    EXPECT_EQ(back.back(), QPointF(10, 56));
    const QPolygonF front = VelnorWelcomePanelModel::waveOutline(2, 10, 56);
    // The front wave starts shifted by 1.3 pi. Its base line of 38.08 plus 8 * sin(1.3 pi), about
    // -6.47, gives roughly 31.61, compared with a tolerance because of the sine.
    EXPECT_NEAR(front[1].y(), 56 * 0.68 + 8 * std::sin(1.3 * std::numbers::pi), 1e-9);
    // Index 3 lies past the last wave and gives an empty outline, so a caller that counts too far
    // draws nothing.
    EXPECT_TRUE(VelnorWelcomePanelModel::waveOutline(3, 10).isEmpty());
}

} // namespace
