#include "stand_in_core.h"

#include "common/print.h"
#include "models/connection_records.h"
#include "support/fixtures.h"
#include "support/support.h"
#include "support/log_capture.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>

#include <gmock/gmock.h>

#include <algorithm>

using namespace core_testing;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

using testing_support::LogCapture;

namespace {

// Runs the task to its end and hands back the exception it threw, so a test can look at code,
// message and details separately. A call that returns normally adds a non-fatal failure and yields
// a placeholder with code "none", so the caller's comparisons still have an object to work on.
CoreMethodException callError(QCoro::Task<std::optional<CoreJson>> task)
{
    try {
        runTask(std::move(task));
    } catch (const CoreMethodException &error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return CoreMethodException("none", "none");
}

// Adds a clock that moves only when told to. It has an effect only in a test that puts its address
// into the timeouts before calling makeClient.
class CoreRpcClientTest : public StandInCoreTest {
protected:
    // For the tests that step the limits by hand; it outlives the client.
    ManualClock _manualClock;
};

TEST_F(CoreRpcClientTest, NumbersRequestsAndReturnsResults)
{
    makeClient();
    startCore({{"methods",
                {{"getIsInit", {{"result", true}}},
                 {"getProxies", {{"result", {{"all", {"a"}}}}}},
                 {"decodeShareLinks", {{"echoArguments", true}}}}}});

    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getIsInit, nullptr, {}, CoreResultType::flag)), CoreJson(true));
    const auto proxies = runTask(_client->invoke(CoreMethod::getProxies, nullptr, {}, CoreResultType::map));
    EXPECT_EQ((*proxies)["all"], CoreJson::array({"a"}));
    const CoreJson links = CoreJson::array({"vmess://x", "ss://y"});
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::decodeShareLinks, links)), links);
    // A method that the script does not know is answered with null.
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getTraffic, true)), CoreJson());

    const auto frames = received();
    ASSERT_EQ(frames.size(), 4u);
    // The whole frame is compared here: the id is a string, and null arguments are written out as
    // a key with the value null instead of being left out.
    EXPECT_EQ(frames[0], CoreJson::parse(R"({"id":"1","method":"getIsInit","arguments":null})"));
    EXPECT_EQ(frames[1]["id"], "2");
    EXPECT_EQ(frames[2]["arguments"], links);
    EXPECT_EQ(frames[3]["id"], "4");
    // An answered call must leave the table of waiting calls; an entry left there would show up as
    // a count above zero.
    EXPECT_EQ(_client->pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, MatchesRepliesThatComeOutOfOrderOrTwice)
{
    // getTraffic is sent first but answered after 150 ms, while getTotalTraffic is answered at
    // once and twice. Completion order is therefore the reverse of call order, which works only if
    // replies are matched by id and not by position.
    makeClient();
    startCore({{"methods",
                {{"getTraffic", {{"result", "slow"}, {"delayMs", 150}}},
                 {"getTotalTraffic", {{"result", "fast"}, {"times", 2}}}}}});
    std::vector<std::string> order;
    // A QCoro task starts running as soon as it is called, so both requests are made before the
    // loop turns. The captures live in the lambda object and not in the coroutine, so the lambda
    // has to stay alive until both calls have finished.
    auto call = [&](CoreMethod method) -> QCoro::Task<void> {
        const auto result = co_await _client->invoke(method);
        order.push_back(result->get<std::string>());
    };
    auto slow = call(CoreMethod::getTraffic);
    auto fast = call(CoreMethod::getTotalTraffic);
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string> {"fast", "slow"}));
    // The second copy of a reply finds no call and is dropped.
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getTotalTraffic)), CoreJson("fast"));
}

// Calls made in one pass of the event loop: the first request goes out at
// once, the rest together at the end of the pass, all in the order made.
TEST_F(CoreRpcClientTest, CallsMadeTogetherAreSentInOrderAndEachAnswered)
{
    makeClient();
    startCore({{"methods", {{"decodeShareLinks", {{"echoArguments", true}}}}}});
    constexpr int kCalls = 300;
    // Sized up front so that each coroutine writes to the slot of its own index, whatever order
    // the replies come in. A swapped reply then shows as a wrong value at that index.
    std::vector<CoreJson> results(kCalls);
    int done = 0;
    auto call = [&](int index) -> QCoro::Task<void> {
        const auto result = co_await _client->invoke(CoreMethod::decodeShareLinks, CoreJson(index));
        results[static_cast<size_t>(index)] = *result;
        ++done;
    };
    std::vector<QCoro::Task<void>> calls;
    for (int i = 0; i < kCalls; ++i)
        calls.push_back(call(i));
    ASSERT_TRUE(spinUntil([&] { return done == kCalls; }));
    const auto frames = received();
    // This has to stop the test on a mismatch, because the loop below indexes frames up to kCalls.
    ASSERT_EQ(frames.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(results[static_cast<size_t>(i)], CoreJson(i));
        EXPECT_EQ(frames[static_cast<size_t>(i)]["arguments"], CoreJson(i));
    }
}

// When the requests that wait for the end of the pass cannot be written,
// each of their calls fails as a failed send.
TEST_F(CoreRpcClientTest, RequestsThatCannotBeWrittenLaterFailTheirCalls)
{
    // Only the first of the three requests is written at once; the other two wait for the end of
    // the pass. Closing the transport within that same pass makes their later write fail, while
    // the first, already sent and never answered, runs into its own 200 ms limit. That is why
    // "timed out" comes last in the expected list.
    makeClient();
    startCore({{"methods", {{"getIsInit", {{"silent", true}}}}}});
    std::vector<std::string> outcomes;
    auto call = [&](CoreMethod method) -> QCoro::Task<void> {
        try {
            const auto result = co_await _client->invoke(method, nullptr, 200ms);
            outcomes.push_back(result ? "answered" : "timed out");
        } catch (const CoreMethodException &error) {
            outcomes.push_back(error.code() + ": " + error.message());
        }
    };
    auto first = call(CoreMethod::getIsInit);
    auto second = call(CoreMethod::getTraffic);
    auto third = call(CoreMethod::getTotalTraffic);
    // Closes the transport underneath the client and not the client itself, so the errors below
    // come from the failed write. No event loop pass may happen between the three calls and this
    // line, or the waiting requests would already have gone out.
    auto closing = _binding->transport()->close();
    ASSERT_TRUE(spinUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes, (std::vector<std::string> {"transport_error: Unable to send getTraffic to Core",
                                                   "transport_error: Unable to send getTotalTraffic to Core",
                                                   "timed out"}));
    // The close was only started above; it is finished here, before the fixture is torn down.
    runTask(std::move(closing));
}

TEST_F(CoreRpcClientTest, ErrorRepliesBecomeCoreMethodExceptions)
{
    // The two scripted replies cover an error on its own, with details, and a reply that holds
    // both a result and an error. In the second case the error wins and the result is not handed
    // out.
    makeClient();
    startCore({{"methods",
                {{"changeProxy", {{"error", {{"code", "proxy_missing"}, {"message", "no such proxy"}, {"details", {{"name", "x"}}}}}}},
                 {"updateConfig",
                  {{"reply", {{"result", "ignored"}, {"error", {{"code", "bad"}, {"message", "both keys"}}}}}}}}}});

    const auto error = callError(_client->invoke(CoreMethod::changeProxy, {{"group-name", "g"}}));
    EXPECT_EQ(error.code(), "proxy_missing");
    EXPECT_EQ(error.message(), "no such proxy");
    EXPECT_EQ(*error.details(), CoreJson({{"name", "x"}}));
    // A code sent by the core itself means that the core is there and answered, unlike
    // transport_disconnected in CrashedCoreFailsWaitingCalls, for which this is true.
    EXPECT_FALSE(error.isCoreUnavailable());
    EXPECT_EQ(std::string(error.what()), R"(CoreMethodException(proxy_missing, no such proxy, {"name":"x"}))");

    EXPECT_EQ(callError(_client->invoke(CoreMethod::updateConfig)).code(), "bad");
}

// A result of another type than the caller reads, and arguments that cannot
// be encoded, are failures of the call's sending.
TEST_F(CoreRpcClientTest, WrongResultTypesAndUnencodableArgumentsFailTheSend)
{
    makeClient();
    startCore({{"methods", {{"getIsInit", {{"result", "yes"}}}}}});

    // The reply is well formed, but its result is the string "yes" where the caller asked for a
    // flag. The client turns that into a transport error, and its details give the reason without
    // quoting the value.
    const auto wrongType = callError(_client->invoke(CoreMethod::getIsInit, nullptr, {}, CoreResultType::flag));
    EXPECT_EQ(wrongType.code(), CoreErrorCode::transportError);
    EXPECT_EQ(wrongType.message(), "Unable to send getIsInit to Core");
    EXPECT_EQ(*wrongType.details(), CoreJson("the result is not a flag"));

    // The byte ff cannot occur in UTF-8, so the string has no JSON encoding and the call fails
    // before anything is written. The single received frame counted below is the earlier
    // getIsInit.
    const auto unencodable = callError(_client->invoke(CoreMethod::validateConfig, std::string("bad \xff text")));
    EXPECT_EQ(unencodable.code(), CoreErrorCode::transportError);
    EXPECT_EQ(unencodable.message(), "Unable to send validateConfig to Core");
    EXPECT_EQ(received().size(), 1u) << "nothing is sent for arguments that cannot be encoded";
    EXPECT_EQ(_client->pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, TimedOutCallGivesNothingAndItsLateSpillFileIsDeleted)
{
    // The call gives up after 100 ms and the reply comes at 400 ms, so the reply finds no waiting
    // call. Its spill file still has to go, since nobody else would ever read or delete it.
    LogCapture logs;
    makeClient();
    // The stand-in sends an event right after the late reply; the event comes
    // through only once the reply before it has been handled.
    const CoreJson marker = {{"type", "delay"}, {"data", {{"name", "late"}, {"url", "u"}, {"value", 1}}}};
    startCore({{"methods",
                {{"getIsInit",
                  {{"result", true}, {"delayMs", 400}, {"spill", "valid"}, {"after", {{{"event", marker}}}}}}}}});

    // A timeout is reported as an empty optional and not as an exception, so callers have to check
    // the result before they dereference it.
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getIsInit, nullptr, 100ms)), std::nullopt);
    EXPECT_TRUE(logs.contains("[APP] Core method getIsInit timed out after "));
    EXPECT_EQ(_client->pendingCount(), 0u);

    // The late reply is dropped and the file it names is removed (on a worker).
    // Polling for the file to appear would race with its removal, so wait for
    // the marker: by then the reply has been handled.
    ASSERT_TRUE(spinUntil([&] { return !_callbacks.empty(); }, 5s));
    EXPECT_EQ(_callbacks.front(), marker);
    // The file is named after the request id, and this is the client's first request. Its removal
    // may finish after the marker has arrived, hence the polling below.
    const QString spilled = QDir(spillDir()).filePath(QStringLiteral("reply-1.json"));
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(spilled); }, 5s));
}

TEST_F(CoreRpcClientTest, RepliesToOtherCallsRenewTheSoftLimitUpToTheHardCap)
{
    // The clock must be set before makeClient. From then on time passes only through stepTo, so
    // the test can check single milliseconds without depending on how fast the machine is.
    auto timeouts = fastTimeouts();
    timeouts.clock = &_manualClock;
    makeClient(timeouts);
    // Every getTraffic is answered at once, getIsInit never.
    startCore({{"methods", {{"getIsInit", {{"silent", true}}}, {"getTraffic", {{"result", 1}}}}}});

    bool done = false;
    std::optional<CoreJson> outcome;
    auto waitingCall = [&]() -> QCoro::Task<void> {
        outcome = co_await _client->invoke(CoreMethod::getIsInit, nullptr, 200ms);
        done = true;
    };
    auto running = waitingCall();
    // The call has to be on its way before the clock moves; otherwise its start would not be at 0
    // ms and every time below would be shifted.
    ASSERT_TRUE(waitForReceived(1));
    // Takes an absolute time and advances by the difference. Handling events afterwards gives the
    // client a chance to notice that a limit has passed.
    const auto stepTo = [&](std::chrono::milliseconds at) {
        _manualClock.advance(at - _manualClock.now());
        QCoreApplication::processEvents();
    };

    // Without replies the call would end 200 ms after its start; each reply
    // to another call gives it 200 ms from then, up to 3 x 200 ms.
    for (const auto at : {150ms, 300ms, 450ms}) {
        // Each step lands before the current limit and the reply then moves it. At 150 ms the
        // limit goes from 200 to 350, at 300 ms to 500, and at 450 ms it would go to 650 but is
        // held at the cap of 600.
        stepTo(at);
        ASSERT_FALSE(done) << "ended at " << at.count() << " ms";
        runTask(_client->invoke(CoreMethod::getTraffic));
    }
    stepTo(599ms);
    EXPECT_FALSE(done) << "the last reply (at 450 ms) renewed it to the hard cap";
    stepTo(600ms);
    ASSERT_TRUE(spinUntil([&] { return done; }, 5s)) << "the hard cap ends it however many replies come";
    EXPECT_EQ(outcome, std::nullopt);

    // A call whose last reply is older than its limit ends at that limit.
    done = false;
    // The clock stands at 600 ms, so this call's limit is 800 ms. No other reply comes in
    // meanwhile, so it gets no extension and ends exactly there.
    running = waitingCall();
    // Counts getIsInit frames and not all frames, because the getTraffic requests were recorded as
    // well. The second one shows that the new call has been sent before the clock moves on.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto frames = received();
            return std::count_if(frames.begin(), frames.end(),
                                 [](const CoreJson &frame) { return frame.value("method", "") == "getIsInit"; })
                   == 2;
        },
        5s));
    stepTo(799ms);
    EXPECT_FALSE(done);
    stepTo(800ms);
    ASSERT_TRUE(spinUntil([&] { return done; }, 5s));
    EXPECT_EQ(outcome, std::nullopt);
}

TEST_F(CoreRpcClientTest, CallWithoutConnectedCoreTimesOutAfterTheConnectionWait)
{
    // No core is started here. The wait for a connection is cut to 100 ms, and when it runs out
    // the call gives an empty result, just as a timeout after sending does.
    auto timeouts = fastTimeouts();
    timeouts.connectionWait = 100ms;
    makeClient(timeouts);
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getIsInit)), std::nullopt);
    EXPECT_EQ(_client->pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, SpillFiles)
{
    struct Case {
        const char *kind;
        bool succeeds;
        bool fileRemains;
        const char *message;
    };
    // What lies directly in the spill directory is removed whether or not it could be read, while
    // a file anywhere else is refused and left in place. For the symlink row this means that the
    // link goes and its target stays.
    const Case cases[] = {
        {"valid", true, false, ""},
        {"outside", false, true, "Core answered with a file outside its spill directory: "},
        {"subfolder", false, true, "Core answered with a file outside its spill directory: "},
        {"unreadable", false, false, "Spill file is not a reply"},
        {"symlink", false, false, "Unable to read spill file"},
        // Read as the file of that name in the folder itself, never through the link.
        {"linkedFolder", false, true, "Unable to read spill file"},
    };
    makeClient();
    CoreJson methods = CoreJson::object();
    // Paired with cases by index, one method per row, so that each call meets its own scripted
    // reply. A new row in cases needs a further method name here, as the loops below run over the
    // length of cases.
    const char *names[] = {"getConfig", "getProfileBase", "getProxies", "getTraffic", "getTotalTraffic", "getMemoryStats"};
    for (size_t i = 0; i < std::size(cases); ++i)
        methods[names[i]] = {{"result", {{"big", "answer"}}}, {"spill", cases[i].kind}};
    startCore({{"methods", methods}});

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        const CoreMethod method = *coreMethodFromName(names[i]);
        // Ids start at 1 and follow the order of the calls, so row 0 writes reply-1.json and row 4
        // reply-5.json. An extra call before or inside this loop would shift the paths that are
        // checked.
        const std::string id = std::to_string(i + 1);
        QString path = QDir(spillDir()).filePath(QString::fromStdString("reply-" + id + ".json"));
        if (std::string(cases[i].kind) == "outside")
            path = QDir(homePath()).filePath(QString::fromStdString("reply-" + id + ".json"));
        if (std::string(cases[i].kind) == "subfolder")
            path = QDir(spillDir()).filePath(QString::fromStdString("sub/reply-" + id + ".json"));
        if (std::string(cases[i].kind) == "linkedFolder")
            path = QDir(homePath()).filePath(QString::fromStdString("elsewhere/reply-" + id + ".json"));
        if (cases[i].succeeds) {
            EXPECT_EQ(runTask(_client->invoke(method)), CoreJson({{"big", "answer"}}));
        } else {
            const auto error = callError(_client->invoke(method));
            EXPECT_EQ(error.code(), CoreErrorCode::spillError);
            EXPECT_THAT(error.message(), HasSubstr(cases[i].message));
            // "big" is the key inside each spilled result. It must not turn up in an error
            // message, since that would mean file content had leaked into it.
            EXPECT_THAT(error.message(), ::testing::Not(HasSubstr("big")));
        }
        // QFileInfo::exists follows links and is false for one whose target is missing, so
        // isSymLink is asked too; otherwise a link left behind could go unnoticed.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), cases[i].fileRemains);
    }
    // The target of the link is never touched.
    EXPECT_TRUE(QFile::exists(QDir(homePath()).filePath(QStringLiteral("target-reply-5.json"))));
}

// A spilled getConnections reply reaches its caller as connection records;
// one connection that does not read fails the reply.
TEST_F(CoreRpcClientTest, SpilledConnectionsAreReadAsRecords)
{
    // Two kinds of bad entry are treated differently. The number 7 is not an object and is
    // skipped, leaving one record of two entries, while an object that lacks rulePayload fails the
    // whole reply with an error naming that field.
    const CoreJson info = parseJson(fixtureText(QStringLiteral("models/core/tracker_info.json")));
    CoreJson broken = info;
    broken.erase("rulePayload");
    makeClient();
    const CoreJson readable = {{"result", {{"connections", {7, info}}}}, {"spill", "valid"}};
    const CoreJson unreadable = {{"result", {{"connections", {info, broken}}}}, {"spill", "valid"}};
    // With a list of rules for a method, the first call gets the first rule and the second call
    // the second.
    startCore({{"methods", {{"getConnections", {readable, unreadable}}}}});

    const auto connections = runTask(_client->invoke(CoreMethod::getConnections));
    ASSERT_TRUE(connections && connections->is_array());
    ASSERT_EQ(connections->size(), 1u);
    // Both sides go through TrackerInfo::fromJson, so the comparison is between records and does
    // not depend on how the JSON was written.
    EXPECT_EQ(TrackerInfo::fromJson((*connections)[0]), TrackerInfo::fromJson(info));

    const auto error = callError(_client->invoke(CoreMethod::getConnections));
    EXPECT_EQ(error.code(), CoreErrorCode::spillError);
    EXPECT_THAT(error.message(), HasSubstr("rulePayload"));
}

TEST_F(CoreRpcClientTest, BadFramesAreDroppedAndLoggedWithoutTheirContent)
{
    LogCapture logs;
    makeClient();
    startCore({{"methods",
                {{"getIsInit",
                  {{"result", true},
                   {"delayMs", 100},
                   {"after", CoreJson::array()}}}}},
               {"onConnect",
                {{{"sendRaw", "[\"secret-list\"]"}},
                 {{"sendRaw", "{\"id\": \"1\", \"result\": secret-word"}},
                 {{"sendHex", "7b 22 69 64 22 3a 22 ff 22 7d"}},
                 {{"send", {{"id", 1}, {"result", "secret-number-id"}}}},
                 {{"send", {{"id", "1"}, {"error", {{"code", 5}, {"message", "secret"}}}}}},
                 {{"send", {{"method", "noSuchMethod"}, {"arguments", "secret"}}}},
                 {{"send", {{"method", "crash"}, {"arguments", "secret"}}}}}}});

    // Several of the bad frames carry id "1", the id of this very call. None of them may complete
    // or fail it; only the proper reply, held back by 100 ms, does.
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getIsInit)), CoreJson(true));
    EXPECT_TRUE(logs.contains("[APP] Failed to parse transport data: Core transport data is not an object"));
    EXPECT_TRUE(logs.contains("[APP] Unknown core callback method: crash"));
    int parseFailures = 0;
    // Each captured line is searched, not only the parse failures, because the payloads marked
    // "secret" must not reach the log by any route.
    for (const auto &line : logs.lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        if (line.find("Failed to parse transport data") != std::string::npos)
            ++parseFailures;
    }
    // Seven frames are sent on connect. The first six, including the one with the unknown method
    // noSuchMethod, count as parse failures; the last is a known method that is no callback and
    // gets the separate message checked above.
    EXPECT_EQ(parseFailures, 6);
}

TEST_F(CoreRpcClientTest, MessageCallbacksReachTheHandler)
{
    makeClient();
    const CoreJson delay = {{"type", "delay"}, {"data", {{"name", "a"}, {"url", "u"}, {"value", 10}}}};
    startCore({{"onConnect", {{{"event", delay}}, {{"flood", {{"count", 500}, {"event", delay}}}}}}});
    // The single event plus the flood of 500 makes 501, so no event may be lost or merged under
    // load.
    ASSERT_TRUE(spinUntil([&] { return _callbacks.size() == 501; }));
    EXPECT_EQ(_callbacks.front(), delay);
}

TEST_F(CoreRpcClientTest, LostConnectionFailsEveryWaitingCallAndLaterCallsWaitForTheNextOne)
{
    makeClient();
    startCore({{"methods",
                {{"getIsInit", {{"silent", true}}},
                 {"getTraffic", {{"silent", true}, {"after", {{{"reconnectAfterMs", 200}}}}}},
                 {"getTotalTraffic", {{"result", 7}}}}}});

    std::vector<std::string> codes;
    auto call = [&](CoreMethod method) -> QCoro::Task<void> {
        try {
            co_await _client->invoke(method);
        } catch (const CoreMethodException &error) {
            codes.push_back(error.code() + ": " + error.message());
        }
    };
    auto first = call(CoreMethod::getIsInit);
    auto second = call(CoreMethod::getTraffic);
    ASSERT_TRUE(spinUntil([&] { return codes.size() == 2; }));
    EXPECT_EQ(codes, std::vector<std::string>(2, "transport_disconnected: Core transport disconnected"));

    // The stand-in connects again; a new call waits for it and is answered.
    EXPECT_EQ(runTask(_client->invoke(CoreMethod::getTotalTraffic)), CoreJson(7));
    // One connection from the start and one after the drop. The client itself was not rebuilt in
    // between.
    EXPECT_EQ(acceptedConnections(), 2);
}

TEST_F(CoreRpcClientTest, CrashedCoreFailsWaitingCalls)
{
    makeClient();
    // The process ends right after it has received the request, so the call sees a lost connection
    // and no reply.
    startCore({{"methods", {{"getIsInit", {{"silent", true}, {"after", {{{"crash", true}}}}}}}}});
    const auto error = callError(_client->invoke(CoreMethod::getIsInit));
    EXPECT_EQ(error.code(), CoreErrorCode::transportDisconnected);
    EXPECT_TRUE(error.isCoreUnavailable());
}

TEST_F(CoreRpcClientTest, CloseFailsWaitingAndLaterCalls)
{
    makeClient();
    startCore({{"methods", {{"getIsInit", {{"silent", true}}}}}});
    std::optional<std::string> failure;
    auto waitingCall = [&]() -> QCoro::Task<void> {
        try {
            co_await _client->invoke(CoreMethod::getIsInit);
        } catch (const CoreMethodException &error) {
            failure = error.code() + ": " + error.message();
        }
    };
    auto running = waitingCall();
    // Makes sure that close meets a call whose request is already out, and not one that still
    // waits for a connection.
    ASSERT_TRUE(waitForReceived(1));
    runTask(_client->close());
    // A second close must finish without an error and without changing the outcome of the waiting
    // call.
    runTask(_client->close());
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, "transport_disconnected: Core RPC client is closed");
    EXPECT_EQ(callError(_client->invoke(CoreMethod::getIsInit)).message(), "Core RPC client is closed");
    // The call made after close is refused before anything is written, so the count stays at one.
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(CoreRpcClientTest, TransportFailureFailsCallsWithTransportError)
{
    makeClient();
    startCore({{"methods", {{"getIsInit", {{"silent", true}}}}}});
    std::optional<CoreMethodException> failure;
    auto waitingCall = [&]() -> QCoro::Task<void> {
        try {
            co_await _client->invoke(CoreMethod::getIsInit);
        } catch (const CoreMethodException &error) {
            failure = error;
        }
    };
    auto running = waitingCall();
    ASSERT_TRUE(waitForReceived(1));
    // Replacing a connected transport is reported as a failure, not as a disconnect. The waiting
    // call therefore ends with transport_error, and the reason given by the binding arrives in the
    // details.
    runTask(_binding->replace(std::make_unique<IpcCoreTransport>(_pipeName)));
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->code(), CoreErrorCode::transportError);
    EXPECT_EQ(failure->message(), "Core transport failed");
    EXPECT_EQ(*failure->details(), CoreJson("Connected IPC transport was replaced"));
}

TEST_F(CoreRpcClientTest, ConnectionsOfOtherProcessesGetNothingAndAreIgnored)
{
    makeClient();
    // An impostor that this fixture did not start connects first.
    QProcess impostor;
    const QString impostorScript = QDir(homePath()).filePath(QStringLiteral("impostor.json"));
    const QString impostorRecord = QDir(homePath()).filePath(QStringLiteral("impostor.jsonl"));
    {
        // The inner block closes the file before the impostor starts, so that the script is
        // completely written when it is read.
        QFile file(impostorScript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both forgeries would do something if they got through: the event would appear in
        // _callbacks, and the reply carries id "1", which is the id of the only call made below.
        const CoreJson script = {
            {"record", impostorRecord.toStdString()},
            {"onConnect",
             {{{"event", {{"type", "crash"}, {"data", "forged"}}}}, {{"send", {{"id", "1"}, {"result", "forged"}}}}}}};
        file.write(QByteArray::fromStdString(script.dump()));
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), impostorScript);
    impostor.setProcessEnvironment(environment);

    bool done = false;
    std::optional<CoreJson> result;
    auto onlyCall = [&]() -> QCoro::Task<void> {
        result = co_await _client->invoke(CoreMethod::getIsInit);
        done = true;
    };
    // The call is started before the impostor connects and is waiting for a connection, so its
    // request would go to the impostor if the client took any peer that arrives.
    auto running = onlyCall();
    impostor.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"), {_pipeName});
    ASSERT_TRUE(impostor.waitForStarted(5000));
    // The impostor is dropped: it ends when its connection goes.
    ASSERT_TRUE(spinUntil([&] { return impostor.state() == QProcess::NotRunning; }, 10s));
    EXPECT_FALSE(done);

    // The same call, still waiting, is now sent to the process started by the fixture and gets its
    // answer. Dropping the impostor must not have used it up.
    startCore({{"methods", {{"getIsInit", {{"result", "genuine"}}}}}});
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(result, CoreJson("genuine"));
    EXPECT_TRUE(_callbacks.empty());
    // The record may be missing or empty, depending on how far the impostor got. Only a record
    // with content would show that a request reached it.
    EXPECT_FALSE(QFile::exists(impostorRecord) && QFile(impostorRecord).size() > 0)
        << "no request may reach a peer that was not accepted";
}

TEST(CoreGuardFor, IsTwiceTheLimitPlusFiveSeconds)
{
    // 2 x 6000 + 5000 = 17000 ms. With a limit of 0 only the fixed 5 seconds remain.
    EXPECT_EQ(coreGuardFor(6000), 17000ms);
    EXPECT_EQ(coreGuardFor(0), 5000ms);
}

} // namespace
