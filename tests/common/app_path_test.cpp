/*
 * Checks where the program keeps its files and how those places come to exist. Home folder names
 * are built first from given strings and then from the environment; after that AppPath gets two
 * resolver coroutines that place its paths inside temporary folders. runTask drives a returned
 * coroutine to its end and hands back the result. The last test goes through the shared appPath()
 * instead, after replacing its folders.
 */
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using testing_support::runTask;

TEST(AppPath, HomeFolderNamesAreCleanedForWindows)
{
    struct Case {
        std::string company, product;
        QString expected;
    };
    const QString longName(300, QLatin1Char('n'));
    // The expected paths fix the order of cleaning: trailing spaces go first, then trailing dots,
    // in one pass. So "Trailing. . " loses a space and a dot and keeps "Trailing. ", and " . "
    // ends as a single space, which is not empty and so does not fall back to "runner". An empty
    // company drops its level; an empty product takes the fallback name. Names are cut at 255
    // characters.
    const std::vector<Case> cases = {
        {"Velnor", "Velnor VPN", QStringLiteral("/roaming/Velnor/Velnor VPN")},
        {"A<b>:c\"d", "e/f\\g|h?i*j", QStringLiteral("/roaming/A_b__c_d/e_f_g_h_i_j")},
        {"Trailing. . ", "Dots...", QStringLiteral("/roaming/Trailing. /Dots")},
        {"", "Product", QStringLiteral("/roaming/Product")},
        {"...", "Product", QStringLiteral("/roaming/Product")},
        {"Company", "", QStringLiteral("/roaming/Company/runner")},
        {"Company", " . ", QStringLiteral("/roaming/Company/ ")},
        {"Company", longName.toStdString(), QStringLiteral("/roaming/Company/") + QString(255, QLatin1Char('n'))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppPath::homeFolderFor(QStringLiteral("/roaming"), c.company, c.product, QStringLiteral("runner")),
                  QDir::toNativeSeparators(c.expected))
            << c.company << " / " << c.product;
}

TEST(AppPath, ProductHomeFolderLiesUnderTheRoamingFolderAndIsCreated)
{
    QTemporaryDir roaming;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", roaming.path().toUtf8());
    AppPath paths;
    // The path must be resolved before the old value goes back, because the variable decides where
    // the home folder is created.
    const QString home = runTask(paths.homeDirPath());
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(home, roaming.path() + QStringLiteral("/" VELNOR_COMPANY_NAME "/" VELNOR_PRODUCT_NAME));
    EXPECT_TRUE(QFileInfo(home).isDir());
}

TEST(AppPath, LocationsUnderTheHomeFolder)
{
    QTemporaryDir home, temp;
    // Counts runs of the home resolver. The eight path queries below must share one run, so the
    // resolved folder has to be kept.
    int resolutions = 0;
    AppPath paths(
        [&]() -> QCoro::Task<QString> {
            ++resolutions;
            co_return home.path();
        },
        [&]() -> QCoro::Task<QString> { co_return temp.path(); });
    const QString h = home.path();
    EXPECT_EQ(runTask(paths.getProfilePath(42)), h + QStringLiteral("/profiles/42.yaml"));
    EXPECT_EQ(runTask(paths.databasePath()), h + QStringLiteral("/database.sqlite"));
    EXPECT_EQ(runTask(paths.sharedPreferencesPath()), h + QStringLiteral("/shared_preferences.json"));
    EXPECT_EQ(runTask(paths.configFilePath()), h + QStringLiteral("/config.yaml"));
    EXPECT_EQ(runTask(paths.getProviderDirPath(7, QStringLiteral("rules"))), h + QStringLiteral("/profiles/providers/7/rules"));
    EXPECT_EQ(runTask(paths.getProviderCachePath(QStringLiteral("abc"))), h + QStringLiteral("/providers/rules/abc"));
    // This id does not fit in 32 bits, so a narrower parameter would change the file name.
    EXPECT_EQ(runTask(paths.getScriptPath(1234567890123)), h + QStringLiteral("/scripts/1234567890123.js"));
    EXPECT_EQ(runTask(paths.lockFilePath()), h + QStringLiteral("/VelnorVPN.lock"));
    EXPECT_EQ(resolutions, 1);

    runTask(paths.ensureProviderDirs(9));
    EXPECT_TRUE(QFileInfo(h + QStringLiteral("/profiles/providers/9/proxies")).isDir());
    EXPECT_TRUE(QFileInfo(h + QStringLiteral("/profiles/providers/9/rules")).isDir());

    EXPECT_EQ(AppPath::helperPath(), QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/VelnorHelperService")));
}

TEST(AppPath, TemporaryFilesAreFreshAndOwnerOnly)
{
    QTemporaryDir home, temp;
    setAppPathFoldersForTesting(home.path(), temp.path());
    const QString first = runTask(appPath().tempFilePath());
    const QString second = runTask(appPath().tempFilePath());
    // Withdrawn before the first ASSERT, which could leave the test early with the replaced
    // folders still in force for later tests.
    setAppPathFoldersForTesting({}, {});

    EXPECT_NE(first, second);
    for (const QString &path : {first, second}) {
        const QFileInfo info(path);
        EXPECT_EQ(info.path(), temp.path());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("temp")));
        ASSERT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        struct stat status = {};
        ASSERT_EQ(stat(path.toUtf8().constData(), &status), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    // The caller writes the download into the file it was given.
    FileExt::safeWriteAsBytes(first, QByteArray("payload"));
    EXPECT_EQ(QFileInfo(first).size(), 7);
}
