#pragma once
// Proxy and rule providers in the running configuration.
//
// Every provider that a profile declares (directly or through its script) is
// cached at a path inside the profile's own provider folder, derived from the
// provider's name and address, so a profile can neither choose nor share the
// files the core writes. Providers that the app resolves for a build are added
// afterwards with the paths the app chose.

#include "common/json/json.h"
#include "models/proxy_provider_options.h"

#include <cstdint>
#include <string>
#include <string_view>

// The profile's provider folder of one kind: <profiles>/providers/<id>/<subFolder>.
std::string providersFolderPath(std::string_view profilesPath, std::int64_t profileId, std::string_view subFolder);

// <provider folder>/<MD5 of the provider key>, no extension.
std::string getProvidersFilePathInner(std::string_view profilesPath, std::int64_t profileId, std::string_view subFolder,
                                      std::string_view providerKey);

// Gives every provider of config[section] but the inline ones the confined
// path; a cached file under the older name (MD5 of the address alone) is moved
// to it first.
void confineProviders(Json &config, const std::string &section, std::string_view subFolder,
                      std::string_view profilesPath, std::int64_t profileId);

// config[section] becomes the injected definitions followed by the profile's
// own; a profile entry of an injected name takes the injected entry's place.
void injectUnconfinedProviders(Json &config, const std::string &section, const Json &injected);

// Moves the file at `legacyPath` to `path` when `path` has none; creates the
// missing folders. Failures are ignored (the core then downloads anew).
void migrateLegacyProviderFile(const std::string &legacyPath, const std::string &path);

namespace ProxyProviderOptionsExt {
// "health-check", "filter", "exclude-filter" and "override" of a provider the
// app injects, each only when the options set it.
Json definition(const ProxyProviderOptions &options);
} // namespace ProxyProviderOptionsExt
