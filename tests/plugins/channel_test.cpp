#include "plugins/channel/method_channel.h"
#include "recording_native.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::runTask;
using testing_support::spinUntil;

TEST(StandardCodec, RoundTripsEveryKind)
{
    // The values sit at the edges of the encodings: 2147483647 is the last integer that fits four
    // signed bytes, and 2147483648 the first that needs more.
    const ChannelValue::List values = {
        ChannelValue(),
        true,
        false,
        0,
        -1,
        std::int64_t(2147483647),
        std::int64_t(2147483648LL),
        std::numeric_limits<std::int64_t>::min(),
        0.0,
        -1.5,
        1e300,
        std::string(),
        "text with 中文 and 🎉",
        std::string(300, 'x'),   // a two-byte size
        std::string(70000, 'y'), // a four-byte size
        ChannelValue::List{1, "a", ChannelValue::List{2.5}},
        ChannelValue::Map{{"width", 680.0}, {"nested", ChannelValue::Map{{"k", ChannelValue()}}}},
    };
    for (const auto &value : values) {
        // Cut to 80 characters, or a failure would print the whole 70000-character string.
        SCOPED_TRACE(value.debugText().substr(0, 80));
        EXPECT_EQ(StandardCodec::decode(StandardCodec::encode(value)), value);
    }
    // Integers and doubles stay apart: 680 and 680.0 are different values.
    EXPECT_TRUE(StandardCodec::decode(StandardCodec::encode(680.0)).isDouble());
    EXPECT_TRUE(StandardCodec::decode(StandardCodec::encode(680)).isInt());
    EXPECT_NE(ChannelValue(680), ChannelValue(680.0));
}

TEST(StandardCodec, KnownBytes)
{
    // Small integers take four bytes, doubles are aligned to eight, sizes below
    // 254 take one byte.
    EXPECT_EQ(StandardCodec::encode(5), QByteArray("\x03\x05\x00\x00\x00", 5));
    // One type byte, seven bytes of padding up to offset 8, then the eight bytes of 1.0 with the
    // lowest first: 16 in all. The length is passed because the zeros would otherwise end the
    // string.
    EXPECT_EQ(StandardCodec::encode(1.0), QByteArray("\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\xf0\x3f", 16));
    // The literal is split because a and b are hex digits, which the \x02 escape would take in.
    EXPECT_EQ(StandardCodec::encode("ab"), QByteArray("\x07\x02" "ab", 4));
    // The leading zero marks success; the encoded value, here true, follows it.
    EXPECT_EQ(StandardCodec::encodeSuccess(true), QByteArray("\x00\x01", 2));
}

TEST(StandardCodec, RefusesDamagedMessages)
{
    const QByteArray good = StandardCodec::encode(ChannelValue::Map{{"a", ChannelValue::List{1, 2}}});
    QByteArray deepOnes;
    // Each round opens a list of one element, and the null added last closes the innermost. The
    // message is well formed, so its depth alone is the reason to refuse it.
    for (int i = 0; i < 200; ++i)
        deepOnes += QByteArray("\x0c\x01", 2);
    deepOnes += QByteArray(1, '\x00');
    // The huge count announces 2147483647 elements with no bytes behind it, so the count can't be
    // believed before the data is there. The integer key is a complete map from 1 to null, refused
    // because keys have to be strings.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() - 1)},
        {"trailing", good + QByteArray(1, '\x00')},
        {"unknown type", QByteArray(1, '\x05')},
        {"typed list", QByteArray("\x0b\x00", 2)},
        {"huge count", QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)},
        {"integer key", QByteArray("\x0d\x01\x03\x01\x00\x00\x00\x00", 8)},
        {"too deep", deepOnes},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(StandardCodec::decode(bytes), ChannelCodecError);
    }
    // The null behind the first byte is valid; it's the 2, which is no known envelope kind, that
    // is refused.
    EXPECT_THROW(StandardCodec::decodeEnvelope(QByteArray("\x02\x00", 2)), ChannelCodecError);
}

TEST(StandardCodec, ErrorEnvelopeCarriesCodeMessageAndDetails)
{
    try {
        StandardCodec::decodeEnvelope(StandardCodec::encodeError("bad_result", "isVisible answered null", 3));
        FAIL() << "no error";
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "bad_result");
        EXPECT_EQ(error.message(), "isVisible answered null");
        EXPECT_EQ(error.details(), ChannelValue(3));
    }
}

TEST(MethodChannel, CallsAnswerAsynchronouslyInOrder)
{
    ChannelMessenger messenger;
    RecordingNative native("test", messenger);
    native.answer = [](const MethodCall &call, NativeResult &result) {
        if (call.method == "fail")
            result.error("E1", "it failed", ChannelValue::Map{{"why", ChannelValue("because")}});
        else if (call.method == "skip")
            result.notImplemented();
        else
            result.success(call.arguments);
    };
    MethodChannel channel("test", messenger);

    bool answered = false;
    // The coroutine reaches its captures through the lambda object, so echo has to outlive the
    // task it returns.
    auto echo = [&]() -> QCoro::Task<ChannelValue> {
        ChannelValue arguments = ChannelValue::Map{{"x", 1.5}};
        auto call = channel.invokeMethod("echo", std::move(arguments));
        ChannelValue value = co_await std::move(call);
        answered = true;
        co_return value;
    };
    // The task runs at once up to its first wait, so the call has already been sent when the next
    // two checks find it neither answered nor received.
    auto running = echo();
    EXPECT_FALSE(answered); // never answered inside the call
    EXPECT_TRUE(native.calls.empty());
    EXPECT_EQ(runTask(std::move(running)), (ChannelValue::Map{{"x", 1.5}}));

    try {
        runTask(channel.invokeMethod("fail"));
        FAIL();
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "E1");
        EXPECT_EQ(error.message(), "it failed");
        EXPECT_EQ(error.details()["why"], ChannelValue("because"));
    }
    EXPECT_THROW(runTask(channel.invokeMethod("skip")), MissingPluginException);
    // No native side is registered under this name, which the caller sees just as it sees a method
    // that isn't implemented.
    MethodChannel nobody("nobody", messenger);
    EXPECT_THROW(runTask(nobody.invokeMethod("x")), MissingPluginException);
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"echo", "fail", "skip"}));
}

TEST(MethodChannel, HeldAnswersResolveTheirOwnCalls)
{
    ChannelMessenger messenger;
    RecordingNative native("test", messenger);
    native.holdAnswers = true;
    MethodChannel channel("test", messenger);
    std::vector<std::string> order;
    // The name is taken by value so that it lives in the coroutine's frame; a reference to the
    // temporary string would dangle after the first wait.
    auto call = [&](std::string name) -> QCoro::Task<void> {
        auto pending = channel.invokeMethod(name);
        ChannelValue value = co_await std::move(pending);
        order.push_back(name + "=" + value.debugText());
    };
    auto first = call("a");
    auto second = call("b");
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 2; }));
    // Answered in reverse, so matching answers to calls by order of arrival would give a=2 and
    // b=1.
    native.held[1]->success(2);
    native.held[0]->success(1);
    native.held[0]->success(9); // a second answer is ignored
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"b=2", "a=1"}));
    // A result dropped unanswered answers "not implemented".
    auto third = channel.invokeMethod("c");
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 3; }));
    // Destroying the held results is what sends the answer for c; the two before it are already
    // answered.
    native.held.clear();
    EXPECT_THROW(runTask(std::move(third)), MissingPluginException);
}

TEST(MethodChannel, NativeCallsReachTheAppHandler)
{
    ChannelMessenger messenger;
    RecordingNative native("test", messenger);
    MethodChannel channel("test", messenger);
    // No handler is set yet, and the native side still gets an answer instead of waiting forever.
    native.send("before");
    ASSERT_TRUE(spinUntil([&] { return native.answers == 1; }));
    EXPECT_EQ(native.lastError->code(), kMissingPluginCode);

    // What the handler throws goes back as an error: a PlatformException keeps its code, and a
    // MissingPluginException arrives as kMissingPluginCode with its message.
    channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<ChannelValue> {
        if (call.method == "onEvent")
            co_return call.arguments["name"];
        if (call.method == "boom")
            throw PlatformException("X", "boom");
        throw MissingPluginException(call.method + " is not an event");
    });
    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("focus")}});
    // The count of answers runs on through the test, so waiting for the next number makes sure
    // that the last answer belongs to this send.
    ASSERT_TRUE(spinUntil([&] { return native.answers == 2; }));
    EXPECT_EQ(native.lastAnswer, ChannelValue("focus"));
    native.send("boom");
    ASSERT_TRUE(spinUntil([&] { return native.answers == 3; }));
    EXPECT_EQ(native.lastError->code(), "X");
    native.send("other");
    ASSERT_TRUE(spinUntil([&] { return native.answers == 4; }));
    EXPECT_EQ(native.lastError->code(), kMissingPluginCode);
    EXPECT_EQ(native.lastError->message(), "other is not an event");
}
