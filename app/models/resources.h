#pragma once
// The downloadable resources kept beside the profiles: profile scripts, rule
// providers and icon sets (records only).

#include "enum/enums.h"
#include "models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Script {
    std::int64_t id = 0;
    std::string label;
    DateTime lastUpdateTime;
    std::optional<std::string> url;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(Script, VELNOR_FIELD(id), VELNOR_FIELD(label), VELNOR_FIELD(lastUpdateTime), VELNOR_FIELD(url),
                  VELNOR_FIELD(order));
    Json toJson() const { return records::writeRecord(*this); }
};

struct ClashProvider {
    std::int64_t id = 0;
    std::string label;
    std::string url;
    RuleProviderBehavior behavior = RuleProviderBehavior::classical;
    RuleProviderFormat format = RuleProviderFormat::yaml;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(ClashProvider, VELNOR_FIELD(id), VELNOR_FIELD(label), VELNOR_FIELD(url), VELNOR_FIELD(behavior),
                  VELNOR_FIELD(format), VELNOR_FIELD(order));
};

struct IconSetIcon {
    std::string name;
    std::string url;

    VELNOR_RECORD(IconSetIcon, VELNOR_FIELD(name).required(), VELNOR_FIELD(url).required());
    static IconSetIcon fromJson(const Json &json) { return records::readRecord<IconSetIcon>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct IconSet {
    std::int64_t id = 0;
    std::string name;
    std::string url;
    std::vector<IconSetIcon> icons;
    std::optional<DateTime> lastUpdateTime;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(IconSet, VELNOR_FIELD(id), VELNOR_FIELD(name), VELNOR_FIELD(url), VELNOR_FIELD(icons),
                  VELNOR_FIELD(lastUpdateTime), VELNOR_FIELD(order));
};
