/*
 * Checks the native bridge with real pipes inside one process: an `IpcServer` from `bindServer` on
 * one side and a `PipeClient` or two on the other. Server reports arrive as Qt signals, so a test
 * connects its handlers, calls `listen`, and then uses `spinUntil` to let the reports come in
 * before it looks at them. The client reads and writes raw bytes, which `encodeFrame` and
 * `FrameDecoder` turn from and into messages. The last test leaves the pipes aside and runs
 * scripts through the same bridge, whose state is shared by all tests of the program.
 */
#include "stand_in_core.h"

#include "common/script_evaluator.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/native_bridge.h"
#include "native/pipe_client.h"
#include "native/pipe_framing.h"
#include "native/pipe_path.h"
#include "support/support.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// A new id for each call keeps the tests apart, because binding a name that is already in use
// fails.
QString newPipeName()
{
    return QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
}

// Runs the task to its end and hands back the text of its exception. A task that succeeds gives
// "no error", so a check for an expected message then fails with readable output. The task's own
// result is dropped.
template <typename T>
std::string libraryErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

class NativeLibraryTest : public ::testing::Test {
protected:
    // The bridge outlives the single test, so it is initialised only when no earlier test has done
    // so. Each test can therefore run alone or in any order.
    void SetUp() override { core_testing::ensureNativeBridge(); }
};

TEST_F(NativeLibraryTest, InitialisesOnlyOnce)
{
    // `SetUp` has already initialised the bridge, so this call is at least the second one and has
    // to fail.
    EXPECT_THAT(libraryErrorOf(NativeBridge::instance().init()), HasSubstr("already initialised"));
}

TEST_F(NativeLibraryTest, PipeServerCarriesFramesBothWaysAndReportsThePeer)
{
    const QString name = newPipeName();
    auto server = runTask(NativeBridge::instance().bindServer(name));
    std::vector<IpcEvent> events;
    bool done = false;
    // The handlers are connected before `listen`, so that not even the first report can be missed.
    QObject::connect(server.get(), &IpcServer::event, server.get(), [&](const IpcEvent &event) { events.push_back(event); });
    QObject::connect(server.get(), &IpcServer::streamDone, server.get(), [&] { done = true; });
    server->listen();

    // The pipe lives in a folder of the current user only, and the name is taken.
    const std::string socketPath = velnor::native::socketPathForPipe(name.toStdString());
    struct stat folder {};
    // Cutting at the last slash leaves the folder that holds the socket. The mask 0777 below drops
    // the file type bits, so that only the permissions are compared.
    ASSERT_EQ(::stat(socketPath.substr(0, socketPath.rfind('/')).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_THAT(libraryErrorOf(NativeBridge::instance().bindServer(name)), HasSubstr("already in use"));
    // The slash and the dots in this name could lead out of the private folder, so the name has to
    // be refused rather than turned into a path.
    EXPECT_THAT(libraryErrorOf(NativeBridge::instance().bindServer(QStringLiteral("\\\\.\\pipe\\../x"))),
                HasSubstr("invalid pipe name"));
    // Nobody has connected yet, so number 1 is unknown. The send must throw instead of keeping the
    // message for the client that gets this number later.
    EXPECT_THROW(server->send(1, {IpcMessage {"nobody"}}), IpcClientGone);

    velnor::native::PipeClient client;
    client.connect(name.toStdString());
    // Two frames go out in one write, and the second has no content. Together with the connection
    // report that makes three events: connected, "hello" and an empty message.
    client.write(velnor::native::encodeFrame("hello") + velnor::native::encodeFrame(""));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[0].kind, IpcEventKind::connected);
    // Client and server live in the same process here, so the peer's process id is our own.
    EXPECT_EQ(events[0].processId, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(events[0].connection, 1u);
    EXPECT_EQ(events[1].data, QByteArray("hello"));
    EXPECT_EQ(events[1].connection, 1u);
    EXPECT_EQ(events[2].kind, IpcEventKind::message);
    EXPECT_TRUE(events[2].data.isEmpty());

    // `send` returns the number of messages it took. The 300000 bytes are more than four times the
    // read buffer of 65536, so the reply needs at least five reads and the decoder has to join the
    // parts.
    EXPECT_EQ(server->send(1, {IpcMessage {QByteArray(300000, 'y')}}), 1);
    velnor::native::FrameDecoder decoder;
    std::optional<std::string> reply;
    char buffer[65536];
    while (!reply) {
        const size_t n = client.readSome(buffer, sizeof(buffer));
        // A read of 0 bytes means that the stream has ended. Without this check the loop would go
        // on forever, as no reply could come any more.
        ASSERT_GT(n, 0u);
        decoder.feed(buffer, n);
        reply = decoder.next();
    }
    EXPECT_EQ(reply->size(), 300000u);

    // A frame above the limit ends the connection.
    client.write(std::string("\xff\xff\xff\x7f", 4));
    // Only the four bytes at the front of a frame were sent. The server has to give up on them
    // alone, without waiting for content that never comes.
    ASSERT_TRUE(spinUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events[3].kind, IpcEventKind::disconnected);
    EXPECT_EQ(events[3].error, QStringLiteral("message too large"));

    runTask(server->close());
    // `streamDone` is a signal of its own and may be delivered only after `close` has finished,
    // hence the extra wait.
    ASSERT_TRUE(spinUntil([&] { return done; }));
}

// Several messages handed over in one call come out as their own frames, in
// order, also when the socket takes only part of them at once and when more
// are sent while the rest still waits.
TEST_F(NativeLibraryTest, SeveralMessagesInOneCallArriveWholeAndInOrder)
{
    const QString name = newPipeName();
    auto server = runTask(NativeBridge::instance().bindServer(name));
    bool connected = false;
    QObject::connect(server.get(), &IpcServer::event, server.get(), [&](const IpcEvent &event) {
        // Once true, the flag stays true, whatever kind of event follows.
        connected = connected || event.kind == IpcEventKind::connected;
    });
    server->listen();
    velnor::native::PipeClient client;
    client.connect(name.toStdString());
    // The connection must have been reported first, since a send to an unknown connection throws.
    ASSERT_TRUE(spinUntil([&] { return connected; }));

    QList<IpcMessage> messages;
    // The lengths rise by 37 and wrap at 5000: message 0 is empty, message 1 has 37 bytes, message
    // 135 has 4995 and message 136 has 32. Neighbours differ in length and letter, so a swapped or
    // merged message shows up. In total this is about 1.4 million bytes.
    for (int i = 0; i < 600; ++i)
        messages.push_back({QByteArray((i * 37) % 5000, static_cast<char>('a' + i % 26)), static_cast<uint64_t>(i + 1)});
    EXPECT_EQ(server->send(1, messages), 600);
    // The client has not read anything yet, so this message has to queue up behind whatever is
    // left of the 600.
    EXPECT_EQ(server->send(1, {IpcMessage {"last"}}), 1);

    velnor::native::FrameDecoder decoder;
    std::vector<std::string> arrived;
    char buffer[65536];
    while (arrived.size() < 601) {
        const size_t n = client.readSome(buffer, sizeof(buffer));
        ASSERT_GT(n, 0u);
        ASSERT_TRUE(decoder.feed(buffer, n));
        // One read can complete several frames or none at all, so the decoder is emptied before
        // the next read.
        while (auto frame = decoder.next())
            arrived.push_back(std::move(*frame));
    }
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(arrived[static_cast<size_t>(i)], messages[i].data.toStdString()) << "message " << i;
    EXPECT_EQ(arrived[600], "last");
    runTask(server->close());
}

// A handler that waits in a nested event loop still hears of the reports that
// come meanwhile.
TEST_F(NativeLibraryTest, ReportsReachAHandlerThatWaitsInANestedLoop)
{
    const QString name = newPipeName();
    auto server = runTask(NativeBridge::instance().bindServer(name));
    velnor::native::PipeClient client;
    std::vector<QByteArray> messages;
    bool secondSeenInside = false;
    QObject::connect(server.get(), &IpcServer::event, server.get(), [&](const IpcEvent &event) {
        // The connection report comes through the same signal and must not count as a message.
        if (event.kind != IpcEventKind::message)
            return;
        messages.push_back(event.data);
        // Only the first message starts the wait. The second one enters this same handler while
        // the first call is still inside `spinUntil`, makes the size 2 and returns at once, which
        // ends the wait.
        if (messages.size() == 1) {
            client.write(velnor::native::encodeFrame("second"));
            secondSeenInside = spinUntil([&] { return messages.size() == 2; }, 5s);
        }
    });
    server->listen();
    client.connect(name.toStdString());
    client.write(velnor::native::encodeFrame("first"));
    // This limit is longer than the 5 seconds inside the handler. If the second message came only
    // after the handler had returned, the test would still get to the next check and fail there.
    ASSERT_TRUE(spinUntil([&] { return messages.size() == 2; }, 10s));
    EXPECT_TRUE(secondSeenInside);
    EXPECT_EQ(messages, (std::vector<QByteArray> {"first", "second"}));
    runTask(server->close());
}

// However the stream is cut, the same messages come out, each after the room
// asked for in front of it.
TEST(FrameDecoder, SplitsAStreamCutAnywhere)
{
    using velnor::native::encodeFrame;
    // Longer than the piece of 65536 below, so this message is cut at every piece size except the
    // whole stream.
    const std::string big(100000, 'z');
    const std::string stream = encodeFrame("ab") + encodeFrame("") + encodeFrame(big) + encodeFrame("c");
    // Piece size 1 cuts at every possible place, while the full size hands over all four messages
    // in a single feed.
    for (const size_t piece : {size_t(1), size_t(3), size_t(4), size_t(7), size_t(65536), stream.size()}) {
        SCOPED_TRACE(piece);
        velnor::native::FrameDecoder decoder(3);
        std::vector<std::string> messages;
        for (size_t at = 0; at < stream.size(); at += piece) {
            // The last piece is usually shorter, and `std::min` keeps the feed from reading past
            // the end of the stream.
            ASSERT_TRUE(decoder.feed(stream.data() + at, std::min(piece, stream.size() - at)));
            // The decoder was made with 3 bytes of room, so each message starts with them and
            // `substr(3)` takes them off. The empty message arrives as 3 bytes and becomes "".
            while (auto message = decoder.next())
                messages.push_back(message->substr(3));
        }
        EXPECT_EQ(messages, (std::vector<std::string> {"ab", "", big, "c"}));
    }
}

// One client at a time, as with the one instance of the Windows pipe: a
// second client waits while the first stays, and is taken once it has gone.
TEST_F(NativeLibraryTest, SecondClientWaitsWhileOneIsConnected)
{
    const QString name = newPipeName();
    auto server = runTask(NativeBridge::instance().bindServer(name));
    std::vector<IpcEvent> events;
    QObject::connect(server.get(), &IpcServer::event, server.get(), [&](const IpcEvent &event) { events.push_back(event); });
    server->listen();
    velnor::native::PipeClient first;
    first.connect(name.toStdString());
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    velnor::native::PipeClient second;
    // The connect returns although the server has not reported this client yet. It stays pending
    // until the first one is gone.
    second.connect(name.toStdString());
    server->dropClient(1);
    char byte;
    // The dropped client sees the end of its stream, which is a read of 0 bytes.
    EXPECT_EQ(first.readSome(&byte, 1), 0u);
    // The three events are connected 1, disconnected 1 and connected 2. Their order shows that the
    // second client was taken only after the first had left.
    ASSERT_TRUE(spinUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[1].kind, IpcEventKind::disconnected);
    EXPECT_EQ(events[1].connection, 1u);
    EXPECT_EQ(events[2].kind, IpcEventKind::connected) << "the second client was kept waiting, not turned away";
    // Connection numbers go on counting and are not used again, so a late send to 1 cannot reach
    // the second client.
    EXPECT_EQ(events[2].connection, 2u);
    EXPECT_TRUE(server->isConnected(2));
    runTask(server->close());
}

TEST_F(NativeLibraryTest, ScriptEvaluation)
{
    struct Case {
        const char *script;
        bool ok;
        const char *expected; // the result, or a part of the error
    };
    // The first result also shows that the keys keep their order, with the new one at the end. The
    // `typeof` case shows that scripts get no module loader, console, timers or network functions.
    // A `main` that returns nothing is an error, not an empty config.
    const Case cases[] = {
        {"function main(config) { config.mode = 'rule'; return config; }", true, R"({"port":1,"mode":"rule"})"},
        {"const main = (c) => ({ proxies: c['proxy-providers'] ? 1 : 0 });", true, R"({"proxies":0})"},
        {"function main(config) { return [typeof XMLHttpRequest, typeof require, typeof Qt, typeof console,"
         " typeof setTimeout, typeof fetch]; }",
         true, R"(["undefined","undefined","undefined","undefined","undefined","undefined"])"},
        {"function main(config) { return undefined; }", false, "returned no value"},
        {"function helper() {}", false, "does not define a main function"},
        {"function main(config) {", false, "SyntaxError"},
        {"function main(config) { throw new TypeError('bad proxy'); }", false, "TypeError: bad proxy"},
        {"function main(config) { for (;;) {} }", false, "time limit"},
    };
    // The endless loop below runs until this limit stops it, so the limit is kept short. It
    // applies to the other scripts as well.
    NativeBridge::instance().setScriptTimeLimit(300ms);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        if (c.ok) {
            EXPECT_EQ(runTask(NativeBridge::instance().evaluateScript(QString::fromUtf8(c.script),
                                                                      QStringLiteral(R"({"port":1})")))
                          .toStdString(),
                      c.expected);
        } else {
            EXPECT_THAT(libraryErrorOf(NativeBridge::instance().evaluateScript(QString::fromUtf8(c.script),
                                                                         QStringLiteral(R"({"port":1})"))),
                        HasSubstr(c.expected));
        }
    }
    // The limit belongs to the shared bridge, so 300 ms would otherwise stay in force for whatever
    // runs next.
    NativeBridge::instance().setScriptTimeLimit(10s);
    // Profile builds reach the library through the app's evaluator hook.
    EXPECT_EQ(runTask(scriptEvaluator("function main(c) { c.b = 2; return c; }", R"({"a":1})")), R"({"a":1,"b":2})");
}

} // namespace
