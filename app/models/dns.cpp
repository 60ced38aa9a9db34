/*
 * Runs the strict DNS reader through the shared salvaging decoder.
 */
#include "models/dns.h"

#include "common/json/salvaging.h"

Dns Dns::safeDnsFromJson(const Json &json)
{
    return decodeSalvaging("dns config", json, &Dns::fromJson);
}
