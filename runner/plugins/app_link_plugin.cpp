/*
 * Turns messages received on the link endpoint into calls on the app's event loop. The server's
 * callback posts to the plugin's own thread, where a link goes to appLinks() and another kind runs
 * _activate.
 */
#include "runner/plugins/app_link_plugin.h"

#include "common/print.h"
#include "platform/error.h"
#include "plugins/links/app_links.h"

#include <QMetaObject>
#include <QPointer>

AppLinkPlugin::AppLinkPlugin(std::function<void()> activate, std::string address) : _activate(std::move(activate))
{
    try {
        if (address.empty())
            address = platform::appLinkAddress();
        // Holds the plugin weakly, because the server keeps the callback and a posted call runs
        // later.
        QPointer<AppLinkPlugin> self(this);
        auto onMessage = [self](platform::AppLinkMessage message) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, message = std::move(message)] {
                    if (!self)
                        return;
                    if (message.kind == platform::AppLinkMessage::Kind::link)
                        appLinks().push(QString::fromStdString(message.link));
                    else if (self->_activate)
                        self->_activate();
                },
                Qt::QueuedConnection);
        };
        auto onRefused = [](std::string reason) { CommonPrint::log("app link refused: " + reason); };
        // Failing here or in appLinkAddress() leaves _server null, so listening() reports false
        // and start-up goes on.
        _server = std::make_unique<platform::AppLinkServer>(address, std::move(onMessage), std::move(onRefused));
    } catch (const platform::Error &error) {
        CommonPrint::log(std::string("app link endpoint unavailable: ") + error.what());
    }
}

// Destroys _server before _activate, in reverse order of declaration.
AppLinkPlugin::~AppLinkPlugin() = default;
