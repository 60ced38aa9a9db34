#pragma once
// Sets of override keys: which keys of an override section (DNS, TUN,
// sniffer, NTP) take effect. A set is written as a JSON list of the members'
// key texts in its order; reading keeps the members whose key text equals an
// element exactly and skips every other element silently.

#include "enum/enums.h"
#include "models/record.h"

// Reads a key list; the value must be a JSON list (else a type error).
template <OverrideKeyEnum E>
OrderedSet<E> overrideKeysFromJson(const Json &json)
{
    if (!json.is_array())
        jsonTypeError("a list", json);
    OrderedSet<E> keys;
    for (const Json &item : json) {
        if (!item.is_string())
            continue;
        if (auto key = enumFromWireName<E>(item.get_ref<const std::string &>()))
            keys.add(*key);
    }
    return keys;
}

inline OrderedSet<DnsOverrideKey> dnsOverrideKeysFromJson(const Json &json)
{
    return overrideKeysFromJson<DnsOverrideKey>(json);
}
inline OrderedSet<TunOverrideKey> tunOverrideKeysFromJson(const Json &json)
{
    return overrideKeysFromJson<TunOverrideKey>(json);
}
inline OrderedSet<SnifferOverrideKey> snifferOverrideKeysFromJson(const Json &json)
{
    return overrideKeysFromJson<SnifferOverrideKey>(json);
}
inline OrderedSet<NtpOverrideKey> ntpOverrideKeysFromJson(const Json &json)
{
    return overrideKeysFromJson<NtpOverrideKey>(json);
}

// The ten DNS keys that the app's own DNS settings may override, in order.
const OrderedSet<DnsOverrideKey> &appDnsOverrideKeys();
// The twenty DNS keys that an older patch with a "dns" object but no key list
// gets, in order.
const OrderedSet<DnsOverrideKey> &legacyDnsOverrideKeys();
// The eight TUN keys that the TUN override screens offer, in order.
const OrderedSet<TunOverrideKey> &editableTunOverrideKeys();
