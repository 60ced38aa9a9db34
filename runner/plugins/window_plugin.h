#pragma once
// The native side of the window channel ("window") on the app's QQuickWindow:
// the commands move, show, hide, size and decorate the window (a hidden title
// bar is a frameless window; prevent-close turns a close request into the
// "close" event), the queries read its state, and Qt's state changes become
// the channel's events ("onEvent" {"name"}). Skip-taskbar uses a tool window
// while hidden; rounded corners and the "none" effect leave the window as it is.

#include "plugins/channel/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

class WindowPlugin : public QObject {
public:
    explicit WindowPlugin(QWindow *window, ChannelMessenger &messenger = channelMessenger());
    ~WindowPlugin() override;

    // The runner's hand-over from a second launch, and the end of the session.
    void activate() { sendEvent("activate"); }
    void requestTerminate() { sendEvent("shouldTerminate"); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handle(const MethodCall &call, NativeResult &result);
    void sendEvent(const char *name);
    void onStateChanged(Qt::WindowStates state);
    void setFlag(Qt::WindowType flag, bool on);

    QPointer<QWindow> _window;
    NativeMethodChannel _channel;
    bool _preventClose = false;
    bool _closing = false;
    Qt::WindowStates _state = Qt::WindowNoState;
};
