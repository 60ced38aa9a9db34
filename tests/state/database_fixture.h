#pragma once
// A real SQLite database in a temporary folder and a state container that
// reads it (databaseProvider), on a clock the test steps by hand.

#include "providers/database_providers.h"

#include "common/scheduling/clock.h"
#include "l10n/app_localizations.h"
#include "platform/data_protection.h"
#include "support/support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace state_testing {

// A DOMAIN rule to DIRECT; global unless a profile is given.
inline Rule ruleOf(std::int64_t id, std::string content, std::optional<std::string> order = std::nullopt,
                   std::optional<std::int64_t> profileId = std::nullopt)
{
    Rule rule;
    rule.id = id;
    rule.profileId = profileId;
    rule.ruleAction = RuleAction::DOMAIN;
    rule.content = std::move(content);
    rule.ruleTarget = "DIRECT";
    rule.order = std::move(order);
    return rule;
}

// The rules' contents, in order.
inline std::vector<std::string> contentsOf(const std::vector<Rule> &rules)
{
    std::vector<std::string> out;
    for (const auto &rule : rules)
        out.push_back(rule.content.value_or(""));
    return out;
}

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        platform::setDataProtectionKeyPath((_dir.path() + "/key").toStdString());
        AppLocalizations::load(LocaleValue(QStringLiteral("en")));
        const QString path = _dir.path() + "/database.sqlite";
        database = std::make_unique<Database>([path]() -> QCoro::Task<QString> { co_return path; });
        container = std::make_unique<state::ProviderContainer>(overrides(), clock);
    }
    void TearDown() override
    {
        container.reset();
        testing_support::runTask(database->close());
        platform::setDataProtectionKeyPath({});
    }
    // The container's overrides: the test database, and what a test adds.
    virtual std::vector<state::Override> overrides()
    {
        return {databaseProvider.overrideWithValue(database.get())};
    }

    void sql(const std::string &statement)
    {
        testing_support::runTask([](Database *db, std::string text) -> QCoro::Task<void> {
            auto execute = [text](SqliteConnection &connection) { connection.execute(text); };
            co_await db->run(std::move(execute));
        }(database.get(), statement));
    }

    QTemporaryDir _dir;
    ManualClock clock;
    std::unique_ptr<Database> database;
    std::unique_ptr<state::ProviderContainer> container;
};

} // namespace state_testing
