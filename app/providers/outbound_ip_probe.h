#pragma once
// Where the user's traffic leaves the internet: the public address and its
// country, looked up through the core over the route the traffic takes, per
// probe key (the empty key: the current route; "DIRECT" is used for it while
// traffic is not proxied). Each answer is stamped with the route state it was
// obtained under and stays valid while that route holds; when the route moves
// so that a stamp no longer holds, a watched key is probed again, once the
// window shows and the route tracker receives snapshots.

#include "enum/enum_support.h"
#include "models/core_call_records.h"
#include "providers/route_tracker.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

VELNOR_ENUM(ProbePhase, empty, probing, fresh, failed);

struct ProbeEntry {
    ProbePhase phase = ProbePhase::empty;
    std::optional<IpInfo> value;
    std::optional<RouteStamp> stamp;

    bool operator==(const ProbeEntry &other) const;
};

// One lookup's answer for a key: no value, epochs or chain when it failed.
struct ProbeAnswer {
    std::optional<IpInfo> value;
    std::optional<std::int64_t> coreEpoch;
    std::optional<std::int64_t> picksVersion;
    std::vector<std::string> chain;
};

struct RoutedProbeState {
    std::map<std::string, ProbeEntry> entries;

    bool operator==(const RoutedProbeState &) const = default;
    // The key's entry, or an empty one.
    ProbeEntry entryOf(const std::string &key) const;
};

// Reference-counted watching, one probe in flight per key and route stamps
// around one probe operation.
class RoutedProbe : public state::Notifier<RoutedProbeState> {
public:
    RoutedProbeState build() override;

    // Each watch needs one unwatch.
    void watch(const std::string &key);
    void unwatch(const std::string &key);

    // The lookup of a key under a route: answers by key.
    virtual QCoro::Task<std::map<std::string, ProbeAnswer>> probe(std::string key, RouteState route) = 0;

private:
    void _mark(const std::string &key);
    void _addPending(const std::string &key, bool supersede);
    void _removePending(const std::string &key);
    void _schedule();
    void _launch();
    QCoro::Task<void> _run(std::string key, RouteState route, std::uint64_t run);
    static RouteStamp _stampOf(const ProbeAnswer &answer, const RouteState &route);
    void _invalidate(const std::string &key, std::map<std::string, ProbeEntry> &entries);
    void _onRoute(const RouteState &previous, const RouteState &next);
    void _forget(const std::string &key);
    bool _watched(const std::string &key) const { return _watchers.count(key) != 0; }

    std::map<std::string, int> _watchers;
    std::vector<std::pair<std::string, bool>> _pending; // key, supersede; in insertion order
    std::map<std::string, std::uint64_t> _inFlight;
    std::uint64_t _runCounter = 0;
    std::map<std::string, RouteState> _retriedRoutes;
    bool _launchScheduled = false;
    RouteState _lastRoute;
};

class OutboundIpProbe : public RoutedProbe {
public:
    QCoro::Task<std::map<std::string, ProbeAnswer>> probe(std::string key, RouteState route) override;
};

extern const state::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider;
