// Downloading the remote configuration (VelnorConfig::fetchRemoteConfig).

#include "velnor/config/velnor_config.h"

#include "common/files/shared_preferences.h"
#include "common/text/string_ext.h"
#include "velnor/config/velnor_config_cipher.h"
#include "velnor/config/velnor_http_client.h"
#include "velnor/models/lenient_json.h"

#include <QUrl>

namespace {

// The document of one location's reply, or none when it names no address.
// Throws for replies that cannot be read.
std::optional<VelnorRemoteConfig> documentOf(const HttpResponse &response, const VelnorSettings &settings)
{
    if (response.statusCode != 200)
        return std::nullopt;
    std::string text = response.body.toStdString();
    if (StringExtension::trimLeadingBlanks(text).starts_with(VelnorConfigCipher::prefix))
        text = VelnorConfigCipher::fromSettings(settings).decrypt(text);
    const Json json = VelnorJson::parseDocument(text);
    if (!json.is_object())
        return std::nullopt;
    VelnorRemoteConfig config = VelnorRemoteConfig::fromJson(json);
    if (config.api.empty())
        return std::nullopt;
    return config;
}

} // namespace

QCoro::Task<std::optional<VelnorRemoteConfig>> VelnorConfig::fetchRemoteConfig()
{
    QStringList locations;
    const auto add = [&](const QString &location) {
        if (!locations.contains(location))
            locations.append(location);
    };
    for (const QString &location : _settings.configLocations)
        add(location);
    if (_remoteConfig)
        for (const std::string &location : _remoteConfig->backupOss)
            add(QString::fromStdString(location));

    for (const QString &location : locations) {
        std::optional<VelnorRemoteConfig> config;
        try {
            auto request = configClient().send("GET", QUrl(location));
            const HttpResponse response = co_await std::move(request);
            config = documentOf(response, _settings);
        } catch (const std::exception &) {
            // Failed requests, time limits, cipher failures and unreadable
            // documents all move on to the next location.
        }
        if (!config)
            continue;
        _remoteConfig = config;
        try {
            const auto preferences = co_await SharedPreferences::getInstance();
            auto write = preferences->setString(cachedRemoteConfigKey, dumpJson(config->toJson()));
            co_await std::move(write);
        } catch (const std::exception &) {
            // The document is held for this run either way.
        }
        co_return config;
    }
    // A copy: co_return would move the held document out.
    co_return std::optional<VelnorRemoteConfig>(_remoteConfig);
}
