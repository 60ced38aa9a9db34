/*
 * Checks how provider sections are rewritten before they go into a profile. Confining gives a
 * profile's own providers a path in that profile's folder and moves a file cached under the older
 * name there; injecting adds the app's providers to a section with their paths left as given. The
 * last test covers the separate step that turns provider options into configuration keys. Paths
 * are compared as text, and only the migration test touches the disk, in a temporary folder.
 */
#include "config_builder/override_merging.h"
#include "config_builder/providers.h"

#include "common/text/string_ext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

std::string md5(std::string_view text)
{
    return StringExtension::toMd5(text);
}

TEST(Providers, ProfileProvidersAreConfinedToTheProfilesFolder)
{
    Json config = Json::parse(R"({
        "rule-providers": {
            "ads": {"type": "http", "url": "https://example.com/ads.yaml", "path": "../../../etc/cron.d/x"},
            "local": {"type": "file", "path": "C:/Windows/System32/drivers/etc/hosts"},
            "inline": {"type": "inline", "payload": ["DOMAIN,a.com"]},
            "broken": "not a map"
        },
        "proxy-providers": {"ads": {"type": "http", "url": "https://example.com/ads.yaml"}}
    })");
    const Json before = config;
    confineProviders(config, "rule-providers", "rules", "/home/u/profiles", 42);
    confineProviders(config, "proxy-providers", "proxies", "/home/u/profiles", 42);

    const std::string rules = "/home/u/profiles/providers/42/rules/";
    // The file name is the MD5 of name, "@" and URL, so two providers sharing a URL get separate
    // files. The path the profile asked for has no influence on it.
    EXPECT_EQ(config["rule-providers"]["ads"]["path"], rules + md5("ads@https://example.com/ads.yaml"));
    // An entry without a URL is hashed by section and name instead, which keeps its path stable
    // between builds.
    EXPECT_EQ(config["rule-providers"]["local"]["path"], rules + md5("rule-providers/local"));
    // An inline provider carries its own payload and needs no file, so no path is added. The entry
    // below, which is not a map, also stays as it is.
    EXPECT_EQ(config["rule-providers"]["inline"], before["rule-providers"]["inline"]);
    EXPECT_EQ(config["rule-providers"]["broken"], "not a map");
    EXPECT_EQ(config["proxy-providers"]["ads"]["path"],
              "/home/u/profiles/providers/42/proxies/" + md5("ads@https://example.com/ads.yaml"));
    // Keys keep their places; only "path" changed.
    EXPECT_EQ(config["rule-providers"]["ads"].begin().key(), "type");
}

TEST(Providers, CachedFilesUnderTheOlderNameMoveOnce)
{
    QTemporaryDir home;
    const std::string profiles = home.path().toStdString();
    const std::string url = "https://example.com/list.yaml";
    // The older name hashes the URL alone, the confined one puts the provider's name in front.
    // Both files lie in the same folder.
    const std::string legacy = getProvidersFilePathInner(profiles, 7, "proxies", url);
    const std::string confined = getProvidersFilePathInner(profiles, 7, "proxies", "list@" + url);
    auto write = [](const std::string &path, const char *text) {
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The marker tells an absent file from an empty one, which a plain read could not do.
    auto read = [](const std::string &path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    };

    // Neither file: nothing happens, no folder appears.
    migrateLegacyProviderFile(legacy, confined);
    EXPECT_FALSE(QDir(home.path() + "/providers").exists());

    write(legacy, "cached");
    Json config = {{"proxy-providers", {{"list", {{"type", "http"}, {"url", url}}}}}};
    // Confining does the move itself: the cached content is found under the new name and the old
    // file is gone.
    confineProviders(config, "proxy-providers", "proxies", profiles, 7);
    EXPECT_EQ(read(confined), "cached");
    EXPECT_EQ(read(legacy), "<missing>");

    // Both present: the confined file wins and nothing moves.
    write(legacy, "older");
    // A file already under the confined name must not be overwritten by an older copy, so both
    // stay untouched.
    migrateLegacyProviderFile(legacy, confined);
    EXPECT_EQ(read(confined), "cached");
    EXPECT_EQ(read(legacy), "older");
}

TEST(Providers, ProfileEntriesReplaceInjectedOnesInTheirPlace)
{
    Json config = Json::parse(R"({"proxy-providers": {"mine": {"type": "http"}, "shared": {"type": "file", "x": 1}}})");
    injectUnconfinedProviders(config, "proxy-providers",
                              Json::parse(R"({"shared": {"type": "file", "path": "/app/p"}, "extra": {"type": "file"}})"));
    // Injected entries come first, in their own order, then the remaining profile entries. For
    // shared the profile's entry is taken whole, so the injected path does not leak into it.
    EXPECT_EQ(config["proxy-providers"],
              Json::parse(R"({"shared": {"type": "file", "x": 1}, "extra": {"type": "file"}, "mine": {"type": "http"}})"));

    Json none = Json::object();
    injectUnconfinedProviders(none, "rule-providers", Json::object());
    // Injecting nothing must not create an empty section.
    EXPECT_FALSE(none.contains("rule-providers"));
    injectUnconfinedProviders(none, "rule-providers", Json::parse(R"({"r": {"type": "file"}})"));
    EXPECT_EQ(none, Json::parse(R"({"rule-providers": {"r": {"type": "file"}}})"));
}

TEST(Providers, ProviderOptionsBecomeTheCoresKeys)
{
    ProxyProviderOptions onlyInterval;
    onlyInterval.healthCheck.interval = 300;
    onlyInterval.healthCheck.url = "";
    onlyInterval.proxyOverride.additionalPrefix = "";
    const Json health = ProxyProviderOptionsExt::definition(onlyInterval);
    // The interval alone brings in a health check, switched on and with the default URL in place
    // of the blank one. The blank prefix adds no override section, which leaves one key.
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health["health-check"]["enable"], true);
    EXPECT_EQ(health["health-check"]["url"], configBuilderDefaults().healthCheckUrl);
    EXPECT_EQ(health["health-check"]["interval"], 300);

    ProxyProviderOptions full;
    full.healthCheck = {"https://t.example/204", 60, 5000, true, "204"};
    // An empty filter is still written, unlike the empty URL and prefix above.
    full.filter = "";
    full.excludeFilter = "HK";
    full.proxyOverride = {"[p] ", std::nullopt, true, false, IpVersion::ipv4Prefer};
    // The member layout has no counterpart in the expected keys below, so setting it must leave
    // the output unchanged.
    full.memberLayout = std::vector<std::string>{"a"};
    EXPECT_EQ(ProxyProviderOptionsExt::definition(full), Json::parse(R"({
        "health-check": {"enable": true, "url": "https://t.example/204", "interval": 60, "timeout": 5000,
                         "lazy": true, "expected-status": "204"},
        "filter": "", "exclude-filter": "HK",
        "override": {"additional-prefix": "[p] ", "udp": true, "skip-cert-verify": false, "ip-version": "ipv4-prefer"}
    })"));
    // With no option set, not even the health check's enable flag is written.
    EXPECT_EQ(ProxyProviderOptionsExt::definition(ProxyProviderOptions{}), Json::object());
}

} // namespace
