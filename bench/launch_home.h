#pragma once
// The home folder of the launch benchmark, as a user's after earlier runs:
// signed in to the stand-in backend, whose subscription is a profile of
// 5,000 proxies, made current by a first (untimed) start, with the stand-in
// core beside the program under the core's name (the program folder is laid
// out by bench/launch.cmake) answering for those proxies.

#include "common/files/app_path.h"
#include "common/files/atomic_file_preferences_store.h"
#include "common/files/shared_preferences.h"
#include "common/json/json.h"
#include "database/preferences.h"
#include "models/config.h"
#include "velnor/config/velnor_config.h"

#include "stand_in_backend.h"
#include "support/profile_labels.h"
#include "support/support.h"


#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace launch_home {

inline constexpr int proxyCount = 5000;
inline constexpr const char *email = "bench@example.com";
inline constexpr const char *managedLabel = "Velnor VPN";

inline std::string proxyName(int i) { return "Node " + std::to_string(i + 1); }

// The subscription's profile text: the proxies, one select group of them all
// and one rule.
inline std::string subscriptionProfile()
{
    std::string text = "proxies:\n";
    for (int i = 0; i < proxyCount; ++i)
        text += "  - {name: \"" + proxyName(i) + "\", type: ss, server: 127.0.0.1, port: " +
                std::to_string(10000 + i) + ", cipher: aes-128-gcm, password: x}\n";
    text += "proxy-groups:\n  - {name: Velnor, type: select, proxies: [";
    for (int i = 0; i < proxyCount; ++i)
        text += (i ? ", \"" : "\"") + proxyName(i) + "\"";
    text += "]}\nrules:\n  - MATCH,Velnor\n";
    return text;
}

inline Json backendScript()
{
    return Json{
        {"guestConfig", Json{{"is_email_verify", 0}, {"is_invite_force", 0}}},
        {"accounts", Json::array({Json{{"email", email},
                                       {"password", "bench pass"},
                                       {"token", "tok-bench"},
                                       {"auth_data", "auth-bench"},
                                       {"user", Json{{"created_at", 1741305600}}},
                                       {"subscribe", Json{{"plan_id", 1},
                                                          {"token", "sub-bench"},
                                                          {"u", 1073741824},
                                                          {"d", 2147483648},
                                                          {"transfer_enable", 107374182400},
                                                          {"expired_at", 4102444800},
                                                          {"plan", Json{{"id", 1}, {"name", "Pro"}}}}}}})},
        {"plans", Json::array()},
        {"notices", Json::array()},
        {"orders", Json::object()},
        {"subscription", subscriptionProfile()},
    };
}

// The stand-in core: starts, takes any configuration, reports the group of
// all proxies and follows the routing through its first proxy.
inline Json coreScript()
{
    Json all = Json::array();
    Json proxies = Json::object();
    for (int i = 0; i < proxyCount; ++i) {
        all.push_back(proxyName(i));
        proxies[proxyName(i)] = Json{{"name", proxyName(i)}, {"type", "Shadowsocks"}};
    }
    const Json group{{"name", "Velnor"}, {"type", "Selector"}, {"now", proxyName(0)}, {"all", all}};
    proxies["Velnor"] = group;
    proxies["GLOBAL"] = Json{{"name", "GLOBAL"}, {"type", "Selector"}, {"now", "Velnor"}, {"all", Json::array({"Velnor"})}};
    Json names = Json::array({"GLOBAL", "Velnor"});
    for (const Json &name : all)
        names.push_back(name);
    const Json yes{{"result", true}};
    const Json fine{{"result", ""}};
    return Json{{"methods",
                 Json{{"initClash", yes},
                      {"getIsInit", yes},
                      {"setupConfig", fine},
                      {"updateConfig", fine},
                      {"validateConfig", fine},
                      {"startListener", yes},
                      {"stopListener", yes},
                      {"getProxies", Json{{"result", Json{{"proxies", proxies}, {"all", names}}}}},
                      {"getProfileBase",
                       Json{{"result", Json{{"config", Json{{"proxy-groups", Json::array({group})}}},
                                            {"digest", "bench"},
                                            {"match-rules", Json::array({"MATCH,Velnor"})},
                                            {"proxies", proxyCount},
                                            {"proxy-groups", 1},
                                            {"rules", 1}}}}}}},
                // The routing a real core reports: the app subscribes to it once
                // the core is up, and retries for as long as the core answers nothing.
                {"route", Json{{"entry", "Velnor"},
                               {"exits", Json{{proxyName(0), Json{{"ip", "203.0.113.7"}, {"loc", "JP"}}},
                                              {"DIRECT", Json{{"ip", "192.0.2.10"}, {"loc", "DE"}}}}}}}};
}


// Opens the app's preferences file in this process for `write`, then lets it go.
template <typename Write>
void writePreferences(Write write)
{
    const QString path = testing_support::runTask(appPath().sharedPreferencesPath());
    SharedPreferences::setStore(
        std::make_shared<AtomicFilePreferencesStore>([path]() -> QCoro::Task<QString> { co_return path; }));
    write();
    resetPreferencesForTesting();
    SharedPreferences::resetInstanceForTesting();
    SharedPreferences::setStore(nullptr);
}

class Home {
public:
    // Sets this process's folders to the scratch home's (so that the app's own
    // code writes the same files the product reads), starts the backend and
    // stores the sign-in.
    Home()
    {
        if (!_scratch.isValid())
            throw std::runtime_error("no temporary folder");
        const QString roaming = _scratch.filePath(QStringLiteral("roaming"));
        const QString runtime = _scratch.filePath(QStringLiteral("runtime"));
        QDir().mkpath(roaming);
        QDir().mkpath(runtime);
        ::chmod(runtime.toLocal8Bit().constData(), 0700);
        qputenv("XDG_CONFIG_HOME", roaming.toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        const QString coreScriptPath = _scratch.filePath(QStringLiteral("core.json"));
        QFile core(coreScriptPath);
        if (!core.open(QIODevice::WriteOnly) || core.write(QByteArray::fromStdString(coreScript().dump())) < 0)
            throw std::runtime_error("cannot write the stand-in core's script");
        core.close();

        _environment = QProcessEnvironment::systemEnvironment();
        _environment.insert(QStringLiteral("XDG_CONFIG_HOME"), roaming);
        _environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        _environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        _environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        _environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), coreScriptPath);

        _backend = std::make_unique<testing_support::StandInBackend>(backendScript());
        const QString route = _backend->http();
        writePreferences([&] {
            auto preferences = testing_support::runTask(SharedPreferences::getInstance());
            const Json held{{"version", 1}, {"api", Json::array({route.toStdString()})}, {"backup_oss", Json::array()}};
            testing_support::runTask(preferences->setString(VelnorConfig::cachedRemoteConfigKey, held.dump()));
            testing_support::runTask(preferences->setString(VelnorConfig::activeApiKey, route.toStdString()));
            VelnorConfig config;
            testing_support::runTask(config.init());
            AuthData data;
            data.token = "tok-bench";
            data.authData = "auth-bench";
            testing_support::runTask(config.saveAuthData(data, QString::fromLatin1(email)));
        });
        // The core's geo databases, as an earlier start leaves them.
        const QString home = testing_support::runTask(appPath().homeDirPath());
        QDir().mkpath(home);
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            QFile geo(home + QLatin1Char('/') + QString::fromLatin1(name));
            geo.open(QIODevice::WriteOnly);
        }
    }

    const QProcessEnvironment &environment() const { return _environment; }

    // Whether the first start has made the subscription's profile.
    bool hasProfile() const
    {
        const QString database = testing_support::runTask(appPath().databasePath());
        return testing_support::profileLabels(database).contains(QLatin1String(managedLabel));
    }

    // Whether the app starts hidden in the tray.
    void setSilentLaunch(bool silent)
    {
        writePreferences([&] {
            Config config = Config::realFromJson(testing_support::runTask(preferences().getConfigMap()).value_or(Json()));
            config.appSettingProps.silentLaunch = silent;
            testing_support::runTask(preferences().saveConfig(config));
        });
    }

private:
    QTemporaryDir _scratch;
    QProcessEnvironment _environment;
    std::unique_ptr<testing_support::StandInBackend> _backend;
};

} // namespace launch_home
