/*
 * Exercises the desktop IPC transport and its binding within the test process, with a fake server
 * in place of the native pipe. Events raised on the fake pass through the transport's signals and
 * end up as text in events and as bytes in frames, while sends, drops and closes go the other way
 * and are recorded by the fake. A fake exists only once a transport has been opened, because the
 * bind function creates it. Clients carry rising numbers, and much of what is checked is that an
 * action meant for one client never reaches the next. The last tests cover the session id and the
 * pipe name.
 */
#include "core/desktop/core_session_id.h"
#include "core/desktop/ipc_core_transport.h"

#include "common/print.h"
#include "support/support.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>

using namespace testing_support;
using namespace std::chrono_literals;

using testing_support::LogCapture;

namespace {

// Numbers its clients as the native server does and turns away sends that
// name a client other than the connected one.
class FakeIpcServer : public IpcServer {
public:
    void listen() override { listening = true; }
    // Checks in a fixed order: a stopped server throws NativeError, then a client number that is
    // not the connected one throws IpcClientGone. Nothing is recorded in either case. Otherwise
    // the whole batch is taken, and the returned count says so.
    qsizetype send(uint64_t connection, const QList<IpcMessage> &messages) override
    {
        if (refuseSend)
            throw NativeError("pipe server is stopped");
        if (!isConnected(connection))
            throw IpcClientGone("the client has gone");
        for (const IpcMessage &message : messages)
            sent.push_back(message.data);
        return messages.size();
    }
    void withdraw(const QList<uint64_t> &tags) override { withdrawn.append(tags); }
    bool isConnected(uint64_t connection) override { return clientConnected && connection == client; }
    // Only counts the drop; the client stays connected until the test raises the disconnect
    // itself. A number that is no longer current is ignored without an error.
    void dropClient(uint64_t connection) override
    {
        if (isConnected(connection))
            ++drops;
    }
    QCoro::Task<void> close() override
    {
        ++closes;
        co_return;
    }
    void raise(IpcEvent event) { Q_EMIT this->event(event); }
    // The flag is set and the number raised before the event goes out, so a handler that sends
    // from within the event already finds the client connected. The first client gets number 1.
    void connected(std::optional<uint32_t> pid)
    {
        clientConnected = true;
        raise({IpcEventKind::connected, pid, {}, {}, ++client});
    }
    void message(const QByteArray &data) { raise({IpcEventKind::message, {}, data, {}, client}); }
    // Clears the flag first but keeps the number, so that the event names the client that has
    // left.
    void disconnected(std::optional<QString> error = {})
    {
        clientConnected = false;
        raise({IpcEventKind::disconnected, {}, {}, error, client});
    }

    bool listening = false;
    bool refuseSend = false;
    bool clientConnected = false;
    // Number of the latest client. Tests also set it directly, to act out a change of clients that
    // the transport has not been told about yet.
    uint64_t client = 0;
    int drops = 0;
    int closes = 0;
    std::vector<QByteArray> sent;
    QList<uint64_t> withdrawn;
};

// Turns an event into a short line so that whole sequences can be compared at once. A client that
// was accepted and then broke off gives "disconnected #1 accepted error"; a connection without a
// process id gives "connected null #2".
std::string describe(const DesktopTransportEvent &event)
{
    return std::visit(
        [](const auto &e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TransportReady>)
                return "ready";
            else if constexpr (std::is_same_v<T, TransportConnected>)
                return "connected " + (e.processId ? std::to_string(*e.processId) : std::string("null")) + " #"
                       + std::to_string(e.generation);
            else if constexpr (std::is_same_v<T, TransportAccepted>)
                return "accepted #" + std::to_string(e.generation);
            else if constexpr (std::is_same_v<T, TransportDisconnected>)
                return "disconnected #" + std::to_string(e.generation) + (e.accepted ? " accepted" : "")
                       + (e.error ? " error" : "");
            else
                return "failed " + e.message.toStdString();
        },
        event);
}

// Runs the task and returns the text of its exception, or "no error", so that one comparison
// covers both the missing failure and the wrong one.
template <typename E>
std::string errorOf(QCoro::Task<E> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

// For calls that throw directly. A lambda cannot match the template above, as no task type can be
// deduced from it, so it ends up here.
std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

// Keeps what the transports of a test have published, in order. All transports made by one fixture
// write to the same lists, so tests that use several have to tell them apart by content or clear
// the lists in between.
class TransportTest : public ::testing::Test {
protected:
    std::unique_ptr<IpcCoreTransport> makeTransport()
    {
        // The bind function stands in for the native server. It runs when a transport is opened
        // and not when it is made, so servers is in the order of opening: servers[1] belongs to
        // the second transport that was opened.
        auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\test"),
                                                            [this](const QString &) -> QCoro::Task<std::shared_ptr<IpcServer>> {
                                                                ++binds;
                                                                auto server = std::make_shared<FakeIpcServer>();
                                                                servers.push_back(server);
                                                                co_return server;
                                                            });
        QObject::connect(transport.get(), &IpcCoreTransport::event, transport.get(),
                         [this](const DesktopTransportEvent &event) { events.push_back(describe(event)); });
        QObject::connect(transport.get(), &IpcCoreTransport::frame, transport.get(),
                         [this](const QByteArray &frame) { frames.push_back(frame); });
        return transport;
    }

    int binds = 0;
    std::vector<std::shared_ptr<FakeIpcServer>> servers;
    std::vector<std::string> events;
    std::vector<QByteArray> frames;
};

TEST_F(TransportTest, ConnectionsAreCountedAndTrustedOnlyOnceAccepted)
{
    LogCapture logs;
    auto transport = makeTransport();
    EXPECT_EQ(transport->state(), DesktopTransportState::idle);
    EXPECT_EQ(errorOf([&] { transport->send("x"); }), "IPC transport is not open");
    // Two opens overlap here before either is awaited. They must share one bind, or a second
    // server would be created for the same pipe name.
    auto first = transport->open();
    runTask(transport->open());
    runTask(std::move(first));
    EXPECT_EQ(binds, 1);
    auto &server = *servers[0];
    EXPECT_TRUE(server.listening);
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);

    server.disconnected(); // nothing connected: nothing happens
    server.connected(42);
    server.message("early");
    EXPECT_TRUE(frames.empty()) << "frames of an unaccepted client are held back";
    EXPECT_EQ(errorOf([&] { transport->send("secret"); }), "IPC peer is not accepted");
    // Accepting releases the frame that was held back, so "early" comes before "late". The second
    // accept returns false because this client has been accepted already.
    EXPECT_TRUE(transport->acceptPeer(1));
    EXPECT_FALSE(transport->acceptPeer(1));
    server.message("late");
    EXPECT_EQ(frames, (std::vector<QByteArray> {"early", "late"}));
    transport->send("request");
    EXPECT_EQ(server.sent, std::vector<QByteArray> {"request"});
    server.refuseSend = true;
    EXPECT_EQ(errorOf([&] { transport->send("again"); }), "pipe server is stopped");
    server.refuseSend = false;

    // Losing a client brings the transport back to ready, not to an end state: the same server
    // goes on to take clients 2 and 3.
    server.disconnected(QStringLiteral("broken pipe"));
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);
    server.connected(std::nullopt);
    // A new client whose predecessor's end was not reported: that end is
    // published before the new connection.
    server.connected(43);
    // Client 2 was never accepted, so its end is listed without "accepted". That word lets a
    // listener know whether the lost client was ever in use.
    EXPECT_EQ(events, (std::vector<std::string> {"ready", "connected 42 #1", "accepted #1", "disconnected #1 accepted error",
                                                 "connected null #2", "disconnected #2", "connected 43 #3"}));
    EXPECT_EQ(transport->state(), DesktopTransportState::connected);
    EXPECT_EQ(logs.lines(), (std::vector<std::string> {"[APP] IPC Ready", "[APP] IPC Connected: 42",
                                                     "[APP] IPC Disconnected: broken pipe", "[APP] IPC Connected",
                                                     "[APP] IPC Disconnected", "[APP] IPC Connected: 43"}));
    runTask(transport->close());
}

TEST_F(TransportTest, RejectedClientIsDroppedAndWhatItSentIsDiscarded)
{
    auto transport = makeTransport();
    runTask(transport->open());
    auto &server = *servers[0];
    server.connected(666);
    server.message("forged reply");
    transport->rejectPeer(1);
    // Frames that come after the rejection are discarded like the one held before it. The fake
    // does not cut the connection, so the transport has to do this itself.
    server.message("more");
    EXPECT_EQ(server.drops, 1);
    EXPECT_FALSE(transport->acceptPeer(1));
    server.disconnected(QStringLiteral("client dropped by the server"));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(events.back(), "disconnected #1 error");
    runTask(transport->close());
}

// The server learns before the app does that a client left and another came:
// a send, an accept or a drop that names the client which has gone is turned
// away there, so the newcomer gets nothing meant for its predecessor.
TEST_F(TransportTest, SendsAcceptsAndDropsNameTheClientTheyMean)
{
    auto transport = makeTransport();
    runTask(transport->open());
    auto &server = *servers[0];
    server.connected(42);
    ASSERT_TRUE(transport->acceptPeer(1));
    // The transport still believes that client 1 is connected and accepted, so its own check
    // passes. Only the number sent along with the request lets the server refuse it.
    server.client = 2; // the first client left and a second came, unannounced yet
    EXPECT_THROW(transport->send("secret"), IpcClientGone);
    EXPECT_THROW(transport->sendAll({IpcMessage {"secret", 7}}), IpcClientGone);
    EXPECT_TRUE(server.sent.empty());

    server.raise({IpcEventKind::disconnected, {}, {}, {}, 1});
    server.raise({IpcEventKind::connected, 43, {}, {}, 2});
    // The same gap again, now for accept and reject: the transport knows of client 2 while the
    // server already has client 3.
    server.client = 3; // the second left as well, and a third came
    EXPECT_FALSE(transport->acceptPeer(2)) << "a client that has left is not accepted";
    EXPECT_FALSE(transport->isPeerAccepted());
    transport->rejectPeer(2);
    EXPECT_EQ(server.drops, 0) << "the third client is not dropped for the second";
    // Client 3 has not been announced as connected, so its frame belongs to nobody the transport
    // knows and is not published.
    server.raise({IpcEventKind::message, {}, "from the third", {}, 3});
    EXPECT_TRUE(frames.empty());
    runTask(transport->close());
}

TEST_F(TransportTest, FailureIsFinal)
{
    LogCapture logs;
    auto transport = makeTransport();
    runTask(transport->open());
    auto &server = *servers[0];
    server.connected(1);
    server.raise({IpcEventKind::failed, {}, {}, QStringLiteral("boom")});
    EXPECT_EQ(transport->state(), DesktopTransportState::failed);
    // The text "IPC error: " appears twice because the stored message already begins with it and
    // the log line adds its own.
    EXPECT_EQ(logs.lines().back(), "[APP] IPC error: IPC error: boom");
    // Neither a new client nor the end of the stream may add an event after the failure. The
    // client that was connected gets no separate disconnect either, as the list below shows.
    server.connected(2);
    Q_EMIT server.streamDone();
    EXPECT_EQ(events, (std::vector<std::string> {"ready", "connected 1 #1", "failed IPC error: boom"}));
    // Later calls report the original failure again, so a caller that comes late still learns the
    // cause.
    EXPECT_EQ(errorOf(transport->open()), "IPC error: boom");
    EXPECT_EQ(errorOf(transport->waitUntilConnected(1s)), "IPC error: boom");
    runTask(transport->close());
}

TEST_F(TransportTest, EndOfTheNativeStreamFailsALiveTransportOnly)
{
    auto live = makeTransport();
    runTask(live->open());
    // The stream ends although nobody called close, which counts as a failure of the server.
    Q_EMIT servers[0]->streamDone();
    EXPECT_EQ(events.back(), "failed IPC server stopped unexpectedly");

    events.clear();
    auto closed = makeTransport();
    runTask(closed->open());
    runTask(closed->close());
    // The second transport was closed first, so the same signal is expected and must stay silent,
    // as must a client that still turns up. Only its own "ready" remains in the list.
    Q_EMIT servers[1]->streamDone();
    servers[1]->connected(5);
    EXPECT_EQ(events, std::vector<std::string> {"ready"});
    runTask(live->close());
}

TEST_F(TransportTest, CloseIsSharedAndFinal)
{
    auto transport = makeTransport();
    runTask(transport->open());
    // Both closes are under way before either is awaited. They share one shutdown, so the server
    // is closed once and both callers see it finish.
    auto first = transport->close();
    auto second = transport->close();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(servers[0]->closes, 1);
    EXPECT_EQ(transport->state(), DesktopTransportState::closed);
    EXPECT_EQ(errorOf([&] { transport->send("x"); }), "IPC transport is closed");
    EXPECT_EQ(errorOf(transport->open()), "IPC transport is closed");
}

TEST_F(TransportTest, CloseDuringBindClosesTheNewServer)
{
    // Holds the bind function at its co_await until the test completes it, which makes the moment
    // between starting and finishing a bind as long as needed.
    auto release = VoidCompletion::create();
    auto server = std::make_shared<FakeIpcServer>();
    IpcCoreTransport transport(QStringLiteral("\\\\.\\pipe\\test"),
                               [&](const QString &) -> QCoro::Task<std::shared_ptr<IpcServer>> {
                                   co_await release->wait();
                                   std::shared_ptr<IpcServer> bound = server;
                                   co_return bound;
                               });
    std::string openError;
    auto opening = [&]() -> QCoro::Task<void> {
        try {
            co_await transport.open();
        } catch (const std::exception &error) {
            openError = error.what();
        }
    };
    auto running = opening();
    // Closing finishes while the bind is still pending and there is no server to close yet. When
    // the bind then delivers one, the open has to close it and fail; otherwise that server would
    // go on running without an owner.
    runTask(transport.close());
    release->complete({});
    ASSERT_TRUE(spinUntil([&] { return !openError.empty(); }));
    EXPECT_EQ(openError, "IPC transport is closed");
    EXPECT_EQ(server->closes, 1);
}

TEST_F(TransportTest, WaitUntilConnectedWaitsForAnAcceptedClient)
{
    auto transport = makeTransport();
    runTask(transport->open());
    EXPECT_EQ(errorOf(transport->waitUntilConnected(20ms)), "IPC connection wait timed out");
    std::optional<int64_t> generation;
    auto waiting = [&]() -> QCoro::Task<void> { generation = (co_await transport->waitUntilConnected(5s)).generation; };
    auto running = waiting();
    servers[0]->connected(9);
    spinFor(10ms);
    EXPECT_FALSE(generation.has_value()) << "an unaccepted client does not count";
    transport->acceptPeer(1);
    ASSERT_TRUE(spinUntil([&] { return generation.has_value(); }));
    EXPECT_EQ(*generation, 1);
    // With an accepted client present the wait returns at once, so even a limit of 0 ms is enough.
    EXPECT_EQ(runTask(transport->waitUntilConnected(0ms)).processId, 9);
    runTask(transport->close());
}

TEST_F(TransportTest, BindingKeepsItsStreamsAcrossReplacements)
{
    auto binding = std::make_unique<DesktopCoreTransportBinding>(makeTransport());
    std::vector<std::string> seen;
    std::vector<QByteArray> seenFrames;
    // Connected once, to the binding. The lists below show that these connections go on delivering
    // after the transport behind them has been exchanged twice.
    QObject::connect(binding.get(), &DesktopCoreTransportBinding::event, binding.get(),
                     [&](const DesktopTransportEvent &event) { seen.push_back(describe(event)); });
    QObject::connect(binding.get(), &DesktopCoreTransportBinding::frame, binding.get(),
                     [&](const QByteArray &frame) { seenFrames.push_back(frame); });
    runTask(binding->open());
    // The replaced transport had no client, so nobody has lost anything and no failure is
    // published, but its server is still closed.
    runTask(binding->replace(makeTransport())); // a ready transport: nothing extra
    EXPECT_EQ(servers[0]->closes, 1);
    runTask(binding->open());
    servers[1]->connected(7);
    binding->acceptPeer(1);
    servers[1]->message("one");

    std::optional<int64_t> waitedPid;
    auto waiting = [&]() -> QCoro::Task<void> { waitedPid = (co_await binding->waitUntilConnected(5s)).processId; };
    runTask(binding->replace(makeTransport())); // a connected transport: one failure
    // The wait begins while the new transport is not open yet. It must last through the open and
    // end with the client of that transport, process 8.
    auto running = waiting();
    runTask(binding->open());
    servers[2]->connected(8);
    binding->acceptPeer(1);
    servers[2]->message("two");
    ASSERT_TRUE(spinUntil([&] { return waitedPid.has_value(); }));
    EXPECT_EQ(*waitedPid, 8);
    // The client number starts again at 1 after a replacement, because each transport here has a
    // server of its own. Numbers can be compared only within one transport.
    EXPECT_EQ(seen, (std::vector<std::string> {"ready", "ready", "connected 7 #1", "accepted #1",
                                               "failed Connected IPC transport was replaced", "ready",
                                               "connected 8 #1", "accepted #1"}));
    EXPECT_EQ(seenFrames, (std::vector<QByteArray> {"one", "two"}));

    runTask(binding->close());
    EXPECT_EQ(servers[2]->closes, 1);
    // A closed binding takes no new transport, so it cannot be brought back to life by a late
    // replacement.
    EXPECT_EQ(errorOf(binding->replace(makeTransport())), "IPC transport binding is closed");
}

TEST(CoreSessionId, IsThirtyTwoLowercaseHexDigits)
{
    // The id differs from call to call, so many samples are checked; a wrong length or an
    // uppercase digit that occurs only now and then is more likely to show.
    for (int i = 0; i < 200; ++i) {
        const QString id = createCoreSessionId();
        ASSERT_EQ(id.size(), 32);
        for (const QChar c : id)
            ASSERT_TRUE(QStringLiteral("0123456789abcdef").contains(c)) << id.toStdString();
    }
    EXPECT_NE(createCoreSessionId(), createCoreSessionId());
}

TEST(CoreSessionId, PipeNameIsMadeOnceForTheRun)
{
    EXPECT_EQ(windowsPipeName(), windowsPipeName());
    // The prefix "\\.\pipe\" has 9 characters and "VelnorCore_" 11, which leaves 32, the length of
    // a session id.
    EXPECT_EQ(windowsPipeName().size(), 52);
    EXPECT_TRUE(windowsPipeName().startsWith(QStringLiteral("\\\\.\\pipe\\VelnorCore_")));
}

} // namespace
