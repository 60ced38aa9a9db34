#pragma once
// Column converters: the JSON text of a column to its value and back. A
// damaged simple value falls back to its default and is logged once; a
// converter without fallback lets its error through, which makes the row
// unreadable.

#include "common/json/json.h"
#include "models/ordered_collections.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/resources.h"

#include <optional>
#include <string>
#include <vector>

namespace StringMapConverter {
OrderedMap<std::string, std::string> fromSql(const std::string &text);
std::string toSql(const OrderedMap<std::string, std::string> &value);
} // namespace StringMapConverter

namespace StringListConverter {
std::vector<std::string> fromSql(const std::string &text);
std::string toSql(const std::vector<std::string> &value);
} // namespace StringListConverter

namespace StringSetConverter {
OrderedSet<std::string> fromSql(const std::string &text);
std::string toSql(const OrderedSet<std::string> &value);
} // namespace StringSetConverter

namespace JsonMapConverter {
// Throws when the text is not a JSON object or holds a damaged value (a
// number beyond the double range, nesting beyond maxJsonDepth).
Json fromSql(const std::string &text);
// The same, but damaged values stay in place as markers, for a reader that
// salvages the object and so drops exactly them.
Json fromSqlKeepingDamage(const std::string &text);
std::string toSql(const Json &value);
} // namespace JsonMapConverter

namespace IconSetIconsConverter {
// Throws when an element is not an object with text "name" and "url".
std::vector<IconSetIcon> fromSql(const std::string &text);
std::string toSql(const std::vector<IconSetIcon> &value);
} // namespace IconSetIconsConverter

namespace ProfileOverridesConverter {
// NULL reads as none; a damaged text reads as none and is logged ("profile
// overrides"); a damaged part inside the object is salvaged.
std::optional<ProfileOverrides> fromSql(const std::optional<std::string> &text);
// None and the default overrides are stored as NULL.
std::optional<std::string> toSql(const std::optional<ProfileOverrides> &value);
} // namespace ProfileOverridesConverter

namespace SubscriptionInfoConverter {
// NULL reads as none; a damaged text reads as none and is logged ("subscription info").
std::optional<SubscriptionInfo> fromSql(const std::optional<std::string> &text);
std::optional<std::string> toSql(const std::optional<SubscriptionInfo> &value);
} // namespace SubscriptionInfoConverter
