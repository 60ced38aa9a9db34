/*
 * Keeps the app's view of the Wi-Fi name permission current. refresh reads the plug-in's answer
 * into the state and may go on to request, which puts the question to the user and stores the
 * reply. Two flags steer them: one bars overlapping requests, the other remembers that the
 * automatic question was answered.
 */
#include "providers/location_permissions.h"

#include "common/print.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/shell_services.h"

QCoro::Task<void> LocationPermissions::refresh()
{
    auto self = keepAlive(this);
    if (ref().read(safeModeProvider))
        co_return;
    WifiSsidService *wifi = shellServices().wifiSsid;
    if (!wifi)
        co_return;
    WifiSsidPermission answer;
    try {
        auto check = wifi->checkPermission();
        answer = co_await std::move(check);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("checkPermission error ") + error.what());
        co_return;
    }
    if (!mounted())
        co_return;
    // A plain denied from the check does not replace permanentlyDenied in the state, though the
    // answer itself still decides the steps below.
    if (answer == WifiSsidPermission::granted || state() != WifiSsidPermission::permanentlyDenied)
        setState(answer);
    if (ref().read(excludeSSIDsProvider).empty()) {
        _autoRequested = false;
        co_return;
    }
    if (answer != WifiSsidPermission::denied || _autoRequested)
        co_return;
    try {
        auto ask = request();
        const std::optional<WifiSsidPermission> given = co_await std::move(ask);
        // None means that a request was already running or there is no plug-in, so the automatic
        // question stays available for a later refresh.
        if (given)
            _autoRequested = true;
    } catch (const PlatformChannelException &error) {
        CommonPrint::log(std::string("requestPermission error ") + error.what());
    }
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request()
{
    auto self = keepAlive(this);
    if (_requesting)
        co_return std::nullopt;
    WifiSsidService *wifi = shellServices().wifiSsid;
    if (!wifi)
        co_return std::nullopt;
    _requesting = true;
    WifiSsidPermission answer;
    try {
        auto ask = wifi->requestPermission();
        answer = co_await std::move(ask);
    } catch (...) {
        // Cleared before the error goes on; left set, it would make later requests return none.
        _requesting = false;
        throw;
    }
    _requesting = false;
    setState(answer);
    co_return answer;
}

const state::NotifierProvider<LocationPermissions> locationPermissionsProvider("locationPermissionsProvider",
                                                                               state::Lifetime::keepAlive);
