/*
 * Checks how the settings record is read from JSON, repaired, converted from older forms and
 * written back. Fixture files and inline JSON go through two kinds of reader: the tolerant one
 * drops damaged values and logs them, the strict one throws. Most tests compare the resulting
 * record, and a log capture created before the read shows whether the read was silent or logged
 * its repairs. The later tests call the readers of the separate parts directly, where a wrong
 * value may be converted, replaced by a default or refused, depending on the field.
 */
#include "models/config.h"

#include "support/log_capture.h"
#include "support/support.h"
#include "record_reading.h"

#include <gtest/gtest.h>

#include <QFile>

using testing_support::LogCapture;

namespace {

// Reads the file in binary mode, without newline translation, because one test compares the text
// byte for byte. A file that can't be opened throws, so the test fails with the fixture's name
// instead of parsing empty text.
std::string fixtureText(const char *name)
{
    QFile file(testing_support::dataPath(QStringLiteral("models/config/") + QString::fromUtf8(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing fixture ") + name);
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

Json fixture(const char *name)
{
    return parseJson(fixtureText(name));
}

// The record that "current.json" holds.
Config documentedConfig()
{
    // This record and current.json describe the same settings and must be changed together: the
    // load is compared with it, and the written text with the file.
    Config config;
    config.currentProfileId = 1718000000123;
    config.appSettingProps.locale = "zh_CN";
    config.appSettingProps.dashboardWidgets = {DashboardWidget::currentOutbound, DashboardWidget::memoryInfo};
    config.appSettingProps.autoRun = true;
    config.appSettingProps.tabAnimation = TabAnimation::fade;
    config.appSettingProps.acceptedDisclaimerVersion = 3;
    config.appSettingProps.userAgents = {"custom/1.0"};
    config.appSettingProps.filters = {Filter{"Mine", "(?i)mine"}};
    config.appSettingProps.tableColumnWidths.set("connections", OrderedMap<std::string, double>{{"host", 180.5}});
    config.networkProps.bypassDomain = {"localhost"};
    // The text form test searches for this password and for the controller secret below by their
    // literal values, so a change here must be made there too.
    config.networkProps.authentication = AuthenticationProps{true, "user", "pa55word"};
    config.vpnProps.ipv6 = true;
    config.vpnProps.accessControlProps.mode = AccessControlMode::acceptSelected;
    config.vpnProps.accessControlProps.acceptList = {"app.one", "app.two"};
    config.themeProps.themeMode = ThemeMode::dark;
    config.themeProps.colorStyle = ColorStyle::soft;
    config.themeProps.liquidGlass = LiquidGlassMode::ultra;
    config.themeProps.textScale = TextScale{true, 1.2};
    config.themeProps.fontFamily = "Noto Sans";
    config.proxiesStyleProps.iconStyle = ProxiesIconStyle::plain;
    config.proxiesStyleProps.cardType = ProxyCardType::compact;
    config.windowProps = WindowProps{800, 500, 10, 20, 1.25};
    PatchClashConfig &patch = config.patchClashConfig;
    patch.mixedPort = 7899;
    patch.mode = Mode::global;
    patch.logLevel = LogLevel::info;
    patch.tun.enable = true;
    patch.tun.stack = TunStack::gvisor;
    patch.dns.enable = true;
    patch.dns.enhancedMode = DnsMode::fakeIp;
    patch.dns.nameserverPolicy = {{"rule-set:cn", "223.5.5.5"}, {"+.lan", "system"}};
    patch.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::enhancedMode};
    patch.tunOverride.mtu = 1500;
    patch.tunOverrideKeys = {TunOverrideKey::mtu};
    patch.geoXUrl = {{GeoResource::GEOIP, "https://example.com/geoip.dat"}};
    patch.globalUa = "velnor";
    patch.externalController = ExternalControllerStatus::open;
    patch.secret = "controller-secret-42";
    patch.hosts = {{"router.lan", "192.168.1.1"}};
    // The repeated name is deliberate data for the round trip: the list keeps duplicates and their
    // order.
    config.excludeSSIDs = {"Home", "Office", "Home"};
    return config;
}

} // namespace

// Goes through the whole cycle: text to record, record to text, and the written form through the
// strict reader. The strict step shows that the writer's output needs no repair.
TEST(ConfigFixtures, CurrentFormLoadsAndWritesBackByteForByte)
{
    LogCapture log;
    const std::string text = fixtureText("current.json");
    const Config read = Config::fromJson(parseJson(text));
    EXPECT_EQ(read, documentedConfig());
    EXPECT_EQ(read.hashCode(), documentedConfig().hashCode());
    // The dump ends without a line break while the file has one, so it is added before the
    // comparison. Indentation, key order and number format all count here.
    EXPECT_EQ(dumpJson(read.toJson(), 2) + "\n", text);
    EXPECT_EQ(Config::strictFromJson(read.toJson()), read);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ConfigFixtures, LegacyFormsAreFoldedIn)
{
    LogCapture log;
    // The old route mode becomes the single bypass flag, and both the tun route list and its
    // override end up empty.
    const Config routeMode = Config::fromJson(fixture("legacy_route_mode.json"));
    EXPECT_TRUE(routeMode.networkProps.bypassPrivateRoute);
    EXPECT_TRUE(routeMode.patchClashConfig.tun.routeAddress.empty());
    EXPECT_TRUE(routeMode.patchClashConfig.tunOverride.routeAddress.empty());

    // "overrideDns": true narrows the twenty legacy DNS keys to the app's ten.
    const Config overrideDns = Config::fromJson(fixture("legacy_override_dns.json"));
    using enum DnsOverrideKey;
    // Comparing the dumped text checks the order and the written spelling of the eight remaining
    // keys, not just which ones are in the list.
    EXPECT_EQ(dumpJson(records::writeValue(overrideDns.patchClashConfig.dnsOverrideKeys)),
              R"(["listen","ipv6","enhanced-mode","fake-ip-filter","default-nameserver","nameserver","fallback",)"
              R"("proxy-server-nameserver"])");

    const Config older = Config::fromJson(fixture("legacy_parts.json"));
    const AppSettingProps &app = older.appSettingProps;
    // The first two entries are the built-in agents; a custom agent from the older single-value
    // key is added after them.
    EXPECT_EQ(app.userAgents, (std::vector<std::string>{"zozed-oravu/v2.4.2", "ClashforWindows/0.19.23", "MyAgent/2"}));
    EXPECT_FALSE(app.sidebarExpanded);
    EXPECT_EQ(app.tabAnimation, TabAnimation::fade);
    EXPECT_EQ(app.dashboardWidgets, (std::vector<DashboardWidget>{DashboardWidget::currentOutbound,
                                                                  DashboardWidget::networkSpeed,
                                                                  DashboardWidget::networkTakeover,
                                                                  DashboardWidget::connectionStats}));
    EXPECT_EQ(older.themeProps.colorStyle, ColorStyle::soft);
    EXPECT_EQ(older.themeProps.liquidGlass, LiquidGlassMode::standard);
    EXPECT_FALSE(older.themeProps.primaryColor.has_value());
    EXPECT_EQ(older.proxiesStyleProps.iconStyle, ProxiesIconStyle::plain);
    EXPECT_EQ(older.proxiesStyleProps.cardType, ProxyCardType::loose);
    const PatchClashConfig &patch = older.patchClashConfig;
    EXPECT_EQ(patch.tunOverride.mtu, 1400);
    EXPECT_EQ(patch.tunOverride.congestionController, "bbr");
    EXPECT_EQ(dumpJson(records::writeValue(patch.tunOverrideKeys)), R"(["mtu","congestion-controller"])");
    EXPECT_EQ(patch.dnsOverrideKeys, legacyDnsOverrideKeys());
    // Older forms aren't damage, so folding them in must log nothing.
    EXPECT_TRUE(log.lines().empty());

    // The older keys are never written back.
    const std::string written = dumpJson(older.toJson());
    // The search covers the whole written text, so an older key would be found at any level of
    // nesting.
    for (const char *olderKey : {"customUserAgent", "showLabel", "isAnimateToPage", "schemeVariant", "routeMode", "overrideDns"})
        EXPECT_EQ(written.find(olderKey), std::string::npos) << olderKey;
    // Reading the converted form again gives the same record, so the conversion settles after one
    // pass.
    EXPECT_EQ(Config::fromJson(older.toJson()), older);
}

// Each damaged value costs only itself: its neighbours are kept, a lost field takes its default,
// and a bad list item is removed from its list. All the paths are collected into one log line.
TEST(ConfigFixtures, DamageAtEveryLevelIsDroppedAndLoggedOnce)
{
    LogCapture log;
    const Config read = Config::fromJson(fixture("damaged.json"));
    // The message is evaluated only on failure. A log that is neither empty nor one line long has
    // at least two, so index 1 exists and shows the first unexpected line.
    ASSERT_EQ(log.lines().size(), 1u) << (log.lines().empty() ? "" : log.lines()[1]);
    // The paths name the place in the input, so acceptList[2] is the third item as read, although
    // the repaired list is a, b, d. The reason after the colon fits the first path,
    // currentProfileId.
    EXPECT_EQ(log.lines()[0],
              "[APP] Discarded damaged config values currentProfileId, networkProps.authentication.enable, "
              "vpnProps.enable, vpnProps.accessControlProps.acceptList[2], patchClashConfig.mode, "
              "patchClashConfig.tun-override-keys, excludeSSIDs[1]: Expected a number, found text");
    EXPECT_FALSE(read.currentProfileId.has_value());
    EXPECT_FALSE(read.networkProps.authentication.enable);
    // The flag beside it was dropped, yet the name is kept: the repair works on the field, not on
    // the whole authentication object.
    EXPECT_EQ(read.networkProps.authentication.username, "kept");
    EXPECT_TRUE(read.vpnProps.enable);
    EXPECT_TRUE(read.vpnProps.ipv6);
    EXPECT_EQ(read.vpnProps.accessControlProps.acceptList, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(read.patchClashConfig.mode, Mode::rule);
    EXPECT_EQ(read.patchClashConfig.mixedPort, 7891);
    EXPECT_EQ(read.excludeSSIDs, (std::vector<std::string>{"Home", "Cafe"}));
    // Repaired by the parts' own readers, silently while the settings are probed.
    EXPECT_EQ(read.appSettingProps.filters.size(), 1u);
    EXPECT_EQ(read.appSettingProps.filters[0].label, "Good");
    EXPECT_FALSE(read.appSettingProps.autoRun);
    EXPECT_EQ(read.themeProps.primaryColors, (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(read.patchClashConfig.dns.enhancedMode, DnsMode::redirHost);
    EXPECT_EQ(read.patchClashConfig.dns.nameserver, (std::vector<std::string>{"tls://1.1.1.1"}));
    EXPECT_EQ(read.patchClashConfig.tunOverride.mtu, 1500);

    // The same input must make the strict reader throw, where the tolerant one repairs.
    EXPECT_THROW(Config::strictFromJson(fixture("damaged.json")), JsonReadError);
    EXPECT_EQ(Config::fromJson(read.toJson()), read);
}

TEST(ConfigFixtures, OutOfRangeNumbersAndDeepNestingCostOnlyThemselves)
{
    // Ten thousand nested arrays around one text value. Code that recursed once for each level
    // could exhaust the stack on it, so parsing, reading and releasing the value are all put to
    // the test.
    std::string deep;
    for (int i = 0; i < 10'000; ++i)
        deep += "[";
    deep += "\"x\"";
    for (int i = 0; i < 10'000; ++i)
        deep += "]";
    // The deep value appears twice, under an unknown key and between two good filter entries. The
    // numbers 1e400 and -1e999 are valid JSON but exceed a double, whose largest value is about
    // 1.8e308.
    const std::string text = R"({"currentProfileId": 1e400, "unknownKey": )" + deep
        + R"(, "velnorCompactWindowGeometry": {"width": 1e400, "height": 500},
            "patchClashConfig": {"mixed-port": 7899, "dns": {"fake-ip-filter": ["a", )" + deep + R"(, "b"]}},
            "excludeSSIDs": ["Home", -1e999]})";
    LogCapture log;
    const Config read = Config::fromJson(parseJson(text));
    ASSERT_EQ(log.lines().size(), 1u);
    // Only the three numbers are named. The deep filter entry is dropped without a mention, and a
    // and b on either side of it stay.
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged config values currentProfileId, velnorCompactWindowGeometry.width, "
                              "excludeSSIDs[1]: Expected a number, found number out of range");
    EXPECT_FALSE(read.currentProfileId.has_value());
    // The width falls back to 0 while the height from the same object is kept.
    EXPECT_EQ(read.windowProps.width, 0);
    EXPECT_EQ(read.windowProps.height, 500);
    EXPECT_EQ(read.patchClashConfig.mixedPort, 7899);
    EXPECT_EQ(read.patchClashConfig.dns.fakeIpFilter, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read.excludeSSIDs, (std::vector<std::string>{"Home"}));
}

// Damage within the app settings or the theme is logged by that part under its own name, so two
// damaged parts give two lines. Paths are then relative to the part: autoRun, not
// appSettingProps.autoRun.
TEST(ConfigFixtures, DamageInsideOnePartIsLoggedByThatPart)
{
    LogCapture log;
    const Config read = Config::fromJson(json(R"({"appSettingProps": {"autoRun": 1, "filters": [{"label": "x"}]},
                                                 "themeProps": {"themeMode": "night"}})"));
    EXPECT_FALSE(read.appSettingProps.autoRun);
    EXPECT_EQ(read.appSettingProps.filters, defaultFilters()); // a list that loses every item takes its default
    EXPECT_EQ(read.themeProps.themeMode, ThemeMode::system);
    // The theme object is present but has no colour, which means no colour at all. The default
    // colour comes only with a missing theme object.
    EXPECT_FALSE(read.themeProps.primaryColor.has_value());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged app settings values autoRun, filters: Expected a boolean, found number");
    EXPECT_EQ(log.lines()[1], "[APP] Discarded damaged theme settings values themeMode: `night` is not one of the "
                              "supported values: system, light, dark");
}

TEST(ConfigRecord, DefaultsAndTopLevelRules)
{
    LogCapture log;
    const Config empty = Config::fromJson(Json::object());
    EXPECT_EQ(empty, Config());
    // Without a theme object the whole default theme is used, including its colour. The empty
    // object two lines below is read field by field and leaves the colour unset.
    EXPECT_EQ(empty.themeProps.primaryColor, std::optional<std::int64_t>(0xFF1F5EFF));
    EXPECT_EQ(empty.windowProps, WindowProps());
    EXPECT_FALSE(Config::fromJson(json(R"({"themeProps": {}})")).themeProps.primaryColor.has_value());
    // A fractional number is cut, not refused: 12.7 becomes 12.
    EXPECT_EQ(Config::fromJson(json(R"({"currentProfileId": 12.7})")).currentProfileId, std::optional<std::int64_t>(12));
    EXPECT_EQ(Config::realFromJson(Json()), Config());
    EXPECT_TRUE(log.lines().empty());

    const Json written = Config().toJson();
    // The first 50 characters show that an unset profile id is written as null, not left out, and
    // that the keys keep their order.
    EXPECT_EQ(dumpJson(written).substr(0, 50), R"({"currentProfileId":null,"appSettingProps":{"local)");
    std::vector<std::string> keys;
    // Keys are gathered in iteration order, so the comparison below fixes the order of the written
    // record as well as its names.
    for (const auto &[key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"currentProfileId", "appSettingProps", "networkProps", "vpnProps",
                                              "themeProps", "proxiesStyleProps", "velnorCompactWindowGeometry",
                                              "patchClashConfig", "excludeSSIDs"}));
    // A setting added to or removed from the record changes this count, which must then be updated
    // with it.
    EXPECT_EQ(written["appSettingProps"].size(), 28u);
    EXPECT_TRUE(written["appSettingProps"]["locale"].is_null());
    EXPECT_EQ(written["appSettingProps"]["filters"].size(), 11u);
}

TEST(ConfigRecord, LegacyRouteModeAndOverrideDnsRules)
{
    // Another route mode leaves the bypass flag off and the given route list untouched, unlike the
    // bypassing mode in the fixture.
    const Config other = Config::fromJson(json(R"({"networkProps": {"routeMode": "config"},
        "patchClashConfig": {"tun": {"route-address": ["1.0.0.0/8"]}, "tun-override-keys": []}})"));
    EXPECT_FALSE(other.networkProps.bypassPrivateRoute);
    EXPECT_EQ(other.patchClashConfig.tun.routeAddress, (std::vector<std::string>{"1.0.0.0/8"}));
    // When both forms are present the newer key wins: the old mode alone would turn the flag on,
    // but the explicit false stands.
    const Config both = Config::fromJson(json(R"({"networkProps": {"routeMode": "bypassPrivate", "bypassPrivateRoute": false}})"));
    EXPECT_FALSE(both.networkProps.bypassPrivateRoute);
    // The old switch, when present with one of these three values, empties the override list even
    // though the input names two keys. The text "yes" counts as not true.
    for (const char *flag : {"false", "null", "\"yes\""}) {
        const std::string text = std::string(R"({"overrideDns": )") + flag +
                                 R"(, "patchClashConfig": {"dns-override-keys": ["listen", "enable"]}})";
        EXPECT_TRUE(Config::fromJson(parseJson(text)).patchClashConfig.dnsOverrideKeys.empty()) << flag;
    }
}

TEST(ConfigRecord, TextFormNamesWindowPropsAndHidesSecrets)
{
    const std::string text = documentedConfig().toString();
    EXPECT_TRUE(text.starts_with("Config(currentProfileId: 1718000000123, appSettingProps: AppSettingProps(locale: zh_CN"));
    // The text form uses the member's name, whereas the JSON form stores the same part under
    // velnorCompactWindowGeometry.
    EXPECT_NE(text.find(", windowProps: WindowProps(width: 800.0"), std::string::npos);
    EXPECT_EQ(text.find("pa55word"), std::string::npos);
    EXPECT_EQ(text.find("controller-secret-42"), std::string::npos);
    // The closing bracket right after the user name shows that the password field is left out
    // altogether, not masked.
    EXPECT_NE(text.find("AuthenticationProps(enable: true, username: user)"), std::string::npos);
}

TEST(AppSettings, LegacyReadersAndDashboardLists)
{
    struct Case {
        const char *json;
        std::vector<DashboardWidget> expected;
    };
    using enum DashboardWidget;
    const std::vector<DashboardWidget> defaults = defaultDashboardWidgets();
    // In the first row the two buttons merge into one networkTakeover and the unknown name is
    // dropped. In the second the missing currentOutbound is put in front. An empty list still
    // gives currentOutbound, but runTime together with an unknown name gives the full defaults, as
    // does the long older list in the last row.
    const Case cases[] = {
        {R"(["currentOutbound", "tunButton", "systemProxyButton", "memoryInfo", "unknown"])",
         {currentOutbound, networkTakeover, memoryInfo}},
        {R"(["networkSpeed", "outboundMode"])", {currentOutbound, networkSpeed, outboundMode}},
        {R"([])", {currentOutbound}},
        {R"(["runTime"])", {currentOutbound}},
        {R"(["runTime", "unknown"])", defaults},
        {R"(["intranetIp", "trafficUsage", "networkDetection", "outboundModeV2", "tunButton", "systemProxyButton", "networkSpeed"])",
         defaults},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardWidgetsFromJson(json(c.json)), c.expected) << c.json;

    auto agents = [](const char *text) { return AppSettingProps::fromJson(json(text)).userAgents; };
    // After trimming, the custom agent equals one that is already built in, so no duplicate is
    // added.
    EXPECT_EQ(agents(R"({"customUserAgent": " zozed-oravu/v2.4.2 "})"), defaultUserAgents());
    EXPECT_EQ(agents(R"({"customUserAgent": "   "})"), defaultUserAgents());
    // The ideographic space in front and the no-break space behind are both trimmed, so trimming
    // covers more than ASCII blanks. The agent becomes the third entry.
    EXPECT_EQ(agents("{\"customUserAgent\": \"\u3000Mine/1\u00a0\"}"),
              (std::vector<std::string>{defaultUserAgents()[0], defaultUserAgents()[1], "Mine/1"}));
    // An agent made only of such spaces counts as blank and adds nothing.
    EXPECT_EQ(agents("{\"customUserAgent\": \"\u2003\u00a0\"}"), defaultUserAgents());
    EXPECT_EQ(agents(R"({"customUserAgent": 5})"), defaultUserAgents());
    // A present list wins over the older key even when it is empty, so a user can have no agents
    // at all.
    EXPECT_TRUE(agents(R"({"userAgents": [], "customUserAgent": "x"})").empty());
    // The newer key is present, so its null gives the default true and the older false isn't
    // consulted.
    EXPECT_TRUE(AppSettingProps::fromJson(json(R"({"sidebarExpanded": null, "showLabel": false})")).sidebarExpanded);
    EXPECT_EQ(AppSettingProps::fromJson(json(R"({"isAnimateToPage": true})")).tabAnimation, TabAnimation::slide);
    EXPECT_EQ(AppSettingProps::fromJson(json(R"({"acceptedDisclaimerVersion": 2.9})")).acceptedDisclaimerVersion, 2);
    EXPECT_EQ(AppSettingProps::fromJson(Json::object()), AppSettingProps());

    // The capture starts only here, so the line counted below comes from this one repair. The
    // unknown animation name is dropped and the older flag beside it remains, with fade as the
    // result.
    LogCapture log;
    const AppSettingProps repaired =
        AppSettingProps::safeFromJson(json(R"({"tabAnimation": "zoom", "isAnimateToPage": false})"));
    EXPECT_EQ(repaired.tabAnimation, TabAnimation::fade);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AppearanceSettings, ThemeStyleAndWindowRules)
{
    auto theme = [](const char *text) { return ThemeProps::fromJson(json(text)); };
    // This field accepts a boolean from older settings as well as a mode name, but a number is
    // refused with an exception.
    EXPECT_EQ(theme(R"({"liquidGlass": false})").liquidGlass, LiquidGlassMode::none);
    EXPECT_EQ(theme(R"({"liquidGlass": "ultra"})").liquidGlass, LiquidGlassMode::ultra);
    EXPECT_THROW(theme(R"({"liquidGlass": 1})"), JsonReadError);
    EXPECT_EQ(theme(R"({"schemeVariant": "monochrome"})").colorStyle, ColorStyle::monochrome);
    // An older variant without a counterpart becomes vivid, while monochrome keeps its name.
    EXPECT_EQ(theme(R"({"schemeVariant": "fidelity"})").colorStyle, ColorStyle::vivid);
    // A null under the newer key still counts as present, so the older monochrome is ignored and
    // the result is vivid.
    EXPECT_EQ(theme(R"({"colorStyle": null, "schemeVariant": "monochrome"})").colorStyle, ColorStyle::vivid);
    // A whole number written with a decimal point is accepted. 4280246015 is 0xFF1F5EFF, which
    // doesn't fit a signed 32-bit integer, hence the 64-bit type.
    EXPECT_EQ(theme(R"({"primaryColor": 4280246015.0})").primaryColor, std::optional<std::int64_t>(4280246015));
    EXPECT_EQ(theme(R"({"textScale": {"enable": true}})").textScale, (TextScale{true, 1.0}));
    EXPECT_EQ(ThemeProps::safeFromJson(Json()), ThemeProps::defaultTheme());

    auto style = [](const char *text) { return ProxiesStyleProps::fromJson(json(text)); };
    // An unusable card type falls back to standard, whereas an unknown sort type below throws, so
    // leniency is decided field by field.
    EXPECT_EQ(style(R"({"cardType": 3})").cardType, ProxyCardType::standard);
    EXPECT_EQ(style(R"({"cardType": "min", "iconStyle": "none"})").cardType, ProxyCardType::compact);
    // An older style name is converted on reading, so writing gives the current name.
    EXPECT_EQ(dumpJson(style(R"({"iconStyle": "icon"})").toJson()["iconStyle"]), R"("plain")");
    EXPECT_THROW(style(R"({"sortType": "speed"})"), JsonReadError);

    auto window = [](double width, double height) {
        WindowProps props;
        props.width = width;
        props.height = height;
        return props;
    };
    // A width of 0 means that no size was saved. The effective size then replaces only the missing
    // side: 0 by 600 becomes 440 by 600.
    EXPECT_FALSE(WindowPropsExt::savedSize(window(0, 600)).has_value());
    EXPECT_EQ(WindowPropsExt::size(window(0, 600)), (WindowSize{440, 600}));
    EXPECT_EQ(WindowPropsExt::size(window(800, 500)), (WindowSize{800, 500}));
    EXPECT_EQ(dumpJson(WindowProps().toJson()), R"({"width":0.0,"height":0.0,"top":null,"left":null,"scale":null})");
}

TEST(NetworkSettings, CredentialsListsAndSecrets)
{
    using AuthenticationPropsExt::credentials;
    // Credentials need the switch on and a user name. An empty password is allowed and keeps the
    // colon, giving "u:".
    EXPECT_TRUE(credentials(AuthenticationProps{true, "", "x"}).empty());
    EXPECT_EQ(credentials(AuthenticationProps{true, "u", ""}), (std::vector<std::string>{"u:"}));
    EXPECT_TRUE(credentials(AuthenticationProps{false, "u", "p"}).empty());
    EXPECT_EQ(AuthenticationProps::fromJson(Json()), AuthenticationProps());
    // An empty list is a choice and stays empty; only a missing key brings in the 17 default
    // entries.
    EXPECT_TRUE(NetworkProps::fromJson(json(R"({"bypassDomain": []})")).bypassDomain.empty());
    EXPECT_EQ(NetworkProps::fromJson(Json::object()).bypassDomain.size(), 17u);
    const NetworkProps only = NetworkProps::fromJson(json(R"({"systemProxy": false})"));
    // Comparing whole records shows that setting one key leaves every other field at its default.
    EXPECT_EQ(only, NetworkProps().copyWith([](NetworkProps &n) { n.systemProxy = false; }));
    EXPECT_EQ(VpnProps::fromJson(json(R"({"accessControlProps": {"mode": "acceptSelected"}})")).accessControlProps.mode,
              AccessControlMode::acceptSelected);
    EXPECT_THROW(VpnProps::fromJson(json(R"({"accessControlProps": {"mode": 1}})")), JsonReadError);
    NetworkProps secret;
    secret.authentication.password = "hunter2-long";
    // Searching for the beginning of the password also catches a text form that prints it
    // shortened.
    EXPECT_EQ(secret.toString().find("hunter2"), std::string::npos);
}
