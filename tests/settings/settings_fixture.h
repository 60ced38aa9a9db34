#pragma once
// The settings pages over the real notifiers: a state container seeded from
// a settings record, the settings listener writing the real preferences file
// 600 ms after the last change on a clock the tests step, and the record
// read back from that file.

#include "providers/config.h"

#include "common/files/atomic_file_preferences_store.h"
#include "database/preferences.h"
#include "l10n/app_localizations.h"
#include "platform/data_protection.h"
#include "counting_store.h"
#include "support/support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace settings_testing {

using namespace std::chrono_literals;

class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        AppLocalizations::load(LocaleValue(QStringLiteral("en")));
        platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());
        _path = _dir.path() + "/shared_preferences.json";
        resetPreferencesForTesting();
        const QString path = _path;
        _store = std::make_shared<state_testing::CountingStore>([path]() -> QCoro::Task<QString> { co_return path; });
        SharedPreferences::setStore(_store);
        seed(Config());
    }
    void TearDown() override
    {
        _listening = {};
        container.reset();
        resetPreferencesForTesting();
        SharedPreferences::setStore(nullptr);
        platform::setDataProtectionKeyPath({});
    }

    // A new container seeded from `config`, with the settings listener.
    void seed(const Config &config)
    {
        _listening = {};
        container = std::make_unique<state::ProviderContainer>(buildConfigOverrides(config), clock);
        _listening = listenForSettingsSave(*container);
    }

    // Steps the clock past the save delay and gives the record in the file,
    // which must equal the one in the state.
    Config savedAfterDelay()
    {
        const int before = _store->writes;
        clock.advance(599ms);
        testing_support::spinFor(10ms);
        EXPECT_EQ(_store->writes, before) << "saved before the delay";
        clock.advance(1ms);
        EXPECT_TRUE(testing_support::spinUntil([&] { return _store->writes > before; }, 5s)) << "no save";
        // The write counted may still be on its way to the file.
        const auto inState = [&](const Config &saved) {
            return saved.patchClashConfig == container->read(patchClashConfigProvider) &&
                   saved.networkProps == container->read(networkSettingProvider) &&
                   saved.appSettingProps == container->read(appSettingProvider) &&
                   saved.excludeSSIDs == container->read(excludeSSIDsProvider);
        };
        EXPECT_TRUE(testing_support::spinUntil([&] { return inState(savedConfig()); }, 5s))
            << "the file holds the settings of the state";
        return savedConfig();
    }
    Config savedConfig() const
    {
        const Json content = AtomicFilePreferencesStore::decodeFile(_path);
        for (const auto &[key, value] : content.items())
            if (key.size() >= 6 && key.compare(key.size() - 6, 6, "config") == 0 && value.is_string())
                return Config::fromJson(Json::parse(value.get<std::string>()));
        return Config();
    }
    PatchClashConfig patch() const { return container->read(patchClashConfigProvider); }
    NetworkProps network() const { return container->read(networkSettingProvider); }
    AppSettingProps app() const { return container->read(appSettingProvider); }
    int writes() const { return _store->writes; }

    QTemporaryDir _dir;
    QString _path;
    std::shared_ptr<state_testing::CountingStore> _store;
    ManualClock clock;
    std::unique_ptr<state::ProviderContainer> container;
    state::ProviderSubscription<Config> _listening;
};

} // namespace settings_testing
