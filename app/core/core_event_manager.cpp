/*
 * Turns the core's event data into CoreEvent records and passes them to the registered listeners
 * through a queue. sendEvent appends to the queue and arranges one dispatch from the event loop;
 * dispatch empties the queue in order and lets deliver decode the data for the handler of the
 * event's type. The queue, the scheduled flag and the listener list take no lock, so they must be
 * used from one thread. Data that does not read costs one event or one delivery, which is logged,
 * and the rest goes on.
 */
#include "core/core_event_manager.h"

#include "common/print.h"
#include "core/core_method_exception.h"

#include <QMetaObject>

#include <algorithm>
#include <stdexcept>

namespace {

std::string readText(const Json &data)
{
    if (!data.is_string())
        throw std::invalid_argument("expected a text");
    return data.get<std::string>();
}

const Json &requireObject(const Json &data)
{
    if (!data.is_object())
        throw std::invalid_argument("expected an object");
    return data;
}

std::int64_t truncated(const Json &value)
{
    return records::readValue<std::int64_t>(value);
}

CoreRequestTraffic readRequestTraffic(const Json &data)
{
    if (!data.is_array())
        throw std::invalid_argument("expected a list");
    CoreRequestTraffic traffic;
    for (const Json &entry : data) {
        requireObject(entry);
        // A missing key reads as null, which readText rejects, so one entry without an id fails
        // the whole event. If an id comes twice, the later amounts replace the earlier ones.
        const std::string id = readText(entry.value("id", Json()));
        traffic[id] = {truncated(entry.value("download", Json())), truncated(entry.value("upload", Json()))};
    }
    return traffic;
}

CoreGeoUpdate readGeoUpdate(const Json &data)
{
    requireObject(data);
    CoreGeoUpdate update;
    update.type = readText(data.value("type", Json()));
    const Json updating = data.value("updating", Json());
    // This flag is required: a missing key gives null and fails here, whereas "skipped" and
    // "error" below may be missing or null.
    if (!updating.is_boolean())
        throw std::invalid_argument("\"updating\" is not a flag");
    update.updating = updating.get<bool>();
    const Json skipped = data.value("skipped", Json());
    if (!skipped.is_null()) {
        if (!skipped.is_boolean())
            throw std::invalid_argument("\"skipped\" is not a flag");
        update.skipped = skipped.get<bool>();
    }
    const Json error = data.value("error", Json());
    if (!error.is_null())
        update.error = readText(error);
    return update;
}

} // namespace

std::vector<CoreEvent> coreEventsFromData(const Json &data)
{
    std::vector<CoreEvent> events;
    // A lone value is wrapped into a list of one. Null data thus gives a list holding null, which
    // the check below skips, and the result is empty.
    const Json list = data.is_array() ? data : Json::array({data});
    for (const Json &element : list) {
        if (!element.is_object())
            continue;
        try {
            events.push_back(CoreEvent::fromJson(element));
        } catch (const std::exception &error) {
            CommonPrint::log("Unable to parse Core event: " + coreReadFailureText(error));
        }
    }
    return events;
}

void CoreEventManager::sendEvent(CoreEvent event)
{
    _input.push_back(std::move(event));
    // A dispatch already waiting in the event loop will take this event too, so one queued call
    // serves a whole burst.
    if (_scheduled)
        return;
    _scheduled = true;
    QMetaObject::invokeMethod(this, &CoreEventManager::dispatch, Qt::QueuedConnection);
}

void CoreEventManager::addListener(CoreEventListener *listener)
{
    _listeners.push_back(listener);
}

void CoreEventManager::removeListener(CoreEventListener *listener)
{
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void CoreEventManager::dispatch()
{
    // Cleared before the loop, so that an event sent by a listener can schedule a pass of its own.
    // If this loop takes that event first, the extra pass finds the queue empty.
    _scheduled = false;
    while (!_input.empty()) {
        const CoreEvent event = std::move(_input.front());
        _input.pop_front();
        // A listener added meanwhile first hears the next event. One removed
        // meanwhile is not called again, not even for this event: a listener
        // leaves as it is destroyed, so it may be gone already.
        const auto listeners = _listeners;
        for (CoreEventListener *listener : listeners) {
            if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
                continue;
            try {
                // The data is decoded anew for each listener inside its own try, so a
                // std::exception here does not keep the event from the others.
                deliver(*listener, event);
            } catch (const std::exception &error) {
                CommonPrint::log("Unable to dispatch Core event " + std::string(enumWireName(event.type)) + ": "
                                 + coreReadFailureText(error));
            }
        }
    }
}

void CoreEventManager::deliver(CoreEventListener &listener, const CoreEvent &event)
{
    const Json &data = event.data;
    switch (event.type) {
    case CoreEventType::log:
        listener.onLog(Log::fromJson(requireObject(data)));
        break;
    case CoreEventType::delay:
        listener.onDelay(Delay::fromJson(requireObject(data)));
        break;
    case CoreEventType::request:
        listener.onRequest(TrackerInfo::fromJson(requireObject(data)));
        break;
    case CoreEventType::requestTraffic:
        listener.onRequestTraffic(readRequestTraffic(data));
        break;
    case CoreEventType::dns:
        listener.onDns(DnsQuery::fromJson(requireObject(data)));
        break;
    case CoreEventType::loaded:
        listener.onLoaded(readText(data));
        break;
    case CoreEventType::crash:
        listener.onCrash(readText(data));
        break;
    case CoreEventType::geoUpdate:
        listener.onGeoUpdate(readGeoUpdate(data));
        break;
    case CoreEventType::routeChanged:
        listener.onRouteChanged(RouteSnapshot::fromJson(requireObject(data)));
        break;
    case CoreEventType::dialerLoop:
        listener.onDialerLoop(readText(data));
        break;
    }
}

CoreEventManager &coreEventManager()
{
    // The manager is not deleted at exit, so a static object destroyed late can still call
    // removeListener.
    static CoreEventManager *manager = new CoreEventManager();
    return *manager;
}
