/*
 * Encodes a tray description for the native side, sends it over the channel and routes the native
 * calls back to listeners and item callbacks. Encoding gives each menu item a number; `_items`
 * maps the numbers of the menu on display to the callbacks, and `select` looks them up there.
 * Show, hide and openMenu pass through `_chain` one after another, so the `do...` methods can rely
 * on `_shown` and `_lastJson` not being changed by one another during a wait.
 */
#include "plugins/tray/tray.h"

#include "common/files/app_path.h"
#include "common/json/json.h"
#include "platform/known_folders.h"

#include <QDir>

namespace {

Json toJson(const ChannelValue &value)
{
    if (value.isNull())
        return nullptr;
    if (auto flag = value.toBool())
        return *flag;
    if (auto number = value.toInt())
        return *number;
    if (value.isDouble())
        return *value.toDouble();
    if (const auto *text = value.toString())
        return *text;
    if (const auto *list = value.toList()) {
        Json array = Json::array();
        for (const auto &item : *list)
            array.push_back(toJson(item));
        return array;
    }
    // Whatever passed the tests above is taken to be a map, so a further kind of value needs its
    // own branch before this point.
    Json object = Json::object();
    for (const auto &[key, item] : *value.toMap())
        object[key] = toJson(item);
    return object;
}

} // namespace

EncodedTray TrayCodec::encode(const TraySpec &spec)
{
    EncodedTray encoded;
    encoded.toolTip = spec.toolTip;
    // Numbers follow the position, and separators use one too: an action, a separator and a
    // checkbox become 1024, 1025 and 1026. The same number can mean another item in the next menu,
    // so it has meaning only together with the `items` built in the same pass.
    std::int64_t id = kFirstItemId;
    for (const auto &item : spec.menu) {
        ChannelValue::Map map{{"id", id}};
        if (std::holds_alternative<TrayMenuSeparator>(item)) {
            map["type"] = "separator";
        } else if (const auto *checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
            map["type"] = "checkbox";
            map["label"] = checkbox->label;
            map["enabled"] = checkbox->enabled;
            map["checked"] = checkbox->checked;
        } else if (const auto *action = std::get_if<TrayMenuAction>(&item)) {
            map["type"] = "action";
            map["label"] = action->label;
            map["enabled"] = action->enabled;
        }
        encoded.menu.emplace_back(std::move(map));
        encoded.items.emplace(id, item);
        ++id;
    }
    Json content = Json::object();
    content["icon"] = Json{{"asset", spec.icon.asset},
                           {"isTemplate", spec.icon.isTemplate},
                           {"size", spec.icon.size},
                           {"position", "leading"}};
    content["toolTip"] = spec.toolTip;
    content["menu"] = toJson(encoded.menu);
    // Invalid UTF-8 in a label or tooltip is replaced rather than making `dump` throw. The text
    // serves only for comparison; the channel gets the `ChannelValue` form.
    encoded.json = content.dump(-1, ' ', false, Json::error_handler_t::replace);
    return encoded;
}

Tray::Tray(ChannelMessenger &messenger) : _channel("tray", messenger)
{
    _channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<ChannelValue> {
        if (call.method == "onIconActivated") {
            emit(TrayEvent::iconActivated);
        } else if (call.method == "onMenuRequested") {
            emit(TrayEvent::menuRequested);
        } else if (call.method == "onMenuItemSelected") {
            if (auto id = call.arguments["id"].toInt())
                select(*id);
        }
        // Methods not named above, and selections without a usable number, get the same empty
        // answer rather than an error.
        co_return ChannelValue();
    });
}

void Tray::select(std::int64_t id)
{
    // A click may arrive after the menu was replaced or hidden; a number that is no longer known
    // is ignored.
    auto found = _items.find(id);
    if (found == _items.end() || std::holds_alternative<TrayMenuSeparator>(found->second))
        return;
    // A copy: the callback may change the tray and so the map.
    const TrayMenuItem item = found->second;
    if (const auto *checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
        if (checkbox->callback)
            checkbox->callback();
    } else if (const auto *action = std::get_if<TrayMenuAction>(&item)) {
        if (action->callback)
            action->callback();
    }
    // Listeners hear of the choice after the callback has run, and also when the item has no
    // callback.
    emit(TrayEvent::menuItemSelected);
}

void Tray::emit(TrayEvent event)
{
    // Going through a copy lets a listener add or remove listeners. The check against the live map
    // skips one removed earlier in the same round, and one added now waits for the next event.
    auto listeners = _listeners;
    for (auto &[token, listener] : listeners)
        if (_listeners.count(token))
            listener(event);
}

int Tray::listen(std::function<void(TrayEvent)> listener)
{
    // Tokens start at 1 and are not reused, so an old token cannot remove a later listener.
    _listeners.emplace(++_lastToken, std::move(listener));
    return _lastToken;
}

void Tray::unlisten(int token) { _listeners.erase(token); }

QCoro::Task<void> Tray::show(TraySpec spec)
{
    // The operation owns its copy of the spec, because it may have to wait for earlier operations
    // before it runs.
    auto operation = [this, spec = std::move(spec)]() -> QCoro::Task<void> { co_await doShow(spec); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<void> Tray::hide()
{
    auto operation = [this]() -> QCoro::Task<void> { co_await doHide(); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<void> Tray::openMenu()
{
    auto operation = [this]() -> QCoro::Task<void> { co_await doOpenMenu(); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<void> Tray::doShow(TraySpec spec)
{
    EncodedTray encoded = TrayCodec::encode(spec);
    // Equal text means nothing to send, but callbacks are not part of the text, so the new ones
    // still replace the old. The numbers match because equal menus are numbered alike.
    if (_shown && _lastJson == encoded.json) {
        _items = std::move(encoded.items);
        co_return;
    }
    const std::string path = iconPath ? iconPath(spec.icon.asset) : spec.icon.asset;
    ChannelValue::Map arguments{
        {"id", trayId ? trayId() : std::string("VelnorVPN")},
        {"icon", ChannelValue::Map{{"isTemplate", spec.icon.isTemplate},
                                   {"size", spec.icon.size},
                                   {"position", "leading"},
                                   {"path", path}}},
        {"toolTip", encoded.toolTip},
        {"title", _title},
        {"menu", std::move(encoded.menu)},
    };
    auto call = _channel.invokeMethod("show", std::move(arguments));
    const ChannelValue answer = co_await std::move(call);
    // Only an explicit true counts as shown. The items change no earlier than this, so that clicks
    // during the wait still find the callbacks of the menu on display.
    if (answer.toBool().value_or(false)) {
        _items = std::move(encoded.items);
        _lastJson = std::move(encoded.json);
        _shown = true;
    } else {
        // Forgetting the text makes the next show go out even with the same content; the previous
        // items stay in use.
        _lastJson.reset();
    }
}

QCoro::Task<void> Tray::doHide()
{
    // Cleared before the native call, so a click that arrives while hiding finds no item.
    _items.clear();
    _lastJson.reset();
    _title.clear();
    if (!_shown)
        co_return;
    // Set ahead of the wait: even if the call fails, the tray counts as hidden and the next show
    // is sent in full.
    _shown = false;
    auto call = _channel.invokeMethod("hide");
    co_await std::move(call);
}

QCoro::Task<void> Tray::doOpenMenu()
{
    if (!_shown)
        co_return;
    auto call = _channel.invokeMethod("openMenu");
    co_await std::move(call);
}

Tray &tray()
{
    static Tray instance;
    // Filled in on the first call only. A `Tray` made elsewhere keeps both functions empty, and
    // `doShow` then falls back to a fixed id and the bare asset name.
    if (!instance.trayId) {
        instance.trayId = [] { return platform::executablePath().stem().string(); };
        instance.iconPath = [](const std::string &asset) {
            // "data" beside the program, then the folder of the app's assets.
            const QString folder = AppPath::executableDirPath();
            // For example, "assets/images/tray/windows/status_2.ico" becomes
            // data\app\assets\images\tray\windows\status_2.ico under the program's folder.
            return QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("data/app/") +
                                                                  QString::fromStdString(asset)))
                .toStdString();
        };
    }
    return instance;
}
