#pragma once
// The Wi-Fi name: the app's end of the "wifi_ssid" channel (the name and the
// location permission that reading it needs), and the connectivity manager's
// logic that keeps the current name in the state. The name is read only when
// the last reported connection kinds include Wi-Fi, the app is not in safe
// mode and the excluded-network list is not empty; overlapping reads are
// ordered by a generation, so the newest update decides.

#include "plugins/channel/method_channel.h"
#include "providers/shell_services.h" // WifiSsidPermission
#include "providers/state/container.h"

#include "enum/enum_support.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

VELNOR_ENUM(ConnectivityKind, wifi, ethernet, vpn, mobile, other, none);

class WifiSsidManager {
public:
    explicit WifiSsidManager(ChannelMessenger &messenger = channelMessenger());

    QCoro::Task<std::optional<std::string>> getSsid();
    // 0 granted, 1 or null denied, 2 permanently denied; anything else fails
    // with "INVALID_PERMISSION_STATE".
    QCoro::Task<WifiSsidPermission> checkPermission();
    QCoro::Task<WifiSsidPermission> requestPermission();

    static WifiSsidPermission _decodePermission(const ChannelValue &answer);

private:
    MethodChannel _channel;
};

WifiSsidManager &wifiSsidManager();

// The platform's connectivity changes: the current connection kinds.
class ConnectivitySource {
public:
    virtual ~ConnectivitySource() = default;
    // Gives a token for `unlisten`.
    virtual int listen(std::function<void(const std::vector<ConnectivityKind> &)> listener) = 0;
    virtual void unlisten(int token) = 0;
};

class ConnectivityManager {
public:
    using SsidReader = std::function<QCoro::Task<std::optional<std::string>>()>;
    ConnectivityManager(state::ProviderContainer &container, ConnectivitySource &source, SsidReader readSsid,
                        std::function<void(const std::vector<ConnectivityKind> &)> onConnectivityChanged);
    ~ConnectivityManager();

    void _handleResults(const std::vector<ConnectivityKind> &kinds);
    QCoro::Task<void> _updateSsid();

private:
    bool _publishSsid(int generation, std::optional<std::string> name);

    state::ProviderContainer &_container;
    ConnectivitySource &_source;
    SsidReader _readSsid;
    std::function<void(const std::vector<ConnectivityKind> &)> _onChanged;
    int _token = 0;
    bool _onWifi = false;
    int _generation = 0;
    std::shared_ptr<bool> _mounted = std::make_shared<bool>(true);
    state::ProviderSubscription<bool> _excluded;
};
