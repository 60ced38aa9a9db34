// The app-state manager of the application root: the settings save that the
// product runs.
#include "root/app_state_manager.h"

#include "common/files/atomic_file_preferences_store.h"
#include "database/preferences.h"
#include "platform/data_protection.h"
#include "providers/config.h"
#include "state/counting_store.h"
#include "support/support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Checks that changed settings reach the preferences store in one write, 600 ms later, and that
// setting an equal value causes none. The fixture points the store and the data-protection key
// path into a temporary directory, so the test works on files of its own. Time is a manual clock
// while the saving coroutines run on the real event loop; the test therefore advances the clock
// first and then spins the loop.
class AppStateManagerSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());
        resetPreferencesForTesting();
        const QString path = _dir.path() + "/shared_preferences.json";
        _store = std::make_shared<state_testing::CountingStore>([path]() -> QCoro::Task<QString> { co_return path; });
        SharedPreferences::setStore(_store);
    }
    void TearDown() override
    {
        resetPreferencesForTesting();
        SharedPreferences::setStore(nullptr);
        platform::setDataProtectionKeyPath({});
    }

    QTemporaryDir _dir;
    std::shared_ptr<state_testing::CountingStore> _store;
    ManualClock _clock;
};

} // namespace

TEST_F(AppStateManagerSave, AChangedSettingIsSavedOnceAfterTheDebounceAndAnEqualOneNever)
{
    state::ProviderContainer container(buildConfigOverrides(Config()), _clock);
    AppStateManager manager(container, nullptr);
    testing_support::spinFor(20ms); // the manager's first turn
    _clock.advance(1000ms);
    testing_support::spinFor(20ms);
    EXPECT_EQ(_store->writes, 0) << "nothing changed, nothing saved";

    container.notifier(themeSettingProvider)->update([](ThemeProps theme) {
        theme.pureBlack = !theme.pureBlack;
        return theme;
    });
    container.notifier(excludeSSIDsProvider)->setState({"office"});
    // 599 ms and then 1 ms check both sides of the 600 ms delay. The two changes above fall into
    // one window, so they must share one write.
    _clock.advance(599ms);
    EXPECT_EQ(_store->writes, 0);
    _clock.advance(1ms);
    ASSERT_TRUE(testing_support::spinUntil([&] { return _store->writes == 1; }, 5s));

    container.notifier(excludeSSIDsProvider)->setState({"office"});
    // 1000 ms is well past the delay: a save started by the equal value would make the count 2
    // here.
    _clock.advance(1000ms);
    testing_support::spinFor(50ms);
    EXPECT_EQ(_store->writes, 1) << "an equal value saves nothing";
}
