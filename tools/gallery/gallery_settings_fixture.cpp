// The gallery's settings state: one container over made-up settings (the
// secret and the password are made up too), set as the app's.
#include "gallery_settings_fixture.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/global_state.h"
#include "common/text/indexing.h"
#include "database/rules_dao.h"

#include <QStringList>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <memory>

void qml_register_types_Velnor_Settings();

bool isSettingsGalleryPage(const QString &page)
{
    static const QStringList pages{QStringLiteral("tools"), QStringLiteral("general"), QStringLiteral("portform"),
                                   QStringLiteral("network"), QStringLiteral("dnsempty"), QStringLiteral("dns"),
                                   QStringLiteral("dnsaddsheet"), QStringLiteral("advanced"),
                                   QStringLiteral("addedrules"), QStringLiteral("ruleform"), QStringLiteral("rulepresets"),
                                   QStringLiteral("ondemand"), QStringLiteral("useragents")};
    return pages.contains(page);
}

namespace {

// The added rules of the gallery, in a database of its own: every colour of
// the target column, two invalid rules (a proxy group as the target and a
// sub-rule), Chinese text, emoji and a payload too long for its row.
Database *galleryRulesDatabase()
{
    static QTemporaryDir dir;
    static std::unique_ptr<Database> database;
    if (database)
        return database.get();
    const QString path = dir.path() + "/gallery.sqlite";
    database = std::make_unique<Database>([path]() -> QCoro::Task<QString> { co_return path; });
    const std::vector<std::string> lines{
        "DOMAIN-SUFFIX,google.com,香港节点 🇭🇰",
        "DOMAIN-SUFFIX,bilibili.com,DIRECT",
        "AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP",
        "IP-CIDR,192.168.0.0/16,DIRECT,no-resolve",
        "PROCESS-NAME,微信.exe,DIRECT",
        "GEOIP,CN,match",
        "SUB-RULE,(NETWORK,TCP),streaming",
        "GEOSITE,category-ads-all,REJECT",
        "DOMAIN-KEYWORD,a-very-long-keyword-that-does-not-fit-on-one-line-of-the-row,PASS",
    };
    const std::vector<std::string> keys = Indexing().generateNKeys(int(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Rule rule = Rule::parse(lines[i], std::int64_t(1000 + i));
        rule.order = keys[i];
        QCoro::waitFor(database->rulesDao().putRule(rule));
    }
    return database.get();
}

} // namespace

void installSettingsGalleryFixture(const QString &page, const QString &locale)
{
    // Keeps the settings pages' QML types in the program.
    void (*volatile keep)() = &qml_register_types_Velnor_Settings;
    (void)keep;
    static std::unique_ptr<state::ProviderContainer> container;
    static std::shared_ptr<void> following;
    Config config;
    if (!locale.isEmpty())
        config.appSettingProps.locale = locale.toStdString();
    config.patchClashConfig.externalController = ExternalControllerStatus::open;
    config.patchClashConfig.secret = "Gallery0Secret0Not0Real0Value000";
    config.patchClashConfig.mixedPort = 7890;
    config.patchClashConfig.socksPort = 7890;
    config.patchClashConfig.hosts.set("router.lan", "192.168.1.1");
    config.networkProps.authentication.enable = true;
    config.networkProps.authentication.username = "lin<b>wei</b>";
    config.networkProps.authentication.password = "GalleryPassword1";
    if (page == QLatin1String("network")) {
        // "Custom" outbound interface, TUN on and three TUN entries: the add row stays.
        config.patchClashConfig.tun.enable = true;
        config.patchClashConfig.interfaceNameMode = InterfaceNameMode::custom;
        config.patchClashConfig.interfaceName = "Ethernet <2>";
        for (TunOverrideKey key : {TunOverrideKey::mtu, TunOverrideKey::strictRoute, TunOverrideKey::dnsHijack})
            config.patchClashConfig.tunOverrideKeys.add(key);
        config.patchClashConfig.tunOverride.mtu = 1500;
    }
    if (page == QLatin1String("dns")) {
        // One or more keys in each of the three sections, the filter mode's footer among them.
        for (DnsOverrideKey key : {DnsOverrideKey::ipv6, DnsOverrideKey::enhancedMode, DnsOverrideKey::fakeIpFilterMode,
                                   DnsOverrideKey::nameserver, DnsOverrideKey::fallback})
            config.patchClashConfig.dnsOverrideKeys.add(key);
        config.patchClashConfig.dns.enhancedMode = DnsMode::fakeIp;
    }
    config.excludeSSIDs = {"Office-5G", "咖啡店 Wi-Fi ☕", "Home"};
    config.appSettingProps.userAgents = {"zozed-oravu/v2.4.2", "ClashforWindows/0.19.23", "VelnorVPN/v1.0.0 zozed-oravu Platform/windows"};
    config.patchClashConfig.globalUa = "Velnor/1.4 (Windows NT 10.0; 中文)";
    auto overrides = buildConfigOverrides(config);
    overrides.push_back(databaseProvider.overrideWithValue(galleryRulesDatabase()));
    container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    globalState().setContainer(container.get());
    // As the app root does: the stored locale is the messages' locale.
    auto subscription = container->listen(
        appSettingProvider, [](const AppSettingProps &props) { return props.locale; },
        [](const std::optional<std::string> *, const std::optional<std::string> &text) {
            applyAppLocale(text ? std::optional(QString::fromStdString(*text)) : std::nullopt);
        },
        true);
    following = state::keptSubscription(std::move(subscription));
}
