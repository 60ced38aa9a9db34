/*
 * Selects the app proxies that go into a custom profile and decides which of them keep a dialer.
 * appProxiesPayload turns the id-based dialer table into links between names and hands them to
 * DialLoops. That class builds a DialerGraph, numbers its names, joins them into components and
 * spreads reachability bits over these. A link from a proxy to its dialer closes a loop when the
 * proxy can be reached again from the dialer.
 */
#include "config_builder/app_proxies.h"

#include "common/print.h"

#include <algorithm>
#include <unordered_map>

DialerGraph::DialerGraph(const std::vector<DialerGroup> &groups, const OrderedMap<std::string, std::string> &dialers)
{
    for (const DialerGroup &group : groups)
        _listedNames.insert(group.proxies.begin(), group.proxies.end());
    for (const auto &[proxy, dialer] : dialers) {
        if (!_listedNames.count(proxy))
            continue;
        _edges.emplace_back(proxy, dialer);
        _successors.set(proxy, {dialer});
    }
    // Runs after the dialer links are complete, because a group that takes in every proxy copies
    // its members from _edges. Proxies without a dialer are left out there: they lead nowhere and
    // cannot be part of a loop.
    for (const DialerGroup &group : groups) {
        std::vector<std::string> next = group.proxies;
        if (group.takesInEveryProxy)
            for (const auto &edge : _edges)
                next.push_back(edge.first);
        _successors.set(group.name, std::move(next));
    }
}

std::vector<int> componentsOf(const std::vector<std::vector<int>> &graph)
{
    const std::size_t n = graph.size();
    // visit is the order of discovery, low the smallest visit number found to be reachable among
    // unfinished nodes, and component stays -1 until the node's component is complete. With the
    // links 0 to 1, 1 to 0 and 1 to 2, node 2 finishes first as component 0, then 1 and 0 together
    // as component 1, giving {1, 1, 0}.
    std::vector<int> visit(n, -1), low(n, 0), component(n, -1);
    std::vector<int> stack;
    // The path of the depth-first search: node and the next successor to try.
    std::vector<std::pair<int, std::size_t>> path;
    int visitCounter = 0;
    int componentCounter = 0;

    for (std::size_t root = 0; root < n; ++root) {
        if (visit[root] != -1)
            continue;
        auto enter = [&](int v) {
            visit[v] = low[v] = visitCounter++;
            stack.push_back(v);
            path.emplace_back(v, 0);
        };
        enter(static_cast<int>(root));
        while (!path.empty()) {
            auto &[v, next] = path.back();
            const auto &successors = graph[static_cast<std::size_t>(v)];
            if (next < successors.size()) {
                // enter() may reallocate path and leave v and next dangling, so next is advanced
                // beforehand and neither is used after that call.
                const int w = successors[next++];
                if (visit[w] == -1)
                    enter(w); // continues with w; v resumes when w is done
                else if (component[w] == -1)
                    low[v] = std::min(low[v], visit[w]);
                continue;
            }
            const int done = v;
            path.pop_back();
            // Nothing below this node on the stack was reached from it, so it and all nodes above
            // it form one component.
            if (low[done] == visit[done]) {
                int member;
                do {
                    member = stack.back();
                    stack.pop_back();
                    component[member] = componentCounter;
                } while (member != done);
                ++componentCounter;
            }
            // Hands the result up as a return from a recursive call would. A completed component
            // cannot lower the parent, as its visit numbers are larger.
            if (!path.empty()) {
                const int parent = path.back().first;
                low[parent] = std::min(low[parent], low[done]);
            }
        }
    }
    return component;
}

DialLoops::DialLoops(const std::vector<DialerGroup> &groups, const OrderedMap<std::string, std::string> &dialers)
{
    const DialerGraph graph(groups, dialers);
    const auto &edges = graph.edges();
    if (edges.empty())
        return;

    std::unordered_map<std::string, int> numbers;
    std::vector<const std::string *> names;
    // The next free number is the size of names. The stored pointers survive rehashing, since an
    // unordered_map does not move its elements.
    auto number = [&](const std::string &name) {
        auto [at, added] = numbers.emplace(name, static_cast<int>(names.size()));
        if (added)
            names.push_back(&at->first);
        return at->second;
    };
    // Successors are numbered too, because a dialer or group member may have no entry of its own;
    // it then keeps an empty list.
    for (const auto &[node, successors] : graph.successors()) {
        number(node);
        for (const auto &successor : successors)
            number(successor);
    }
    std::vector<std::vector<int>> lists(names.size());
    for (const auto &[node, successors] : graph.successors()) {
        auto &list = lists[static_cast<std::size_t>(numbers.at(node))];
        list.reserve(successors.size());
        for (const auto &successor : successors)
            list.push_back(numbers.at(successor));
    }

    const std::vector<int> component = componentsOf(lists);
    const int count = component.empty() ? 0 : *std::max_element(component.begin(), component.end()) + 1;
    std::vector<std::vector<int>> members(static_cast<std::size_t>(count));
    for (std::size_t node = 0; node < component.size(); ++node)
        members[static_cast<std::size_t>(component[node])].push_back(static_cast<int>(node));

    // One bit per edge: bit j of a component's set says that edge j's proxy
    // can be reached from it.
    const std::size_t words = (edges.size() + 31) / 32;
    std::vector<std::uint32_t> reach(static_cast<std::size_t>(count) * words, 0);
    auto setOf = [&](int c) { return reach.data() + static_cast<std::size_t>(c) * words; };
    // Each component starts with the bits of the linked proxies inside it. Edge 40, for example,
    // is bit 8 of word 1.
    for (std::size_t j = 0; j < edges.size(); ++j)
        setOf(component[static_cast<std::size_t>(numbers.at(edges[j].first))])[j / 32] |= 1u << (j % 32);
    // Ascending order is required: a component leads only to smaller numbers, whose sets are
    // already complete, so one pass is enough.
    for (int c = 0; c < count; ++c) {
        std::uint32_t *own = setOf(c);
        for (int node : members[static_cast<std::size_t>(c)])
            for (int successor : lists[static_cast<std::size_t>(node)]) {
                const int d = component[static_cast<std::size_t>(successor)];
                if (d == c)
                    continue;
                const std::uint32_t *other = setOf(d);
                for (std::size_t w = 0; w < words; ++w)
                    own[w] |= other[w];
            }
    }
    // If "A" dials group "G" and "G" lists "A", the bit of A's link is set for G's component and
    // "A" is dropped. A proxy "B" that dials "A" but is in no group reachable from there keeps its
    // dialer: leading into a loop is not the same as being on it.
    for (std::size_t j = 0; j < edges.size(); ++j) {
        const auto &[proxy, dialer] = edges[j];
        bool loop = dialer == proxy;
        if (!loop) {
            if (auto target = numbers.find(dialer); target != numbers.end())
                loop = (setOf(component[static_cast<std::size_t>(target->second)])[j / 32] >> (j % 32)) & 1u;
        }
        if (loop)
            _proxies.insert(proxy);
    }
}

Json appProxiesPayload(const std::vector<CustomProxy> &appProxies, const OrderedMap<std::int64_t, std::string> &dialers,
                       const std::vector<DialerGroup> &groups)
{
    std::unordered_set<std::string> listed;
    for (const DialerGroup &group : groups)
        listed.insert(group.proxies.begin(), group.proxies.end());

    // Holds a name for every app proxy, listed or not, so that index i means the same proxy here
    // and in appProxies.
    std::vector<std::string> names;
    names.reserve(appProxies.size());
    OrderedMap<std::string, std::string> dialerOf;
    for (const CustomProxy &proxy : appProxies) {
        names.push_back(CustomProxyExt::name(proxy));
        if (!listed.count(names.back()))
            continue;
        if (const std::string *dialer = dialers.find(proxy.id))
            dialerOf.set(names.back(), *dialer);
    }
    const DialLoops loops(groups, dialerOf);

    Json payload = Json::array();
    for (std::size_t i = 0; i < appProxies.size(); ++i) {
        const std::string &name = names[i];
        if (!listed.count(name))
            continue;
        // Works on a copy, so the stored proxy keeps its own definition.
        Json definition = appProxies[i].definition;
        const std::string *dialer = dialerOf.find(name);
        if (dialer && !loops.contains(name)) {
            definition["dialer-proxy"] = *dialer;
        } else {
            if (dialer)
                CommonPrint::log("Dropped the dialer of " + name + ": " + *dialer + " leads back to it");
            if (definition.is_object())
                definition.erase("dialer-proxy");
        }
        payload.push_back(std::move(definition));
    }
    return payload;
}
