// The settings in the state and their save to the real preferences file.
#include "providers/actions/store_action.h"
#include "providers/app_state.h"
#include "providers/config.h"

#include "common/files/atomic_file_preferences_store.h"
#include "database/preferences.h"
#include "platform/data_protection.h"
#include "counting_store.h"
#include "support/support.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spinUntil;

using state_testing::CountingStore;

namespace {

// The data protection key and the preferences file both lie in a temporary directory of the test's
// own. Tests move the clock by hand, but file writes finish on the real event loop, so a test has
// to drive both.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());
        _path = _dir.path() + "/shared_preferences.json";
        resetPreferencesForTesting();
        // The lambda captures a local copy of the path, not the fixture, so the store never
        // reaches back into the fixture's members.
        const QString path = _path;
        _store = std::make_shared<CountingStore>([path]() -> QCoro::Task<QString> { co_return path; });
        SharedPreferences::setStore(_store);
    }
    void TearDown() override
    {
        resetPreferencesForTesting();
        SharedPreferences::setStore(nullptr);
        platform::setDataProtectionKeyPath({});
    }

    // The settings record in the file.
    Config savedConfig() const
    {
        // The record is JSON text held as a string inside the JSON file, hence the second parse.
        // The size check must come first: for a key of 4 characters, 4 - 6 would wrap to a huge
        // position and compare would throw.
        const Json content = AtomicFilePreferencesStore::decodeFile(_path);
        for (const auto &[key, value] : content.items())
            if (key.size() >= 6 && key.compare(key.size() - 6, 6, "config") == 0 && value.is_string())
                return Config::fromJson(Json::parse(value.get<std::string>()));
        // With no such record the caller sees default values, not an error.
        return Config();
    }

    // Declared first and so destroyed last: the directory is removed after the store is released.
    QTemporaryDir _dir;
    QString _path;
    std::shared_ptr<CountingStore> _store;
    ManualClock clock;
};

// Lets the file writes that the clock started finish on the event loop.
bool settle(const std::function<bool()> &done) { return spinUntil(done, 5s); }

// The changes fall at 0, 100, 200, 300 and 400 ms. A wait counted from the first one would end at
// 600 ms, inside the 599 ms step, and be seen at 999 ms; counted from the last it ends at 1000 ms.
TEST_F(SettingsTest, ABurstOfChangesIsSavedOnce600MsAfterTheLastAndAnEqualValueNotAtAll)
{
    Config seed;
    seed.currentProfileId = 3;
    seed.appSettingProps.testUrl = "https://seed.example/204";
    state::ProviderContainer container(buildConfigOverrides(seed), clock);
    EXPECT_EQ(container.read(configProvider), seed);
    auto listening = listenForSettingsSave(container);

    // Five parts changed within half a second.
    container.notifier(themeSettingProvider)->update([](ThemeProps t) { t.pureBlack = true; return t; });
    clock.advance(100ms);
    container.notifier(networkSettingProvider)->update([](NetworkProps n) { n.systemProxy = false; return n; });
    clock.advance(100ms);
    container.notifier(currentProfileIdProvider)->setState(4);
    clock.advance(100ms);
    container.notifier(patchClashConfigProvider)->update([](PatchClashConfig p) { p.mixedPort = 7999; return p; });
    clock.advance(100ms);
    container.notifier(excludeSSIDsProvider)->setState({"office"});
    clock.advance(599ms);
    EXPECT_EQ(_store->writes, 0);
    clock.advance(1ms);
    ASSERT_TRUE(settle([&] { return _store->writes == 1; }));

    const Config saved = savedConfig();
    EXPECT_TRUE(saved.themeProps.pureBlack);
    EXPECT_FALSE(saved.networkProps.systemProxy);
    EXPECT_EQ(saved.currentProfileId, std::optional<std::int64_t>(4));
    EXPECT_EQ(saved.patchClashConfig.mixedPort, 7999);
    EXPECT_EQ(saved.excludeSSIDs, std::vector<std::string>{"office"});
    // No change touched this part, so its seed value shows that the save holds the whole Config.
    EXPECT_EQ(saved.appSettingProps.testUrl, "https://seed.example/204");

    // Writing a part that equals the current one saves nothing.
    container.notifier(currentProfileIdProvider)->setState(4);
    container.notifier(appSettingProvider)->setState(container.read(appSettingProvider));
    clock.advance(1000ms);
    // The condition never holds, so this runs the event loop for the full 50 ms and gives an
    // unwanted write time to be counted.
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(_store->writes, 1);
}

TEST_F(SettingsTest, WithoutOverridesEveryPartHasItsDefault)
{
    state::ProviderContainer container({}, clock);
    EXPECT_EQ(container.read(configProvider), Config());
    EXPECT_EQ(container.read(currentProfileIdProvider), std::nullopt);
    EXPECT_TRUE(container.read(excludeSSIDsProvider).empty());
    // One override per part: the number changes when a part is added or removed.
    EXPECT_EQ(buildConfigOverrides(Config()).size(), 9u);
}

} // namespace
