/*
 * Turns sniffer ports into texts and reads the sniffer and NTP sections by handing their strict
 * readers to decodeSalvaging.
 */
#include "models/sniffer_ntp.h"

#include "common/json/salvaging.h"

std::vector<std::string> formJsonPorts(const Json &json)
{
    std::vector<std::string> ports;
    if (json.is_null())
        return ports;
    if (!json.is_array())
        jsonTypeError("a list", json);
    ports.reserve(json.size());
    // A text is taken as is, because its JSON form would add quotes; 443 becomes "443".
    for (const Json &item : json)
        ports.push_back(item.is_string() ? item.get<std::string>() : dumpJson(item));
    return ports;
}

Sniffer Sniffer::safeSnifferFromJson(const Json &json)
{
    return decodeSalvaging("sniffer config", json, &Sniffer::fromJson);
}

Ntp Ntp::safeNtpFromJson(const Json &json)
{
    return decodeSalvaging("ntp config", json, &Ntp::fromJson);
}
