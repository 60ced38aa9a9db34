/*
 * Checks how VelnorConfig fetches its remote document. Locations are tried in order, followed by
 * the backup locations of the document already held, until one yields a readable document with API
 * addresses. That document is kept in memory and in the preferences; if none is found, the cached
 * one stays. Each test calls start() first, because the locations are built from the running
 * backend's address, and stores any cached document before config(), which loads it through
 * init().
 */
#include "account_fixture.h"
#include "stand_in_backend.h"

#include "velnor/config/velnor_config.h"

#include "support/fixtures.h"

using testing_support::AccountTest;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::StandInBackend;
using namespace std::chrono_literals;

namespace {

// The backend enciphers with these values, and VelnorConfig has to work with matching ones for the
// enciphered documents to be readable.
const Json cipherSettings = Json{{"key", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="},
                                 {"encryptionLabel", "test-keystream-01"},
                                 {"authenticationLabel", "test-auth-tag--01"}};

// Builds one entry for the backend's document table. The "json" key holds the body to serve, where
// "text" elsewhere gives a raw one.
Json document(std::vector<std::string> api, std::vector<std::string> backups = {})
{
    return Json{{"json", Json{{"version", 2}, {"api", api}, {"backup_oss", backups}}}};
}

class RemoteConfigFetch : public AccountTest {
protected:
    void start(Json documents)
    {
        _backend = std::make_unique<StandInBackend>(Json{{"cipher", cipherSettings}, {"documents", std::move(documents)}});
    }
    std::unique_ptr<VelnorConfig> config(QStringList locations)
    {
        // A new object on each call, so it knows only what its settings and the preferences tell
        // it, as after a launch.
        auto config = std::make_unique<VelnorConfig>(testSettings(std::move(locations)), _clock);
        runTask(config->init());
        return config;
    }
    std::vector<std::string> requestedPaths() const
    {
        // In order of arrival and over both of the backend's origins, so a comparison checks the
        // sequence as well as the set.
        std::vector<std::string> paths;
        for (const Json &request : _backend->requests())
            paths.push_back(request["path"].get<std::string>());
        return paths;
    }
    static std::vector<std::string> apiOf(const std::optional<VelnorRemoteConfig> &config)
    {
        // A failed fetch becomes an empty list, so a comparison fails with readable output instead
        // of accessing an empty optional.
        return config ? config->api : std::vector<std::string>{};
    }

    std::unique_ptr<StandInBackend> _backend;
};

TEST_F(RemoteConfigFetch, FirstDocumentWithAddressesWinsAndIsCached)
{
    // The first document is valid but lists no addresses, so it counts as a miss. The third is not
    // among the locations and must not be asked.
    start(Json{{"/one/config.json", document({})},
               {"/two/config.json", document({" https://api-a.example/ ", "https://api-b.example"}, {"https://x/c.json"})},
               {"/three/config.json", document({"https://never.example"})}});
    auto velnor = config({_backend->http(QStringLiteral("/one/config.json")), _backend->http(QStringLiteral("/two/config.json"))});
    const auto fetched = runTask(velnor->fetchRemoteConfig());
    // Blanks around an address are removed here, but the trailing slash stays.
    EXPECT_EQ(apiOf(fetched), (std::vector<std::string>{"https://api-a.example/", "https://api-b.example"}));
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/one/config.json", "/two/config.json"}));
    EXPECT_EQ(velnor->remoteConfig(), fetched);
    EXPECT_EQ(velnor->apiCandidates(), (QStringList{QStringLiteral("https://api-a.example/"), QStringLiteral("https://api-b.example")}));
    // The cache holds the document in its parsed form, as toJson() writes it, not the text as
    // served.
    EXPECT_EQ(parseJson(storedPreferences()["velnor_cached_remote_config"].get<std::string>()), fetched->toJson());
}

TEST_F(RemoteConfigFetch, BackupLocationsOfTheHeldDocumentFollowEachOnce)
{
    start(Json{{"/three/config.json", document({"https://api-c.example"})}});
    const QString one = _backend->http(QStringLiteral("/one/config.json"));
    const QString two = _backend->other(QStringLiteral("/two/config.json"));
    // The document of an earlier run names a built-in location again, then a new one.
    VelnorRemoteConfig cached;
    cached.api = {"https://old.example"};
    // Built-in locations one and two are followed by the backups two and three. Two has already
    // been tried and is left out, which gives the order one, two, three.
    cached.backupOss = {two.toStdString(), _backend->http(QStringLiteral("/three/config.json")).toStdString()};
    storePreference("velnor_cached_remote_config", dumpJson(cached.toJson()));
    _backend->fault("/one/config.json", Json{{"status", 500}, {"message", "down"}});
    _backend->fault("/two/config.json", Json{{"status", 404}, {"noBody", true}});

    auto velnor = config({one, two});
    // The cached document supplies candidates before anything has been fetched.
    ASSERT_EQ(velnor->apiCandidates(), QStringList{QStringLiteral("https://old.example")});
    EXPECT_EQ(apiOf(runTask(velnor->fetchRemoteConfig())), std::vector<std::string>{"https://api-c.example"});
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/one/config.json", "/two/config.json", "/three/config.json"}));
}

TEST_F(RemoteConfigFetch, WithoutAnAnswerTheCachedDocumentStays)
{
    // One body is not JSON at all. The other has a usable address list but a number as its notice,
    // and that is enough to reject the whole document.
    start(Json{{"/one/config.json", Json{{"text", "<html>maintenance</html>"}}},
               {"/two/config.json", Json{{"json", Json{{"api", Json::array({"https://a"})}, {"notice", 5}}}}}});
    const QStringList locations = {_backend->http(QStringLiteral("/one/config.json")),
                                   _backend->http(QStringLiteral("/two/config.json")),
                                   _backend->http(QStringLiteral("/missing/config.json"))};
    // With nothing cached either, the result is empty.
    EXPECT_FALSE(runTask(config(locations)->fetchRemoteConfig()));

    VelnorRemoteConfig cached;
    cached.api = {"https://cached.example"};
    storePreference("velnor_cached_remote_config", dumpJson(cached.toJson()));
    auto velnor = config(locations);
    EXPECT_EQ(apiOf(runTask(velnor->fetchRemoteConfig())), std::vector<std::string>{"https://cached.example"});
    // The failed fetch has left the stored copy as it was.
    EXPECT_EQ(parseJson(storedPreferences()["velnor_cached_remote_config"].get<std::string>()), cached.toJson());
}

TEST_F(RemoteConfigFetch, EncipheredDocumentsInEveryForm)
{
    start(Json::object());
    auto velnor = config({_backend->http(QStringLiteral("/one/config.json")), _backend->http(QStringLiteral("/two/config.json"))});
    // The second location serves a document that the first never replaces.
    _backend->set("/documents/~1two~1config.json", document({"https://second.example"}));
    // The cases cover both Base64 alphabets, each with and without padding; the last also puts
    // blanks and line breaks in front.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"form", "urlSafe"}}, "url-safe"},
        {Json{{"form", "urlSafeUnpadded"}}, "url-safe without padding"},
        {Json{{"form", "standard"}}, "standard alphabet"},
        {Json{{"form", "standardUnpadded"}, {"leading", " \r\n\t "}}, "standard, after blanks"},
    };
    int served = 0;
    for (const auto &[form, name] : cases) {
        // Lengths around the 32-byte keystream blocks and the Base64 padding.
        const std::string address = "https://enciphered-" + std::to_string(++served) + ".example";
        // The filler is 7, 14, 21 and 28 characters long. Each step adds 7, which moves the length
        // by one modulo 3, so the four rounds meet all the Base64 padding cases.
        Json rule = document({address, std::string(served * 7, 'x')});
        rule["encipher"] = true;
        rule.update(form);
        _backend->set("/documents/~1one~1config.json", rule);
        // The address changes with each round, so neither the previous round's document nor the
        // second location's can pass for this one.
        EXPECT_EQ(apiOf(runTask(velnor->fetchRemoteConfig())).front(), address) << name;
    }

    // A document that fails verification is skipped like any other failure.
    const Json vectors = parseJson(testing_support::fixtureText(QStringLiteral("velnor/cipher_vectors.json")));
    // If no vector had this name, the last good document would still be served and the check below
    // would fail on its address.
    for (const Json &vector : vectors["vectors"])
        if (vector["name"] == "tag bit flipped")
            _backend->set("/documents/~1one~1config.json", Json{{"text", vector["document"]}});
    EXPECT_EQ(apiOf(runTask(velnor->fetchRemoteConfig())).front(), "https://second.example");
}

TEST_F(RemoteConfigFetch, ASilentLocationGivesUpAfterFiveSecondsOnTheClock)
{
    start(Json{{"/two/config.json", document({"https://second.example"})}});
    _backend->fault("/one/config.json", Json{{"hang", true}});
    auto velnor = config({_backend->http(QStringLiteral("/one/config.json")), _backend->http(QStringLiteral("/two/config.json"))});
    std::optional<std::vector<std::string>> result;
    // The task runs on while the clock is moved, and it uses this lambda's captures, so the lambda
    // must stay in scope until the result is there.
    auto body = [&]() -> QCoro::Task<void> { result = apiOf(co_await velnor->fetchRemoteConfig()); };
    auto fetch = body();
    ASSERT_TRUE(spinUntil([&] { return !_backend->requestsTo("/one/config.json").empty(); }));
    spinFor(50ms);
    // One millisecond short of the 5000. The real time after it would let an early move to the
    // second location show.
    _clock.advance(4999ms);
    spinFor(100ms);
    EXPECT_TRUE(_backend->requestsTo("/two/config.json").empty());
    _clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::vector<std::string>{"https://second.example"});
}

TEST_F(RemoteConfigFetch, CarriesTheClientHeaderOnlyAndFollowsRedirects)
{
    start(Json{{"/moved/config.json", document({"https://a.example"})}});
    // The target is on the backend's other origin, so the redirect leaves the host that was asked
    // first.
    _backend->fault("/one/config.json", Json{{"redirect", _backend->other(QStringLiteral("/moved/config.json")).toStdString()}});
    auto velnor = config({_backend->http(QStringLiteral("/one/config.json"))});
    AuthData signedIn;
    signedIn.authData = "secret-auth";
    // Sign-in data is saved so that the check for a missing authorization header means something.
    runTask(velnor->saveAuthData(signedIn, QString()));
    EXPECT_EQ(apiOf(runTask(velnor->fetchRemoteConfig())), std::vector<std::string>{"https://a.example"});
    const auto requests = _backend->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["origin"], "other");
    // Both requests are checked: the client header goes along to the new origin, and the sign-in
    // data is sent to neither.
    for (const Json &request : requests) {
        EXPECT_EQ(request["headers"]["x-velnor-client"], testSettings().clientToken.toStdString());
        EXPECT_FALSE(request["headers"].contains("authorization"));
    }
}

TEST_F(RemoteConfigFetch, CertificatesFollowTheUsersSetting)
{
    start(Json{{"/one/config.json", document({"https://tls.example"})}});
    const QStringList locations = {_backend->https(QStringLiteral("/one/config.json"))};
    installPolicy(true);
    EXPECT_FALSE(runTask(config(locations)->fetchRemoteConfig()));
    // The connection fails at the certificate, before any request is sent, so the backend has
    // recorded nothing.
    EXPECT_TRUE(_backend->requests().empty());
    // The same location works once the setting is changed, which shows that the certificate alone
    // stood in the way.
    installPolicy(false);
    EXPECT_EQ(apiOf(runTask(config(locations)->fetchRemoteConfig())), std::vector<std::string>{"https://tls.example"});
}

} // namespace
