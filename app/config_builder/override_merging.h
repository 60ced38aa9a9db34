#pragma once
// Overrides of the DNS, TUN, sniffer and NTP sections: a section record and
// the set of keys the user chose become a small override map, and the DNS and
// sniffer override maps are merged into the profile's own sections.

#include "common/json/json.h"
#include "enum/enums.h"
#include "models/dns.h"
#include "models/ordered_collections.h"
#include "models/profile_tun.h"
#include "models/sniffer_ntp.h"

#include <string>
#include <vector>

// Values the builder writes when the profile and the user give none.
struct ConfigBuilderDefaults {
    // The name servers of a profile whose own DNS section is off: two public
    // DNS-over-HTTPS resolvers.
    std::vector<std::string> dnsResolvers{"https://dns.google/dns-query", "https://cloudflare-dns.com/dns-query"};
    // The address a provider health check tests when its options name none;
    // it answers a plain request with status 204.
    std::string healthCheckUrl = "https://www.gstatic.com/generate_204";
};
const ConfigBuilderDefaults &configBuilderDefaults();

// The override map of one section: the chosen keys, in the order of the
// section's key enumeration, with their values from `section` (a dotted key
// reads and writes one level down). Empty texts, lists and maps are left out
// unless their key is in `keepEmpty`; null, false and 0 are written.
// Throws JsonReadError when a dotted key's outer value is not a map.
template <OverrideKeyEnum E>
Json overrideJson(const Json &section, const OrderedSet<E> &chosen, const OrderedSet<E> &keepEmpty = {});

// The pieces of `text` between runs of commas, spaces and semicolons
// ("[, ;]+"), empty pieces dropped.
std::vector<std::string> splitAtSeparators(const std::string &text);

// "[, ;]+"-separated servers of each policy entry: a list when there are two
// or more pieces, else the text unchanged.
Json splitPolicyServers(const OrderedMap<std::string, std::string> &policy);

namespace DnsOverrideExt {
// The DNS record's JSON with both policy maps split.
Json json(const Dns &dns);
// With keepEmpty, every chosen key but "nameserver" is written even when empty.
Json overrideJson(const Dns &dns, const OrderedSet<DnsOverrideKey> &keys, bool keepEmpty = false);
// "enable", "enhanced-mode" and "nameserver" of the built-in DNS settings,
// merged into a profile whose own DNS section is not enabled.
Json defaultKeys();
} // namespace DnsOverrideExt

namespace TunOverrideExt {
Json overrideJson(const ProfileTun &tun, const OrderedSet<TunOverrideKey> &keys);
} // namespace TunOverrideExt

namespace SnifferOverrideExt {
// The sniffer record's JSON with "sniff" holding exactly HTTP, TLS and QUIC.
Json json(const Sniffer &sniffer);
Json overrideJson(const Sniffer &sniffer, const OrderedSet<SnifferOverrideKey> &keys);
} // namespace SnifferOverrideExt

namespace NtpOverrideExt {
Json overrideJson(const Ntp &ntp, const OrderedSet<NtpOverrideKey> &keys);
} // namespace NtpOverrideExt

// The profile's DNS map with the override laid over it; "fallback-filter"
// maps are merged member by member, every other key is replaced whole.
Json mergeDnsOverride(Json base, const Json &override);

// The profile's sniffer map with the override laid over it; sniff protocols
// are replaced one by one, regardless of the letter case of their names.
Json mergeSnifferOverride(Json base, const Json &override);

// The sniff protocols of a sniffer map: "sniff" when it is a non-empty map,
// else those of the legacy "sniffing" list (ports from "port-whitelist").
Json rawSniff(const Json &sniffer);

// ---------------------------------------------------------------- template

template <OverrideKeyEnum E>
Json overrideJson(const Json &section, const OrderedSet<E> &chosen, const OrderedSet<E> &keepEmpty)
{
    auto isEmpty = [](const Json &value) {
        return (value.is_string() && value.get_ref<const std::string &>().empty())
               || ((value.is_array() || value.is_object() || value.is_binary()) && value.empty());
    };
    auto member = [](const Json &object, std::string_view key) -> Json {
        const Json *found = findMember(object, key);
        return found ? *found : Json();
    };
    Json result = Json::object();
    for (E key : enumValues<E>()) {
        if (!chosen.contains(key))
            continue;
        const std::string_view path = overrideKeyText(key);
        const std::size_t dot = path.find('.');
        Json value;
        if (dot == std::string_view::npos) {
            value = member(section, path);
        } else {
            const std::string_view outer = path.substr(0, dot);
            const Json *outerValue = findMember(section, outer);
            if (!outerValue || !outerValue->is_object())
                jsonTypeError("a map", outerValue ? *outerValue : Json());
            value = member(*outerValue, path.substr(dot + 1));
        }
        if (isEmpty(value) && !keepEmpty.contains(key))
            continue;
        if (dot == std::string_view::npos) {
            appendMember(result, std::string(path), std::move(value));
        } else {
            const std::string outer(path.substr(0, dot));
            if (!result.contains(outer))
                appendMember(result, outer, Json::object());
            appendMember(result[outer], std::string(path.substr(dot + 1)), std::move(value));
        }
    }
    return result;
}
