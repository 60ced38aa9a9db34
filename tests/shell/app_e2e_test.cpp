// VelnorVPN end to end, as it ships: the program folder staged with the
// stand-in core in the core's place and the assets under data/, a scratch
// home and runtime folder. The first start, with an install link of its
// own, stores the data versions and starts the core; a second launch with an
// install link hands it over and ends with 0, and the first instance takes
// both links; ending the first
// leaves no core process behind.
#include "common/files/atomic_file_preferences_store.h"
#include "common/json/json.h"
#include "common/files/shared_preferences.h"
#include "platform/data_protection.h"
#include "support/support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testing_support::spinUntil;

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// The program folder as it ships, with the stand-in core as "VelnorCore".
struct StagedProgram {
    QTemporaryDir folder;
    QString program() const { return folder.path() + "/VelnorVPN"; }
    QString core() const { return folder.path() + "/VelnorCore"; }

    bool stage()
    {
        const QDir built = QFileInfo(QStringLiteral(VELNOR_RUNNER_PATH)).dir();
        return QFile::copy(built.filePath(QStringLiteral("VelnorVPN")), program()) &&
               QFile::copy(built.filePath(QStringLiteral("velnor_native.so")), folder.path() + "/velnor_native.so") &&
               QFile::copy(built.filePath(QStringLiteral("velnor_stand_in_core")), core()) &&
               copyTree(built.filePath(QStringLiteral("data")), folder.path() + "/data");
    }
};

// Processes whose program is `path`.
int processesRunning(const QString &path)
{
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget() == path)
            ++count;
    }
    return count;
}

} // namespace

TEST(AppEndToEnd, FirstStartSecondLaunchLinkAndEnd)
{
    StagedProgram staged;
    ASSERT_TRUE(staged.stage());
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString runtime = scratch.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    const QString record = scratch.path() + "/core-record.txt";
    {
        QFile script(scratch.path() + "/core.json");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray::fromStdString(Json{{"record", record.toStdString()}}.dump()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + "/roaming");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), scratch.path() + "/core.json");
    const QString home = scratch.path() + "/roaming/Velnor/Velnor VPN";

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&first, &QProcess::readyRead, [&] { output += first.readAll(); });
    // Started with a link of its own, which the app takes once it listens.
    first.start(staged.program(), {QStringLiteral("quillex://install-config?url=https%3A%2F%2Flaunch.example%2Fs")});
    ASSERT_TRUE(first.waitForStarted());

    // The first start stores version 1 and upgrade 2, and the core answers.
    // The preferences file is protected with the scratch home's key.
    platform::setDataProtectionKeyPath((scratch.path() + "/roaming/Velnor/data_protection.key").toStdString());
    struct KeyReset {
        ~KeyReset() { platform::setDataProtectionKeyPath({}); }
    } keyReset;
    auto stored = [&](const char *key) {
        if (!QFileInfo::exists(home + "/shared_preferences.json"))
            return Json();
        const Json content = AtomicFilePreferencesStore::decodeFile(home + "/shared_preferences.json");
        const std::string name = std::string(SharedPreferences::keyPrefix) + key;
        return content.is_object() && content.contains(name) ? content[name] : Json();
    };
    ASSERT_TRUE(spinUntil([&] { return stored("version") == Json(1) && stored("upgradeVersion") == Json(2); },
                          std::chrono::seconds(60)))
        << output.toStdString();
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(record).size() > 0; }, std::chrono::seconds(60)))
        << output.toStdString();
    EXPECT_EQ(processesRunning(staged.core()), 1);

    // A second launch hands its link over and ends at once with 0.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(staged.program(),
                 {QStringLiteral("quillex://install-config?url=https%3A%2F%2Fsub.example%2Fa%3Fb%3D1")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first instance takes both (logged without the query, which may hold a token).
    ASSERT_TRUE(spinUntil([&] { return output.count("onAppLink: quillex://install-config") == 2; },
                          std::chrono::seconds(30)))
        << output.toStdString();
    EXPECT_FALSE(output.contains("sub.example"));
    EXPECT_FALSE(output.contains("launch.example"));

    // Ending the first instance takes its core with it.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_TRUE(spinUntil([&] { return processesRunning(staged.core()) == 0; }, std::chrono::seconds(10)));
}
