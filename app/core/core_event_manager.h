#pragma once
// The core's events: decoded from its "message" callbacks (and made by the app
// for a lost core) and handed, one at a time and in order, to every listener.

#include "models/core_call_records.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The data of a geoUpdate event.
struct CoreGeoUpdate {
    std::string type;
    bool updating = false;
    bool skipped = false;
    std::optional<std::string> error;
};

// Connection id to (download, upload) amounts of a requestTraffic event.
using CoreRequestTraffic = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;

// One handler per event type, each given the event's data as its record;
// each does nothing unless a listener provides it.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;
    virtual void onLog(const Log &log) {}
    virtual void onDelay(const Delay &delay) {}
    virtual void onRequest(const TrackerInfo &connection) {}
    virtual void onRequestTraffic(const CoreRequestTraffic &traffic) {}
    virtual void onDns(const DnsQuery &query) {}
    virtual void onLoaded(const std::string &providerName) {}
    virtual void onCrash(const std::string &message) {}
    virtual void onGeoUpdate(const CoreGeoUpdate &update) {}
    virtual void onRouteChanged(const RouteSnapshot &snapshot) {}
    virtual void onDialerLoop(const std::string &proxyName) {}
};

// The events in a callback's "arguments": one object or a list of them.
// Elements that are not objects are skipped; objects that are no event are
// skipped and logged.
std::vector<CoreEvent> coreEventsFromData(const Json &data);

class CoreEventManager : public QObject {
    Q_OBJECT
public:
    // Adds one event; it is dispatched after the calling code has returned.
    void sendEvent(CoreEvent event);
    // A listener added while an event is dispatched first hears the next one.
    void addListener(CoreEventListener *listener);
    // Takes effect at once, also for the event being dispatched: after it the
    // listener is never called, so it may be destroyed.
    void removeListener(CoreEventListener *listener);

private:
    friend CoreEventManager &coreEventManager();
    CoreEventManager() = default;
    void dispatch();
    static void deliver(CoreEventListener &listener, const CoreEvent &event);

    std::deque<CoreEvent> _input;
    bool _scheduled = false;
    std::vector<CoreEventListener *> _listeners;
};

// The process-wide event manager.
CoreEventManager &coreEventManager();
