/*
 * Turns enumeration values into text for the core and for keys, and text back into values. The
 * outward functions build on enumName, so renaming a value changes their output. The inward ones
 * compare against spellings written out here and throw on unknown text instead of returning a
 * default.
 */
#include "enum/enums.h"

#include "common/json/json.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

std::string hyphenated(std::string_view name)
{
    std::string text(name);
    // Replaces every underscore, not just the first: PROCESS_PATH_REGEX becomes
    // "PROCESS-PATH-REGEX".
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

// An argument error that names the argument and shows the refused text:
// Invalid argument (<name>): <message>: "<text>".
[[noreturn]] void invalidArgument(std::string_view name, std::string_view message, std::string_view text)
{
    jsonArgumentError("Invalid argument (" + std::string(name) + "): " + std::string(message) + ": " +
                      dumpJson(Json(std::string(text))));
}

} // namespace

std::string ruleActionCoreText(RuleAction action)
{
    return hyphenated(enumName(action));
}

std::string ruleTargetCoreText(RuleTarget target)
{
    return hyphenated(enumName(target));
}

GroupType parseGroupType(std::string_view text)
{
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "url-test" || lower == "urltest")
        return GroupType::URLTest;
    if (lower == "select" || lower == "selector")
        return GroupType::Selector;
    if (lower == "fallback")
        return GroupType::Fallback;
    if (lower == "load-balance" || lower == "loadbalance")
        return GroupType::LoadBalance;
    if (lower == "relay")
        return GroupType::Relay;
    // Reports the caller's text, not the lowered copy, so the message shows the original letter
    // case.
    throw std::logic_error("Group type not implemented: " + std::string(text));
}

GeoResource geoResourceFromJson(std::string_view text)
{
    if (text == "mmdb")
        return GeoResource::MMDB;
    if (text == "asn")
        return GeoResource::ASN;
    if (text == "geoip" || text == "geo-ip")
        return GeoResource::GEOIP;
    if (text == "geosite" || text == "geo-site")
        return GeoResource::GEOSITE;
    invalidArgument("value", "Invalid geo resource", text);
}

std::string geoResourceUpdatingKey(GeoResource resource)
{
    return "geo_resource_" + std::string(enumName(resource));
}
