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
    static const QStringList pages{QStringLiteral("tools"), QStringLiteral("general"), QStringLiteral("portform")};
    return pages.contains(page);
}

void installSettingsGalleryFixture(const QString &locale)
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
