#pragma once
// The app's end of the tray plug-in (channel "tray"): what the tray shows
// (`TraySpec`), its encoding with item identifiers from 1024, the facade that
// serialises show, hide and openMenu and sends "show" only when the encoded
// content changed, and the native side's calls turned into events and the
// chosen item's callback.

#include "plugins/channel/method_channel.h"

#include "common/scheduling/serial_task_scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct TrayIcon {
    std::string asset; // inside the app's asset folder
    bool isTemplate = false;
    std::int64_t size = 16;
};

struct TrayMenuSeparator {};
struct TrayMenuCheckbox {
    std::string label;
    bool checked = false;
    bool enabled = true;
    std::function<void()> callback; // may be empty
};
struct TrayMenuAction {
    std::string label;
    bool enabled = true;
    std::function<void()> callback;
};
using TrayMenuItem = std::variant<TrayMenuSeparator, TrayMenuCheckbox, TrayMenuAction>;

struct TraySpec {
    TrayIcon icon;
    std::string toolTip;
    std::vector<TrayMenuItem> menu;
};

enum class TrayEvent { iconActivated, menuRequested, menuItemSelected };

struct EncodedTray {
    std::string toolTip;
    ChannelValue::List menu;
    std::map<std::int64_t, TrayMenuItem> items;
    std::string json; // identifies the shown content (the title left out)
};

namespace TrayCodec {
inline constexpr std::int64_t kFirstItemId = 1024;
EncodedTray encode(const TraySpec &spec);
} // namespace TrayCodec

class Tray {
public:
    explicit Tray(ChannelMessenger &messenger = channelMessenger());

    // The stable "id" of every show and the absolute icon path of an asset.
    std::function<std::string()> trayId;
    std::function<std::string(const std::string &asset)> iconPath;

    // Each is queued behind the earlier ones; a failure reaches its own caller only.
    QCoro::Task<void> show(TraySpec spec);
    QCoro::Task<void> hide();
    QCoro::Task<void> openMenu();

    // Gives a token for `unlisten`.
    int listen(std::function<void(TrayEvent)> listener);
    void unlisten(int token);

    bool isShown() const { return _shown; }

private:
    QCoro::Task<void> doShow(TraySpec spec);
    QCoro::Task<void> doHide();
    QCoro::Task<void> doOpenMenu();
    void emit(TrayEvent event);
    void select(std::int64_t id);

    MethodChannel _channel;
    SerialTaskScheduler _chain;
    std::map<std::int64_t, TrayMenuItem> _items;
    std::optional<std::string> _lastJson;
    std::string _title;
    bool _shown = false;
    std::map<int, std::function<void(TrayEvent)>> _listeners;
    int _lastToken = 0;
};

Tray &tray();
