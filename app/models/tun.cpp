/*
 * Reads the TUN settings from JSON, bringing the MTU into range on the way, and builds the smaller
 * object the core receives.
 */
#include "models/tun.h"

#include "common/json/salvaging.h"

std::int64_t mtuFromJson(std::int64_t mtu)
{
    if (mtu <= 0)
        return 9000;
    if (mtu < 1280)
        return 1280;
    if (mtu > 65535)
        return 65535;
    return mtu;
}

Tun Tun::safeFormJson(const Json &json)
{
    if (json.is_null())
        return Tun();
    return decodeSalvaging("tun config", json, &Tun::fromJson);
}

Json TunExt::coreJson(const Tun &tun)
{
    Json core = Json::object();
    appendMember(core, "enable", tun.enable);
    appendMember(core, "device", tun.device);
    appendMember(core, "stack", records::writeValue(tun.stack));
    // Fixed, since Tun has no field for it: no setting can turn it off.
    appendMember(core, "auto-route", true);
    return core;
}
