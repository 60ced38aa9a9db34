/*
 * Moves encoded calls between the app's end and the native end of a named channel. A call is
 * encoded by invokeMethod, goes through ChannelMessenger::send in a queued event to the handler of
 * the opposite end, and its answer comes back in another. An empty answer stands for a call that
 * nothing handled, and both invokeMethod versions turn it into a missing-plugin error. Channels
 * hold the messenger by reference, so it must outlive them.
 */
#include "plugins/channel/method_channel.h"

#include "common/scheduling/completion.h"

#include <QMetaObject>

void ChannelMessenger::setHandler(End end, const std::string &channel, Handler handler)
{
    if (handler)
        _handlers[{end, channel}] = std::move(handler);
    else
        _handlers.erase({end, channel});
}

bool ChannelMessenger::hasHandler(End end, const std::string &channel) const
{
    return _handlers.count({end, channel}) != 0;
}

void ChannelMessenger::send(End from, const std::string &channel, QByteArray message, Reply reply)
{
    const End to = from == End::app ? End::native : End::app;
    // The event belongs to _context, so Qt discards it when the messenger is destroyed first, and
    // the captured this is not used afterwards.
    QMetaObject::invokeMethod(
        &_context,
        [this, to, channel, message = std::move(message), reply = std::move(reply)]() mutable {
            // The reply, too, reaches its sender on a later turn.
            Reply later = [this, reply = std::move(reply)](QByteArray answer) mutable {
                QMetaObject::invokeMethod(
                    &_context, [reply = std::move(reply), answer = std::move(answer)] { if (reply) reply(answer); },
                    Qt::QueuedConnection);
            };
            // Looked up on delivery, not on sending: a handler set in between still gets the
            // message, one removed in between does not.
            auto found = _handlers.find({to, channel});
            if (found == _handlers.end()) {
                later({});
                return;
            }
            Handler handler = found->second; // the handler may replace itself while it runs
            handler(std::move(message), std::move(later));
        },
        Qt::QueuedConnection);
}

ChannelMessenger &channelMessenger()
{
    // Built on the first call; its context object belongs to the thread making that call, and
    // messages are delivered there.
    static ChannelMessenger messenger;
    return messenger;
}

MethodChannel::MethodChannel(std::string name, ChannelMessenger &messenger)
    : _name(std::move(name)), _messenger(messenger)
{
}

MethodChannel::~MethodChannel()
{
    if (_handler)
        _messenger.setHandler(ChannelMessenger::End::app, _name, {});
}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(std::string method, ChannelValue arguments)
{
    auto answer = OneShot<QByteArray>::create();
    _messenger.send(ChannelMessenger::End::app, _name, StandardCodec::encodeMethodCall({method, std::move(arguments)}),
                    [answer](QByteArray bytes) { answer->complete(std::move(bytes)); });
    const QByteArray bytes = co_await answer->get();
    // Tested before decoding, because decodeEnvelope would report empty bytes as a truncated
    // message.
    if (bytes.isEmpty())
        throw MissingPluginException("No implementation found for method " + method + " on channel " + _name);
    try {
        co_return StandardCodec::decodeEnvelope(bytes);
    } catch (const PlatformException &error) {
        // An error envelope can carry the missing-plugin code as well; both ways then end in the
        // same exception type.
        if (error.code() == kMissingPluginCode)
            throw MissingPluginException(error.message());
        throw;
    }
}

namespace {

// Runs one call through to its answer. The handler comes by value, so the coroutine keeps it alive
// while suspended even if the channel replaces it or is destroyed. PlatformException is caught
// first to keep its code and details; other standard exceptions get the code "error".
QCoro::Task<void> answerCall(std::shared_ptr<MethodChannel::CallHandler> handler, QByteArray message,
                             ChannelMessenger::Reply reply)
{
    QByteArray answer;
    try {
        MethodCall call = StandardCodec::decodeMethodCall(message);
        ChannelValue value = co_await (*handler)(std::move(call));
        answer = StandardCodec::encodeSuccess(value);
    } catch (const PlatformException &error) {
        answer = StandardCodec::encodeError(error.code(), error.message(), error.details());
    } catch (const std::exception &error) {
        answer = StandardCodec::encodeError("error", error.what());
    }
    reply(std::move(answer));
}

} // namespace

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        _handler.reset();
        _messenger.setHandler(ChannelMessenger::End::app, _name, {});
        return;
    }
    _handler = std::make_shared<CallHandler>(std::move(handler));
    // The messenger holds the handler only weakly: once the channel has dropped or replaced it,
    // this registration answers empty instead of calling it.
    std::weak_ptr<CallHandler> weak = _handler;
    _messenger.setHandler(ChannelMessenger::End::app, _name, [weak](QByteArray message, ChannelMessenger::Reply reply) {
        auto handler = weak.lock();
        if (!handler) {
            reply({});
            return;
        }
        // The returned task is not awaited: a QCoro coroutine starts at once and runs on without
        // its task object.
        answerCall(std::move(handler), std::move(message), std::move(reply));
    });
}

NativeResult::~NativeResult()
{
    if (_reply)
        _reply({});
}

void NativeResult::success(const ChannelValue &value)
{
    // Emptied before the call, so a second answer finds nothing to send and the destructor stays
    // silent.
    if (auto reply = std::exchange(_reply, {}))
        reply(StandardCodec::encodeSuccess(value));
}

void NativeResult::error(const std::string &code, const std::string &message, const ChannelValue &details)
{
    if (auto reply = std::exchange(_reply, {}))
        reply(StandardCodec::encodeError(code, message, details));
}

void NativeResult::notImplemented()
{
    if (auto reply = std::exchange(_reply, {}))
        reply({});
}

NativeMethodChannel::NativeMethodChannel(std::string name, ChannelMessenger &messenger)
    : _name(std::move(name)), _messenger(messenger)
{
}

NativeMethodChannel::~NativeMethodChannel()
{
    _messenger.setHandler(ChannelMessenger::End::native, _name, {});
}

void NativeMethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        _messenger.setHandler(ChannelMessenger::End::native, _name, {});
        return;
    }
    _messenger.setHandler(ChannelMessenger::End::native, _name,
                          [handler = std::move(handler)](QByteArray message, ChannelMessenger::Reply reply) {
                              // The handler may keep a copy of the result and answer later; if the
                              // last copy goes unanswered, the destructor replies.
                              auto result = std::make_shared<NativeResult>(std::move(reply));
                              try {
                                  handler(StandardCodec::decodeMethodCall(message), result);
                              } catch (const std::exception &error) {
                                  // Has no effect if the handler had already answered before it
                                  // threw.
                                  result->error("error", error.what());
                              }
                          });
}

void NativeMethodChannel::invokeMethod(const std::string &method, const ChannelValue &arguments, AnswerCallback onAnswer)
{
    // The callback takes copies and not this, so the answer can arrive after the channel is gone.
    const std::string channel = _name;
    _messenger.send(ChannelMessenger::End::native, _name, StandardCodec::encodeMethodCall({method, arguments}),
                    [onAnswer = std::move(onAnswer), method, channel](QByteArray bytes) {
                        // Without a callback the answer is dropped, errors included.
                        if (!onAnswer)
                            return;
                        if (bytes.isEmpty()) {
                            onAnswer(std::nullopt, PlatformException(kMissingPluginCode,
                                                                     "No implementation found for method " + method +
                                                                         " on channel " + channel));
                            return;
                        }
                        try {
                            onAnswer(StandardCodec::decodeEnvelope(bytes), std::nullopt);
                        } catch (const PlatformException &error) {
                            onAnswer(std::nullopt, error);
                        } catch (const std::exception &error) {
                            onAnswer(std::nullopt, PlatformException("error", error.what()));
                        }
                    });
}
