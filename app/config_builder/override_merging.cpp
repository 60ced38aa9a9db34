/*
 * Narrows a section record to the keys the user chose and lays the result over the profile's own
 * section. The override functions first shape the record's JSON (policy servers split, sniff
 * protocols completed) and then pass it to the overrideJson template, which drops unchosen keys.
 * The merge functions walk only the resulting map, so a base key that it does not name keeps the
 * profile's value. Merges take the base by value and return the changed copy.
 */
#include "config_builder/override_merging.h"

#include <QString>

#include <unordered_set>

namespace {

std::string upperText(const Json &value)
{
    // A value that is not a text is upper-cased as its JSON text, so a number in a legacy protocol
    // list still yields a usable key instead of a type error.
    const std::string text = value.is_string() ? value.get<std::string>() : dumpJson(value);
    return QString::fromStdString(text).toUpper().toStdString();
}

} // namespace

const ConfigBuilderDefaults &configBuilderDefaults()
{
    static const ConfigBuilderDefaults defaults;
    return defaults;
}

std::vector<std::string> splitAtSeparators(const std::string &text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // With "a, b" the first piece ends at index 1, the space at index 2 gives a zero-length piece
    // that is skipped, and "b" starts at 3. Without a further separator, stop is the text's length
    // and start passes it, which ends the loop.
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(", ;", start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            pieces.emplace_back(text, start, stop - start);
        start = stop + 1;
    }
    return pieces;
}

Json splitPolicyServers(const OrderedMap<std::string, std::string> &policy)
{
    Json result = Json::object();
    for (const auto &[pattern, servers] : policy) {
        std::vector<std::string> pieces = splitAtSeparators(servers);
        if (pieces.size() >= 2)
            appendMember(result, pattern, Json(std::move(pieces)));
        else
            appendMember(result, pattern, servers);
    }
    return result;
}

Json DnsOverrideExt::json(const Dns &dns)
{
    Json json = dns.toJson();
    json["nameserver-policy"] = splitPolicyServers(dns.nameserverPolicy);
    json["proxy-server-nameserver-policy"] = splitPolicyServers(dns.proxyServerNameserverPolicy);
    return json;
}

Json DnsOverrideExt::overrideJson(const Dns &dns, const OrderedSet<DnsOverrideKey> &keys, bool keepEmpty)
{
    // "nameserver" is taken out again, so choosing it with an empty list writes nothing and a
    // later merge leaves the profile's own servers in place.
    OrderedSet<DnsOverrideKey> kept;
    if (keepEmpty) {
        kept = keys;
        kept.remove(DnsOverrideKey::nameserver);
    }
    return ::overrideJson(json(dns), keys, kept);
}

Json DnsOverrideExt::defaultKeys()
{
    // Only the three keys listed below leave this function; the record's other default values are
    // filtered out by the template.
    Dns builtIn;
    builtIn.enable = true;
    builtIn.enhancedMode = DnsMode::fakeIp;
    builtIn.nameserver = configBuilderDefaults().dnsResolvers;
    return ::overrideJson(json(builtIn),
                          OrderedSet<DnsOverrideKey>{DnsOverrideKey::enable, DnsOverrideKey::enhancedMode,
                                                     DnsOverrideKey::nameserver});
}

Json TunOverrideExt::overrideJson(const ProfileTun &tun, const OrderedSet<TunOverrideKey> &keys)
{
    return ::overrideJson(tun.toJson(), keys);
}

Json SnifferOverrideExt::json(const Sniffer &sniffer)
{
    Json json = sniffer.toJson();
    Json sniff = Json::object();
    // A protocol without a stored setting gets a default one, and stored protocols outside these
    // three are not carried over. "sniff" is therefore never empty here, so the template writes it
    // whenever its key is chosen.
    for (const char *protocol : {"HTTP", "TLS", "QUIC"}) {
        const SnifferConfig *stored = sniffer.sniff.find(protocol);
        appendMember(sniff, protocol, stored ? stored->toJson() : SnifferConfig().toJson());
    }
    json["sniff"] = std::move(sniff);
    return json;
}

Json SnifferOverrideExt::overrideJson(const Sniffer &sniffer, const OrderedSet<SnifferOverrideKey> &keys)
{
    return ::overrideJson(json(sniffer), keys);
}

Json NtpOverrideExt::overrideJson(const Ntp &ntp, const OrderedSet<NtpOverrideKey> &keys)
{
    return ::overrideJson(ntp.toJson(), keys);
}

Json mergeDnsOverride(Json base, const Json &override)
{
    if (!base.is_object())
        base = Json::object();
    for (auto it = override.begin(); it != override.end(); ++it) {
        // A key that is new to the base starts as null here, so it fails the map test below and
        // takes the override's value whole.
        Json &slot = base[it.key()];
        // For example, a base of {geoip: true, ipcidr: [x]} with an override of {geoip: false}
        // keeps ipcidr; a plain replacement would lose it.
        if (it.key() == "fallback-filter" && slot.is_object() && it.value().is_object()) {
            for (auto member = it.value().begin(); member != it.value().end(); ++member)
                slot[member.key()] = member.value();
        } else {
            slot = it.value();
        }
    }
    return base;
}

Json rawSniff(const Json &sniffer)
{
    if (const Json *sniff = findMember(sniffer, "sniff"); sniff && sniff->is_object() && !sniff->empty())
        return *sniff;
    Json result = Json::object();
    const Json *sniffing = findMember(sniffer, "sniffing");
    if (!sniffing || !sniffing->is_array())
        return result;
    const Json *whitelist = findMember(sniffer, "port-whitelist");
    for (const Json &protocol : *sniffing) {
        Json setting = Json::object();
        if (whitelist && whitelist->is_array())
            appendMember(setting, "ports", *whitelist);
        // Upper-casing makes the legacy names match the spelling of the override's protocols, and
        // "tls" and "TLS" in one list end up as a single member.
        result[upperText(protocol)] = std::move(setting);
    }
    return result;
}

Json mergeSnifferOverride(Json base, const Json &override)
{
    if (!base.is_object())
        base = Json::object();
    for (auto it = override.begin(); it != override.end(); ++it) {
        if (it.key() == "sniff" && it.value().is_object()) {
            // Upper-cased names of the override's protocols. If the base has "tls" and "http" and
            // the override has "TLS", "tls" is dropped, "http" keeps its spelling, and "TLS"
            // follows it.
            std::unordered_set<std::string> replaced;
            for (auto protocol = it.value().begin(); protocol != it.value().end(); ++protocol)
                replaced.insert(upperText(Json(protocol.key())));
            Json sniff = Json::object();
            // Must be read before base["sniff"] is assigned below; it also brings in protocols
            // that the base names only in its legacy list.
            const Json kept = rawSniff(base);
            for (auto protocol = kept.begin(); protocol != kept.end(); ++protocol)
                if (!replaced.count(upperText(Json(protocol.key()))))
                    sniff[protocol.key()] = protocol.value();
            for (auto protocol = it.value().begin(); protocol != it.value().end(); ++protocol)
                sniff[protocol.key()] = protocol.value();
            base["sniff"] = std::move(sniff);
        } else {
            base[it.key()] = it.value();
        }
    }
    return base;
}
