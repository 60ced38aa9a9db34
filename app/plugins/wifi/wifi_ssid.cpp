/*
 * Reads the Wi-Fi name and the location permission over a channel, and keeps the current name in
 * the state as connections change. `PlatformConnectivity` gathers change signals from a watcher
 * thread into a timer on the event loop and reports the connection kinds to its listeners.
 * `ConnectivityManager` is such a listener: it notes whether Wi-Fi is among the kinds, then starts
 * a read whose result is published only if no later update has begun. The container and the source
 * must outlive the manager.
 */
#include "plugins/wifi/wifi_ssid.h"

#include "common/print.h"
#include "platform/connectivity.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/location_permissions.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

// The base class is initialised before `_error`, so the text is built from `error` before it is
// moved away.
WifiSsidChannelException::WifiSsidChannelException(PlatformException error)
    : PlatformChannelException(error.details().isNull()
                                   ? std::string(error.what())
                                   : std::string(error.what()) + ", details: " + error.details().debugText()),
      _error(std::move(error))
{
}

WifiSsidManager::WifiSsidManager(ChannelMessenger &messenger) : _channel("wifi_ssid", messenger) {}

QCoro::Task<std::optional<std::string>> WifiSsidManager::getSsid()
{
    auto call = _channel.invokeMethod("getSsid");
    const ChannelValue answer = co_await std::move(call);
    // An answer that is not text means no name. Unlike the permission calls, a channel failure
    // here reaches the caller unwrapped.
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
    // Reached by integers such as 3 and by answers of another type, such as text. The answer
    // travels along as details, and `permissionCall` wraps this failure like one from the channel.
    throw PlatformException("INVALID_PERMISSION_STATE", "Native wifi_ssid returned an invalid permission state.",
                            answer);
}

// The method name is taken by value, so the coroutine's frame owns it after the calling function
// has returned.
QCoro::Task<WifiSsidPermission> WifiSsidManager::permissionCall(std::string method)
{
    std::optional<PlatformException> failure;
    try {
        auto call = _channel.invokeMethod(std::move(method));
        co_return _decodePermission(co_await std::move(call));
    } catch (const PlatformException &error) {
        // Kept so that the wrapped failure is thrown once the handler has been left. Only
        // `PlatformException` is wrapped; other exceptions pass through unchanged.
        failure = error;
    }
    throw WifiSsidChannelException(*failure);
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission() { return permissionCall("checkPermission"); }

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission() { return permissionCall("requestPermission"); }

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
    // Listens to whether the list is empty, not to its contents: going from one name to two starts
    // no read, going from none to one does.
    _excluded = _container.listen(
        excludeSSIDsProvider, [](const std::vector<std::string> &list) { return list.empty(); },
        [this](const bool *, const bool &) { _updateSsid(); });
    _granted = _container.listen(
        locationPermissionsProvider, [](const WifiSsidPermission &permission) { return permission == WifiSsidPermission::granted; },
        [this](const bool *, const bool &) { _updateSsid(); });
}

ConnectivityManager::~ConnectivityManager()
{
    *_mounted = false;
    _source.unlisten(_token);
}

void ConnectivityManager::_handleResults(const std::vector<ConnectivityKind> &kinds)
{
    // Remembered because the list and permission triggers bring no kinds with them. Wi-Fi and VPN
    // together count as Wi-Fi; Ethernet alone does not.
    _onWifi = std::find(kinds.begin(), kinds.end(), ConnectivityKind::wifi) != kinds.end();
    _updateSsid();
    if (_onChanged)
        _onChanged(kinds);
}

QCoro::Task<void> ConnectivityManager::_updateSsid()
{
    // Raised on the early exit too, which makes reads still under way outdated. If read 5 is
    // waiting when Wi-Fi goes away, update 6 clears the name, and the answer of 5 is later dropped
    // because 5 is not 6.
    const int generation = ++_generation;
    if (!_onWifi || _container.read(safeModeProvider) || _container.read(excludeSSIDsProvider).empty()) {
        _publishSsid(generation, std::nullopt);
        co_return;
    }
    // A copy that survives the manager: after the wait, it must be checked before any member is
    // used.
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
        // A failed read clears the name, so the state does not keep that of an earlier network.
        _publishSsid(generation, std::nullopt);
        co_return;
    }
    // Logged only if the name was really published, so an overtaken read leaves no misleading
    // entry.
    if (_publishSsid(generation, name))
        CommonPrint::log("Wi-fi SSID: " + name.value_or(std::string()));
}

bool ConnectivityManager::_publishSsid(int generation, std::optional<std::string> name)
{
    // Returns false without touching the state when a newer update exists or the manager is going
    // away.
    if (generation != _generation || !*_mounted)
        return false;
    _container.notifier(currentSSIDProvider)->setState(std::move(name));
    return true;
}

PlatformConnectivity::PlatformConnectivity(Reader read, WatcherFactory watch, std::chrono::milliseconds settle)
    : _read(std::move(read)), _watch(std::move(watch))
{
    // Each start of a running timer begins the interval again. With 500 ms, changes at 0, 200 and
    // 400 ms give one report at about 900 ms.
    _settle.setSingleShot(true);
    _settle.setInterval(settle);
    QObject::connect(&_settle, &QTimer::timeout, &_context, [this] { report(); });
}

PlatformConnectivity::~PlatformConnectivity()
{
    _watcher.reset(); // no change arrives after this
}

int PlatformConnectivity::listen(std::function<void(const std::vector<ConnectivityKind> &)> listener)
{
    const int token = _nextToken++;
    _listeners.emplace(token, std::move(listener));
    // Started by the first listener. If starting fails, `_watcher` stays empty: this listener
    // still gets the current kinds below, and the next call to `listen` tries again.
    if (!_watcher) {
        try {
            // The queued call checks this pointer before it touches the timer, which belongs to
            // the same object as the context.
            QPointer<QObject> context(&_context);
            QTimer *settle = &_settle;
            _watcher = _watch([context, settle] {
                // From the watcher's thread: (re)start the settle timer on the event loop.
                QMetaObject::invokeMethod(
                    context.data(), [context, settle] { if (context) settle->start(); }, Qt::QueuedConnection);
            });
        } catch (const std::exception &error) {
            CommonPrint::log(std::string("Connectivity changes cannot be watched: ") + error.what());
        }
    }
    // The current kinds on a later turn, as the platform reports them.
    QMetaObject::invokeMethod(
        &_context,
        [this, token] {
            // Looked up again because the listener may have been removed before this turn came.
            // Only the new listener gets this first report.
            auto found = _listeners.find(token);
            if (found != _listeners.end()) {
                // A copy, so that a listener which removes itself does not destroy the function
                // being run.
                auto listener = found->second;
                listener(_read());
            }
        },
        Qt::QueuedConnection);
    return token;
}

void PlatformConnectivity::unlisten(int token)
{
    _listeners.erase(token);
    // Without listeners, both the watcher and a report still waiting to settle are stopped; a
    // later `listen` starts afresh.
    if (_listeners.empty()) {
        _watcher.reset();
        _settle.stop();
    }
}

void PlatformConnectivity::report()
{
    // A timer start queued before the watcher stopped can still run afterwards, so the timer may
    // fire with nobody listening.
    if (_listeners.empty())
        return;
    const std::vector<ConnectivityKind> kinds = _read();
    auto listeners = _listeners; // a listener may unlisten while this runs
    for (auto &[token, listener] : listeners) {
        // Skips a listener that an earlier one removed during this round.
        if (_listeners.count(token))
            listener(kinds);
    }
}

std::vector<ConnectivityKind> PlatformConnectivity::currentKinds()
{
    std::vector<ConnectivityKind> kinds;
    try {
        for (const platform::ConnectionKind kind : platform::currentConnectionKinds()) {
            switch (kind) {
            case platform::ConnectionKind::wifi: kinds.push_back(ConnectivityKind::wifi); break;
            case platform::ConnectionKind::ethernet: kinds.push_back(ConnectivityKind::ethernet); break;
            case platform::ConnectionKind::vpn: kinds.push_back(ConnectivityKind::vpn); break;
            case platform::ConnectionKind::mobile: kinds.push_back(ConnectivityKind::mobile); break;
            case platform::ConnectionKind::other: kinds.push_back(ConnectivityKind::other); break;
            }
        }
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Connectivity cannot be read: ") + error.what());
        // Drops kinds gathered before the failure, so a partial list is not reported as the whole.
        kinds.clear();
    }
    // Callers therefore get at least one entry, and `none` appears only by itself.
    if (kinds.empty())
        kinds.push_back(ConnectivityKind::none);
    return kinds;
}

std::shared_ptr<void> PlatformConnectivity::platformWatcher(std::function<void()> changed)
{
    // The shared pointer remembers how to destroy the real watcher type although it is handed on
    // as `void`, so resetting it runs the watcher's destructor.
    return std::make_shared<platform::ConnectivityWatcher>(std::move(changed));
}

PlatformConnectivity &platformConnectivity()
{
    static PlatformConnectivity source;
    return source;
}
