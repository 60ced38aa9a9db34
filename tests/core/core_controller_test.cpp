#include "core/core_controller.h"

#include "common/age_secret_key_required.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "l10n/app_localizations.h"
#include "l10n/error_texts.h"
#include "l10n/locale_value.h"
#include "stand_in_core.h"
#include "support/support.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// Runs a task that should fail and returns its CoreMethodException; exceptions of other types pass
// through to the test. If the task succeeds, the test is marked as failed but goes on with a
// "none" error, so the caller's own checks fail as well.
template <typename T>
CoreMethodException failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const CoreMethodException &error) {
        return error;
    }
    ADD_FAILURE() << "the operation did not fail";
    return CoreMethodException("none", "none");
}

// The method layer straight over an RPC client.
class RpcCoreHandler : public CoreHandlerInterface {
public:
    explicit RpcCoreHandler(CoreRpcClient &client) : _client(client) {}
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, Json arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultType type) override
    {
        // The client's task is returned as it is, so its result, errors and timing reach the
        // controller unchanged.
        return _client.invoke(method, std::move(arguments), timeout, type);
    }

private:
    // Not owned: the client must outlive the handler.
    CoreRpcClient &_client;
};

// A method layer whose calls all time out.
class SilentHandler : public CoreHandlerInterface {
public:
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, Json arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultType) override
    {
        // Both lists grow together, so calls[i] and limits[i] belong to the same call.
        calls.push_back(method);
        limits.push_back(timeout);
        co_return reply;
    }
    // Empty by default, which the controller takes as no answer. Once set, it is the reply to
    // every method, whichever is called.
    std::optional<Json> reply;
    std::vector<CoreMethod> calls;
    std::vector<std::optional<std::chrono::milliseconds>> limits;
};

// A provider with two traps: a count with a fraction, and a lower-case "total" beside the "Total"
// that counts.
Json providerJson()
{
    return Json::parse(R"({"name":"sub","type":"Proxy","path":null,"count":12.9,"vehicle-type":"HTTP",
                           "update-at":"2026-12-14T16:02:11Z","subscription-info":{"Total":1024,"total":7}})");
}

class CoreControllerTest : public core_testing::StandInCoreTest {
protected:
    void SetUp() override
    {
        StandInCoreTest::SetUp();
        setAppPathFoldersForTesting(QDir(homePath()).filePath(QStringLiteral("home")), homePath());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the folder override is gone before the base
        // fixture shuts down.
        setAppPathFoldersForTesting({}, {});
        StandInCoreTest::TearDown();
    }
};

TEST_F(CoreControllerTest, EveryOperationReturnsItsTypedResult)
{
    makeClient();
    // Several answers are deliberately uneven: numbers with fractions, list entries of the wrong
    // type, absent fields and the core's own key "rule". The checks below show what the controller
    // converts, drops, fills in or renames.
    startCore({{"methods",
                {{"initClash", {{"result", true}}},
                 {"getIsInit", {{"result", true}}},
                 {"setupConfig", {{"result", ""}}},
                 {"updateConfig", {{"result", "bad port"}}},
                 {"validateConfig", {{"result", ""}}},
                 {"getConfig", {{"result", {{"mode", "rule"}, {"rule", {"MATCH,DIRECT"}}}}}},
                 {"getProfileBase",
                  {{"result", {{"config", {{"rule", {"x"}}, {"port", 1}}}, {"digest", "d"}, {"match-rules", {"MATCH,A"}}, {"proxies", 3}}}}},
                 {"compileRuleSet", {{"result", {{"behavior", "domain"}, {"format", "mrs"}}}}},
                 {"decodeShareLinks", {{"result", {{{{"name", "a"}}, 5}, "junk"}}}},
                 {"getProxies",
                  {{"result", {{"proxies", {{"GLOBAL", {{"name", "GLOBAL"}, {"type", "Selector"}}}}}, {"all", {"GLOBAL"}}}}}},
                 {"changeProxy", {{"result", {{"changed", true}}}}},
                 {"getTraffic", {{"result", {{"up", 10}, {"down", 20.7}}}}},
                 {"getTotalTraffic", {{"result", {{"up", 1}}}}},
                 {"asyncTestDelay", {{"result", {{"name", "p"}, {"url", "u"}, {"value", 88}}}}},
                 {"outboundIp", {{"result", {{"url", "u"}, {"body", "1.2.3.4"}, {"chains", {"p"}}}}}},
                 {"getExternalProviders", {{"result", Json::array({providerJson(), 7})}}},
                 {"getExternalProvider", {{"result", providerJson()}}},
                 {"startListener", {{"result", true}}},
                 {"stopListener", {{"result", false}}},
                 {"clearEffect", {{"result", ""}}},
                 {"watchRoute", {{"result", {{"core-epoch", 2}, {"picks-version", 5}, {"picks", {{"g", "p"}}}}}}}}}});
    RpcCoreHandler handler(*_client);
    // The loader makes up the file contents from the name, so init can write the geo files without
    // the packaged ones.
    CoreController controller(handler, [](const QString &name) { return QByteArray("geo:") + name.toUtf8(); });

    EXPECT_TRUE(runTask(controller.init(10)));
    const QString home = QDir(homePath()).filePath(QStringLiteral("home"));
    EXPECT_TRUE(QFile::exists(QDir(home).filePath(QStringLiteral("ASN.mmdb"))));
    EXPECT_TRUE(runTask(controller.isInit()));
    EXPECT_EQ(runTask(controller.setupConfig(SetupParams {.selectedMap = {}, .testUrl = "t", .base = SetupBase {"p", "o"}})), "");
    // The core's objection to a configuration is an ordinary return value; exceptions are kept for
    // calls that fail.
    EXPECT_EQ(runTask(controller.updateConfig(Json {{"mixed-port", 7890}})), "bad port");
    EXPECT_EQ(runTask(controller.validateConfig(QStringLiteral("/x.yaml"))), "");
    // The core's key "rule" reaches the app as "rules".
    EXPECT_EQ(runTask(controller.getConfig(4)), Json::parse(R"({"mode":"rule","rules":["MATCH,DIRECT"]})"));
    const auto [base, basePath] = runTask(controller.getProfileBase(4));
    // Here "rule" is taken out altogether: {"rule":["x"],"port":1} leaves {"port":1}.
    EXPECT_EQ(base.config, Json::parse(R"({"port":1})"));
    EXPECT_EQ(base.proxies, 3);
    EXPECT_TRUE(basePath.endsWith(QStringLiteral("profiles/4.yaml")));
    EXPECT_EQ(runTask(controller.compileRuleSet("n", "")),
              std::make_pair(RuleProviderBehavior::domain, RuleProviderFormat::mrs));
    const auto links = runTask(controller.decodeShareLinks({"vless://1", "bad"}));
    ASSERT_EQ(links.size(), 2u);
    // The first link's list holds an object and the number 5, of which the object stays. "junk" is
    // no list and becomes an empty entry, so the results still line up with the links by position.
    EXPECT_EQ(links[0], std::vector<Json> {Json({{"name", "a"}})});
    EXPECT_TRUE(links[1].empty());
    EXPECT_EQ(runTask(controller.getProxies()).all, std::vector<std::string> {"GLOBAL"});
    const std::vector<Group> groups = runTask(controller.getProxiesGroups("t", {}, {}, ProxiesSortType::none));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "GLOBAL");
    EXPECT_EQ(runTask(controller.changeProxy({"g", "p"})), (ChangeProxyResult {"", true}));
    EXPECT_EQ(runTask(controller.getTraffic(true)), (Traffic {10, 20.7})); // amounts as sent
    // The reply has no "down", which reads as 0.
    EXPECT_EQ(runTask(controller.getTotalTraffic(false)), (Traffic {1, 0}));
    controller.resetTraffic();
    EXPECT_EQ(runTask(controller.getDelay("u", "p")), (Delay {"p", "u", 88}));
    EXPECT_EQ(runTask(controller.outboundIp(OutboundIpParams {"p", {"u"}, 6000}))->body, "1.2.3.4");
    runTask(controller.closeConnections());
    runTask(controller.resetConnections());
    const std::vector<ExternalProvider> providers = runTask(controller.getExternalProviders());
    // The reply also holds the number 7. An entry that is no object is skipped, whereas an object
    // with a bad field fails the whole list, as a later test shows.
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, "sub");
    // 12.9 is cut, not rounded.
    EXPECT_EQ(providers[0].count, 12);
    // 1024 comes from "Total"; the lower-case "total" of 7 is ignored, and figures the core left
    // out are 0.
    EXPECT_EQ(providers[0].subscriptionInfo, (SubscriptionInfo {0, 0, 1024, 0}));
    EXPECT_EQ(runTask(controller.getExternalProvider("sub")), providers[0]);
    EXPECT_TRUE(runTask(controller.startListener()));
    EXPECT_FALSE(runTask(controller.stopListener()));
    EXPECT_EQ(runTask(controller.clearEffect(4)), "");
    EXPECT_EQ(runTask(controller.watchRoute(true))->picksVersion, 5);

    // What travelled to the core.
    std::map<std::string, Json> sent;
    // One frame for each of the 25 controller calls above. getProxies is among them twice, since
    // getProxiesGroups sends it too; the map keeps the later frame of a method.
    ASSERT_TRUE(waitForReceived(25));
    for (const Json &frame : received())
        sent[frame["method"].get<std::string>()] = frame["arguments"];
    EXPECT_EQ(sent["initClash"], Json({{"home-dir", home.toStdString()}, {"version", 10}}));
    EXPECT_EQ(sent["setupConfig"], Json::parse(R"({"selected-map":{},"test-url":"t","skip-cert-verify":false,
                                                   "base":{"path":"p","overlay":"o"}})"));
    // The caller gave no limit; the controller adds the 8000 ms for the core's own test, which is
    // shorter than the 30 s it waits for the reply.
    EXPECT_EQ(sent["asyncTestDelay"], Json::parse(R"({"proxy-name":"p","timeout":8000,"test-url":"u"})"));
    EXPECT_EQ(sent["outboundIp"], Json::parse(R"({"proxy-name":"p","urls":["u"],"timeout":6000})"));
    EXPECT_EQ(sent["changeProxy"], Json::parse(R"({"group-name":"g","proxy-name":"p"})"));
    EXPECT_EQ(sent["clearEffect"], Json(4));
    EXPECT_EQ(sent["compileRuleSet"], Json::parse(R"({"name":"n","url":""})"));
    // A method without arguments travels with null.
    EXPECT_EQ(sent["resetTraffic"], Json());
    EXPECT_EQ(sent["watchRoute"], Json(true));
}

// The stand-in core that the try-it command and the product's end-to-end
// tests start answers every method the app sends, as a working core would:
// no operation meets a missing answer (the app logs those as failures).
TEST_F(CoreControllerTest, WorkingStandInAnswersEveryMethodTheAppSends)
{
    makeClient();
    startCore({{"working", true}});
    RpcCoreHandler handler(*_client);
    CoreController controller(handler, [](const QString &) { return QByteArray("geo"); });

    EXPECT_FALSE(runTask(controller.isInit()));
    EXPECT_TRUE(runTask(controller.init(10)));
    EXPECT_TRUE(runTask(controller.isInit()));
    // The calls run in the order listed, because a braced list is evaluated from left to right. An
    // empty message means that the core accepted the request.
    for (auto [message, method] : {
             std::make_pair(runTask(controller.setupConfig({})), "setupConfig"),
             std::make_pair(runTask(controller.updateConfig(Json::object())), "updateConfig"),
             std::make_pair(runTask(controller.validateConfig(QStringLiteral("/p"))), "validateConfig"),
             std::make_pair(runTask(controller.clearEffect(4)), "clearEffect"),
         })
        EXPECT_EQ(message, "") << method;
    EXPECT_EQ(failureOf(controller.decryptConfig(QStringLiteral("/p"), "k")).code(), "unsupported");
    EXPECT_TRUE(runTask(controller.convertProxies(QStringLiteral("/p"))).empty());
    EXPECT_EQ(runTask(controller.getConfig(4)), Json::parse(R"({"rules":null})"));
    EXPECT_EQ(runTask(controller.getProfileBase(4)).first.proxies, 0);
    EXPECT_EQ(runTask(controller.compileRuleSet("ads.yaml", "")),
              std::make_pair(RuleProviderBehavior::classical, RuleProviderFormat::yaml));
    EXPECT_EQ(runTask(controller.decodeShareLinks({"ss://a", "ss://b"})).size(), 2u);
    EXPECT_TRUE(runTask(controller.getProxiesGroups("t", {}, {}, ProxiesSortType::none)).empty());
    EXPECT_FALSE(runTask(controller.changeProxy({"g", "p"})).changed);
    EXPECT_EQ(runTask(controller.getTraffic(true)), Traffic {});
    EXPECT_EQ(runTask(controller.getTotalTraffic(true)), Traffic {});
    controller.resetTraffic();
    // A delay of -1 is still an answer, unlike the missing value that a silent core gives.
    EXPECT_EQ(runTask(controller.getDelay("u", "p")), (Delay {"p", "u", -1}));
    EXPECT_TRUE(runTask(controller.outboundIp(OutboundIpParams {"p", {"u"}, 6000})).has_value());
    runTask(controller.closeConnections());
    runTask(controller.resetConnections());
    EXPECT_TRUE(runTask(controller.getExternalProviders()).empty());
    EXPECT_EQ(runTask(controller.getExternalProvider("sub")), std::nullopt);
    EXPECT_TRUE(runTask(controller.startListener()));
    EXPECT_TRUE(runTask(controller.stopListener()));
    EXPECT_TRUE(runTask(controller.watchRoute(true)).has_value());
}

TEST_F(CoreControllerTest, InitCopiesGeoDataOnlyOnce)
{
    SilentHandler handler;
    int loads = 0;
    CoreController controller(handler, [&](const QString &name) {
        ++loads;
        return name.toUtf8();
    });
    // The silent core makes init return false, yet the geo files have been written by then, so the
    // second init finds them and loads nothing.
    EXPECT_FALSE(runTask(controller.init(10)));
    // One load for each geo database.
    EXPECT_EQ(loads, 4);
    EXPECT_FALSE(runTask(controller.init(10)));
    EXPECT_EQ(loads, 4);

    CoreController failing(handler, [](const QString &) -> QByteArray { throw std::runtime_error("no asset"); });
    // With one file gone, init has to copy again and so reaches the loader that throws.
    QFile::remove(QDir(QDir(homePath()).filePath(QStringLiteral("home"))).filePath(QStringLiteral("GEOSITE.dat")));
    EXPECT_THROW(runTask(failing.init(10)), std::runtime_error);
    // The 2 calls are those of the earlier inits. The copy comes before the call, so a core is
    // never asked to start without its geo files.
    EXPECT_EQ(handler.calls.size(), 2u) << "a failed geo copy sends nothing";
}

TEST_F(CoreControllerTest, MissingResultsHaveTheirReadings)
{
    SilentHandler handler;
    CoreController controller(handler, [](const QString &) { return QByteArray(); });
    // Queries read silence as a neutral value: false, zero traffic, an empty list or no value at
    // all.
    EXPECT_FALSE(runTask(controller.isInit()));
    EXPECT_FALSE(runTask(controller.startListener()));
    EXPECT_FALSE(runTask(controller.stopListener()));
    EXPECT_EQ(runTask(controller.getTraffic(true)), Traffic {});
    EXPECT_EQ(runTask(controller.getTotalTraffic(true)), Traffic {});
    EXPECT_EQ(runTask(controller.getProxies()), ProxiesData {});
    EXPECT_TRUE(runTask(controller.getProxiesGroups("u", {}, {}, ProxiesSortType::name)).empty());
    EXPECT_EQ(runTask(controller.getDelay("u", "p")), std::nullopt);
    EXPECT_EQ(runTask(controller.outboundIp(OutboundIpParams {"p", {}, 6000})), std::nullopt);
    EXPECT_EQ(runTask(controller.watchRoute(true)), std::nullopt);
    EXPECT_EQ(runTask(controller.getExternalProvider("a")), std::nullopt);
    EXPECT_TRUE(runTask(controller.getExternalProviders()).empty());
    EXPECT_TRUE(runTask(controller.convertProxies(QStringLiteral("/p"))).empty());

    // These operations must not pass silence off as a result, since for several of them an empty
    // message means success. They fail with an error that names the method.
    for (auto [error, method] : {
             std::make_pair(failureOf(controller.setupConfig({})), "setupConfig"),
             std::make_pair(failureOf(controller.updateConfig(Json::object())), "updateConfig"),
             std::make_pair(failureOf(controller.validateConfig(QStringLiteral("/p"))), "validateConfig"),
             std::make_pair(failureOf(controller.decryptConfig(QStringLiteral("/p"), "k")), "decryptConfig"),
             std::make_pair(failureOf(controller.clearEffect(1)), "clearEffect"),
             std::make_pair(failureOf(controller.changeProxy({})), "changeProxy"),
             std::make_pair(failureOf(controller.compileRuleSet("n", "u")), "compileRuleSet"),
             std::make_pair(failureOf(controller.decodeShareLinks({"a"})), "decodeShareLinks"),
         }) {
        EXPECT_EQ(error.code(), "no_response") << method;
        EXPECT_EQ(error.message(), std::string("Core did not answer ") + method);
    }
    // The two configuration reads have an error of their own for a missing result instead of
    // "no_response".
    EXPECT_EQ(failureOf(controller.getConfig(1)).code(), "empty_result");
    EXPECT_EQ(failureOf(controller.getProfileBase(1)).message(), "Core returned an empty profile base");

    // Limits: 30 s for a delay test, twice the probe's limit plus 5 s for an address probe.
    handler.calls.clear();
    handler.limits.clear();
    runTask(controller.getDelay("u", "p"));
    // The probe's limit is 6000 ms, so the call may take 2 × 6 s + 5 s = 17 s.
    runTask(controller.outboundIp(OutboundIpParams {"p", {}, 6000}));
    EXPECT_EQ(handler.limits, (std::vector<std::optional<std::chrono::milliseconds>> {30s, 17s}));

    // No links, no call; a reply of another length counts as no answer.
    handler.calls.clear();
    EXPECT_TRUE(runTask(controller.decodeShareLinks({})).empty());
    EXPECT_TRUE(handler.calls.empty());
    // Two lists for three links cannot be matched up by position, so none of them is used.
    handler.reply = Json::array({Json::array(), Json::array()});
    EXPECT_EQ(failureOf(controller.decodeShareLinks({"a", "b", "c"})).code(), "no_response");

    // An unknown format, a behavior of the wrong type and a missing behavior: each is a bad reply,
    // and no default is put in its place.
    for (const char *reply : {R"({"behavior":"domain","format":"json"})", R"({"behavior":7,"format":"mrs"})",
                              R"({"format":"text"})"}) {
        handler.reply = Json::parse(reply);
        EXPECT_EQ(failureOf(controller.compileRuleSet("n", "u")).code(), CoreErrorCode::unexpectedResult) << reply;
    }
    // Traffic figures that do not read are a bad reply, as for every other record.
    handler.reply = Json::parse(R"({"up":"x"})");
    EXPECT_EQ(failureOf(controller.getTraffic(true)).code(), CoreErrorCode::unexpectedResult);
    handler.reply = Json::parse(R"({"up":"x"})");
    EXPECT_EQ(failureOf(controller.getTotalTraffic(true)).message(),
              "Core answered getTotalTraffic with an unexpected result");
    // "rules" is not the core's key, so its value of 1 is dropped. The result has a "rules" entry
    // even so, null when the core sent no "rule".
    handler.reply = Json::object({{"rules", 1}});
    EXPECT_EQ(runTask(controller.getConfig(1)), Json::parse(R"({"rules":null})")) << "a map without \"rule\"";
}

TEST_F(CoreControllerTest, ProxiesGroupsAreBuiltFromTheCoresReport)
{
    SilentHandler handler;
    // Pick lists its members as b, a, so sorting by name gives a different order from the reported
    // one. Of the three names in the outer "all", only Pick is a group.
    handler.reply = Json::parse(R"({"proxies":{"Pick":{"name":"Pick","type":"Selector","all":["b","a"],"now":"b"},
                                              "a":{"name":"a","type":"Shadowsocks"},"b":{"name":"b","type":"Trojan"}},
                                   "all":["a","Pick","b"]})");
    CoreController controller(handler, [](const QString &) { return QByteArray(); });
    const std::vector<Group> groups = runTask(controller.getProxiesGroups("u", {}, {}, ProxiesSortType::name));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "Pick");
    ASSERT_EQ(groups[0].all.size(), 2u);
    EXPECT_EQ(groups[0].all[0].name, "a") << "members sorted by name";
    // One getProxies call is enough; grouping and sorting happen on the app's side.
    EXPECT_EQ(handler.calls, std::vector<CoreMethod> {CoreMethod::getProxies});

    // A group that cannot be read is a bad reply, not a lost core.
    handler.reply = Json::parse(R"({"proxies":{"Pick":{"type":"Selector","all":"b"}},"all":["Pick"]})");
    // Here "all" is a string where a list of member names belongs.
    const auto error = failureOf(controller.getProxiesGroups("u", {}, {}, ProxiesSortType::name));
    EXPECT_EQ(error.code(), CoreErrorCode::unexpectedResult);
    EXPECT_EQ(error.message(), "Core answered getProxies with an unexpected result");
}

TEST_F(CoreControllerTest, ProvidersAreReadAsRecords)
{
    // What one provider object reads as: the subscription figures come from
    // the core's capitalised keys only.
    const auto read = [](const std::function<void(Json &)> &change) {
        // Every read starts from a fresh provider, so one change cannot leak into the next check.
        Json json = providerJson();
        change(json);
        return ExternalProvider::fromJson(json);
    };
    EXPECT_EQ(read([](Json &) {}).updateAt, *DateTime::parse("2026-12-14T16:02:11Z"));
    // Null counts as no subscription, while a value of another wrong type fails the record, as the
    // cases below show.
    EXPECT_EQ(read([](Json &j) { j["subscription-info"] = nullptr; }).subscriptionInfo, std::nullopt);
    // The whole object is replaced: 1.5 is cut to 1, and the missing download and total figures
    // read as 0.
    EXPECT_EQ(read([](Json &j) { j["subscription-info"] = {{"Upload", 1.5}, {"Expire", 9}}; }).subscriptionInfo,
              (SubscriptionInfo {1, 0, 0, 9}));
    EXPECT_EQ(read([](Json &j) { j["path"] = "/p"; }).path, "/p");
    // Each change spoils one field of an otherwise readable provider, so the exception can only
    // come from that field.
    for (const auto &[what, change] : std::vector<std::pair<const char *, std::function<void(Json &)>>> {
             {"no count", [](Json &j) { j.erase("count"); }},
             {"no update-at", [](Json &j) { j.erase("update-at"); }},
             {"an update-at that is no date", [](Json &j) { j["update-at"] = "yesterday"; }},
             {"figures that are no object", [](Json &j) { j["subscription-info"] = "1024"; }},
             {"a figure that is no number", [](Json &j) { j["subscription-info"] = {{"Total", "1024"}}; }},
             {"no vehicle-type", [](Json &j) { j.erase("vehicle-type"); }},
         })
        EXPECT_THROW(read(change), JsonReadError) << what;

    // One provider that does not read fails the list; the error does not
    // quote the core's value.
    SilentHandler handler;
    CoreController controller(handler, [](const QString &) { return QByteArray(); });
    Json bad = providerJson();
    bad["update-at"] = "s3cret";
    // The readable provider comes first, so the test shows that it is not returned on its own when
    // the second one fails.
    handler.reply = Json::array({providerJson(), bad});
    const CoreMethodException error = failureOf(controller.getExternalProviders());
    EXPECT_EQ(error.code(), CoreErrorCode::unexpectedResult);
    EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("s3cret")));
    // The message names the field, which is enough to find the fault without showing its value.
    EXPECT_THAT(error.what(), HasSubstr("update-at"));
    handler.reply = bad;
    EXPECT_EQ(failureOf(controller.getExternalProvider("sub")).code(), CoreErrorCode::unexpectedResult);
}

TEST_F(CoreControllerTest, ValidateProfileDecryptsAndTurnsShareLinksIntoAProxyList)
{
    makeClient();
    // validateConfig has two answers, used in turn: the first rejects the decrypted share links,
    // the second accepts the proxy list made from them.
    startCore({{"methods",
                {{"decryptConfig", {{"result", "vless://a\nvless://b\n"}}},
                 {"validateConfig", Json::array({{{"result", "not a configuration"}}, {{"result", ""}}})},
                 {"convertProxies",
                  {{"result", {{{"name", "a"}, {"type", "vless"}}, "junk", {{"name", "b"}, {"type", "vless"}}}}}}}}});
    RpcCoreHandler handler(*_client);
    CoreController controller(handler);
    const QString path = QDir(homePath()).filePath(QStringLiteral("7.yaml"));
    FileExt::safeWriteAsString(path, "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n");

    // An encrypted file without a key is refused before anything is sent, so the caller can ask
    // for the key and try again.
    EXPECT_THROW(runTask(controller.validateProfile(path, "")), AgeSecretKeyRequiredException);
    EXPECT_EQ(_client->pendingCount(), 0u);
    // Four calls lie behind this empty message: decrypt, validate, which fails, convert the links
    // to proxies, and validate the rewritten file.
    EXPECT_EQ(runTask(controller.validateProfile(path, "AGE-SECRET-KEY-1QQ")), "");

    ASSERT_TRUE(waitForReceived(4));
    std::vector<std::string> methods;
    for (const Json &frame : received())
        methods.push_back(frame["method"].get<std::string>());
    EXPECT_EQ(methods, (std::vector<std::string> {"decryptConfig", "validateConfig", "convertProxies", "validateConfig"}))
        << "the key-less attempt sent nothing";
    EXPECT_EQ(received()[0]["arguments"],
              Json({{"path", path.toStdString()}, {"age-secret-key", "AGE-SECRET-KEY-1QQ"}}));
    // The result lies under the same path: the profile itself now holds the proxy list in place of
    // the encrypted text.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // Searching backwards from position 0 can match only there, so this means "starts with".
    EXPECT_EQ(text.rfind("proxies:", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("name: \"a\""));
    EXPECT_THAT(text, HasSubstr("name: \"b\""));
    // The string between the two proxy objects is left out of the written list.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("junk")));
}


// validateConfig rejects the file; convertProxies fails or yields no proxy.
class RejectingHandler : public CoreHandlerInterface {
public:
    explicit RejectingHandler(std::optional<Json> proxies) : _proxies(std::move(proxies)) {}
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                                  CoreResultType) override
    {
        if (method == CoreMethod::validateConfig)
            co_return Json("not a configuration");
        // An empty _proxies stands for a conversion that fails; otherwise its value is the reply.
        if (!_proxies)
            throw CoreMethodException("parse_error", "no proxies");
        co_return std::optional<Json>(_proxies);
    }

private:
    std::optional<Json> _proxies;
};

TEST_F(CoreControllerTest, ValidateProfileKeepsTheFirstMessageWhenNoProxiesComeOut)
{
    const QString path = QDir(homePath()).filePath(QStringLiteral("8.yaml"));
    // In the first round the conversion throws; in the second it answers with a list that holds no
    // proxy object. Either way the caller gets the message of the first validation.
    for (const std::optional<Json> &proxies : {std::optional<Json>(), std::optional<Json>(Json::array({"junk"}))}) {
        FileExt::safeWriteAsString(path, "mode: rule\n");
        RejectingHandler handler(proxies);
        CoreController controller(handler);
        EXPECT_EQ(runTask(controller.validateProfile(path, "")), "not a configuration");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("mode: rule\n")) << "the file is left alone";
    }
}

TEST_F(CoreControllerTest, SetupConfigRunsThePreloadBesideTheCall)
{
    makeClient();
    // The delay of 100 ms keeps the call open long enough for the preload to see it pending.
    startCore({{"methods", {{"setupConfig", {{"result", "core says no"}, {"delayMs", 100}}}}}});
    RpcCoreHandler handler(*_client);
    CoreController controller(handler);
    size_t callsUnderWay = 0;
    auto preload = [&]() -> QCoro::Task<void> {
        // Counted when the preload starts: 1 means that setupConfig is on its way and unanswered,
        // while a preload run before the call would see 0.
        callsUnderWay = _client->pendingCount();
        co_return;
    };
    EXPECT_EQ(runTask(controller.setupConfig({}, preload)), "core says no");
    EXPECT_EQ(callsUnderWay, 1u) << "the preload starts while the call waits for its reply";
    EXPECT_THROW(runTask(controller.setupConfig({}, []() -> QCoro::Task<void> {
                     throw std::runtime_error("preload failed");
                     // Never reached, but it makes the lambda a coroutine, so the error comes out
                     // of the awaited task and not out of the call.
                     co_return;
                 })),
                 std::runtime_error);
}

// A method layer whose setupConfig fails with "core refused" or answers "".
class SetupHandler : public CoreHandlerInterface {
public:
    explicit SetupHandler(bool fails) : _fails(fails) {}
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod, Json, std::optional<std::chrono::milliseconds>,
                                                  CoreResultType) override
    {
        if (_fails)
            throw CoreMethodException("transport_error", "core refused");
        co_return Json("");
    }

private:
    bool _fails;
};

// When the call or the preload fails, the set-up fails with both outcomes:
// the core's message when its call went through, and each error; the user
// reads the text of the one that failed, or the failure's text when both did.
TEST_F(CoreControllerTest, SetupConfigFailsWithBothOutcomesWhenEitherFails)
{
    // Loaded first, because the user-facing texts below are taken from the current localizations.
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    struct Case {
        bool callFails, preloadFails;
        std::vector<std::string> errors; // the texts the failure carries, call's first
        // Empty when the call itself failed; "" when the core accepted the set-up and only the
        // preload went wrong.
        std::optional<std::string> message;
        std::string text, shown;
    };
    // The full error text carries the code and a closing null, whereas the user is shown just
    // "core refused" when the call alone failed.
    const std::string refused = "CoreMethodException(transport_error, core refused, null)";
    for (const Case &c : std::vector<Case>{
             {false, false, {}, "", "", ""},
             {true, false, {refused}, std::nullopt, "setupConfig failed: " + refused, "core refused"},
             {false, true, {"preload broke"}, "", "preload failed: preload broke", "preload broke"},
             {true, true, {refused, "preload broke"}, std::nullopt,
              "setupConfig failed: " + refused + "; preload failed: preload broke",
              "setupConfig failed: " + refused + "; preload failed: preload broke"}}) {
        // A trace of "10" means that the call fails and the preload does not.
        SCOPED_TRACE(std::to_string(c.callFails) + std::to_string(c.preloadFails));
        SetupHandler handler(c.callFails);
        CoreController controller(handler);
        bool preloaded = false;
        const bool preloadFails = c.preloadFails;
        auto preload = [&preloaded, preloadFails]() -> QCoro::Task<void> {
            preloaded = true;
            if (preloadFails)
                throw std::runtime_error("preload broke");
            co_return;
        };
        std::vector<std::string> seen;
        std::optional<std::string> message;
        std::string text, shown;
        try {
            // In the first case this returns "" and the handler below is skipped, so all collected
            // texts stay empty, as that row expects. In the others it throws, and a missing
            // exception would show in those comparisons.
            EXPECT_EQ(runTask(controller.setupConfig({}, preload)), "");
        } catch (const SetupConfigFailure &failure) {
            text = failure.what();
            message = failure.message();
            // std::current_exception() gives the failure only while it is being handled, so the
            // text is built inside the handler.
            shown = userFacingErrorMessage(std::current_exception(), currentAppLocalizations()).toStdString();
            // The call's error comes first, as in the expected lists; the pointer is null for a
            // part that succeeded.
            for (const std::exception_ptr &error : {failure.callError(), failure.preloadError()}) {
                if (!error)
                    continue;
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    seen.push_back(e.what());
                }
            }
        }
        // The preload runs in all four cases, even when the call fails.
        EXPECT_TRUE(preloaded);
        EXPECT_EQ(seen, c.errors);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(shown, c.shown);
        // Without a failure no message was read and the variable is still empty, so it is compared
        // only in the failing cases.
        if (!c.errors.empty()) {
            EXPECT_EQ(message, c.message);
        }
    }
}

} // namespace

TEST(CoreFailureLogLevel, IsDebugOnlyForTimeoutsAndUnreachableCores)
{
    // In these cases the TimeoutError type and the two transport codes lower the level to debug.
    // The code "no_response" stays a warning, although it also stands for a missing answer, and so
    // does an error of an unrelated type.
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(TimeoutError("t"))), LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(CoreMethodException("transport_error", "m"))), LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(CoreMethodException("transport_disconnected", "m"))),
              LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(CoreMethodException("no_response", "m"))), LogLevel::warning);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(std::runtime_error("x"))), LogLevel::warning);
}
