#pragma once
// The running instance's end of the link hand-over: listens on the current
// user's link endpoint and, on the event loop, hands each link that a later
// launch passes over to the app's link source and brings the window to the
// front on an "activate". What the endpoint refuses is logged with the reason.

#include "platform/app_link.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class AppLinkPlugin : public QObject {
public:
    // `activate` brings the window to the front. Listens on `address`
    // (platform::appLinkAddress() when empty); when that fails (another
    // instance listens, the folder is unusable) it logs why and listens on
    // nothing: the data-folder lock still keeps a second instance away.
    explicit AppLinkPlugin(std::function<void()> activate, std::string address = {});
    ~AppLinkPlugin() override;

    bool listening() const { return _server != nullptr; }

private:
    std::function<void()> _activate;
    std::unique_ptr<platform::AppLinkServer> _server;
};
