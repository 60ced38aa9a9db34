#pragma once
// What the account tests share: a preferences file and a data-protection key
// of their own, settings of the test's making, a hand-stepped clock, and the
// process-wide HTTP policy reset afterwards.

#include "common/files/atomic_file_preferences_store.h"
#include "common/scheduling/clock.h"
#include "common/http/http_overrides.h"
#include "database/preferences.h"
#include "common/files/shared_preferences.h"
#include "l10n/messages_all.h"
#include "velnor/config/velnor_settings.h"

#include "platform/data_protection.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace testing_support {

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());
        useFreshPreferences();
        setCurrentLocaleName(QStringLiteral("en_US"));
    }
    void TearDown() override
    {
        resetPreferencesForTesting();
        SharedPreferences::resetInstanceForTesting();
        SharedPreferences::setStore(nullptr);
        QuillexHttpOverrides::install(nullptr);
        platform::setDataProtectionKeyPath({});
        l10n_testing::resetLocaleState();
    }

    QString preferencesPath() const { return _dir.path() + "/home/shared_preferences.json"; }

    // A new layer instance over the same file, as after a restart.
    void useFreshPreferences()
    {
        resetPreferencesForTesting();
        SharedPreferences::resetInstanceForTesting();
        SharedPreferences::setStore(std::make_shared<AtomicFilePreferencesStore>(
            [path = preferencesPath()]() -> QCoro::Task<QString> { co_return path; }));
    }

    // The preferences as stored in the file (keys without the prefix).
    Json storedPreferences() const
    {
        Json stored = Json::object();
        const Json content = AtomicFilePreferencesStore::decodeFile(preferencesPath());
        for (const auto &[key, value] : content.items())
            if (key.starts_with(SharedPreferences::keyPrefix))
                stored[key.substr(SharedPreferences::keyPrefix.size())] = value;
        return stored;
    }

    void storePreference(const std::string &key, const std::string &value)
    {
        auto preferences = runTask(SharedPreferences::getInstance());
        ASSERT_TRUE(runTask(preferences->setString(key, value)));
        useFreshPreferences();
    }

    // Settings with the test's locations and key.
    static VelnorSettings testSettings(QStringList locations = {})
    {
        VelnorSettings settings;
        settings.clientToken = QStringLiteral("TestClientToken0123456789abcdefghijklmno");
        settings.configKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
        settings.configEncryptionLabel = QStringLiteral("test-keystream-01");
        settings.configAuthenticationLabel = QStringLiteral("test-auth-tag--01");
        settings.configLocations = std::move(locations);
        return settings;
    }

    // The HTTP policy with the user's certificate setting.
    static void installPolicy(bool checkCertificate)
    {
        QuillexHttpOverrides::install(std::make_shared<QuillexHttpOverrides>(
            [checkCertificate] {
                HttpPolicyState state;
                state.checkCertificate = checkCertificate;
                return state;
            },
            [](const char *) { return std::optional<QString>(); }));
    }

    QTemporaryDir _dir;
    ManualClock _clock;
};

} // namespace testing_support
