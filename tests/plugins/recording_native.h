#pragma once
// A stand-in native side of a plug-in channel: records every call of the app
// and answers through a replaceable function (null at once by default), or
// holds the answers back for the test to give later.

#include "plugins/channel/method_channel.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordingNative {
public:
    using Answer = std::function<void(const MethodCall &call, NativeResult &result)>;

    RecordingNative(std::string channel, ChannelMessenger &messenger) : _channel(std::move(channel), messenger)
    {
        _channel.setMethodCallHandler([this](const MethodCall &call, std::shared_ptr<NativeResult> result) {
            calls.push_back(call);
            if (holdAnswers) {
                held.push_back(std::move(result));
                return;
            }
            if (answer)
                answer(call, *result);
            else
                result->success();
        });
    }

    std::vector<std::string> methods() const
    {
        std::vector<std::string> names;
        for (const auto &call : calls)
            names.push_back(call.method);
        return names;
    }

    // Calls the app's end and records its answer.
    void send(const std::string &method, const ChannelValue &arguments = {})
    {
        _channel.invokeMethod(method, arguments, [this](std::optional<ChannelValue> value, std::optional<PlatformException> error) {
            ++answers;
            lastAnswer = value;
            lastError = error;
        });
    }

    std::vector<MethodCall> calls;
    Answer answer;
    bool holdAnswers = false;
    std::deque<std::shared_ptr<NativeResult>> held;
    int answers = 0;
    std::optional<ChannelValue> lastAnswer;
    std::optional<PlatformException> lastError;

private:
    NativeMethodChannel _channel;
};
