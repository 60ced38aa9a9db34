#pragma once
// The app's own proxies in a custom profile's configuration, and the removal
// of dialer links that lead back to the proxy they start from.
//
// A custom profile carries only the app proxies that one of its groups lists.
// Its dialer table names, for an app proxy, the proxy or group through which
// it connects ("dialer-proxy"); a chain of such links (through group members)
// that returns to its start would make the core loop, so those links are
// dropped with a log line. All loops are decided at once on the whole graph.

#include "common/json/json.h"
#include "models/custom_proxy.h"
#include "models/ordered_collections.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// What the loop test needs of a proxy group.
struct DialerGroup {
    std::string name;
    std::vector<std::string> proxies;
    // The core puts every proxy into the group (include-all-proxies without
    // any filter), each proxy that has a dialer included.
    bool takesInEveryProxy = false;
};

// Successor lists of the dialer links and group memberships.
class DialerGraph {
public:
    DialerGraph(const std::vector<DialerGroup> &groups, const OrderedMap<std::string, std::string> &dialers);

    // Every name in some group's proxy list.
    const std::unordered_set<std::string> &listedNames() const { return _listedNames; }
    // The dialer links whose proxy is listed, in the dialer map's order.
    const std::vector<std::pair<std::string, std::string>> &edges() const { return _edges; }
    // Node name -> successor names, in insertion order.
    const OrderedMap<std::string, std::vector<std::string>> &successors() const { return _successors; }

private:
    std::unordered_set<std::string> _listedNames;
    std::vector<std::pair<std::string, std::string>> _edges;
    OrderedMap<std::string, std::vector<std::string>> _successors;
};

// The proxies whose dialer closes a loop.
class DialLoops {
public:
    DialLoops(const std::vector<DialerGroup> &groups, const OrderedMap<std::string, std::string> &dialers);

    const std::unordered_set<std::string> &proxies() const { return _proxies; }
    bool contains(const std::string &proxy) const { return _proxies.count(proxy) != 0; }

private:
    std::unordered_set<std::string> _proxies;
};

// Strongly connected components (Tarjan's algorithm, with an explicit stack so
// that long chains cannot exhaust the call stack): for each node, the number of
// its component. Components are numbered in the order they are completed, so a
// component reaches only components of smaller numbers.
std::vector<int> componentsOf(const std::vector<std::vector<int>> &graph);

// The "proxies" list of a custom profile: the app proxies that a group lists,
// in the app's order, with "dialer-proxy" set from the profile's dialer table
// (proxy id -> dialer name) unless it closes a loop; a stored "dialer-proxy"
// never reaches the core.
Json appProxiesPayload(const std::vector<CustomProxy> &appProxies, const OrderedMap<std::int64_t, std::string> &dialers,
                       const std::vector<DialerGroup> &groups);
