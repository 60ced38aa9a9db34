/*
 * Reads a profile's overrides by running the strict reader under decodeSalvaging.
 */
#include "models/profile_overrides.h"

#include "common/json/salvaging.h"

ProfileOverrides ProfileOverrides::safeFromJson(const Json &json)
{
    return decodeSalvaging("profile overrides", json, &ProfileOverrides::fromJson);
}
