#pragma once
// The account part's session between runs: the last good remote
// configuration, the chosen backend address (`activeApi`), the sign-in data
// and the e-mail address of the last sign-in, loaded once from the
// preferences store and written back at every change. It owns the
// configuration client (5-second connect and receive limits, the client
// header), which serves only the remote-configuration downloads and the
// probes of the address race.
//
// One instance serves the app (velnorConfig()); tests make their own with
// their settings and clock. Everything runs on the main thread.

#include "common/scheduling/clock.h"
#include "common/scheduling/resolve_once.h"
#include "velnor/config/velnor_settings.h"
#include "velnor/models/auth_data.h"
#include "velnor/models/velnor_remote_config.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class VelnorHttpClient;

class VelnorConfig {
public:
    // Preference keys.
    static constexpr const char *cachedRemoteConfigKey = "velnor_cached_remote_config";
    static constexpr const char *activeApiKey = "velnor_active_api";
    static constexpr const char *userEmailKey = "velnor_user_email";
    static constexpr const char *authDataKey = "velnor_auth_data";

    static constexpr std::chrono::seconds configConnectTimeout{5};
    static constexpr std::chrono::seconds configReceiveTimeout{5};
    // The address race ends after this long at the latest.
    static constexpr std::chrono::seconds raceLimit{6};
    // What the race asks every candidate for.
    static constexpr const char *probePath = "/api/v1/guest/comm/config";

    explicit VelnorConfig(VelnorSettings settings = VelnorSettings::buildDefaults(), Clock &clock = systemClock());
    ~VelnorConfig();
    VelnorConfig(const VelnorConfig &) = delete;
    VelnorConfig &operator=(const VelnorConfig &) = delete;

    const VelnorSettings &settings() const { return _settings; }
    Clock &clock() const { return _clock; }

    // Loads the stored state once; every call shares that one load and its
    // outcome, a failure of the preferences store included.
    QCoro::Task<void> init();

    // The chosen backend base address; empty when none is chosen.
    const QString &activeApi() const { return _activeApi; }
    // Sets `activeApi` to the cleaned address and stores it.
    QCoro::Task<void> setActiveApi(QString address);

    const std::optional<AuthData> &authData() const { return _authData; }
    const QString &userEmail() const { return _userEmail; }
    // Sign-in data is present and its authData is not empty.
    bool isLoggedIn() const;
    // Holds and stores the sign-in data (protected for the current user); a
    // non-empty e-mail becomes the user e-mail, trimmed.
    QCoro::Task<void> saveAuthData(AuthData data, QString email);
    // Drops the sign-in data; the user e-mail and the address stay.
    QCoro::Task<void> clearAuthData();

    // The last remote configuration that named at least one address.
    const std::optional<VelnorRemoteConfig> &remoteConfig() const { return _remoteConfig; }
    // Tries the built-in locations, then the held document's backup locations,
    // one after another; the first document that names an address is held,
    // cached and returned. When none does, the held document (or none). Never fails.
    QCoro::Task<std::optional<VelnorRemoteConfig>> fetchRemoteConfig();

    // The held document's backend addresses, in order.
    QStringList apiCandidates() const;
    // Races the candidates (api_race.cpp) and stores the winner;
    // gives the address now active.
    QCoro::Task<QString> selectFastestApi(QStringList candidates);

    // Trimmed, and without one trailing "/".
    static QString _clean(const QString &address);

    // The stored text of sign-in data: "protected1:" and Base64 of the JSON
    // text protected for the current user (platform/data_protection.h).
    static std::string protectedText(std::string_view json);
    // The JSON text of a stored value: unprotected when it has the protected
    // form, else the value itself (the plain form of earlier versions). Throws
    // when protected data cannot be unprotected here.
    static std::string storedJsonText(std::string_view stored, bool *wasPlain = nullptr);

private:
    QCoro::Task<bool> _load();
    QCoro::Task<void> _write(std::string key, std::string value);
    VelnorHttpClient &configClient();

    VelnorSettings _settings;
    Clock &_clock;
    ResolveOnce<bool> _loadOperation;
    std::unique_ptr<VelnorHttpClient> _configClient;
    std::optional<VelnorRemoteConfig> _remoteConfig;
    QString _activeApi;
    std::optional<AuthData> _authData;
    QString _userEmail;
};

// The app's one VelnorConfig, made on first use with the build's settings.
VelnorConfig &velnorConfig();
