/*
 * Shows a tray icon and menu described by channel messages and reports clicks back over the same
 * channel. A "show" call creates the icon once, then updates it and replaces the whole menu. The
 * menu is not attached to the icon: a right click is only reported, and the menu appears when the
 * app answers with "openMenu".
 */
#include "runner/plugins/tray_plugin.h"

#include <QCursor>
#include <QIcon>

TrayPlugin::TrayPlugin(ChannelMessenger &messenger) : _channel("tray", messenger)
{
    _channel.setMethodCallHandler([this](const MethodCall &call, std::shared_ptr<NativeResult> result) {
        if (call.method == "show") {
            result->success(show(call.arguments));
        } else if (call.method == "hide") {
            // Hiding keeps the icon and menu objects, so the next "show" reuses the icon and its
            // connection.
            if (_icon)
                _icon->hide();
            result->success();
        } else if (call.method == "openMenu") {
            if (_icon && _icon->isVisible() && _menu)
                _menu->popup(QCursor::pos());
            result->success();
        } else {
            result->notImplemented();
        }
    });
}

TrayPlugin::~TrayPlugin() = default;

bool TrayPlugin::show(const ChannelValue &arguments)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    const std::string *path = arguments["icon"]["path"].toString();
    const std::string *toolTip = arguments["toolTip"].toString();
    const ChannelValue::List *items = arguments["menu"].toList();
    // These checks and the icon's come before the first change, so a refused call leaves an icon
    // already shown as it was. The tooltip is optional; without one the old text is cleared.
    if (!path || !items)
        return false;
    const QIcon icon(QString::fromStdString(*path));
    if (icon.isNull())
        return false;
    // Connected only on creation; connecting on each "show" would report one click several times.
    if (!_icon) {
        _icon = std::make_unique<QSystemTrayIcon>();
        QObject::connect(_icon.get(), &QSystemTrayIcon::activated, _icon.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                                 _channel.invokeMethod("onIconActivated");
                             else if (reason == QSystemTrayIcon::Context)
                                 _channel.invokeMethod("onMenuRequested");
                         });
    }
    _icon->setIcon(icon);
    _icon->setToolTip(toolTip ? QString::fromStdString(*toolTip) : QString());
    buildMenu(*items);
    _icon->show();
    return _icon->isVisible();
}

void TrayPlugin::buildMenu(const ChannelValue::List &items)
{
    auto menu = std::make_unique<QMenu>();
    for (const auto &item : items) {
        const auto id = item["id"].toInt();
        const std::string *type = item["type"].toString();
        // An entry needs both an id and a type, separators included, or it is left out without an
        // error.
        if (!id || !type)
            continue;
        if (*type == "separator") {
            menu->addSeparator();
            continue;
        }
        const std::string *label = item["label"].toString();
        QAction *action = menu->addAction(label ? QString::fromStdString(*label) : QString());
        // A missing "enabled" means enabled, while a missing "checked" below means unticked.
        action->setEnabled(item["enabled"].toBool().value_or(true));
        if (*type == "checkbox") {
            action->setCheckable(true);
            action->setChecked(item["checked"].toBool().value_or(false));
        }
        // The id is captured by value because the parsed entry ends with this loop pass. An entry
        // with id 3 reports {"id": 3} when chosen.
        const std::int64_t itemId = *id;
        QObject::connect(action, &QAction::triggered, action, [this, itemId] {
            _channel.invokeMethod("onMenuItemSelected", ChannelValue::Map{{"id", itemId}});
        });
    }
    // Swapped in once complete; the previous menu is destroyed together with its actions and their
    // connections.
    _menu = std::move(menu);
}
