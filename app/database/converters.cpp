/*
 * Converts column values to JSON text and back. Each reader first checks the outer shape through
 * parseObject or parseArray, which throw on a mismatch. The readers of string maps, lists, sets,
 * overrides and subscription info run their decoding inside decodeOrRestoreDefault, together with
 * a step that makes the default. The JSON map and icon readers run without it, so their exceptions
 * reach the caller.
 */
#include "database/converters.h"

#include "common/json/salvaging.h"

#include <stdexcept>

namespace {

Json parseObject(const std::string &text)
{
    Json json = parseJson(text);
    if (!json.is_object())
        throw std::runtime_error("expected a JSON object, got " + std::string(jsonKindName(json)));
    return json;
}

Json parseArray(const std::string &text)
{
    Json json = parseJson(text);
    if (!json.is_array())
        throw std::runtime_error("expected a JSON array, got " + std::string(jsonKindName(json)));
    return json;
}

// One item that is not a text throws and so ends the decoding of the whole collection: ["a", 1]
// does not give a list with just "a".
std::string textItem(const Json &item)
{
    if (!item.is_string())
        throw std::runtime_error("expected a text, got " + std::string(jsonKindName(item)));
    return item.get<std::string>();
}

} // namespace

OrderedMap<std::string, std::string> StringMapConverter::fromSql(const std::string &text)
{
    return decodeOrRestoreDefault(
        "string map",
        [&] {
            // The document needs a name here, because items() only refers to it and a temporary
            // would be gone before the loop runs.
            const Json json = parseObject(text);
            OrderedMap<std::string, std::string> map;
            for (const auto &[key, value] : json.items())
                map.set(key, textItem(value));
            return map;
        },
        [] { return OrderedMap<std::string, std::string>(); });
}

std::string StringMapConverter::toSql(const OrderedMap<std::string, std::string> &value)
{
    // Starting from an object makes an empty map "{}"; a default Json would be written as "null",
    // which parseObject rejects.
    Json json = Json::object();
    for (const auto &[key, item] : value)
        json[key] = item;
    return dumpJson(json);
}

std::vector<std::string> StringListConverter::fromSql(const std::string &text)
{
    return decodeOrRestoreDefault(
        "string list",
        [&] {
            std::vector<std::string> list;
            for (const auto &item : parseArray(text))
                list.push_back(textItem(item));
            return list;
        },
        [] { return std::vector<std::string>(); });
}

std::string StringListConverter::toSql(const std::vector<std::string> &value)
{
    // The round brackets matter: with braces the JSON library may take the vector as one element
    // of an outer array.
    return dumpJson(Json(value));
}

OrderedSet<std::string> StringSetConverter::fromSql(const std::string &text)
{
    return decodeOrRestoreDefault(
        "string set",
        [&] {
            OrderedSet<std::string> set;
            for (const auto &item : parseArray(text))
                set.add(textItem(item));
            return set;
        },
        [] { return OrderedSet<std::string>(); });
}

std::string StringSetConverter::toSql(const OrderedSet<std::string> &value)
{
    // An explicit array for the same reason as in the map: an empty set must be written as "[]" to
    // be readable again.
    Json json = Json::array();
    for (const auto &item : value)
        json.push_back(item);
    return dumpJson(json);
}

Json JsonMapConverter::fromSql(const std::string &text)
{
    Json json = parseObject(text);
    // The shape alone is not enough here: requireIntactJson also has to accept the content before
    // the caller gets it.
    requireIntactJson(json);
    return json;
}

// Skips the requireIntactJson check of fromSql, for callers that want the object even when
// damaged; text that is no JSON object still throws.
Json JsonMapConverter::fromSqlKeepingDamage(const std::string &text)
{
    return parseObject(text);
}

std::string JsonMapConverter::toSql(const Json &value)
{
    return dumpJson(value);
}

std::vector<IconSetIcon> IconSetIconsConverter::fromSql(const std::string &text)
{
    std::vector<IconSetIcon> icons;
    for (const auto &item : parseArray(text))
        icons.push_back(IconSetIcon::fromJson(item));
    return icons;
}

std::string IconSetIconsConverter::toSql(const std::vector<IconSetIcon> &value)
{
    Json json = Json::array();
    for (const auto &icon : value)
        json.push_back(icon.toJson());
    return dumpJson(json);
}

std::optional<ProfileOverrides> ProfileOverridesConverter::fromSql(const std::optional<std::string> &text)
{
    // NULL is a normal value meaning no overrides, so it returns before the decoding that handles
    // broken text.
    if (!text)
        return std::nullopt;
    return decodeOrRestoreDefault(
        "profile overrides",
        [&]() -> std::optional<ProfileOverrides> {
            return ProfileOverrides::safeFromJson(parseObject(*text));
        },
        []() -> std::optional<ProfileOverrides> { return std::nullopt; });
}

std::optional<std::string> ProfileOverridesConverter::toSql(const std::optional<ProfileOverrides> &value)
{
    // Overrides equal to the defaults are stored as NULL too, so they read back as none rather
    // than as a default object.
    if (!value || *value == ProfileOverrides {})
        return std::nullopt;
    return dumpJson(value->toJson());
}

std::optional<SubscriptionInfo> SubscriptionInfoConverter::fromSql(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    return decodeOrRestoreDefault(
        "subscription info",
        [&]() -> std::optional<SubscriptionInfo> { return SubscriptionInfo::fromJson(parseObject(*text)); },
        []() -> std::optional<SubscriptionInfo> { return std::nullopt; });
}

std::optional<std::string> SubscriptionInfoConverter::toSql(const std::optional<SubscriptionInfo> &value)
{
    // Only a missing value becomes NULL here; unlike the overrides, info that holds just defaults
    // is still written.
    if (!value)
        return std::nullopt;
    return dumpJson(value->toJson());
}
