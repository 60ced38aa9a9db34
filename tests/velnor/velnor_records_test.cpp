/*
 * Pins how the record types read loosely typed JSON and what they compute from it. The lenient
 * readers come first: they bend numbers, flags and lists into shape or give a fallback, and the
 * same leniency then shows in the fields of the records. Text fields are stricter, and one of the
 * wrong kind can make a whole record throw JsonReadError. Later tests check derived values such as
 * remaining traffic, prices, fees and translated labels, including at the limits of 64-bit
 * integers.
 */
#include "l10n/messages_all.h"
#include "velnor/models/account_records.h"
#include "velnor/models/auth_data.h"
#include "velnor/models/lenient_json.h"
#include "velnor/models/store_records.h"
#include "velnor/models/velnor_remote_config.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VelnorJson;

namespace {

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

Json json(const char *text)
{
    return parseJson(text);
}

TEST(LenientReaders, Int)
{
    struct Case {
        const char *value; // JSON, or nullptr for absence
        std::int64_t expected;
    };
    // Fractions are cut towards zero, so -5.9 gives -5. Text counts if all of it, once trimmed, is
    // an integer; "1.5" and "12a" give the fallback 42. JSON numbers out of range stop at the
    // nearest limit, but text out of range gives the fallback. 9.2233720368547758e18 is held as
    // 2^63, one more than int64Max, so a plain conversion would overflow.
    const Case cases[] = {
        {"5", 5},     {"5.9", 5},     {"-5.9", -5},  {"\"12\"", 12}, {"\" -12 \"", -12}, {"\"+7\"", 7},
        {"true", 1},  {"false", 0},   {"null", 42},  {nullptr, 42},  {"\"12a\"", 42},    {"\"1.5\"", 42},
        {"[]", 42},   {"{}", 42},     {"\"\"", 42},  {"1e300", int64Max}, {"-1e300", int64Min},
        {"18446744073709551615", int64Max}, {"\"99999999999999999999\"", 42},
        {"\"-9223372036854775808\"", int64Min}, {"9.2233720368547758e18", int64Max},
    };
    for (const Case &c : cases) {
        const std::optional<Json> value = c.value ? std::optional(json(c.value)) : std::nullopt;
        // A null pointer stands for a missing key, which is not the same input as a JSON null,
        // though both give the fallback.
        EXPECT_EQ(_int(value ? &*value : nullptr, 42), c.expected) << (c.value ? c.value : "absent");
    }
}

TEST(LenientReaders, IntOrNull)
{
    const Json three = json("\"3\""), truth = json("true"), null = json("null"), real = json("-2.7"),
               word = json("\"x\""), huge = json("-1e30");
    EXPECT_EQ(_intOrNull(&three), 3);
    EXPECT_EQ(_intOrNull(&real), -2);
    EXPECT_EQ(_intOrNull(&huge), int64Min);
    // Unlike _int, this reader does not take a boolean for a number: true gives nothing here and 1
    // there.
    EXPECT_EQ(_intOrNull(&truth), std::nullopt);
    EXPECT_EQ(_intOrNull(&null), std::nullopt);
    EXPECT_EQ(_intOrNull(&word), std::nullopt);
    EXPECT_EQ(_intOrNull(nullptr), std::nullopt);
}

TEST(LenientReaders, StringList)
{
    const Json single = json("\" a \""), mixed = json("[\" https://a \", \"\", 5, 2.5, 3.0, true, \"  \"]"),
               number = json("5"), object = json("{\"a\": \"b\"}");
    EXPECT_EQ(_stringList(&single), std::vector<std::string>{"a"});
    // Entries are trimmed and blank ones dropped. Numbers and booleans inside a list turn into
    // text, and 3.0 keeps its fraction. A number standing alone, as below, is not taken for a list
    // of one, although a text is.
    EXPECT_EQ(_stringList(&mixed), (std::vector<std::string>{"https://a", "5", "2.5", "3.0", "true"}));
    EXPECT_TRUE(_stringList(&number).empty());
    EXPECT_TRUE(_stringList(&object).empty());
    EXPECT_TRUE(_stringList(nullptr).empty());
}

TEST(LenientReaders, DeepDocumentsAreRefusedBeforeReading)
{
    // With 100000 levels, code that recurses once per level could run out of stack, so the refusal
    // has to arrive as an ordinary exception.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(parseDocument(deep), std::invalid_argument);
    // Brackets inside texts do not count.
    EXPECT_EQ(parseDocument("{\"a\": \"" + std::string(1000, '[') + "\"}")["a"].get<std::string>().size(), 1000u);
}

TEST(VelnorRemoteConfig, ReadsLenientlyAndWritesBack)
{
    const auto config = VelnorRemoteConfig::fromJson(json(
        R"({"version": "3", "api": " https://a.example/ ", "backup_oss": [" https://b/config.json", "", 5],
            "notice": "n", "update": {"x": [1]}})"));
    EXPECT_EQ(config.version, 3);
    // A single text becomes a list of one. Spaces go, but this reader leaves the closing slash in
    // place.
    EXPECT_EQ(config.api, std::vector<std::string>{"https://a.example/"});
    EXPECT_EQ(config.backupOss, (std::vector<std::string>{"https://b/config.json", "5"}));
    EXPECT_EQ(config.notice, "n");
    EXPECT_EQ(config.minVersion, std::nullopt);
    // The comparison is on the text, so the order of the keys counts too. The missing min_version
    // is left out and not written as null, and the update object passes through unchanged.
    EXPECT_EQ(dumpJson(config.toJson()),
              R"({"version":3,"api":["https://a.example/"],"backup_oss":["https://b/config.json","5"],"notice":"n","update":{"x":[1]}})");
    EXPECT_EQ(VelnorRemoteConfig::fromJson(config.toJson()), config);

    // Three ways to reach 1: true converts to it, while an unreadable text and a missing key fall
    // back to it.
    EXPECT_EQ(VelnorRemoteConfig::fromJson(json(R"({"version": true})")).version, 1);
    EXPECT_EQ(VelnorRemoteConfig::fromJson(json(R"({"version": "x"})")).version, 1);
    EXPECT_EQ(VelnorRemoteConfig::fromJson(json("{}")).version, 1);
    // A null notice counts as missing and is not written back, whereas the two lists are written
    // even when empty.
    EXPECT_EQ(dumpJson(VelnorRemoteConfig::fromJson(json(R"({"notice": null})")).toJson()),
              R"({"version":1,"api":[],"backup_oss":[]})");
    // Leniency ends here: notice and min_version must be text, update must be an object, and so
    // must the whole document.
    for (const char *bad : {R"({"notice": 5})", R"({"min_version": ["1"]})", R"({"update": []})", R"({"update": "x"})", "[]"})
        EXPECT_THROW(VelnorRemoteConfig::fromJson(json(bad)), JsonReadError) << bad;
}

TEST(AuthData, ReadsAndWrites)
{
    const AuthData data = AuthData::fromJson(json(R"({"token": "t", "is_admin": "1", "auth_data": "Bearer x"})"));
    EXPECT_EQ(data.token, "t");
    EXPECT_TRUE(data.isAdmin);
    EXPECT_EQ(data.authData, "Bearer x");
    EXPECT_EQ(dumpJson(data.toJson()), R"({"token":"t","is_admin":true,"auth_data":"Bearer x"})");
    // The text "1" above sets the flag but 2 does not, so this is not a test for any nonzero
    // number.
    EXPECT_FALSE(AuthData::fromJson(json(R"({"is_admin": 2})")).isAdmin);
    EXPECT_EQ(AuthData::fromJson(json("{}")).authData, "");
    EXPECT_THROW(AuthData::fromJson(json(R"({"auth_data": 5})")), JsonReadError);
}

TEST(AccountRecords, SubscriptionNumbersAndAddress)
{
    const Json object = json(R"({"plan_id": "3", "token": "a+b/c", "u": true, "d": "2", "transfer_enable": 10,
                                 "expired_at": 0, "subscribe_url": ""})");
    const SubscribeInfo info = SubscribeInfo::fromJson(object, "https://api.example");
    EXPECT_EQ(info.planId, 3);
    EXPECT_EQ(info.u, 1);
    EXPECT_EQ(info.d, 2);
    // The empty subscribe_url is replaced by one built from the base address and the token. The
    // token is percent-encoded, since a bare "+" in a query may be read as a space.
    EXPECT_EQ(info.subscribeUrl, "https://api.example/api/v1/client/subscribe?token=a%2Bb%2Fc");
    // An expired_at of 0 means no end, not a moment long past, so isExpired() must be false as
    // well.
    EXPECT_TRUE(info.isLifetime());
    EXPECT_FALSE(info.isExpired(1'000));
    // 10 allowed, less u = 1 (read from true) and d = 2 (read from "2"), leaves 7.
    EXPECT_EQ(info.remainingTraffic(), 7);

    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"plan_id": true})"), "https://a").planId, std::nullopt);
    // Building the address takes both a base and a token; if either is empty the result is empty.
    // An address that was given wins over a built one.
    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"token": "t"})"), "").subscribeUrl, "");
    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"token": ""})"), "https://a").subscribeUrl, "");
    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"token": "t", "subscribe_url": "https://s/x"})"), "https://a").subscribeUrl,
              "https://s/x");

    SubscribeInfo used = info;
    used.u = 8;
    used.d = 5;
    // 8 + 5 = 13 is more than the 10 allowed: the rest stops at 0 instead of -3, and the share at
    // 1.0 instead of 1.3.
    EXPECT_EQ(used.remainingTraffic(), 0);
    EXPECT_DOUBLE_EQ(used.usagePercent(), 1.0);
    // The sum of these two does not fit in 64 bits; a sum that wrapped to a negative number would
    // show up as traffic left.
    used.u = int64Max;
    used.d = int64Max;
    EXPECT_EQ(used.remainingTraffic(), 0);
    // With nothing allowed the share would be a division by zero, so it is defined as 0.
    used.transferEnable = 0;
    EXPECT_DOUBLE_EQ(used.usagePercent(), 0.0);
    used.expiredAt = 999;
    EXPECT_TRUE(used.isExpired(1'000));
    EXPECT_FALSE(used.isLifetime());
    used.expiredAt.reset();
    EXPECT_FALSE(used.isExpired(1'000));
}

TEST(AccountRecords, TextFieldsOfAnotherKindFail)
{
    EXPECT_THROW(UserInfo::fromJson(json(R"({"uuid": 5})")), JsonReadError);
    EXPECT_THROW(SubscribeInfo::fromJson(json(R"({"plan": {"name": 1}})"), ""), JsonReadError);
    EXPECT_THROW(NoticeItem::fromJson(json(R"({"img_url": false})")), JsonReadError);
    EXPECT_THROW(GuestConfig::fromJson(json(R"({"logo": {}})")), JsonReadError);
    EXPECT_THROW(InviteData::fromJson(json(R"({"codes": [1]})")), JsonReadError);
    EXPECT_THROW(UserInfo::fromJson(json("[]")), JsonReadError);
    // Number fields do not fail the record: "12" is read as 12, and the unreadable balance does no
    // harm.
    EXPECT_EQ(UserInfo::fromJson(json(R"({"email": "a@b", "created_at": "12", "balance": "x"})")).createdAt, 12);
}

TEST(AccountRecords, GuestInviteAndVersion)
{
    const GuestConfig guest = GuestConfig::fromJson(
        json(R"({"tos_url": "https://t", "is_email_verify": "1", "is_invite_force": 0, "email_whitelist_suffix": "gmail.com"})"));
    EXPECT_EQ(guest.tosUrl, "https://t");
    EXPECT_TRUE(guest.isEmailVerify);
    EXPECT_FALSE(guest.isInviteForce);
    EXPECT_EQ(guest.emailWhitelistSuffix, std::vector<std::string>{"gmail.com"});

    // The figures are taken from stat by position. The three entries give 3, 100 and 1, and the
    // two figures that the short list does not reach are 0.
    const InviteData invite = InviteData::fromJson(json(R"({"codes": [{"code": "C", "pv": "4"}], "stat": [3, "100", true]})"));
    ASSERT_EQ(invite.codes.size(), 1u);
    EXPECT_EQ(invite.codes[0].pv, 4);
    EXPECT_EQ(invite.registeredCount(), 3);
    EXPECT_EQ(invite.totalCommission(), 100);
    EXPECT_EQ(invite.pendingCommission(), 1);
    EXPECT_EQ(invite.commissionRate(), 0);
    EXPECT_EQ(invite.availableCommission(), 0);
    // Codes that are no list at all read as an empty one, although a wrong entry inside a list, as
    // in the test above, throws.
    EXPECT_TRUE(InviteData::fromJson(json(R"({"codes": {}, "stat": 5})")).codes.empty());

    const auto offer = AppVersionInfo::fromJson(json(R"({"windows_version": " 1.2.3 ", "windows_download_url": "https://d"})"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->windowsVersion, "1.2.3");
    // An offer needs both a version and a download address. Where one is missing or null, or the
    // reply is no object, the result is empty and nothing is thrown.
    EXPECT_FALSE(AppVersionInfo::fromJson(json(R"({"windows_version": "1.2.3"})")));
    EXPECT_FALSE(AppVersionInfo::fromJson(json(R"({"windows_version": "1", "windows_download_url": null})")));
    EXPECT_FALSE(AppVersionInfo::fromJson(json("[1]")));
    EXPECT_EQ(AppVersionInfo::fromJson(json(R"({"windows_version": 2, "windows_download_url": "u"})"))->windowsVersion, "2");
}

TEST(StoreRecords, PlanPeriodsAndFeatures)
{
    const PlanItem monthOnly = PlanItem::fromJson(json(R"({"id": 1, "month_price": 0, "reset_price": 500})"));
    // A price of 0 still offers the period; it is the missing price that hides it. The reset price
    // is not a period and does not count towards the lowest price.
    ASSERT_EQ(monthOnly.availablePeriods().size(), 1u);
    EXPECT_EQ(monthOnly.availablePeriods()[0].period, "month_price");
    EXPECT_EQ(monthOnly.availablePeriods()[0].label, QStringLiteral("Monthly"));
    EXPECT_EQ(monthOnly.lowestPrice(), 0);
    const PlanItem resetOnly = PlanItem::fromJson(json(R"({"reset_price": 500})"));
    EXPECT_TRUE(resetOnly.availablePeriods().empty());
    EXPECT_EQ(resetOnly.lowestPrice(), std::nullopt);
    const PlanItem several = PlanItem::fromJson(json(R"({"year_price": "9000", "month_price": 1000, "onetime_price": 800})"));
    std::vector<std::string> order;
    for (const PlanPeriod &period : several.availablePeriods())
        order.push_back(period.period);
    // The order is fixed by the record: the input names the year first, and an alphabetical order
    // would put onetime_price before year_price.
    EXPECT_EQ(order, (std::vector<std::string>{"month_price", "year_price", "onetime_price"}));
    EXPECT_EQ(several.lowestPrice(), 800);

    PlanItem plan;
    plan.content = R"(  [{"feature": "A"}, {"feature": "B", "support": false}, {"x": 1}, 3, {"feature": 5, "support": 0}])";
    const auto features = plan.features();
    ASSERT_TRUE(features);
    // Of five entries three remain: the one without a feature and the bare 3 are dropped. The
    // leading spaces in the content do no harm.
    ASSERT_EQ(features->size(), 3u);
    EXPECT_EQ((*features)[0].feature, "A");
    EXPECT_TRUE((*features)[0].support);
    EXPECT_FALSE((*features)[1].support);
    EXPECT_EQ((*features)[2].feature, "5");
    // A support of 0 is not the boolean false, so the feature still counts as supported.
    EXPECT_TRUE((*features)[2].support);
    // Markup, broken JSON, empty text and a list cut short all give no features instead of an
    // exception.
    for (const char *content : {"<p>text</p>", "[bad json", "", "[1, 2"}) {
        plan.content = content;
        EXPECT_FALSE(plan.features()) << content;
    }
    plan.content.reset();
    EXPECT_FALSE(plan.features());
}

TEST(StoreRecords, MoneyRules)
{
    CouponInfo percent;
    // Type 2 takes a percentage, so 15 off 1000 is 150. The coupon further down keeps the default
    // type and takes its value as an amount.
    percent.type = 2;
    percent.value = 15;
    EXPECT_EQ(percent.discountOf(1000), 150);
    percent.value = 5;
    EXPECT_EQ(percent.discountOf(999), 50);  // 49.95 rounds up
    percent.value = 150;
    // 150 percent would be 1500, but a discount stops at the price itself. The fixed coupon has
    // the same ceiling, and a negative value gives 0 so that it cannot raise the price.
    EXPECT_EQ(percent.discountOf(1000), 1000);
    CouponInfo fixed;
    fixed.value = 1500;
    EXPECT_EQ(fixed.discountOf(1000), 1000);
    fixed.value = -5;
    EXPECT_EQ(fixed.discountOf(1000), 0);
    EXPECT_EQ(CouponInfo::fromJson(json(R"({"value": "30"})")).type, 1);

    PaymentMethod method;
    EXPECT_EQ(method.handlingFee(999), 0);
    method.handlingFeePercent = 1;
    method.handlingFeeFixed = 0;
    // 1 percent of 999 is 9.99, which rounds to 10.
    EXPECT_EQ(method.handlingFee(999), 10);
    method.handlingFeePercent = 3;
    method.handlingFeeFixed = 50;
    EXPECT_EQ(method.handlingFee(1050), 82); // 31.5 + 50 = 81.5 rounds away from zero
    method.handlingFeePercent = int64Max;
    // The product is far beyond 64 bits, and the fee must stop at the limit instead of wrapping.
    EXPECT_EQ(method.handlingFee(int64Max), int64Max);
}

TEST(StoreRecords, OrdersAndCheckout)
{
    const OrderItem order = OrderItem::fromJson(json(R"({"trade_no": "T1", "period": "month_price", "status": "3",
                                                        "plan": {"id": 2, "name": "Pro"}})"));
    EXPECT_EQ(order.periodLabel(), QStringLiteral("Monthly"));
    EXPECT_EQ(order.statusText(), QStringLiteral("Completed"));
    ASSERT_TRUE(order.plan);
    EXPECT_EQ(order.plan->name, "Pro");
    // An unknown period is shown as it came, and a plan that is not an object is dropped without
    // failing the order.
    EXPECT_EQ(OrderItem::fromJson(json(R"({"period": "weekly", "plan": "x"})")).periodLabel(), QStringLiteral("weekly"));
    EXPECT_FALSE(OrderItem::fromJson(json(R"({"plan": "x"})")).plan);
    EXPECT_EQ(orderStatusText(9), QStringLiteral("Unknown"));

    // Labels are looked up when asked for, so the order read earlier answers in Chinese once the
    // locale changes.
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_EQ(order.periodLabel(), QStringLiteral("月付"));
    EXPECT_EQ(orderStatusText(0), QStringLiteral("待支付"));
    // The locale outlives this test, so it is put back before others compare English labels.
    l10n_testing::resetLocaleState();

    struct Case {
        const char *reply;
        std::int64_t type;
        std::string data;
    };
    // A missing type reads as 1, the text "-1" as -1, and 2.9 is cut to 2. Data that is not text,
    // such as true, leaves the field empty.
    for (const Case &c : {Case{R"({"type": 0, "data": "https://pay"})", 0, "https://pay"},
                          Case{R"({"type": -1, "data": true})", -1, ""}, Case{R"({"type": "-1"})", -1, ""},
                          Case{R"({"type": 2.9})", 2, ""}, Case{R"({"type": true})", 1, ""}, Case{"{}", 1, ""}}) {
        const CheckoutResult result = CheckoutResult::fromJson(json(c.reply));
        EXPECT_EQ(result.type, c.type) << c.reply;
        EXPECT_EQ(result.data, c.data) << c.reply;
    }
}

} // namespace
