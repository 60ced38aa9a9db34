#pragma once
// The remote configuration: the backend's base addresses, further locations
// of the document, and what the service announces (notice, minimum version,
// update information), which is read, held and cached with it.

#include "common/json/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct VelnorRemoteConfig {
    std::int64_t version = 1;
    std::vector<std::string> api;
    std::vector<std::string> backupOss;
    std::optional<std::string> notice;
    std::optional<std::string> minVersion;
    std::optional<Json> update;

    // "version" reads leniently (1 when unreadable); "api" and "backup_oss" as
    // text lists; "notice" and "min_version" must be text or absent and
    // "update" an object or absent, else the document is unreadable
    // (JsonReadError), as is a `json` that is not an object.
    static VelnorRemoteConfig fromJson(const Json &json);
    // The keys in the order above; the optional ones only when present.
    Json toJson() const;

    bool operator==(const VelnorRemoteConfig &other) const;
};
