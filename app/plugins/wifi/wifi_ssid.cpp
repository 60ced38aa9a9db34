#include "plugins/wifi/wifi_ssid.h"

#include "common/print.h"
#include "providers/app_state.h"
#include "providers/config.h"

#include <algorithm>

WifiSsidManager::WifiSsidManager(ChannelMessenger &messenger) : _channel("wifi_ssid", messenger) {}

QCoro::Task<std::optional<std::string>> WifiSsidManager::getSsid()
{
    auto call = _channel.invokeMethod("getSsid");
    const ChannelValue answer = co_await std::move(call);
    if (const std::string *name = answer.toString())
        co_return *name;
    co_return std::nullopt;
}

WifiSsidPermission WifiSsidManager::_decodePermission(const ChannelValue &answer)
{
    if (answer.isNull())
        return WifiSsidPermission::denied;
    if (auto value = answer.toInt()) {
        if (*value == 0)
            return WifiSsidPermission::granted;
        if (*value == 1)
            return WifiSsidPermission::denied;
        if (*value == 2)
            return WifiSsidPermission::permanentlyDenied;
    }
    throw PlatformException("INVALID_PERMISSION_STATE", "Native wifi_ssid returned an invalid permission state.",
                            answer);
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission()
{
    auto call = _channel.invokeMethod("checkPermission");
    co_return _decodePermission(co_await std::move(call));
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission()
{
    auto call = _channel.invokeMethod("requestPermission");
    co_return _decodePermission(co_await std::move(call));
}

WifiSsidManager &wifiSsidManager()
{
    static WifiSsidManager manager;
    return manager;
}

ConnectivityManager::ConnectivityManager(state::ProviderContainer &container, ConnectivitySource &source,
                                         SsidReader readSsid,
                                         std::function<void(const std::vector<ConnectivityKind> &)> onConnectivityChanged)
    : _container(container), _source(source), _readSsid(std::move(readSsid)), _onChanged(std::move(onConnectivityChanged))
{
    _token = _source.listen([this](const std::vector<ConnectivityKind> &kinds) { _handleResults(kinds); });
    _excluded = _container.listen(
        excludeSSIDsProvider, [](const std::vector<std::string> &list) { return list.empty(); },
        [this](const bool *, const bool &) { _updateSsid(); });
}

ConnectivityManager::~ConnectivityManager()
{
    *_mounted = false;
    _source.unlisten(_token);
}

void ConnectivityManager::_handleResults(const std::vector<ConnectivityKind> &kinds)
{
    _onWifi = std::find(kinds.begin(), kinds.end(), ConnectivityKind::wifi) != kinds.end();
    _updateSsid();
    if (_onChanged)
        _onChanged(kinds);
}

QCoro::Task<void> ConnectivityManager::_updateSsid()
{
    const int generation = ++_generation;
    if (!_onWifi || _container.read(safeModeProvider) || _container.read(excludeSSIDsProvider).empty()) {
        _publishSsid(generation, std::nullopt);
        co_return;
    }
    auto mounted = _mounted;
    std::optional<std::string> name;
    bool failed = false;
    try {
        name = co_await _readSsid();
    } catch (const std::exception &error) {
        if (!*mounted)
            co_return;
        CommonPrint::log(std::string("Unable to read the Wi-Fi SSID: ") + error.what());
        failed = true;
    }
    if (!*mounted)
        co_return;
    if (failed) {
        _publishSsid(generation, std::nullopt);
        co_return;
    }
    if (_publishSsid(generation, name))
        CommonPrint::log("Wi-fi SSID: " + name.value_or(std::string()));
}

bool ConnectivityManager::_publishSsid(int generation, std::optional<std::string> name)
{
    if (generation != _generation || !*_mounted)
        return false;
    _container.notifier(currentSSIDProvider)->setState(std::move(name));
    return true;
}
