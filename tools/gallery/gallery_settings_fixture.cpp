// The gallery's settings state: one container over made-up settings (the
// secret and the password are made up too), set as the app's.
#include "gallery_settings_fixture.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/config.h"
#include "providers/global_state.h"

#include <QStringList>

#include <memory>

void qml_register_types_Velnor_Settings();

bool isSettingsGalleryPage(const QString &page)
{
    static const QStringList pages{QStringLiteral("tools"), QStringLiteral("general"), QStringLiteral("portform"),
                                   QStringLiteral("network"), QStringLiteral("dnsempty"), QStringLiteral("dns"),
                                   QStringLiteral("dnsaddsheet"), QStringLiteral("advanced")};
    return pages.contains(page);
}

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
    container = std::make_unique<state::ProviderContainer>(buildConfigOverrides(config));
    globalState().setContainer(container.get());
    // As the app root does: the stored locale is the messages' locale.
    auto subscription = container->listen(
        appSettingProvider, [](const AppSettingProps &props) { return props.locale; },
        [](const std::optional<std::string> *, const std::optional<std::string> &text) {
            applyAppLocale(text ? std::optional(QString::fromStdString(*text)) : std::nullopt);
        },
        true);
    following = std::make_shared<decltype(subscription)>(std::move(subscription));
}
