#pragma once
// The row records: one immutable value per table row, a field per column in
// column order, as the table's row reader gives it. The data-access objects
// turn them into models (RawProfilExt::toProfile and its siblings). Every
// JSON column has been through its converter, enumerations are looked up by
// their stored identifiers, and the age secret key is the key itself.
//
// Each record offers its fields, equality, a hash, a text form and a JSON
// form (field names as keys, times in milliseconds since 1970, enumerations
// by their stored identifiers). The age secret key appears in neither form.

#include "database/sqlite.h"
#include "enum/enum_support.h"
#include "models/date_time.h"
#include "models/ordered_collections.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/record.h"
#include "models/resources.h"
#include "models/rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace row_records_detail {

template <class E>
Json storedEnum(const E &value)
{
    return std::string(enumName(value));
}

template <class E>
Json storedOptionalEnum(const std::optional<E> &value)
{
    return value ? storedEnum(*value) : Json(nullptr);
}

Json storedTime(const DateTime &time);
Json storedOptionalTime(const std::optional<DateTime> &time);

} // namespace row_records_detail

struct RawProfile {
    std::int64_t id = 0;
    ProfileType type = ProfileType::file;
    std::string label;
    std::optional<std::string> currentGroupName;
    std::string url;
    // The key itself (NULL: none). A stored key that is protected data which
    // cannot be unprotected here reads as none, its stored text kept in
    // `unreadableAgeSecretKey` so that writing the row back keeps it.
    std::optional<std::string> ageSecretKey;
    std::optional<DateTime> lastUpdateDate;
    ExtendType extendType = ExtendType::standard;
    std::optional<std::int64_t> scriptId;
    std::optional<std::string> matchTarget;
    std::int64_t autoUpdateDurationMillis = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = false;
    OrderedMap<std::string, std::string> selectedMap;
    OrderedSet<std::string> unfoldSet;
    std::optional<std::int64_t> order;
    std::optional<ProfileOverrides> overrides;
    std::optional<std::string> unreadableAgeSecretKey;

    VELNOR_RECORD(RawProfile, VELNOR_FIELD(id), VELNOR_FIELD(type).writeWith(&row_records_detail::storedEnum<ProfileType>),
                  VELNOR_FIELD(label), VELNOR_FIELD(currentGroupName), VELNOR_FIELD(url),
                  VELNOR_FIELD(ageSecretKey).secret(),
                  VELNOR_FIELD(lastUpdateDate).writeWith(&row_records_detail::storedOptionalTime),
                  VELNOR_FIELD(extendType).writeWith(&row_records_detail::storedEnum<ExtendType>),
                  VELNOR_FIELD(scriptId), VELNOR_FIELD(matchTarget), VELNOR_FIELD(autoUpdateDurationMillis),
                  VELNOR_FIELD(subscriptionInfo), VELNOR_FIELD(autoUpdate), VELNOR_FIELD(selectedMap),
                  VELNOR_FIELD(unfoldSet), VELNOR_FIELD(order), VELNOR_FIELD(overrides),
                  VELNOR_FIELD(unreadableAgeSecretKey).secret());
    // Fails for a row that cannot be read.
    static RawProfile fromRow(const SqlRow &row);
    Json toJson() const;
};

struct RawScript {
    std::int64_t id = 0;
    std::string label;
    DateTime lastUpdateTime;
    std::optional<std::string> url;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(RawScript, VELNOR_FIELD(id), VELNOR_FIELD(label),
                  VELNOR_FIELD(lastUpdateTime).writeWith(&row_records_detail::storedTime), VELNOR_FIELD(url),
                  VELNOR_FIELD(order));
    static RawScript fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawRule {
    std::int64_t id = 0;
    std::optional<std::int64_t> profileId;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<std::string> content;
    std::optional<std::string> ruleTarget;
    std::optional<std::string> ruleProvider;
    std::optional<std::string> subRule;
    bool noResolve = false;
    bool src = false;
    std::optional<std::string> order;

    VELNOR_RECORD(RawRule, VELNOR_FIELD(id), VELNOR_FIELD(profileId),
                  VELNOR_FIELD(ruleAction).writeWith(&row_records_detail::storedEnum<RuleAction>), VELNOR_FIELD(content),
                  VELNOR_FIELD(ruleTarget), VELNOR_FIELD(ruleProvider), VELNOR_FIELD(subRule), VELNOR_FIELD(noResolve),
                  VELNOR_FIELD(src), VELNOR_FIELD(order));
    // Fails for a NULL in a NOT NULL column or an action text that names no value.
    static RawRule fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawDisabledRule {
    std::int64_t profileId = 0;
    std::int64_t ruleId = 0;

    VELNOR_RECORD(RawDisabledRule, VELNOR_FIELD(profileId), VELNOR_FIELD(ruleId));
    static RawDisabledRule fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawProxyGroup {
    std::int64_t id = 0;
    std::int64_t profileId = 0;
    std::string name;
    // The group type's wire name, as stored (not looked up).
    std::string type;
    std::optional<std::vector<std::string>> proxies;
    std::optional<std::vector<std::string>> use;
    // The stored JSON text of the group's other options.
    std::string definition;
    std::optional<std::string> order;

    VELNOR_RECORD(RawProxyGroup, VELNOR_FIELD(id), VELNOR_FIELD(profileId), VELNOR_FIELD(name), VELNOR_FIELD(type),
                  VELNOR_FIELD(proxies), VELNOR_FIELD(use), VELNOR_FIELD(definition), VELNOR_FIELD(order));
    static RawProxyGroup fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct IconRecord {
    std::string url;
    std::int64_t lastAccessed = 0;

    VELNOR_RECORD(IconRecord, VELNOR_FIELD(url), VELNOR_FIELD(lastAccessed));
    static IconRecord fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawIconSet {
    std::int64_t id = 0;
    std::string name;
    std::string url;
    std::vector<IconSetIcon> icons;
    std::optional<DateTime> lastUpdateTime;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(RawIconSet, VELNOR_FIELD(id), VELNOR_FIELD(name), VELNOR_FIELD(url), VELNOR_FIELD(icons),
                  VELNOR_FIELD(lastUpdateTime).writeWith(&row_records_detail::storedOptionalTime),
                  VELNOR_FIELD(order));
    static RawIconSet fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawClashProvider {
    std::int64_t id = 0;
    ProviderKind kind = ProviderKind::rule;
    std::string label;
    std::string url;
    std::optional<RuleProviderBehavior> behavior;
    std::optional<RuleProviderFormat> format;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(RawClashProvider, VELNOR_FIELD(id),
                  VELNOR_FIELD(kind).writeWith(&row_records_detail::storedEnum<ProviderKind>), VELNOR_FIELD(label),
                  VELNOR_FIELD(url),
                  VELNOR_FIELD(behavior).writeWith(&row_records_detail::storedOptionalEnum<RuleProviderBehavior>),
                  VELNOR_FIELD(format).writeWith(&row_records_detail::storedOptionalEnum<RuleProviderFormat>),
                  VELNOR_FIELD(order));
    static RawClashProvider fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawCustomProxy {
    std::int64_t id = 0;
    Json definition = Json::object();
    std::optional<std::string> order;
    std::optional<OrderedSet<std::string>> emptyOptions;

    VELNOR_RECORD(RawCustomProxy, VELNOR_FIELD(id), VELNOR_FIELD(definition), VELNOR_FIELD(order),
                  VELNOR_FIELD(emptyOptions));
    static RawCustomProxy fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};

struct RawProxyDialer {
    std::int64_t profileId = 0;
    std::int64_t proxyId = 0;
    std::string target;

    VELNOR_RECORD(RawProxyDialer, VELNOR_FIELD(profileId), VELNOR_FIELD(proxyId), VELNOR_FIELD(target));
    static RawProxyDialer fromRow(const SqlRow &row);
    Json toJson() const { return records::writeRecord(*this); }
};
