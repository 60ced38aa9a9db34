// Whole builds of the three kinds of profile against golden YAML and MD5
// files, with a scripted core behind the build's context. Set
// VELNOR_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate change.
#include "config_builder/profile_build.h"

#include "common/script_evaluator.h"
#include "common/text/string_ext.h"
#include "small_stack.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using testing_support::dataPath;
using testing_support::runTask;

// A file that cannot be opened reads as empty text, so a missing golden file shows up as a
// mismatch in expectGolden.
std::string readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

Json readJson(const QString &relative)
{
    return parseJson(readText(dataPath(relative)));
}

// Compares a build with its stored YAML and digest. For a build over a base the overlay is
// compared, as the base file itself is not part of the result's text.
void expectGolden(const std::string &name, const ProfileBuildResult &result)
{
    const QString yamlPath = dataPath(QString::fromStdString("builder/" + name + ".yaml"));
    const QString md5Path = dataPath(QString::fromStdString("builder/" + name + ".md5"));
    const std::string yaml = result.base ? result.base->overlay : result.yaml;
    // In update mode both files are rewritten and the function returns, so such a run compares
    // nothing.
    if (qEnvironmentVariableIsSet("VELNOR_UPDATE_GOLDEN")) {
        QFile yamlFile(yamlPath), md5File(md5Path);
        ASSERT_TRUE(yamlFile.open(QIODevice::WriteOnly) && md5File.open(QIODevice::WriteOnly));
        yamlFile.write(yaml.data(), static_cast<qint64>(yaml.size()));
        // The digest file ends with a newline, which the comparison below adds to the fresh digest
        // as well.
        md5File.write((result.md5 + "\n").c_str());
        return;
    }
    EXPECT_EQ(yaml, readText(yamlPath)) << name;
    EXPECT_EQ(result.md5 + "\n", readText(md5Path)) << name;
}

// A script's JSON text whose DNS section holds maps nested so that the whole
// text is `depth` levels deep.
std::string nestedScriptOutput(std::size_t depth)
{
    // This opens two levels, the top map and dns, and the loop adds depth - 2 more. With depth 4
    // that gives two "a" maps around the number, and three closing braces plus the final one match
    // the four opened.
    std::string text = R"({"rules": ["MATCH,DIRECT"], "dns": {"enable": true, "deep": )";
    for (std::size_t level = 2; level < depth; ++level)
        text += R"({"a": )";
    text += "1";
    text.append(depth - 1, '}');
    return text + "}";
}

// The user's settings shared by the golden builds.
PatchClashConfig fixturePatch()
{
    PatchClashConfig patch;
    patch.mixedPort = 7893;
    patch.mode = Mode::rule;
    patch.logLevel = LogLevel::info;
    patch.externalController = ExternalControllerStatus::open;
    patch.secret = "fixture-secret";
    patch.tun.enable = true;
    patch.tun.stack = TunStack::gvisor;
    // The three hosts cover a single address, a list mixing commas and semicolons, and a value
    // with a leading space.
    patch.hosts.set("router.lan", "192.168.1.1");
    patch.hosts.set("nas.lan", "10.0.0.2, 10.0.0.3; fd00::2");
    patch.hosts.set("pad.lan", " 10.0.0.9");
    patch.globalUa = std::nullopt;
    return patch;
}

// Runs whole builds against answers held in plain members. A test fills the members, calls build
// and then looks at the result and at calls, which records the requests for a parsed config or a
// profile base.
class ScriptedBuild : public ::testing::Test {
protected:
    ScriptedBuild()
    {
        network.appendSystemDns = true;
        network.bypassPrivateRoute = true;
        network.authentication = {true, "user", "pass"};
    }

    // The callbacks capture this and read the members when they are called, so a test may change
    // an answer between two builds. The fixture must outlive the builder for the same reason.
    ProfileBuilder builder()
    {
        ProfileBuildContext context;
        context.getConfig = [this](std::int64_t id) -> QCoro::Task<Json> {
            calls.push_back("getConfig " + std::to_string(id));
            Json copy = config; // (co_return of a member would move it)
            co_return copy;
        };
        context.getProfileBase = [this](std::int64_t id) -> QCoro::Task<std::pair<ProfileBase, QString>> {
            calls.push_back("getProfileBase " + std::to_string(id));
            co_return std::make_pair(base, QStringLiteral("/profiles/%1.yaml").arg(id));
        };
        context.scriptContent = [this](Script) -> QCoro::Task<std::optional<std::string>> {
            std::optional<std::string> copy = scriptText;
            co_return copy;
        };
        // The groups and rules passed in are ignored; the test decides through injected what is
        // found.
        context.resolveInjectedProviders = [this](SetupState, std::vector<ProxyGroup>,
                                                  std::vector<Rule>) -> QCoro::Task<InjectedProviders> {
            InjectedProviders copy = injected;
            co_return copy;
        };
        context.profilesPath = [this]() -> QCoro::Task<QString> { co_return home.path() + "/profiles"; };
        context.networkSettings = [this] { return network; };
        context.safeMode = [this] { return safeMode; };
        context.tunAuthorization = [this] { return authorization; };
        context.userAgent = "VelnorVPN/v1.0.0 zozed-oravu Platform/windows";
        return ProfileBuilder(std::move(context));
    }

    // The patch goes through effectivePatchConfig first, so safeMode and authorization have
    // already acted on it when the build starts.
    ProfileBuildResult build(const PatchClashConfig &patch, const SetupState &state)
    {
        // The builder is a named local because it owns the callbacks. A coroutine lambda reaches
        // its captures through the lambda object, which therefore has to live until runTask has
        // finished.
        ProfileBuilder entry = builder();
        return runTask(entry.getProfile(entry.effectivePatchConfig(patch), state));
    }

    // Paths under the scratch home folder are written as "<home>" in goldens.
    ProfileBuildResult portable(ProfileBuildResult result)
    {
        const std::string home_ = home.path().toStdString();
        // The second pointer is null when the build has no base, and the loop then skips it.
        for (std::string *text : {&result.yaml, result.base ? &result.base->overlay : nullptr}) {
            if (!text)
                continue;
            // Each search starts again at the front of the text. It ends because the replacement
            // does not contain the folder's path.
            for (std::size_t at; (at = text->find(home_)) != std::string::npos;)
                text->replace(at, home_.size(), "<home>");
        }
        // The folder differs from run to run, and so would a digest over its path. The golden
        // digest is therefore taken from the rewritten text alone, without the base's digest.
        result.md5 = StringExtension::toMd5(result.base ? result.base->overlay : result.yaml);
        return result;
    }

    QTemporaryDir home;
    NetworkProps network;
    bool safeMode = false;
    // Authorized by default, so the tun section that fixturePatch enables stays enabled in the
    // golden builds.
    TunAuthorizationState authorization = TunAuthorizationState::authorized;
    Json config = Json::object();
    ProfileBase base;
    // Without a value the script counts as missing, and the profile is built as a standard one.
    std::optional<std::string> scriptText;
    InjectedProviders injected;
    // Holds entries such as "getProfileBase 11" in the order of the calls. The other callbacks
    // leave no trace here.
    std::vector<std::string> calls;
};

TEST_F(ScriptedBuild, WithoutAProfileNothingIsAsked)
{
    // A state without a profile id gives an empty result, digest included, and neither the config
    // nor the base is requested.
    const ProfileBuildResult result = build(fixturePatch(), SetupState{});
    EXPECT_FALSE(result.base);
    EXPECT_EQ(result.counts, ConfigCounts{});
    EXPECT_EQ(result.md5, "");
    EXPECT_EQ(result.yaml, "");
    EXPECT_TRUE(calls.empty());
}

TEST_F(ScriptedBuild, StandardProfileIsAnOverlayOnItsBase)
{
    base = ProfileBase::fromJson(readJson("builder/standard_base.json"));
    SetupState state;
    state.profileId = 11;
    state.profileType = ProfileType::url;
    Rule aimed = Rule::parse("DOMAIN,ads.example,match", 1);
    Rule plain = Rule::parse("DOMAIN-SUFFIX,corp.example,DIRECT", 2);
    state.addedRules = {aimed, plain};
    state.matchTarget = "  ";
    // Overrides as the settings give them to a non-custom profile: chosen
    // DNS keys clear the profile's values even when empty.
    state.overrides.dns.fallback = {};
    state.overrides.dns.enhancedMode = DnsMode::fakeIp;
    state.overrides.dnsOverrideKeys = {DnsOverrideKey::fallback, DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver};
    // The empty name server list is chosen too, but it is left out of the override map even where
    // other empty values are kept.
    state.overrides.dns.nameserver = {};
    state.overrides.tun.mtu = 1500;
    state.overrides.tunOverrideKeys = {TunOverrideKey::mtu};
    // The profile's sniffer is in the legacy form; TLS is replaced, HTTP stays.
    state.overrides.sniffer.sniff.set("TLS", SnifferConfig{{"443", "8443"}, std::nullopt});
    state.overrides.snifferOverrideKeys = {SnifferOverrideKey::sniffTls};

    const ProfileBuildResult result = build(fixturePatch(), state);
    // A standard profile asks for its base alone; its config is not requested in parsed form.
    EXPECT_EQ(calls, std::vector<std::string>{"getProfileBase 11"});
    ASSERT_TRUE(result.base);
    EXPECT_EQ(result.base->path, "/profiles/11.yaml");
    // The base's own numbers are added to the overlay's.
    EXPECT_EQ(result.counts, (ConfigCounts{base.proxyGroups, base.proxies, base.rules + 2}));
    // The digest covers the overlay and the profile file the core read.
    EXPECT_EQ(result.md5, StringExtension::toMd5(StringExtension::toMd5(result.base->overlay) + base.digest));
    // This comes after the digest check above because portable replaces the digest in the copy it
    // returns.
    expectGolden("standard", portable(result));
}

TEST_F(ScriptedBuild, CustomProfileCarriesItsGroupsRulesAndListedAppProxies)
{
    const Json fixture = readJson("builder/custom_state.json");
    SetupState state;
    state.profileId = 12;
    state.profileType = ProfileType::custom;
    for (const Json &group : fixture["groups"])
        state.proxyGroups.push_back(ProxyGroup::fromJson(group));
    for (const Json &line : fixture["rules"])
        state.rules.push_back(Rule::parse(line.get<std::string>(), 1));
    // Ids follow the order in the fixture, so the dialers set below for 100 and 101 belong to its
    // first and second proxy.
    std::int64_t id = 100;
    for (const Json &definition : fixture["proxies"]) {
        CustomProxy proxy;
        proxy.id = id++;
        proxy.definition = definition;
        state.appProxies.push_back(proxy);
    }
    state.proxyDialers.set(100, "Chain");
    state.proxyDialers.set(101, "Loop");
    state.addedRules = {Rule::parse("DOMAIN,ignored.example,DIRECT", 9)};
    state.overrides.sniffer.enable = true;
    state.overrides.sniffer.sniff.set("TLS", SnifferConfig{{"443"}, std::nullopt});
    state.overrides.snifferOverrideKeys = {SnifferOverrideKey::enable, SnifferOverrideKey::sniffTls};
    state.overrides.ntp.enable = true;
    state.overrides.ntp.writeToSystem = true;
    state.overrides.ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::writeToSystem};
    // In a custom profile a chosen but empty value is dropped, whereas the standard build above
    // writes it to clear the profile's own.
    state.overrides.dns.fallback = {};
    state.overrides.dnsOverrideKeys = {DnsOverrideKey::fallback};
    injected.proxies = Json::parse(R"({"Sub": {"type": "file", "path": "/profiles/3.yaml",
                                              "health-check": {"enable": true, "url": "https://t.example/204"}}})");

    // The capture has to exist before the build, since the dropped dialers are logged while it
    // runs.
    testing_support::LogCapture log;
    const ProfileBuildResult result = build(fixturePatch(), state);
    // A custom profile is built from the state, so neither a config nor a base is requested.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(result.base);
    EXPECT_EQ(result.counts, (ConfigCounts{3, 2, 2}));
    // Alpha dials through Chain, which holds Beta, which dials through Loop,
    // which takes in every proxy: both links lie on one cycle.
    EXPECT_EQ(log.linesContaining("Dropped the dialer"),
              (std::vector<std::string>{"[APP] Dropped the dialer of Alpha: Chain leads back to it",
                                        "[APP] Dropped the dialer of Beta: Loop leads back to it"}));
    expectGolden("custom", portable(result));
}

TEST_F(ScriptedBuild, ScriptOutputIsUntrustedAndStillConfined)
{
    // The evaluator returns what a hostile script might: providers pointing
    // anywhere on the disk.
    const ScriptEvaluator previous = setScriptEvaluator([](std::string script, std::string input) -> QCoro::Task<std::string> {
        // The input is the profile's config as JSON text. It carries an empty proxy-providers map
        // although the config set below has no such section.
        Json config = parseJson(input);
        EXPECT_EQ(config["proxy-providers"], Json::object());
        EXPECT_EQ(script, "main");
        config["rule-providers"] = Json::parse(R"({"steal": {"type": "http", "url": "https://x.example/r",
                                                            "path": "/etc/shadow"},
                                                  "local": {"type": "file", "path": "../../../../home/user/.ssh/id_rsa"}})");
        config["proxy-providers"] = Json::parse(R"({"p": {"type": "file", "path": "C:\\Windows\\win.ini"}})");
        co_return dumpJson(config);
    });
    // The time sync asks to write to the system clock, which safe mode has to turn off while
    // leaving the rest of the section alone.
    config = Json::parse(R"({"proxies": [{"name": "a", "type": "ss", "server": "s", "port": 1}],
                             "ntp": {"enable": true, "write-to-system": true, "server": "time.example"},
                             "rules": ["MATCH,DIRECT"]})");
    scriptText = "main";
    safeMode = true;
    SetupState state;
    state.profileId = 13;
    state.extendType = ExtendType::script;
    // The script only has to be present in the state; its text comes from the scriptContent
    // callback.
    state.script = Script{};

    const ProfileBuildResult result = build(fixturePatch(), state);
    // The evaluator is shared by the whole process, so the earlier one goes back before the
    // checks.
    setScriptEvaluator(previous);
    // A script works on the parsed profile, so the config is requested here, and the result is a
    // full YAML text instead of an overlay.
    EXPECT_EQ(calls, std::vector<std::string>{"getConfig 13"});
    EXPECT_FALSE(result.base);
    EXPECT_EQ(result.yaml.find("/etc/shadow"), std::string::npos);
    EXPECT_EQ(result.yaml.find("id_rsa"), std::string::npos);
    EXPECT_EQ(result.yaml.find("win.ini"), std::string::npos);
    // Safe mode keeps the profile's time sync away from the system clock.
    EXPECT_NE(result.yaml.find("\nntp:\n  enable: true\n  write-to-system: false\n  server: \"time.example\"\n"),
              std::string::npos);
    expectGolden("script", portable(result));
}

TEST_F(ScriptedBuild, ScriptFailuresAndMissingScripts)
{
    SetupState state;
    state.profileId = 14;
    state.extendType = ExtendType::script;
    state.script = Script{};

    // A missing script builds the profile as a standard one, over its base.
    base.digest = "d";
    // scriptText is still empty at this point, so the script extension is passed over and the
    // result has a base.
    EXPECT_TRUE(build(fixturePatch(), state).base);

    scriptText = "main";
    // Only this first call yields the evaluator to restore. The later calls would return the
    // test's own lambdas, so their results are ignored.
    const ScriptEvaluator previous =
        setScriptEvaluator([](std::string, std::string) -> QCoro::Task<std::string> { co_return "[1, 2]"; });
    // Valid JSON is not enough: the evaluator returns a list, and the build refuses it because the
    // top level must be a map.
    try {
        build(fixturePatch(), state);
        ADD_FAILURE() << "a list is no configuration";
    } catch (const MessageException &error) {
        EXPECT_STREQ(error.what(), "script did not return a configuration object");
    }
    setScriptEvaluator([](std::string, std::string) -> QCoro::Task<std::string> {
        // One level past the limit is the smallest nesting that has to be refused.
        co_return nestedScriptOutput(scriptOutputDepthLimit + 1);
    });
    try {
        build(fixturePatch(), state);
        ADD_FAILURE() << "the configuration nests too deeply";
    } catch (const MessageException &error) {
        EXPECT_EQ(std::string(error.what()),
                  "script returned a configuration nested deeper than " + std::to_string(scriptOutputDepthLimit) + " levels");
    }
    setScriptEvaluator([](std::string, std::string) -> QCoro::Task<std::string> {
        throw std::runtime_error("Script timed out");
        // This is not reached, but without a co_return the lambda would be no coroutine. As one,
        // it stores the exception in its task instead of throwing at the call.
        co_return "";
    });
    try {
        build(fixturePatch(), state);
        ADD_FAILURE() << "the evaluation failed";
    } catch (const MessageException &error) {
        // The runtime_error arrives as a MessageException with its text unchanged.
        EXPECT_STREQ(error.what(), "Script timed out");
    }
    setScriptEvaluator(previous);
}

// Script output nests at most scriptOutputDepthLimit levels. At the limit the
// whole assembly (copies of the DNS section included) runs on a 1 MiB stack
// and the text reads back; one level more is refused where the text is read.
TEST(ScriptOutput, NestingIsLimitedWhereTheTextIsRead)
{
    std::string yaml, refusal;
    // Only the assembly and the refusal run on the small stack. Their results leave through the
    // two strings, and YAML::Load, which has to go through the same nesting, runs outside.
    testing_support::runWithStack(testing_support::windowsThreadStack, [&] {
        MakeRealProfileState state;
        state.profilesPath = "/p";
        state.profileId = 1;
        state.rawConfig = configFromScriptOutput(nestedScriptOutput(scriptOutputDepthLimit));
        yaml = makeRealProfile(std::move(state)).yaml;
        try {
            configFromScriptOutput(nestedScriptOutput(scriptOutputDepthLimit + 1));
        } catch (const MessageException &error) {
            refusal = error.what();
        }
    });
    EXPECT_EQ(refusal, "script returned a configuration nested deeper than " + std::to_string(scriptOutputDepthLimit)
                           + " levels");
    YAML::Node node = YAML::Load(yaml)["dns"]["deep"];
    // The top map is level 1, dns level 2 and deep level 3, so limit - 3 steps reach the innermost
    // map. With a limit of 5 the loop moves twice, to level 5, whose "a" is the number.
    for (std::size_t level = 3; level < scriptOutputDepthLimit; ++level)
        node.reset(node["a"]); // (assigning would overwrite the node, not move along)
    EXPECT_EQ(node["a"].as<int>(), 1);
}

TEST_F(ScriptedBuild, EffectivePatchHonoursSafeModeAndAuthorization)
{
    PatchClashConfig patch = fixturePatch();
    safeMode = true;
    PatchClashConfig effective = builder().effectivePatchConfig(patch);
    // Safe mode turns off the tunnel and closes the controller although authorization is granted,
    // and the secret passes through unchanged.
    EXPECT_FALSE(effective.tun.enable);
    EXPECT_EQ(effective.externalController, ExternalControllerStatus::close);
    EXPECT_EQ(effective.secret, "fixture-secret");

    safeMode = false;
    authorization = TunAuthorizationState::unauthorized;
    // Two conditions change together here: authorization is missing and the secret is empty. The
    // tunnel ends up off and the controller closed.
    patch.secret.clear();
    effective = builder().effectivePatchConfig(patch);
    EXPECT_FALSE(effective.tun.enable);
    EXPECT_EQ(effective.externalController, ExternalControllerStatus::close);

    // The patch still has its tunnel enabled, because the earlier calls changed only the copies
    // they returned. With authorization and a secret both settings now survive.
    authorization = TunAuthorizationState::authorized;
    patch.secret = "s";
    effective = builder().effectivePatchConfig(patch);
    EXPECT_TRUE(effective.tun.enable);
    EXPECT_EQ(effective.externalController, ExternalControllerStatus::open);
}

} // namespace
