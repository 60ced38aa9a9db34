#include "startup_fixture.h"

#include "models/config.h"
#include "startup/legacy_migration.h"

#include <QFileInfo>

using testing_support::runTask;

namespace {

Json configText(const Config &config)
{
    return config.toJson().dump();
}

Config runMigration(AppMigrationStore &store)
{
    Migration migration(store);
    return runTask(migration.run());
}

std::string migrationError(AppMigrationStore &store)
{
    try {
        runMigration(store);
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

} // namespace

// The version markers decide what runs; a file at version 1 and upgrade 2 is
// only read.
TEST_F(StartupTest, VersionMarkersDecideWhatRuns)
{
    Config custom;
    custom.themeProps.primaryColor = 0xFF00AA00;
    custom.themeProps.primaryColors = {0xFF00AA00};
    custom.themeProps.colorStyle = ColorStyle::soft;
    custom.themeProps.liquidGlass = LiquidGlassMode::standard;
    Config colorsReset = Migration::_resetThemeColors(custom);
    Config glassKept = Migration::_keepGlassLook(custom);
    Config bothSteps = Migration::_keepGlassLook(colorsReset);
    ASSERT_EQ(glassKept.themeProps.liquidGlass, LiquidGlassMode::ultra);
    ASSERT_EQ(colorsReset.themeProps.primaryColor, 0xFF1F5EFF);

    struct Case {
        const char *name;
        Json stored;
        Config expected;
        bool written;
    };
    const Case cases[] = {
        {"current file passes through", {{"config", configText(custom)}, {"version", 1}, {"upgradeVersion", 2}}, custom,
         false},
        {"upgrade 1 applies only step 2", {{"config", configText(custom)}, {"version", 1}, {"upgradeVersion", 1}},
         glassKept, true},
        {"upgrade 0 applies steps 1 and 2", {{"config", configText(custom)}, {"version", 1}}, bothSteps, true},
        {"first start: defaults, no step", Json::object(), Config(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writePreferences(c.stored);
        const QByteArray before = readFile(preferencesPath());
        ScratchMigrationStore store(database());
        EXPECT_EQ(runMigration(store), c.expected);
        const Json stored = storedPreferences();
        if (!c.written) {
            EXPECT_EQ(readFile(preferencesPath()), before);
            continue;
        }
        EXPECT_EQ(stored.value("version", 0), 1);
        EXPECT_EQ(stored.value("upgradeVersion", 0), 2);
        EXPECT_EQ(Config::fromJson(Json::parse(stored.at("config").get<std::string>())), c.expected);
    }
    EXPECT_EQ(count("profiles") + count("rules") + count("scripts"), 0);
}

TEST_F(StartupTest, NewerDataVersionStopsWithoutWriting)
{
    writePreferences({{"config", configText(Config())}, {"version", 2}});
    const QByteArray before = readFile(preferencesPath());
    ScratchMigrationStore store(database());
    EXPECT_EQ(migrationError(store), "Local data version 2 is newer than 1.");
    EXPECT_EQ(readFile(preferencesPath()), before);
}

// The legacy core configuration moves into the settings and its key goes;
// without it the key is not touched.
TEST_F(StartupTest, LegacyCoreConfigurationMovesIntoTheSettings)
{
    const Json clash = fixture("legacy/clash_config.json");
    writePreferences({{"clash_config", clash.dump()}});
    ScratchMigrationStore store(database());
    Config config = runMigration(store);
    EXPECT_EQ(config.patchClashConfig.mixedPort, 7899);
    Json stored = storedPreferences();
    EXPECT_FALSE(stored.contains("clash_config"));
    EXPECT_EQ(stored.value("version", 0), 1);

    writePreferences({{"config", Json{{"currentProfileId", 5}}.dump()}, {"version", 0}});
    ScratchMigrationStore second(database());
    EXPECT_EQ(runMigration(second).currentProfileId, 5);
    EXPECT_FALSE(storedPreferences().contains("clash_config"));
}

// Legacy settings become the current settings plus database rows; profile
// files follow only plain names and missing ones are skipped.
TEST_F(StartupTest, LegacySettingsAreConvertedIntoRowsAndFiles)
{
    QDir legacyDir(testing_support::dataPath("startup/legacy"));
    for (const char *name : {"profiles/p1.yaml", "profiles/p2.yaml", "escape.yaml"})
        writeFile(home() + "/" + name, readFile(legacyDir.filePath(name)).toStdString());
    // Version 1, but the strict reader fails on the legacy text id.
    writePreferences({{"config", fixture("legacy/settings.json").dump()},
                      {"version", 1},
                      {"clash_config", fixture("legacy/clash_config.json").dump()}});
    ScratchMigrationStore store(database());
    const Config config = runMigration(store);

    auto profiles = rows("SELECT id, label, type, script_id, extend_type FROM profiles ORDER BY label");
    ASSERT_EQ(profiles.size(), 4u);
    std::map<std::string, SqlRow> byLabel;
    for (const auto &row : profiles)
        byLabel.emplace(row.text("label"), row);
    const std::int64_t home = byLabel.at("Home").integer("id");
    const std::int64_t work = byLabel.at("Work").integer("id");
    EXPECT_EQ(byLabel.at("Home").text("type"), "url");
    EXPECT_EQ(byLabel.at("Work").text("type"), "file");
    EXPECT_EQ(byLabel.at("Work").text("extend_type"), "script");
    EXPECT_EQ(config.currentProfileId, work);

    // Files: copied under the new ids; "../escape" and "missing" have none.
    EXPECT_EQ(readFile(QStringLiteral("%1/profiles/%2.yaml").arg(this->home()).arg(home)), "proxies: []\n# home\n");
    EXPECT_EQ(readFile(QStringLiteral("%1/profiles/%2.yaml").arg(this->home()).arg(work)), "proxies: []\n# work\n");
    for (const char *label : {"Outside", "No file"})
        EXPECT_FALSE(QFileInfo::exists(
            QStringLiteral("%1/profiles/%2.yaml").arg(this->home()).arg(byLabel.at(label).integer("id"))))
            << label;

    // Scripts: only complete entries, content written to scripts/<id>.js.
    auto scripts = rows("SELECT id, label FROM scripts");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(byLabel.at("Work").integer("script_id"), scripts[0].integer("id"));
    EXPECT_EQ(readFile(QStringLiteral("%1/scripts/%2.js").arg(this->home()).arg(scripts[0].integer("id"))),
              "const main = (config) => config;");

    // Rules: two global, one added to each profile; the link to r4 (a rule of
    // a later profile) and to an unknown id are dropped.
    EXPECT_EQ(rows("SELECT id FROM rules WHERE profile_id IS NULL").size(), 2u);
    EXPECT_EQ(rows("SELECT id FROM rules WHERE profile_id = " + std::to_string(home)).size(), 1u);
    EXPECT_EQ(rows("SELECT id FROM rules WHERE profile_id = " + std::to_string(work)).size(), 1u);
    auto links = rows("SELECT d.profile_id, r.content FROM disabled_rules d JOIN rules r ON r.id = d.rule_id "
                      "ORDER BY r.content");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].integer("profile_id"), work);
    EXPECT_EQ(links[0].text("content"), "ads.example");
    EXPECT_EQ(links[1].integer("profile_id"), home);
    EXPECT_EQ(links[1].text("content"), "example.com");

    // Settings: the legacy parts moved, the core configuration folded in,
    // the upgrade steps applied (a stored map existed).
    EXPECT_EQ(config.appSettingProps.locale, "zh_CN");
    EXPECT_EQ(config.patchClashConfig.mixedPort, 7899);
    EXPECT_EQ(config.themeProps.liquidGlass, LiquidGlassMode::ultra);
    EXPECT_EQ(config.themeProps.primaryColor, 0xFF1F5EFF);
    const Json stored = storedPreferences();
    EXPECT_FALSE(stored.contains("clash_config"));
    EXPECT_EQ(stored.value("version", 0), 1);
    EXPECT_EQ(stored.value("upgradeVersion", 0), 2);
    EXPECT_EQ(Config::fromJson(Json::parse(stored.at("config").get<std::string>())), config);
}

// A failed save while the file is usable leaves nothing of this run in the
// database, so the next start converts the legacy data once, not twice.
TEST_F(StartupTest, FailedSaveRemovesTheRestoredRows)
{
    writePreferences({{"config", fixture("legacy/settings.json").dump()},
                      {"clash_config", fixture("legacy/clash_config.json").dump()}});
    ScratchMigrationStore failing(database());
    failing.failSave = true;
    EXPECT_EQ(migrationError(failing), "Failed to save migrated preferences");
    EXPECT_EQ(count("profiles") + count("rules") + count("scripts") + count("disabled_rules"), 0);
    Json stored = storedPreferences();
    EXPECT_TRUE(stored.contains("clash_config"));
    EXPECT_FALSE(stored.contains("version"));

    ScratchMigrationStore next(database());
    runMigration(next);
    EXPECT_EQ(count("profiles"), 4);
    EXPECT_EQ(count("rules"), 4);
    EXPECT_EQ(count("scripts"), 1);
}

// A preferences file that cannot be opened: the settings are used for this
// run without being stored, and nothing fails.
TEST_F(StartupTest, UnusablePreferencesFileRunsWithoutStoring)
{
    writeFile(preferencesPath(), "\x01\x02 not json, not protected");
    usePreferencesFile();
    const QByteArray before = readFile(preferencesPath());
    ScratchMigrationStore store(database());
    EXPECT_EQ(runMigration(store), Config());
    EXPECT_FALSE(runTask(preferences().isInit()));
    EXPECT_EQ(readFile(preferencesPath()), before);
}

// Wrong kinds inside the legacy data stop the conversion with an error.
TEST_F(StartupTest, LegacyValuesOfTheWrongKindThrow)
{
    Json settings = fixture("legacy/settings.json");
    settings["rules"] = Json::array({Json{{"id", 12}, {"value", "MATCH,DIRECT"}}});
    writePreferences({{"config", settings.dump()}});
    ScratchMigrationStore store(database());
    EXPECT_FALSE(migrationError(store).empty());
    EXPECT_EQ(count("profiles") + count("rules"), 0);
    EXPECT_FALSE(storedPreferences().contains("version"));
}

TEST(LegacyMigration, OnlyPlainFileNamesNameProfileFiles)
{
    for (const char *name : {"p1", "a.b", "abc-123_x"})
        EXPECT_TRUE(isPlainFileName(name)) << name;
    for (const char *name : {"", ".", "..", "../escape", "a/b", "a\\b", "C:x"})
        EXPECT_FALSE(isPlainFileName(name)) << name;
    EXPECT_FALSE(isPlainFileName(std::string("a\0b", 3)));
}
