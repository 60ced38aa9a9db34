/*
 * Exercises what VelnorConfig keeps in the shared preferences: the active API address, the sign-in
 * data, the email and the cached remote configuration. Tests may seed the preferences first, then
 * load a VelnorConfig, change it through tasks run to completion, and look at either its getters
 * or the stored JSON. A restart is imitated by taking fresh preferences and loading a new object,
 * so whatever it still knows must have come from the store. Damaged entries and a failing store
 * are covered too.
 */
#include "account_fixture.h"

#include "velnor/config/velnor_config.h"

#include "support/log_capture.h"

using testing_support::AccountTest;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

class VelnorSessionStore : public AccountTest {
protected:
    // init() runs to its end here, so the getters can be asked at once. If it fails, the exception
    // leaves through runTask and the caller gets no object.
    std::unique_ptr<VelnorConfig> load()
    {
        auto config = std::make_unique<VelnorConfig>(testSettings(), _clock);
        runTask(config->init());
        return config;
    }
    std::unique_ptr<VelnorConfig> restart()
    {
        // Fresh preferences come first; otherwise the new object could be answered from values the
        // old instance still holds in memory.
        useFreshPreferences();
        return load();
    }
    // The token is the same for each caller, which lets the storage and log tests search for
    // "login-token".
    static AuthData authData(std::string value)
    {
        AuthData data;
        data.token = "login-token";
        data.authData = std::move(value);
        return data;
    }
};

TEST(VelnorConfigClean, TrimsAndDropsOneSlash)
{
    EXPECT_EQ(VelnorConfig::_clean(QStringLiteral("  https://a.example/ \n")), QStringLiteral("https://a.example"));
    EXPECT_EQ(VelnorConfig::_clean(QStringLiteral("https://a.example//")), QStringLiteral("https://a.example/"));
    EXPECT_EQ(VelnorConfig::_clean(QStringLiteral("https://a.example/base")), QStringLiteral("https://a.example/base"));
    // Trimming comes before the slash is dropped: " / " becomes "/" and then nothing. In the other
    // order the trailing space would hide the slash and "/" would be left.
    EXPECT_EQ(VelnorConfig::_clean(QStringLiteral(" / ")), QString());
}

TEST_F(VelnorSessionStore, StartsEmptyAndKeepsEveryChangeAcrossRestarts)
{
    auto config = load();
    EXPECT_EQ(config->activeApi(), QString());
    EXPECT_FALSE(config->authData());
    EXPECT_FALSE(config->isLoggedIn());
    EXPECT_FALSE(config->remoteConfig());

    runTask(config->setActiveApi(QStringLiteral(" https://api.example/ ")));
    EXPECT_EQ(config->activeApi(), QStringLiteral("https://api.example"));
    runTask(config->saveAuthData(authData("secret-auth-value"), QStringLiteral("  user@example.com ")));
    EXPECT_TRUE(config->isLoggedIn());
    EXPECT_EQ(config->userEmail(), QStringLiteral("user@example.com"));

    config = restart();
    EXPECT_EQ(config->activeApi(), QStringLiteral("https://api.example"));
    ASSERT_TRUE(config->authData());
    EXPECT_EQ(config->authData()->authData, "secret-auth-value");
    EXPECT_EQ(config->authData()->token, "login-token");
    EXPECT_TRUE(config->isLoggedIn());
    EXPECT_EQ(config->userEmail(), QStringLiteral("user@example.com"));

    // Clearing removes just the sign-in entry; the email and the API address stay stored.
    runTask(config->clearAuthData());
    EXPECT_FALSE(config->isLoggedIn());
    const Json stored = storedPreferences();
    EXPECT_FALSE(stored.contains("velnor_auth_data"));
    EXPECT_EQ(stored["velnor_user_email"], "user@example.com");
    EXPECT_EQ(stored["velnor_active_api"], "https://api.example");
}

TEST_F(VelnorSessionStore, SignInDataIsStoredProtected)
{
    auto config = load();
    runTask(config->saveAuthData(authData("secret-auth-value"), QString()));
    const std::string stored = storedPreferences()["velnor_auth_data"].get<std::string>();
    EXPECT_TRUE(stored.starts_with("protected1:")) << stored;
    // Neither the value nor the token may be readable in the stored text, while storedJsonText()
    // must still turn it back into the original JSON.
    EXPECT_EQ(stored.find("secret-auth-value"), std::string::npos);
    EXPECT_EQ(stored.find("login-token"), std::string::npos);
    EXPECT_EQ(parseJson(VelnorConfig::storedJsonText(stored))["auth_data"], "secret-auth-value");
}

TEST_F(VelnorSessionStore, EmailRules)
{
    auto config = load();
    runTask(config->saveAuthData(authData("a"), QStringLiteral("first@example.com")));
    // A null email means that none was given and keeps the stored one. The blank one below is
    // trimmed to an empty text and does replace it.
    runTask(config->saveAuthData(authData("b"), QString()));
    EXPECT_EQ(storedPreferences()["velnor_user_email"], "first@example.com");
    runTask(config->saveAuthData(authData("c"), QStringLiteral("   ")));
    EXPECT_EQ(storedPreferences()["velnor_user_email"], "");
    EXPECT_EQ(config->userEmail(), QString());
}

TEST_F(VelnorSessionStore, PlainSignInDataOfEarlierVersionsIsReadAndProtectedAtOnce)
{
    storePreference("velnor_auth_data", R"({"token": "t", "is_admin": 0, "auth_data": "legacy-secret"})");
    auto config = load();
    ASSERT_TRUE(config->isLoggedIn());
    EXPECT_EQ(config->authData()->authData, "legacy-secret");
    // Protected by the load itself, before any new sign-in.
    const std::string stored = storedPreferences()["velnor_auth_data"].get<std::string>();
    EXPECT_TRUE(stored.starts_with("protected1:"));
    EXPECT_EQ(stored.find("legacy-secret"), std::string::npos);
    // This second load reads the protected form that the first one wrote, so the conversion is
    // shown to lose nothing.
    EXPECT_EQ(restart()->authData()->authData, "legacy-secret");
}

TEST_F(VelnorSessionStore, EmptyObjectIsSignInDataButNotSignedIn)
{
    storePreference("velnor_auth_data", "{}");
    auto config = load();
    // The object can be read, so sign-in data exists, but its auth_data is empty and that does not
    // count as being signed in.
    ASSERT_TRUE(config->authData());
    EXPECT_EQ(config->authData()->authData, "");
    EXPECT_FALSE(config->isLoggedIn());
}

TEST_F(VelnorSessionStore, DamagedValuesAreSkippedOneByOne)
{
    // Sign-in data protected under another key (another user or machine).
    platform::setDataProtectionKeyPath((_dir.path() + "/other/data_protection.key").toStdString());
    const std::string foreign = VelnorConfig::protectedText(R"({"auth_data": "x"})");
    // The key path is switched before any load, so foreign is well-formed protected text that the
    // key now in use cannot open.
    platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());

    // Four kinds of damage: protected under another key, an unreadable body after the prefix, an
    // array in place of an object, and an auth_data that is not text.
    const struct {
        const char *key;
        std::string value;
    } damaged[] = {{"velnor_auth_data", foreign},
                   {"velnor_auth_data", "protected1:%%%"},
                   {"velnor_auth_data", "[1]"},
                   {"velnor_auth_data", R"({"auth_data": 5})"}};
    for (const auto &entry : damaged) {
        // The cached configuration is damaged as well, by a notice that is a number, while the
        // address is good. Each round thus shows that two bad entries do not keep the third from
        // loading.
        storePreference("velnor_cached_remote_config", R"({"api": ["https://a"], "notice": 5})");
        storePreference("velnor_active_api", "https://kept.example");
        storePreference(entry.key, entry.value);
        auto config = load();
        EXPECT_FALSE(config->authData()) << entry.value;
        EXPECT_FALSE(config->remoteConfig());
        EXPECT_EQ(config->activeApi(), QStringLiteral("https://kept.example"));
    }

    // A value of another kind under a key.
    auto preferences = runTask(SharedPreferences::getInstance());
    // A number where text is expected reads as no address, and the remote configuration beside it
    // still loads.
    ASSERT_TRUE(runTask(preferences->setInt("velnor_active_api", 5)));
    storePreference("velnor_cached_remote_config", R"({"api": ["https://a"]})");
    auto config = load();
    EXPECT_EQ(config->activeApi(), QString());
    ASSERT_TRUE(config->remoteConfig());
    EXPECT_EQ(config->apiCandidates(), QStringList{QStringLiteral("https://a")});
}

// A store whose first load fails, and which counts its loads.
class FlakyStore : public PreferencesStore {
public:
    int loads = 0;
    QCoro::Task<Json> getAll() override
    {
        ++loads;
        // Just the first load fails. A second one would return an empty object, so a retry by
        // init() would show up as a missing exception.
        if (loads == 1)
            throw std::runtime_error("the preferences file cannot be read");
        co_return Json::object();
    }
    // Goes through getAll(), so either way of reading counts as a load and meets the same first
    // failure.
    QCoro::Task<Json> getAllWithParameters(PreferencesFilter) override { return getAll(); }
    QCoro::Task<bool> setValue(std::string, std::string, Json) override { co_return true; }
    QCoro::Task<bool> remove(std::string) override { co_return true; }
    QCoro::Task<bool> clear() override { co_return true; }
    QCoro::Task<bool> clearWithParameters(PreferencesFilter) override { co_return true; }
};

TEST_F(VelnorSessionStore, LoadRunsOnceAndKeepsItsFailure)
{
    auto store = std::make_shared<FlakyStore>();
    // Without the reset, init() could be handed preferences that are already loaded and would not
    // reach the flaky store.
    SharedPreferences::resetInstanceForTesting();
    SharedPreferences::setStore(store);
    VelnorConfig config(testSettings(), _clock);
    // Both calls are made before the load has finished.
    auto first = config.init();
    auto second = config.init();
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error);
    // The store would load now, but the load is not run again.
    EXPECT_THROW(runTask(config.init()), std::runtime_error);
    EXPECT_EQ(store->loads, 1);
}

TEST_F(VelnorSessionStore, NothingSecretIsLogged)
{
    // Capturing starts before the load, so the lines written while old plain data is read and
    // protected are checked along with those of saving and clearing.
    LogCapture log;
    storePreference("velnor_auth_data", R"({"token": "legacy-token", "auth_data": "legacy-secret"})");
    auto config = load();
    runTask(config->saveAuthData(authData("secret-auth-value"), QStringLiteral("user@example.com")));
    runTask(config->clearAuthData());
    for (const std::string &line : log.lines())
        for (const char *secret : {"legacy-token", "legacy-secret", "secret-auth-value", "login-token", "user@example.com"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
