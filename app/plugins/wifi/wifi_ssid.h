#pragma once
// The Wi-Fi name: the app's end of the "wifi_ssid" channel (the name and the
// location permission that reading it needs; the state's permission calls go
// through it), and the connectivity manager's logic that keeps the current
// name in the state. The name is read only when the last reported connection
// kinds include Wi-Fi, the app is not in safe mode and the excluded-network
// list is not empty; overlapping reads are ordered by a generation, so the
// newest update decides. Besides connectivity changes, the excluded list
// turning empty or non-empty and the permission turning granted or not
// trigger a read. `PlatformConnectivity` is the connectivity source of the
// running app, on the platform layer.

#include "plugins/channel/method_channel.h"
#include "providers/shell_services.h" // WifiSsidPermission
#include "providers/state/container.h"

#include "enum/enum_support.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

VELNOR_ENUM(ConnectivityKind, wifi, ethernet, vpn, mobile, other, none);

// A failure of the "wifi_ssid" channel, kept whole: its text is
// "<code>: <message>", then ", details: <details>" when the failure carried any.
class WifiSsidChannelException : public PlatformChannelException {
public:
    explicit WifiSsidChannelException(PlatformException error);
    const PlatformException &platformError() const noexcept { return _error; }

private:
    PlatformException _error;
};

class WifiSsidManager : public WifiSsidService {
public:
    explicit WifiSsidManager(ChannelMessenger &messenger = channelMessenger());

    QCoro::Task<std::optional<std::string>> getSsid();
    // 0 granted, 1 or null denied, 2 permanently denied; anything else fails
    // with "INVALID_PERMISSION_STATE". Every failure of the channel, that one
    // included, reaches the caller as WifiSsidChannelException.
    QCoro::Task<WifiSsidPermission> checkPermission() override;
    QCoro::Task<WifiSsidPermission> requestPermission() override;

    static WifiSsidPermission _decodePermission(const ChannelValue &answer);

private:
    QCoro::Task<WifiSsidPermission> permissionCall(std::string method);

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
    state::ProviderSubscription<bool> _granted;
};

// The connectivity source of the running app: the platform's connection
// kinds, reported once when the first listener comes and again after each
// change of the computer's interfaces or addresses. A burst of changes (a
// link coming up brings its addresses a moment later) is reported once, when
// it has settled; no connection is reported as [none].
class PlatformConnectivity : public ConnectivitySource {
public:
    using Reader = std::function<std::vector<ConnectivityKind>()>;
    // Starts the platform's watcher with the first listener and stops it with
    // the last; the watcher calls `changed` on a thread of its own.
    using WatcherFactory = std::function<std::shared_ptr<void>(std::function<void()> changed)>;
    static constexpr std::chrono::milliseconds kSettle{500};

    explicit PlatformConnectivity(Reader read = currentKinds, WatcherFactory watch = platformWatcher,
                                  std::chrono::milliseconds settle = kSettle);
    ~PlatformConnectivity() override;

    int listen(std::function<void(const std::vector<ConnectivityKind> &)> listener) override;
    void unlisten(int token) override;

    // The platform's kinds now ([none] without a connection; a failure to
    // read them is logged and reported as [none]).
    static std::vector<ConnectivityKind> currentKinds();
    static std::shared_ptr<void> platformWatcher(std::function<void()> changed);

private:
    void report();

    Reader _read;
    WatcherFactory _watch;
    QObject _context;
    QTimer _settle;
    std::shared_ptr<void> _watcher;
    std::map<int, std::function<void(const std::vector<ConnectivityKind> &)>> _listeners;
    int _nextToken = 1;
};

// The process's source, created on first use.
PlatformConnectivity &platformConnectivity();
