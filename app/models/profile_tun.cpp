/*
 * Reads TUN overrides by running the strict reader under decodeSalvaging.
 */
#include "models/profile_tun.h"

#include "common/json/salvaging.h"

ProfileTun ProfileTun::safeFromJson(const Json &json)
{
    return decodeSalvaging("tun override", json, &ProfileTun::fromJson);
}
