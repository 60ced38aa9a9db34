/*
 * Works on one provider section of the configuration, a map from provider name to definition, and
 * changes it in place. confineProviders sets the cache path of the definitions that are not
 * inline, moving an older cached file there first; injectUnconfinedProviders then merges in the
 * app's own definitions. That order matters, since confining after injecting would overwrite the
 * paths of the injected entries too. ProxyProviderOptionsExt::definition touches no section and
 * only builds the optional members of one definition.
 */
#include "config_builder/providers.h"

#include "common/text/string_ext.h"
#include "config_builder/member_writer.h"
#include "config_builder/override_merging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// The result points into `definition`, so it lasts only until that object is changed. An empty
// text counts as missing.
const std::string *nonEmptyText(const Json &definition, std::string_view key)
{
    const Json *value = findMember(definition, key);
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty())
        return nullptr;
    return &value->get_ref<const std::string &>();
}

Json::object_t &objectOf(Json &json)
{
    return json.get_ref<Json::object_t &>();
}

} // namespace

std::string providersFolderPath(std::string_view profilesPath, std::int64_t profileId, std::string_view subFolder)
{
    std::string path(profilesPath);
    path += separator;
    path += "providers";
    path += separator;
    path += std::to_string(profileId);
    path += separator;
    path += subFolder;
    return path;
}

std::string getProvidersFilePathInner(std::string_view profilesPath, std::int64_t profileId, std::string_view subFolder,
                                      std::string_view providerKey)
{
    std::string path = providersFolderPath(profilesPath, profileId, subFolder);
    path += separator;
    path += StringExtension::toMd5(providerKey);
    return path;
}

void migrateLegacyProviderFile(const std::string &legacyPath, const std::string &path)
{
    if (legacyPath == path)
        return;
    const QString target = QString::fromStdString(path);
    const QString legacy = QString::fromStdString(legacyPath);
    // A target that exists wins, and the older file then stays where it is.
    if (QFileInfo::exists(target) || !QFileInfo(legacy).isFile())
        return;
    // Failures leave things as they are: the core downloads the provider anew.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return;
    QFile::rename(legacy, target);
}

void confineProviders(Json &config, const std::string &section, std::string_view subFolder,
                      std::string_view profilesPath, std::int64_t profileId)
{
    auto found = config.find(section);
    if (found == config.end() || !found->is_object())
        return;
    for (auto &[name, definition] : objectOf(*found)) {
        if (!definition.is_object())
            continue;
        if (const Json *type = findMember(definition, "type"); type && type->is_string() && *type == "inline")
            continue;
        const std::string *url = nonEmptyText(definition, "url");
        // Two providers with one address get separate files: "hk" and "jp" at address "u" have the
        // keys "hk@u" and "jp@u". Their older file name is the same, so once the first in the loop
        // has moved that file, the second finds none.
        const std::string key = url ? name + "@" + *url : section + "/" + name;
        std::string path = getProvidersFilePathInner(profilesPath, profileId, subFolder, key);
        if (url)
            migrateLegacyProviderFile(getProvidersFilePathInner(profilesPath, profileId, subFolder, *url), path);
        // Replaces any path the profile set itself. Adding a member can move the others in memory,
        // so `url` must not be used after this.
        definition["path"] = std::move(path);
    }
}

void injectUnconfinedProviders(Json &config, const std::string &section, const Json &injected)
{
    if (!injected.is_object() || injected.empty())
        return;
    auto found = config.find(section);
    Json *own = found != config.end() && found->is_object() ? &*found : nullptr;

    // For example, injected a and b with the profile's b and c give a, b, c, where b is the
    // profile's.
    Json merged = injected;
    if (own) {
        MemberWriter writer(merged, own->size());
        // Moving leaves emptied values in the section until the assignment below replaces it, so
        // nothing may read `own` after this loop.
        for (auto &[name, definition] : objectOf(*own))
            writer.set(name, std::move(definition));
    }
    config[section] = std::move(merged);
}

Json ProxyProviderOptionsExt::definition(const ProxyProviderOptions &options)
{
    Json definition = Json::object();

    // Works on a copy so that empty texts can be turned into unset ones; an empty address alone
    // then creates no health check.
    ProviderHealthCheck check = options.healthCheck;
    if (check.url && check.url->empty())
        check.url.reset();
    if (check.expectedStatus && check.expectedStatus->empty())
        check.expectedStatus.reset();
    // One set field is enough for the whole block: an interval of 300 alone gives enable, the
    // default address and the interval. A `lazy` of false counts as set.
    if (check.url || check.interval || check.timeout || check.lazy || check.expectedStatus) {
        Json health = Json::object();
        appendMember(health, "enable", true);
        appendMember(health, "url", check.url ? *check.url : configBuilderDefaults().healthCheckUrl);
        if (check.interval)
            appendMember(health, "interval", *check.interval);
        if (check.timeout)
            appendMember(health, "timeout", *check.timeout);
        if (check.lazy)
            appendMember(health, "lazy", *check.lazy);
        if (check.expectedStatus)
            appendMember(health, "expected-status", *check.expectedStatus);
        appendMember(definition, "health-check", std::move(health));
    }

    if (options.filter)
        appendMember(definition, "filter", *options.filter);
    if (options.excludeFilter)
        appendMember(definition, "exclude-filter", *options.excludeFilter);

    ProviderOverride override = options.proxyOverride;
    if (override.additionalPrefix && override.additionalPrefix->empty())
        override.additionalPrefix.reset();
    if (override.additionalSuffix && override.additionalSuffix->empty())
        override.additionalSuffix.reset();
    // This test has to name each field written below; one left out would be lost whenever it is
    // the only one set.
    if (override.additionalPrefix || override.additionalSuffix || override.udp || override.skipCertVerify
        || override.ipVersion) {
        Json map = Json::object();
        if (override.additionalPrefix)
            appendMember(map, "additional-prefix", *override.additionalPrefix);
        if (override.additionalSuffix)
            appendMember(map, "additional-suffix", *override.additionalSuffix);
        if (override.udp)
            appendMember(map, "udp", *override.udp);
        if (override.skipCertVerify)
            appendMember(map, "skip-cert-verify", *override.skipCertVerify);
        if (override.ipVersion)
            appendMember(map, "ip-version", std::string(enumWireName(*override.ipVersion)));
        appendMember(definition, "override", std::move(map));
    }
    return definition;
}
