#include "core/core_event_manager.h"

#include "common/print.h"
#include "stand_in_core.h"
#include "support/support.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>

#include <QFile>

#include <algorithm>
#include <memory>

using namespace testing_support;
using ::testing::HasSubstr;

using testing_support::LogCapture;

namespace {

// Writes the calls of different handlers into one list, so a single comparison checks content and
// order together. Handlers that it does not override, such as those for log, request and dns,
// leave no line.
class RecordingListener : public CoreEventListener {
public:
    // The value is dereferenced unchecked, so a delay event sent to this listener must carry one.
    void onDelay(const Delay &delay) override { seen.push_back("delay " + delay.name + " " + std::to_string(*delay.value)); }
    void onLoaded(const std::string &name) override { seen.push_back("loaded " + name); }
    void onCrash(const std::string &message) override { seen.push_back("crash " + message); }
    void onGeoUpdate(const CoreGeoUpdate &update) override
    {
        seen.push_back("geo " + update.type + (update.updating ? " updating" : "") + (update.skipped ? " skipped" : "")
                       + " " + update.error.value_or("-"));
    }
    void onRouteChanged(const RouteSnapshot &snapshot) override
    {
        // The at() call throws if the snapshot has no group "g", so events for this listener need
        // that group.
        seen.push_back("route " + std::to_string(snapshot.coreEpoch) + " " + snapshot.picks.at("g"));
    }
    void onDialerLoop(const std::string &name) override { seen.push_back("loop " + name); }
    void onRequestTraffic(const CoreRequestTraffic &traffic) override
    {
        // Adds a line for each connection, not for each event. The first figure is the download
        // and the second the upload: upload 1.5 and download 7 are recorded as "7/1".
        for (const auto &[id, figures] : traffic)
            seen.push_back("traffic " + id + " " + std::to_string(figures.first) + "/" + std::to_string(figures.second));
    }
    std::vector<std::string> seen;
};

TEST(CoreEventsFromData, TakesOneObjectOrAListAndSkipsWhatIsNoEvent)
{
    LogCapture logs;
    EXPECT_EQ(coreEventsFromData(Json::parse(R"({"type":"loaded","data":"p"})")).size(), 1u);
    // Three of the six elements become events. The number 5 is dropped without a log line, while
    // the unknown type and the object without a type log one line each, which gives the two lines
    // expected below.
    const auto events = coreEventsFromData(Json::parse(
        R"([{"type":"crash","data":"a"}, 5, {"type":"dialerLoop","data":"b"}, {"type":"nope"}, {"data":1},
            {"type":"loaded","data":"c"}])"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, CoreEventType::crash);
    // The last good element moves up to index 2, so skipped elements leave no gaps and the order
    // holds.
    EXPECT_EQ(events[2].data, Json("c"));
    ASSERT_EQ(logs.lines().size(), 2u);
    EXPECT_THAT(logs.lines()[0], HasSubstr("[APP] Unable to parse Core event: "));
    EXPECT_THAT(logs.lines()[0], ::testing::Not(HasSubstr("nope"))) << "the core's text is not quoted";
}

TEST(CoreEventManager, DispatchesDecodedDataToEveryListenerInOrder)
{
    LogCapture logs;
    RecordingListener first;
    RecordingListener second;
    auto &manager = coreEventManager();
    manager.addListener(&first);
    manager.addListener(&second);
    // Nine events leave six lines. Fractions are cut, not rounded, so 120.9 is recorded as 120.
    // The loaded event with a number and the traffic entry without an upload fail to decode, and
    // the log event has no handler here that records. The dialerLoop event after the two failures
    // shows that dispatch goes on.
    for (const char *text : {
             R"({"type":"delay","data":{"name":"p","url":"u","value":120.9}})",
             R"({"type":"loaded","data":42})",
             R"({"type":"geoUpdate","data":{"type":"GEOIP","updating":true}})",
             R"({"type":"geoUpdate","data":{"type":"ASN","updating":false,"skipped":true,"error":"x"}})",
             R"({"type":"routeChanged","data":{"core-epoch":3,"picks":{"g":"p"}}})",
             R"({"type":"requestTraffic","data":[{"id":"c1","upload":1.5,"download":7}]})",
             R"({"type":"requestTraffic","data":[{"id":"c2","download":7}]})",
             R"({"type":"dialerLoop","data":"d"})",
             R"({"type":"log","data":{"LogLevel":"info","Payload":"hi"}})",
         })
        manager.sendEvent(CoreEvent::fromJson(Json::parse(text)));
    EXPECT_TRUE(first.seen.empty()) << "events are dispatched after the sending code returns";
    // Waiting for the second listener is enough: it was added last and is called last, so the
    // first one already has its six lines.
    ASSERT_TRUE(spinUntil([&] { return second.seen.size() == 6; }));
    const std::vector<std::string> expected {"delay p 120", "geo GEOIP updating -", "geo ASN skipped x", "route 3 p",
                                             "traffic c1 7/1", "loop d"};
    EXPECT_EQ(first.seen, expected);
    EXPECT_EQ(second.seen, expected);
    // Data of the wrong shape: one log line per listener, the others still served.
    EXPECT_EQ(std::count_if(logs.lines().begin(), logs.lines().end(),
                            [](const std::string &line) {
                                return line.rfind("[APP] Unable to dispatch Core event loaded: ", 0) == 0;
                            }),
              2);
    EXPECT_EQ(std::count_if(logs.lines().begin(), logs.lines().end(),
                            [](const std::string &line) {
                                return line.rfind("[APP] Unable to dispatch Core event requestTraffic: ", 0) == 0;
                            }),
              2)
        << "a connection without its upload figure";
    manager.removeListener(&first);
    manager.removeListener(&second);
}

// Log, request and dns data is read into its record; what does not read is
// logged with the failing key, never with the core's text.
TEST(CoreEventManager, RecordDataThatDoesNotReadIsLoggedWithoutItsValue)
{
    LogCapture logs;
    RecordingListener listener;
    coreEventManager().addListener(&listener);
    // The first three events each fail on another field: an unknown LogLevel, a missing
    // rulePayload and an unreadable time. They fail although this listener ignores these types, so
    // decoding does not depend on an overridden handler. The dialerLoop event comes last as a
    // marker: once it is seen, the three before it have been handled.
    for (const char *text : {
             R"({"type":"log","data":{"LogLevel":"token-s3cret","Payload":"p"}})",
             R"({"type":"request","data":{"id":"c","start":"2026-12-14T16:02:11Z","metadata":{},"chains":[],"rule":"r"}})",
             R"({"type":"dns","data":{"domain":"d","type":"A","time":"when-s3cret"}})",
             R"({"type":"dialerLoop","data":"end"})",
         })
        coreEventManager().sendEvent(CoreEvent::fromJson(Json::parse(text)));
    ASSERT_TRUE(spinUntil([&] { return listener.seen.size() == 1; }));
    coreEventManager().removeListener(&listener);
    // A failure is logged once per listener, so three lines also require that no other listener is
    // still registered.
    ASSERT_EQ(logs.lines().size(), 3u);
    EXPECT_THAT(logs.lines()[0], HasSubstr("Unable to dispatch Core event log: "));
    EXPECT_THAT(logs.lines()[0], HasSubstr("LogLevel"));
    EXPECT_THAT(logs.lines()[1], HasSubstr("Unable to dispatch Core event request: "));
    EXPECT_THAT(logs.lines()[1], HasSubstr("rulePayload"));
    EXPECT_THAT(logs.lines()[2], HasSubstr("Unable to dispatch Core event dns: "));
    for (const std::string &line : logs.lines())
        EXPECT_THAT(line, ::testing::Not(HasSubstr("s3cret")));
}

TEST(CoreEventManager, ListenerAddedDuringAnEventGetsTheNextOne)
{
    RecordingListener late;
    struct Adding : RecordingListener {
        CoreEventListener *toAdd = nullptr;
        void onCrash(const std::string &message) override
        {
            RecordingListener::onCrash(message);
            // Clearing the pointer makes this happen once; otherwise the second crash would add
            // the same listener again.
            if (toAdd) {
                coreEventManager().addListener(toAdd);
                toAdd = nullptr;
            }
        }
    } adding;
    adding.toAdd = &late;
    auto &manager = coreEventManager();
    manager.addListener(&adding);
    // Both events are queued before either is dispatched, so "late" is not yet registered when
    // "two" is sent. It still receives "two", because the listeners are chosen at dispatch and not
    // at sending.
    manager.sendEvent(CoreEvent {CoreEventType::crash, Json("one")});
    manager.sendEvent(CoreEvent {CoreEventType::crash, Json("two")});
    ASSERT_TRUE(spinUntil([&] { return adding.seen.size() == 2; }));
    EXPECT_EQ(late.seen, std::vector<std::string> {"crash two"});
    manager.removeListener(&adding);
    manager.removeListener(&late);
    manager.sendEvent(CoreEvent {CoreEventType::crash, Json("nobody")});
    // Gives the queued event time to be dispatched, since an unchanged count would prove nothing
    // before the loop has run.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(late.seen.size(), 1u);
}

// A listener that an earlier listener destroys while an event is dispatched
// is not called for that event: it left as it went.
TEST(CoreEventManager, ListenerRemovedDuringAnEventIsNotCalledAgain)
{
    struct Leaving : CoreEventListener {
        // Registration follows the object's lifetime, so destroying it inside a handler calls
        // removeListener in the middle of a dispatch. The vector is held by reference and must
        // outlive the object.
        explicit Leaving(std::vector<std::string> &heard) : heard(heard) { coreEventManager().addListener(this); }
        ~Leaving() override { coreEventManager().removeListener(this); }
        void onCrash(const std::string &message) override { heard.push_back("leaving " + message); }
        std::vector<std::string> &heard;
    };
    struct Destroying : CoreEventListener {
        void onCrash(const std::string &message) override
        {
            heard->push_back("destroying " + message);
            // Runs the destructor of the other listener during the first event. On the second
            // event the pointer is already empty and reset() does nothing.
            victim.reset();
        }
        std::vector<std::string> *heard = nullptr;
        std::unique_ptr<Leaving> victim;
    };
    std::vector<std::string> heard;
    Destroying destroying;
    destroying.heard = &heard;
    // Must be added before the victim is created. In the other order the victim would hear "one"
    // before it is destroyed, and the case under test would not arise.
    coreEventManager().addListener(&destroying);
    destroying.victim = std::make_unique<Leaving>(heard);
    coreEventManager().sendEvent(CoreEvent {CoreEventType::crash, Json("one")});
    coreEventManager().sendEvent(CoreEvent {CoreEventType::crash, Json("two")});
    ASSERT_TRUE(spinUntil([&] { return heard.size() == 2; }));
    // The wait above ends at two entries, so this extra time lets an unwanted further call show up
    // before the list is compared.
    spinFor(std::chrono::milliseconds(20));
    coreEventManager().removeListener(&destroying);
    EXPECT_EQ(heard, (std::vector<std::string> {"destroying one", "destroying two"}));
}

class CoreEventsFromStandIn : public core_testing::StandInCoreTest {};

TEST_F(CoreEventsFromStandIn, CallbacksBecomeEventsInOrder)
{
    RecordingListener listener;
    // The listener is added before the core starts, because the events are sent as soon as the
    // connection is made.
    coreEventManager().addListener(&listener);
    _client = std::make_unique<CoreRpcClient>(_binding.get(), spillDir(), core_testing::fastTimeouts());
    startCore({{"onConnect",
                {{{"events", {{{"type", "loaded"}, {"data", "one"}}, {{"type", "loaded"}, {"data", "two"}}}}},
                 {{"flood", {{"count", 200}, {"event", {{"type", "dialerLoop"}, {"data", "x"}}}}}},
                 {{"event", {{"type", "crash"}, {"data", "last"}}}}}}});
    // Two loaded events, 200 from the flood and one crash make 203. With "last" at the end, the
    // crash has not overtaken the flood before it.
    ASSERT_TRUE(spinUntil([&] { return listener.seen.size() == 203; }));
    EXPECT_EQ(listener.seen.front(), "loaded one");
    EXPECT_EQ(listener.seen[1], "loaded two");
    EXPECT_EQ(listener.seen.back(), "crash last");
    coreEventManager().removeListener(&listener);
}


// Records one line per handler call, for all ten event types.
class GoldenListener : public CoreEventListener {
public:
    void onLog(const Log &log) override
    {
        seen.push_back("log " + std::string(enumWireName(log.logLevel)) + " " + log.payload);
        // The time differs from run to run, so only its length is checked and it stays out of the
        // recorded line.
        EXPECT_EQ(log.dateTime.size(), 19u) << "the time of reading";
    }
    void onDelay(const Delay &delay) override
    {
        // An absent value is written as -1, so it can be told from a delay of 0.
        seen.push_back("delay " + delay.name + " " + std::to_string(delay.value.value_or(-1)));
    }
    void onRequest(const TrackerInfo &connection) override
    {
        seen.push_back("request " + connection.id + " " + connection.metadata.host + " "
                       + std::to_string(connection.download) + " " + connection.chains.back());
    }
    void onRequestTraffic(const CoreRequestTraffic &traffic) override
    {
        std::string line = "requestTraffic";
        // Puts the whole event on one line, so ten events give exactly ten lines. Ids are cut to
        // four characters: 7c1f0e52-9b1e-4f43-a0d2-3c4b5a6d7e8f appears as 7c1f.
        for (const auto &[id, amounts] : traffic)
            line.append(" ").append(id, 0, 4).append("=").append(std::to_string(amounts.first)).append("/").append(
                std::to_string(amounts.second));
        seen.push_back(line);
    }
    void onDns(const DnsQuery &query) override
    {
        seen.push_back("dns " + query.domain + " " + query.type + " "
                       + (query.initiator ? std::string(enumWireName(*query.initiator)) : "-"));
    }
    void onLoaded(const std::string &name) override { seen.push_back("loaded " + name); }
    void onCrash(const std::string &message) override { seen.push_back("crash " + message); }
    void onGeoUpdate(const CoreGeoUpdate &update) override
    {
        seen.push_back("geoUpdate " + update.type + " updating=" + std::to_string(update.updating)
                       + " skipped=" + std::to_string(update.skipped) + " error=" + update.error.value_or("-"));
    }
    void onRouteChanged(const RouteSnapshot &snapshot) override
    {
        std::string line = "routeChanged " + std::to_string(snapshot.coreEpoch) + " " + std::to_string(snapshot.picksVersion);
        for (const auto &[group, proxy] : snapshot.picks)
            line += " " + group + "=" + proxy;
        seen.push_back(line);
    }
    void onDialerLoop(const std::string &name) override { seen.push_back("dialerLoop " + name); }
    std::vector<std::string> seen;
};

Json goldenEvents()
{
    QFile file(dataPath(QStringLiteral("core/events.json")));
    // Throwing makes the test fail with the name of the fixture instead of a JSON parse error on
    // empty input.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture core/events.json");
    return Json::parse(file.readAll().toStdString());
}

// The core's events of all ten types, sent in one callback with an element of
// an unknown type and a number among them: the unknown one is logged and
// skipped, the number skipped silently, and the other ten reach the listener
// decoded, in order.
TEST_F(CoreEventsFromStandIn, GoldenEventsOfEveryTypeSurviveABadNeighbour)
{
    LogCapture logs;
    GoldenListener listener;
    coreEventManager().addListener(&listener);
    Json events = goldenEvents();
    // The insert positions and the expected list below rely on exactly ten events in the fixture.
    ASSERT_EQ(events.size(), 10u);
    events.insert(events.begin() + 5, Json::parse(R"({"type":"teleport","data":{}})"));
    // This insert moves the unknown event from index 5 to 6. The number then sits between delay
    // and request, and the unknown type between dns and loaded, so good events stand on both sides
    // of each.
    events.insert(events.begin() + 2, Json(7));
    _client = std::make_unique<CoreRpcClient>(_binding.get(), spillDir(), core_testing::fastTimeouts());
    startCore({{"onConnect", {{{"events", events}}}}});
    ASSERT_TRUE(spinUntil([&] { return listener.seen.size() == 10; }));
    const std::vector<std::string> expected {
        "log warning [TCP] dial HK 01 (match RuleSet(streaming)/HK 01) 10.0.0.2:52311 --> video.example:443 error: i/o timeout",
        "delay HK 01 132",
        "request 7c1f0e52-9b1e-4f43-a0d2-3c4b5a6d7e8f video.example 20480 Streaming",
        "requestTraffic 0b5d=77/0 7c1f=8192/512",
        "dns video.example A proxy",
        "loaded streaming-rules",
        "crash core panic: runtime error: index out of range",
        "geoUpdate GEOSITE updating=0 skipped=0 error=download failed: 404",
        "routeChanged 4 17 Proxy=HK 01 Streaming=JP 02",
        "dialerLoop Relay Out",
    };
    EXPECT_EQ(listener.seen, expected);
    const auto parseFailures = std::count_if(logs.lines().begin(), logs.lines().end(), [](const std::string &line) {
        return line.find("Unable to parse Core event: ") != std::string::npos;
    });
    // Only the unknown type counts here; a second line would mean that the number was logged too.
    EXPECT_EQ(parseFailures, 1);
    for (const std::string &line : logs.lines())
        EXPECT_EQ(line.find("Unable to dispatch"), std::string::npos) << line;
    coreEventManager().removeListener(&listener);
}

} // namespace
