#pragma once
// The native side of the tray channel ("tray") on Qt Widgets: the icon in
// the notification area (QSystemTrayIcon) with its tooltip and its context
// menu (QMenu). "show" answers false when the desktop has no tray. A left
// click reports "onIconActivated", a right click "onMenuRequested" (the app
// answers with "openMenu"), a chosen entry "onMenuItemSelected" {"id"}.

#include "plugins/channel/method_channel.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

class TrayPlugin {
public:
    explicit TrayPlugin(ChannelMessenger &messenger = channelMessenger());
    ~TrayPlugin();

    // For tests: the icon and menu now shown (null while hidden).
    QSystemTrayIcon *icon() const { return _icon.get(); }
    QMenu *menu() const { return _menu.get(); }

private:
    bool show(const ChannelValue &arguments);
    void buildMenu(const ChannelValue::List &items);

    NativeMethodChannel _channel;
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
};
