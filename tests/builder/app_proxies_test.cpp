/*
 * Checks how dialer loops are found and what that does to the proxies handed to the app. A dialer
 * names a proxy or a group, and a group leads on to its proxies, so following dialers can end up
 * at the starting proxy. DialLoops collects the proxies on such a cycle, componentsOf does the
 * graph work beneath it, and appProxiesPayload leaves out their dialers.
 */
#include "config_builder/app_proxies.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using testing_support::LogCapture;

// The result becomes a set so that the cases need not fix the order in which loops are found.
std::set<std::string> loopsOf(const std::vector<DialerGroup> &groups, const OrderedMap<std::string, std::string> &dialers)
{
    const DialLoops loops(groups, dialers);
    return {loops.proxies().begin(), loops.proxies().end()};
}

TEST(DialLoops, DropsExactlyTheDialersOnACycle)
{
    // A group is written as its name, its listed proxies and whether it takes in every proxy.
    struct Case {
        const char *name;
        std::vector<DialerGroup> groups;
        OrderedMap<std::string, std::string> dialers;
        std::set<std::string> dropped;
    };
    // In the second case A leads to G and back to A, while B leads through H to C and ends there,
    // so only A is dropped. In the third, A leads to G, G to B and B to A, which puts both on the
    // cycle.
    const std::vector<Case> cases = {
        {"a proxy dialing through itself", {{"G", {"A"}, false}}, {{"A", "A"}}, {"A"}},
        {"through a group that lists it; another group leads elsewhere",
         {{"G", {"A", "B"}, false}, {"H", {"C"}, false}}, {{"A", "G"}, {"B", "H"}}, {"A"}},
        {"two proxies dialing through each other, one via a group",
         {{"K", {"A", "B"}, false}, {"G", {"B"}, false}}, {{"A", "G"}, {"B", "A"}}, {"A", "B"}},
        {"a group that takes in every proxy", {{"G", {}, true}, {"L", {"A"}, false}}, {{"A", "G"}}, {"A"}},
        {"the same group with a filter", {{"G", {}, false}, {"L", {"A"}, false}}, {{"A", "G"}}, {}},
        {"a dialer that names nothing known", {{"G", {"A"}, false}}, {{"A", "nowhere"}}, {}},
        {"an unlisted proxy has no edge", {{"G", {"B"}, false}}, {{"A", "A"}}, {}},
        {"a chain that ends", {{"G", {"A", "B", "C"}, false}}, {{"A", "B"}, {"B", "C"}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loopsOf(c.groups, c.dialers), c.dropped) << c.name;
}

TEST(DialLoops, ComponentsAreCompletedBeforeTheComponentsThatReachThem)
{
    // 0 -> 1 -> 2 -> 1, 2 -> 3, 4 alone
    const std::vector<int> components = componentsOf({{1}, {2}, {1, 3}, {}, {}});
    // 1 and 2 reach each other and share a number. 3 is reached from them and is numbered lower; 0
    // reaches them and is numbered higher.
    EXPECT_EQ(components[1], components[2]);
    EXPECT_LT(components[3], components[1]);
    EXPECT_LT(components[1], components[0]);
    EXPECT_NE(components[4], components[0]);
}

TEST(DialLoops, LongChainsNeedNoDeepRecursion)
{
    // p0 -> p1 -> ... -> pN -> p0: one cycle as deep as the number of proxies.
    const int count = 100000;
    // The group has to list every proxy, because the dialer of an unlisted one does not count.
    DialerGroup group{"G", {}, false};
    OrderedMap<std::string, std::string> dialers;
    dialers.reserve(count);
    const auto name = [](int i) {
        std::string text = "p";
        text += std::to_string(i);
        return text;
    };
    for (int i = 0; i < count; ++i) {
        group.proxies.push_back(name(i));
        // The remainder closes the ring: p99999 dials through p0, so all 100000 proxies are on one
        // cycle.
        dialers.set(name(i), name((i + 1) % count));
    }
    const DialLoops loops({group}, dialers);
    EXPECT_EQ(loops.proxies().size(), static_cast<std::size_t>(count));
}

CustomProxy proxy(std::int64_t id, Json definition)
{
    CustomProxy p;
    p.id = id;
    p.definition = std::move(definition);
    return p;
}

TEST(AppProxiesPayload, CarriesListedProxiesWithTheProfilesDialers)
{
    // Must exist before the payload is built, or the line about the dropped dialer would be
    // missed.
    LogCapture log;
    const std::vector<CustomProxy> proxies = {
        proxy(1, {{"name", "A"}, {"type", "ss"}, {"dialer-proxy", "stale"}}),
        proxy(2, {{"name", "B"}, {"type", "ss"}}),
        proxy(3, {{"name", "Unlisted"}, {"type", "ss"}}),
        proxy(4, {{"name", "Self"}, {"type", "vmess"}, {"dialer-proxy", "x"}, {"port", 1}}),
        proxy(5, {{"name", "C"}, {"dialer-proxy", "old"}, {"type", "ss"}}),
    };
    // The dialers are keyed by proxy id. 1 has none, so A loses its stale one; 5 swaps "old" for
    // B; 3 is in no group's list and is left out altogether. B leads through Relay to A and ends
    // there.
    const OrderedMap<std::int64_t, std::string> dialers{{2, "Relay"}, {3, "B"}, {4, "Self"}, {5, "B"}};
    const std::vector<DialerGroup> groups = {{"Main", {"A", "B", "Self", "C"}, true}, {"Relay", {"A"}, false}};

    const Json payload = appProxiesPayload(proxies, dialers, groups);
    EXPECT_EQ(payload, Json::parse(R"([
        {"name": "A", "type": "ss"},
        {"name": "B", "type": "ss", "dialer-proxy": "Relay"},
        {"name": "Self", "type": "vmess", "port": 1},
        {"name": "C", "dialer-proxy": "B", "type": "ss"}
    ])"));
    // Self loses its own dialer as well as the profile's, and being the only loop it gives exactly
    // one line.
    EXPECT_EQ(log.linesContaining("Dropped the dialer"),
              std::vector<std::string>{"[APP] Dropped the dialer of Self: Self leads back to it"});
}

} // namespace
