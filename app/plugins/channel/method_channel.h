#pragma once
// Method channels between the app and its native plug-ins inside one process.
// `ChannelMessenger` carries encoded messages between the two ends of a named
// channel and always delivers from the event loop, never inside the sending
// call, so answers and native events are asynchronous as across a process
// boundary. `MethodChannel` is the app's end (coroutine calls, a handler for
// the native side's calls); `NativeMethodChannel` is the native end (a
// handler answering through a `NativeResult`, callbacks for its own calls).

#include "plugins/channel/channel_value.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The other end has no handler for the channel or the method.
class MissingPluginException : public PlatformException {
public:
    explicit MissingPluginException(std::string message) : PlatformException(kMissingPluginCode, std::move(message)) {}
};

class ChannelMessenger {
public:
    enum class End { app, native };
    // An empty answer means that nothing handled the message.
    using Reply = std::function<void(QByteArray answer)>;
    using Handler = std::function<void(QByteArray message, Reply reply)>;

    // Sets (or with an empty handler removes) the handler of `end` for `channel`.
    void setHandler(End end, const std::string &channel, Handler handler);
    bool hasHandler(End end, const std::string &channel) const;

    // Delivers `message` to the other end's handler on a later turn of the
    // event loop; `reply` is called once, on a later turn too.
    void send(End from, const std::string &channel, QByteArray message, Reply reply);

private:
    std::map<std::pair<End, std::string>, Handler> _handlers;
    QObject _context;
};

// The process's messenger, shared by the app's facades and the runner's native sides.
ChannelMessenger &channelMessenger();

class MethodChannel {
public:
    // Answers a call of the native side, or throws PlatformException (sent
    // back as an error; MissingPluginException as "not implemented").
    using CallHandler = std::function<QCoro::Task<ChannelValue>(MethodCall call)>;

    explicit MethodChannel(std::string name, ChannelMessenger &messenger = channelMessenger());
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return _name; }

    // The native side's answer; PlatformException for its error,
    // MissingPluginException when nothing handles the call.
    QCoro::Task<ChannelValue> invokeMethod(std::string method, ChannelValue arguments = {});

    void setMethodCallHandler(CallHandler handler);

private:
    std::string _name;
    ChannelMessenger &_messenger;
    std::shared_ptr<CallHandler> _handler;
};

// The answer to one call of the app, given at most once; one destroyed
// without an answer answers "not implemented".
class NativeResult {
public:
    explicit NativeResult(ChannelMessenger::Reply reply) : _reply(std::move(reply)) {}
    ~NativeResult();
    NativeResult(const NativeResult &) = delete;
    NativeResult &operator=(const NativeResult &) = delete;

    void success(const ChannelValue &value = {});
    void error(const std::string &code, const std::string &message, const ChannelValue &details = {});
    void notImplemented();

private:
    ChannelMessenger::Reply _reply;
};

class NativeMethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, std::shared_ptr<NativeResult> result)>;
    // The app's answer to a call of this side: a value, or its error.
    using AnswerCallback = std::function<void(std::optional<ChannelValue> value, std::optional<PlatformException> error)>;

    explicit NativeMethodChannel(std::string name, ChannelMessenger &messenger = channelMessenger());
    ~NativeMethodChannel();
    NativeMethodChannel(const NativeMethodChannel &) = delete;
    NativeMethodChannel &operator=(const NativeMethodChannel &) = delete;

    void setMethodCallHandler(Handler handler);
    void invokeMethod(const std::string &method, const ChannelValue &arguments = {}, AnswerCallback onAnswer = {});

private:
    std::string _name;
    ChannelMessenger &_messenger;
};
