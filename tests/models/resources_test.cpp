/*
 * Checks the records behind stored resources: custom proxies, icon sets, rule providers and
 * scripts. The first part works on values alone, covering JSON, equality, parsing of icon sets and
 * the definitions handed to the core. The file tests use a fixture that points the app's home and
 * temp folders into a temporary directory, then run the path, save and read tasks to their end
 * with runTask. They create files by hand where a missing, stale or undecodable file is the case
 * under test.
 */
#include "models/custom_proxy.h"
#include "models/resources.h"

#include "common/files/app_path.h"
#include "common/text/string_ext.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using testing_support::runTask;

namespace {

// Gives the message of a format error, "wrong kind" for a JsonReadError of another kind, and
// "parsed" when the text reads. Another exception type is not caught here and fails the calling
// test.
std::string parseError(const std::string &text)
{
    try {
        parseIconSet(text);
    } catch (const JsonReadError &error) {
        return error.kind() == JsonReadError::Kind::format ? error.what() : "wrong kind";
    }
    return "parsed";
}

// Gives each test its own app folders. GoogleTest builds a new fixture object per test, so files
// written by one test are not seen by the next.
class ResourceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to the
        // app's folders without this redirection.
        ASSERT_TRUE(_dir.isValid());
        setAppPathFoldersForTesting(_dir.path() + "/home", _dir.path() + "/temp");
    }
    // Runs before _dir is destroyed and its directory removed, so the app paths stop pointing
    // there first.
    void TearDown() override { setAppPathFoldersForTesting({}, {}); }

    QTemporaryDir _dir;
};

} // namespace

TEST(CustomProxies, NamesJsonAndSecretDefinitions)
{
    CustomProxy proxy{5, parseJson(R"({"name": "HK 01", "type": "ss", "password": "hunter2"})"), "a0", {}};
    proxy.emptyOptions.add(ProxyField::password);
    proxy.emptyOptions.add(ProxyField::username);
    EXPECT_EQ(CustomProxyExt::name(proxy), "HK 01");
    // The stored JSON has to carry the whole definition, password included, with its keys in the
    // order they were read.
    EXPECT_EQ(dumpJson(proxy.toJson()), R"({"id":5,"definition":{"name":"HK 01","type":"ss","password":"hunter2"},)"
                                        R"("order":"a0","emptyOptions":["password","username"]})");
    // The text form leaves the definition out, so the password cannot reach a log through it; only
    // the names of the empty options are shown.
    EXPECT_EQ(proxy.toString(), "CustomProxy(id: 5, order: a0, emptyOptions: {ProxyField.password, ProxyField.username})");

    // A missing or null name reads as empty text, and a number reads as its digits, so 7 gives
    // "7".
    for (const auto &[definition, name] : std::vector<std::pair<const char *, const char *>>{
             {R"({"type": "ss"})", ""}, {R"({"name": null})", ""}, {R"({"name": 7})", "7"}, {R"({"name": "a b"})", "a b"}}) {
        EXPECT_EQ(CustomProxyExt::name(CustomProxy{1, parseJson(definition), std::nullopt, {}}), name) << definition;
    }

    // Definitions compare as maps, option sets as sets.
    const CustomProxy reordered{5, parseJson(R"({"password": "hunter2", "type": "ss", "name": "HK 01"})"), "a0",
                                {ProxyField::username, ProxyField::password}};
    EXPECT_EQ(reordered, proxy);
    // Equal records must also hash equally, so the hash may not depend on key order or on the
    // order in which options were added.
    EXPECT_EQ(reordered.hashCode(), proxy.hashCode());
}

TEST(IconSets, ParserTable)
{
    EXPECT_NE(parseError("{"), "wrong kind"); // the JSON reader's message, as a format error
    EXPECT_NE(parseError("{"), "parsed");
    // A list at the top level or icons that are not a list count as a wrong shape. The two cases
    // after these have the right shape but hold no usable icon, which has its own message.
    EXPECT_EQ(parseError(R"([{"url": "https://a.example/x.png"}])"), "Not an icon set");
    EXPECT_EQ(parseError(R"({"icons": {}})"), "Not an icon set");
    EXPECT_EQ(parseError(R"({"icons": [{"url": "ftp://a.example/x.png"}]})"), "An icon set without icons");
    EXPECT_EQ(parseError(R"({"icons": []})"), "An icon set without icons");

    // Nine entries go in and four come out. The second HK address is dropped as a duplicate and
    // the first name stays; the address without a host, the text that is no URL, the number and
    // the loose string are skipped without failing the set.
    const ParsedIconSet set = parseIconSet(R"({"name": "  Flags ", "icons": [
        {"name": " HK ", "url": "https://cdn.example/flags/hk.png"},
        {"name": "dup", "url": "https://cdn.example/flags/hk.png"},
        {"name": "   ", "url": "HTTP://cdn.example/flags/J%C3%A4pan.svg/"},
        {"url": "https://cdn.example"},
        {"url": "https:///no-host.png"},
        {"url": "not a url at all"},
        {"url": 5},
        "https://cdn.example/loose.png",
        {"name": 3, "url": "http://cdn.example/a/b/us.png?x=1"}
    ]})");
    EXPECT_EQ(set.name, "Flags");
    ASSERT_EQ(set.icons.size(), 4u);
    EXPECT_EQ(set.icons[0], (IconSetIcon{"HK", "https://cdn.example/flags/hk.png"}));
    // A blank name is replaced by the last part of the path, percent-decoded and without the
    // trailing slash: J%C3%A4pan.svg/ gives Jäpan.svg. The scheme may be in capitals, and the
    // address is stored unchanged.
    EXPECT_EQ(set.icons[1], (IconSetIcon{"Jäpan.svg", "HTTP://cdn.example/flags/J%C3%A4pan.svg/"}));
    // With no path there is nothing to take a name from, so it stays empty and the icon is still
    // kept.
    EXPECT_EQ(set.icons[2], (IconSetIcon{"", "https://cdn.example"}));
    // A name that is a number counts as missing; the query ?x=1 is not part of the name taken from
    // the path.
    EXPECT_EQ(set.icons[3], (IconSetIcon{"us.png", "http://cdn.example/a/b/us.png?x=1"}));
    // A set name of the wrong type gives an empty name, not an error.
    EXPECT_EQ(parseIconSet(R"({"name": 4, "icons": [{"url": "https://a.example/"}]})").name, "");

    IconSet iconSet{3, "Flags", "https://x.example/set.json", set.icons, std::nullopt, std::nullopt};
    // The cover is the address of the first icon, and empty text when there are no icons.
    EXPECT_EQ(IconSetExt::cover(iconSet), "https://cdn.example/flags/hk.png");
    EXPECT_EQ(IconSetExt::cover(IconSet{}), "");
    EXPECT_EQ(IconSetExt::updatingKey(iconSet), "icon_set_3");
}

TEST(RuleProviders, FileNamesAndCoreDefinitions)
{
    ClashProvider provider{12, "cn", "https://rules.example/cn.yaml", RuleProviderBehavior::domain,
                           RuleProviderFormat::text, std::nullopt};
    // The name is the MD5 of id@url in 32 hex digits. The id keeps two providers of one address
    // apart, and a changed address leads to another file.
    EXPECT_EQ(ClashProviderExt::fileName(provider), StringExtension::toMd5(std::string("12@https://rules.example/cn.yaml")));
    EXPECT_EQ(ClashProviderExt::fileName(provider).size(), 32u);
    const ClashProvider local = provider.copyWith([](ClashProvider &p) { p.url = ""; });
    EXPECT_EQ(ClashProviderExt::fileName(local), StringExtension::toMd5(std::string("12@")));
    EXPECT_TRUE(ClashProviderExt::isRemote(provider));
    EXPECT_FALSE(ClashProviderExt::isRemote(local));
    EXPECT_EQ(ClashProviderExt::updatingKey(provider), "rule_provider_12");

    using B = RuleProviderBehavior;
    using F = RuleProviderFormat;
    // Domain and ipcidr sets are compiled unless they are already in mrs format; a classical set
    // is used as it is.
    const std::tuple<B, F, bool> compiled[] = {
        {B::domain, F::yaml, true}, {B::ipcidr, F::text, true}, {B::classical, F::yaml, false}, {B::domain, F::mrs, false}};
    for (const auto &[behavior, format, expected] : compiled) {
        const ClashProvider p = provider.copyWith([&](ClashProvider &c) {
            c.behavior = behavior;
            c.format = format;
        });
        EXPECT_EQ(ClashProviderExt::isCompiled(p), expected) << enumText(behavior) << enumText(format);
    }
    // The provider's own format is text, but a domain set is compiled, so the core is told mrs.
    // The classical copy below is not compiled and keeps text.
    EXPECT_EQ(dumpJson(ClashProviderExt::definition(provider, "/p/x.mrs")),
              R"({"type":"file","path":"/p/x.mrs","behavior":"domain","format":"mrs"})");
    const ClashProvider classical = provider.copyWith([](ClashProvider &p) { p.behavior = RuleProviderBehavior::classical; });
    EXPECT_EQ(dumpJson(ClashProviderExt::definition(classical, "/p/x")),
              R"({"type":"file","path":"/p/x","behavior":"classical","format":"text"})");
}

TEST_F(ResourceFiles, ProviderPathsAndFileInfo)
{
    const ClashProvider provider{12, "cn", "https://rules.example/cn.yaml", RuleProviderBehavior::domain,
                                 RuleProviderFormat::yaml, std::nullopt};
    const QString path = runTask(ClashProviderExt::path(provider));
    EXPECT_EQ(path, _dir.path() + "/home/providers/rules/" + QString::fromStdString(ClashProviderExt::fileName(provider)));
    // The compiled file lies beside its source with .mrs added. The core's path is that file for a
    // compiled provider and the source itself for a classical one.
    EXPECT_EQ(runTask(ClashProviderExt::compiledPath(provider)), path + ".mrs");
    EXPECT_EQ(runTask(ClashProviderExt::corePath(provider)), path + ".mrs");
    const ClashProvider classical = provider.copyWith([](ClashProvider &p) { p.behavior = RuleProviderBehavior::classical; });
    EXPECT_EQ(runTask(ClashProviderExt::corePath(classical)), path);

    EXPECT_FALSE(runTask(ClashProviderExt::fileInfo(provider)).has_value());
    QFile file(path);
    // QFile::open creates no folders, so the parent folder has to exist before the file is
    // written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("payload:\n");
    file.close();
    const auto info = runTask(ClashProviderExt::fileInfo(provider));
    ASSERT_TRUE(info.has_value());
    // "payload:" is 8 bytes and the newline makes 9.
    EXPECT_EQ(info->size, 9);
    ASSERT_TRUE(info->lastModified.has_value());
    // The stamp is held as local time, not UTC; the next check allows a minute between writing the
    // file and reading the clock.
    EXPECT_FALSE(info->lastModified->isUtc);
    EXPECT_LT(std::abs(info->lastModified->millisecondsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()), 60'000);

    // A file without a real stamp (1 January 1970) has no last-modified time.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // QFile can set a time only on an open file. The stamp is one hour after the epoch, not zero,
    // so a check for zero alone would not pass.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(0).toLocalTime().addSecs(3600),
                                 QFileDevice::FileModificationTime));
    file.close();
    const auto stale = FileInfoFileExt::getFileInfo(path);
    ASSERT_TRUE(stale.has_value());
    // ReadWrite opens the file without emptying it, so the 9 bytes are still there and only the
    // time is missing.
    EXPECT_EQ(stale->size, 9);
    EXPECT_FALSE(stale->lastModified.has_value());
}

TEST_F(ResourceFiles, ScriptsSaveAndRead)
{
    Script script{41, "Rewrite", DateTime{}, std::nullopt, std::nullopt};
    EXPECT_EQ(ScriptExt::updatingKey(script), "script_41");
    EXPECT_EQ(runTask(ScriptExt::path(script)), _dir.path() + "/home/scripts/41.js");
    // A script that was not saved yet has no content, which is a plain empty result and not an
    // error.
    EXPECT_FALSE(runTask(ScriptExt::content(script)).has_value());

    const Script saved = runTask(ScriptExt::save(script, "const main = (c) => c; // ü"));
    // Saving returns a copy whose only change is the update time; setting that back must give the
    // script that went in.
    EXPECT_EQ(saved.copyWith([](Script &s) { s.lastUpdateTime = DateTime{}; }), script);
    EXPECT_FALSE(saved.lastUpdateTime.isUtc);
    EXPECT_LT(std::abs(saved.lastUpdateTime.millisecondsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()), 60'000);
    EXPECT_EQ(runTask(ScriptExt::content(script)), std::optional<std::string>("const main = (c) => c; // ü"));

    QFile broken(_dir.path() + "/home/scripts/42.js");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The length is given because these are raw bytes. 0xFF cannot occur in UTF-8, so reading has
    // to fail instead of returning altered text.
    broken.write("\xff\xfe", 2);
    broken.close();
    EXPECT_ANY_THROW(runTask(ScriptExt::content(Script{42, "", DateTime{}, std::nullopt, std::nullopt})));
}
