/*
 * Runs the preferences against real files in a temporary folder, from the first load through
 * queued writes to clearing the app's data. Calls pass through the preferences object to a store
 * that keeps its entries in one protected JSON file, and the tests then look at the raw bytes, the
 * decoded content and the captured log. Store, key path and app folders are global to the process,
 * so each test has to set them up before use and put them back afterwards. Setting up the store
 * again stands for a restart of the app.
 */
#include "common/files/app_path.h"
#include "common/files/atomic_file_preferences_store.h"
#include "database/preferences.h"
#include "models/config.h"

#include "platform/data_protection.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// Gives each test its own folder, key and store. Nothing is written to the home folder in advance,
// so a test starts without a preferences file unless it makes one.
class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // Keeps the key inside the temporary folder, so that tests neither use nor change the key
        // of the user who runs them.
        platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());
        _path = _dir.path() + "/home/shared_preferences.json";
        useStoreAt(_path);
    }
    void TearDown() override
    {
        // The store and key path point into a folder that is deleted with the fixture, so neither
        // may remain for the next test.
        resetPreferencesForTesting();
        SharedPreferences::setStore(nullptr);
        platform::setDataProtectionKeyPath({});
    }

    void useStoreAt(const QString &path)
    {
        // Drops the loaded entries first; otherwise the next access would answer from memory and
        // not read the file. The path is captured by value because the store keeps the function
        // after this call has returned.
        resetPreferencesForTesting();
        SharedPreferences::setStore(std::make_shared<AtomicFilePreferencesStore>([path]() -> QCoro::Task<QString> {
            co_return path;
        }));
    }

    void writeFile(const std::string &bytes)
    {
        QDir().mkpath(QFileInfo(_path).path());
        QFile file(_path);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    std::string fileBytes() const
    {
        QFile file(_path);
        // A file that cannot be opened gives the same empty result as an empty file.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    // The file's content as the store reads it.
    Json fileContent() const { return AtomicFilePreferencesStore::decodeFile(_path); }

    QTemporaryDir _dir;
    QString _path;
};

// Tells a plain file from a protected one: whatever error parsing raises, the bytes count as not
// plain.
bool isPlainJson(const std::string &bytes)
{
    try {
        parseJson(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TEST_F(PreferencesFile, DamagedFilesGiveTheirResults)
{
    struct Case {
        const char *name;
        std::optional<std::string> bytes; // nothing: no file
        bool opens;
    };
    const std::string protectedText = platform::protectData("not json");
    // A JSON array or text opens like an empty store, because it parses even though it holds no
    // entries. Text that was protected properly but is not JSON inside still fails. The random
    // bytes need their explicit length, since they contain a zero that would end the string early.
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"empty", std::string(), true},
        {"open brace", std::string("{"), false},
        {"random bytes", std::string("\x93\x00\xfe\x41\x7f\xc3", 6), false},
        {"JSON array", std::string("[1, 2]"), true},
        {"JSON text", std::string("\"text\""), true},
        {"protected non-JSON", protectedText, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have saved a file here, which would hide the "missing" case.
        QFile::remove(_path);
        if (c.bytes)
            writeFile(*c.bytes);
        useStoreAt(_path);
        LogCapture log;
        EXPECT_EQ(runTask(preferences().isInit()), c.opens);
        EXPECT_EQ(runTask(preferences().getVersion()), 0);
        EXPECT_FALSE(runTask(preferences().getConfigMap()).has_value());
        if (c.opens) {
            EXPECT_TRUE(log.lines().empty());
            // A store that opened, even from an odd file, accepts a change and replaces the
            // content with a protected file.
            EXPECT_TRUE(runTask(preferences().saveConfig(Config())));
            const std::string bytes = fileBytes();
            EXPECT_FALSE(isPlainJson(bytes));
            EXPECT_TRUE(fileContent().contains("velnor_.config"));
        } else {
            const auto failed = log.linesContaining("open preferences failed: ");
            // Three calls were made above, yet the failure is logged once: later calls reuse the
            // failed result and do not try to open the file again.
            ASSERT_EQ(failed.size(), 1u);
            // The error, then the stack trace on the lines below it.
            EXPECT_NE(failed[0].find("\n#0 "), std::string::npos) << failed[0];
            // After a failed open nothing may be saved. Writing would replace entries that could
            // not be read, so the file must keep its exact bytes.
            EXPECT_FALSE(runTask(preferences().saveConfig(Config())));
            EXPECT_EQ(c.bytes, std::optional<std::string>(fileBytes())); // left alone
        }
    }
}

TEST_F(PreferencesFile, PlainFileOfAnOlderVersionIsReadAndProtectedAtTheNextWrite)
{
    // The config entry is itself JSON stored as text, which is why its quotes are escaped and it
    // is parsed a second time when read.
    writeFile(R"({"velnor_.version": 1, "velnor_.clash_config": "{\"mode\": \"rule\"}", "other.key": "kept"})");
    EXPECT_TRUE(runTask(preferences().isInit()));
    EXPECT_EQ(runTask(preferences().getVersion()), 1);
    const auto legacy = runTask(preferences().getClashConfigMap());
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ((*legacy)["mode"], "rule");

    // Reading alone leaves the file plain; a single changed entry makes the store write the whole
    // file again, now protected.
    runTask(preferences().setUpgradeVersion());
    const std::string bytes = fileBytes();
    EXPECT_FALSE(isPlainJson(bytes));
    // Not even the key names may be readable in the bytes.
    EXPECT_EQ(bytes.find("velnor_"), std::string::npos);
    const Json content = fileContent();
    EXPECT_EQ(content["velnor_.upgradeVersion"], 2);
    EXPECT_TRUE(content["velnor_.upgradeVersion"].is_number_integer());
    // An entry the app does not own is carried along when the file is rewritten.
    EXPECT_EQ(content["other.key"], "kept");

    // Entries without the prefix are never handed out and survive a clear.
    const auto instance = runTask(SharedPreferences::getInstance());
    EXPECT_FALSE(instance->containsKey("other.key"));
    runTask(preferences().clearClashConfig());
    EXPECT_FALSE(fileContent().contains("velnor_.clash_config"));
    runTask(preferences().clearPreferences());
    // Only entries with the prefix are cleared, so the foreign one is what remains of the file.
    EXPECT_EQ(dumpJson(fileContent()), R"({"other.key":"kept"})");
    EXPECT_EQ(runTask(preferences().getVersion()), 0);
}

TEST_F(PreferencesFile, ConfigRoundTripsAndBackToBackChangesLandInOrder)
{
    Config config;
    config.currentProfileId = 42;
    config.networkProps.authentication = AuthenticationProps{true, "user", "secret-password"};
    // Two changes without waiting for the first write.
    auto first = preferences().saveConfig(config);
    // Begun while the first task may still be writing. If each change wrote its own older
    // snapshot, or the two ran side by side, one entry could be lost; both must be in the file at
    // the end.
    auto second = preferences().setVersion();
    EXPECT_TRUE(runTask(std::move(first)));
    runTask(std::move(second));
    const Json content = fileContent();
    EXPECT_EQ(content["velnor_.version"], 1);
    ASSERT_TRUE(content.contains("velnor_.config"));
    // Equality of the whole config covers the nested authentication as well, so nothing is lost on
    // the way through text.
    EXPECT_EQ(Config::fromJson(parseJson(content["velnor_.config"].get<std::string>())), config);
    EXPECT_EQ(fileBytes().find("secret-password"), std::string::npos);

    // A fresh start reads what was written.
    useStoreAt(_path);
    // The entries loaded earlier were dropped, so this result can only come from the file.
    const auto map = runTask(preferences().getConfigMap());
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(Config::fromJson(*map), config);
    EXPECT_EQ(runTask(preferences().getVersion()), 1);
#ifndef _WIN32
    // Neither group nor others may read the file. The check is limited to systems where these
    // permission bits apply.
    EXPECT_EQ(QFile::permissions(_path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
}

TEST_F(PreferencesFile, ManyQueuedChangesAllLandInOrder)
{
    const auto instance = runTask(SharedPreferences::getInstance());
    std::vector<QCoro::Task<bool>> writes;
    // The tasks are collected without waiting for them, so the writes queue up. A counter of 19 at
    // the end shows that no earlier change landed after a later one.
    for (int i = 0; i < 20; ++i)
        writes.push_back(instance->setInt("counter", i));
    writes.push_back(instance->setString("last", "done"));
    for (auto &write : writes)
        EXPECT_TRUE(runTask(std::move(write)));
    EXPECT_EQ(fileContent()["velnor_.counter"], 19);
    EXPECT_EQ(fileContent()["velnor_.last"], "done");
}

TEST_F(PreferencesFile, ValuesOfTheWrongKindAreReportedAsTheFacadeSays)
{
    // Three kinds of mismatch: a number where text is expected, text where a number is expected,
    // and text that parses but holds an array instead of an object.
    writeFile(R"({"velnor_.config": 5, "velnor_.version": "one", "velnor_.clash_config": "[1]"})");
    LogCapture log;
    EXPECT_FALSE(runTask(preferences().getConfigMap()).has_value());
    EXPECT_FALSE(runTask(preferences().getClashConfigMap()).has_value());
    EXPECT_EQ(log.linesContaining("getConfigMap error ").size(), 1u);
    EXPECT_EQ(log.linesContaining("getClashConfigMap error ").size(), 1u);
    // The two map getters log the problem and return nothing, while this one passes the error on,
    // so its callers must expect an exception.
    EXPECT_THROW(runTask(preferences().getVersion()), std::runtime_error);
}

TEST_F(PreferencesFile, FailedWriteIsLoggedAndTheNextWriteStillRuns)
{
    // The file's folder is taken by a plain file: writes fail.
    QDir().mkpath(_dir.path());
    const QString blocked = _dir.path() + "/blocked";
    // The temporary QFile closes at the end of the statement and leaves an empty plain file
    // behind. A folder of that name can then not be created.
    QFile(blocked).open(QIODevice::WriteOnly);
    const QString path = blocked + "/shared_preferences.json";
    useStoreAt(path);
    LogCapture log;
    EXPECT_FALSE(runTask(preferences().saveConfig(Config())));
    ASSERT_EQ(log.linesContaining("Save preferences failed: ").size(), 1u);

    // With the obstacle gone, the next write can create the folder. The config saved in vain above
    // is still held in memory and goes out together with the version.
    QFile::remove(blocked);
    runTask(preferences().setVersion());
    const Json content = AtomicFilePreferencesStore::decodeFile(path);
    EXPECT_EQ(content["velnor_.version"], 1);
    EXPECT_TRUE(content.contains("velnor_.config")); // the earlier change reached the file with this write
}

TEST_F(PreferencesFile, ClearAppDataWipesPreferencesDatabaseAndProfilesOnly)
{
    const QString home = _dir.path() + "/home";
    // Must come before `clearAppData`, which deletes files: it has to work on the temporary
    // folders, not on the user's own.
    setAppPathFoldersForTesting(home, _dir.path() + "/temp");
    runTask(preferences().setVersion());
    // The two profile files and the database must go; the script and config.yaml must survive.
    for (const QString &relative : {QStringLiteral("profiles/1.yaml"), QStringLiteral("profiles/providers/1/rules/x"),
                                    QStringLiteral("scripts/2.js"), QStringLiteral("config.yaml"),
                                    QStringLiteral("database.sqlite")}) {
        QDir().mkpath(QFileInfo(home + "/" + relative).path());
        QFile file(home + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    runTask(clearAppData());
    EXPECT_FALSE(QFileInfo::exists(home + "/profiles"));
    EXPECT_FALSE(QFileInfo::exists(home + "/database.sqlite"));
    EXPECT_TRUE(QFileInfo::exists(home + "/scripts/2.js"));
    EXPECT_TRUE(QFileInfo::exists(home + "/config.yaml"));
    EXPECT_EQ(runTask(preferences().getVersion()), 0);
    // The preferences file is kept as an empty object, not deleted.
    EXPECT_EQ(dumpJson(fileContent()), "{}");
    EXPECT_TRUE(log.linesContaining("close database failed").empty());
    setAppPathFoldersForTesting({}, {});
}

TEST_F(PreferencesFile, OutOfRangeNumberInAPlainFileCostsOnlyItself)
{
    // 1e400 is beyond the range of a double, whose largest value is about 1.8e308. It stands once
    // as an entry of the file and once inside the nested config text, to test both levels of
    // parsing.
    writeFile(R"({"velnor_.version": 1, "other.key": 1e400,
                  "velnor_.config": "{\"currentProfileId\": 1e400, \"excludeSSIDs\": [\"Home\"]}"})");
    LogCapture log;
    EXPECT_TRUE(runTask(preferences().isInit()));
    EXPECT_EQ(runTask(preferences().getVersion()), 1);
    const auto map = runTask(preferences().getConfigMap());
    ASSERT_TRUE(map.has_value());
    const Config config = Config::fromJson(*map);
    // Only the damaged field is dropped; the list beside it in the same config is still read.
    EXPECT_FALSE(config.currentProfileId.has_value());
    EXPECT_EQ(config.excludeSSIDs, std::vector<std::string>{"Home"});
    // The number in the config is reported once. The foreign entry causes no log line, as the app
    // never reads it.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged config values currentProfileId: Expected a number, found "
                              "number out of range");

    // The next write keeps the file readable: the damaged value is written as null.
    runTask(preferences().setUpgradeVersion());
    const Json content = fileContent();
    EXPECT_EQ(content["velnor_.upgradeVersion"], 2);
    // JSON has no way to write a number out of range, so null takes its place and the file can
    // still be parsed.
    EXPECT_TRUE(content["other.key"].is_null());
}

TEST_F(PreferencesFile, FirstLoadOfTheInstalledStoreRemovesLeftoverTemporaryFiles)
{
    const QString home = _dir.path() + "/home";
    setAppPathFoldersForTesting(home, _dir.path() + "/temp");
    // A process that has ended supplies an id that no running process should hold, which marks a
    // temporary file as left over.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Has to be read before the process is waited for, because QProcess reports 0 once it has
    // finished.
    const QString gone = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    // The id of the writing process stands in the name, either right before ".tmp" or followed by
    // a unique text.
    const QStringList leftovers = {"shared_preferences.json." + gone + ".tmp", "profiles/7.yaml." + gone + ".tmp",
                                   "scripts/3.js." + gone + ".1718000000000000abcdefgh.tmp"};
    // Process 1 is running, so its temporary file may still be in use. The second name is a
    // finished file, and the third lies in a folder that the cleanup leaves alone.
    const QStringList kept = {"shared_preferences.json.1.tmp", "profiles/7.yaml", "providers/x." + gone + ".tmp"};
    for (const QString &relative : leftovers + kept) {
        QDir().mkpath(QFileInfo(home + "/" + relative).path());
        QFile file(home + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Entries already loaded would prevent a new load, and the cleanup happens only at the first
    // load of the installed store.
    resetPreferencesForTesting();
    AtomicFilePreferencesStore::install();
    // Opening the preferences triggers the load and with it the removal, so the files are checked
    // only after this.
    EXPECT_TRUE(runTask(preferences().isInit()));
    for (const QString &relative : leftovers)
        EXPECT_FALSE(QFileInfo::exists(home + "/" + relative)) << relative.toStdString();
    for (const QString &relative : kept)
        EXPECT_TRUE(QFileInfo::exists(home + "/" + relative)) << relative.toStdString();
    setAppPathFoldersForTesting({}, {});
}
