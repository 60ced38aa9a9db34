#pragma once
// The running configuration of one profile: the profile's raw configuration
// with every key that the app controls written in a fixed order, its rules
// and proxy groups, as YAML text with its MD5 digest and counts.
//
// Keys already in the raw configuration keep their place when overwritten;
// new keys are appended in the order of the steps, so the text (and with it
// the digest that decides whether the core is re-configured) is fixed by the
// input alone.

#include "common/json/json.h"
#include "models/patch_clash_config.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "models/state_records.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ConfigCounts {
    std::int64_t groups = 0;
    std::int64_t proxies = 0;
    std::int64_t rules = 0;

    bool operator==(const ConfigCounts &) const = default;
};

struct RealProfile {
    ConfigCounts counts;
    std::string md5;
    std::string yaml;
};

// The lengths of "proxy-groups", "proxies" and "rules" (0 when not a list).
ConfigCounts configCountsOf(const Json &config);

// The target of the last MATCH line with a target, read from the end.
std::optional<std::string> lastMatchTarget(const std::vector<std::string> &ruleLines);
std::optional<std::string> lastMatchTarget(const Json &ruleLines);

// The assembly itself, on the calling thread. Throws on a raw configuration
// it cannot use (a "rules" or DNS "nameserver" entry that is not a text, a
// section of the wrong kind); no partial result.
RealProfile makeRealProfile(MakeRealProfileState state);

// makeRealProfile on a background worker: the input moves in, the result
// moves out, a failure fails the task with the same error.
QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state);

namespace ProxyGroupExt {
// The group as the core reads it: the core's keys in a fixed order, each only
// when set (and, for type-specific options, only for that type).
Json definition(const ProxyGroup &group);
// Provider name -> the position among the group's proxies before which its
// members go; none when no provider has a usable position.
std::optional<OrderedMap<std::string, std::int64_t>> effectiveUsePosition(const ProxyGroup &group);
} // namespace ProxyGroupExt
