/*
 * Checks and converts values exchanged with the core, throwing a read error when an object was
 * expected and something else came.
 */
#include "models/core_call_records.h"

Json ProfileBase::readConfig(const Json &value)
{
    if (!value.is_object())
        throw JsonReadError(JsonReadError::Kind::type, "expected an object");
    return value;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_object())
        jsonTypeError("an object", value);
    // A missing or null figure counts as 0, but one of the wrong type throws, with its key
    // prepended so that the error tells which figure failed.
    const auto figure = [&](std::string_view key) -> std::int64_t {
        const Json *member = findMember(value, key);
        if (!member || member->is_null())
            return 0;
        try {
            return records::readValue<std::int64_t>(*member);
        } catch (JsonReadError &error) {
            error.prependKey(std::string(key));
            throw;
        }
    };
    return SubscriptionInfo{.upload = figure("Upload"),
                            .download = figure("Download"),
                            .total = figure("Total"),
                            .expire = figure("Expire")};
}
