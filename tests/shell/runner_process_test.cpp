#include "platform/file_lock.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A scratch folder only its owner may enter (a runtime folder of the user).
QString privateFolder(const QTemporaryDir &in, const QString &name)
{
    const QString path = in.path() + "/" + name;
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// VelnorVPN with a scratch home folder (under its own roaming folder) and a
// runtime folder of its own, where a running instance's link endpoint lies.
struct RunnerRun {
    QTemporaryDir roaming;
    QTemporaryDir runtimes;
    QString runtime = privateFolder(runtimes, QStringLiteral("runtime"));
    QProcess process;

    QString home() const { return roaming.path() + "/Velnor/Velnor VPN"; }

    void start(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), roaming.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The desktop's proxy settings stay untouched: the clean-up reads an
        // empty in-memory store.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        // Under the sanitizers: the graphics driver's allocations are suppressed by its
        // library's name, but the driver unloads itself before the leak check, and the
        // short stacks of the fast unwinder then end in its unloaded code.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELNOR_RUNNER_PATH), arguments);
    }

    int finish(int timeoutMs = 60000)
    {
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    int run(const QStringList &arguments, int timeoutMs = 60000)
    {
        start(arguments);
        return finish(timeoutMs);
    }
};

} // namespace

// The clean-up option in any position selects the clean-up alone: no
// window, no app; with no proxy of ours set it succeeds.
TEST(RunnerProcess, StaleProxyCleanUpRunsAloneInAnyPosition)
{
    RunnerRun run;
    EXPECT_EQ(run.run({QStringLiteral("quillex://install-config?url=x"), QStringLiteral("--clear-stale-proxy")}), 0);
    EXPECT_FALSE(QFileInfo::exists(run.home()));
}

// Another process holds the home folder's lock: the start ends with 0 before
// the settings file or the database is touched.
TEST(RunnerProcess, HeldDataFolderLockExitsQuietly)
{
    RunnerRun run;
    ASSERT_TRUE(QDir().mkpath(run.home()));
    auto lock = platform::FileLock::tryAcquire((run.home() + "/VelnorVPN.lock").toStdString());
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(run.run({}), 0);
    const QString output = QString::fromUtf8(run.process.readAllStandardError());
    EXPECT_TRUE(output.contains(QStringLiteral("another instance owns the data directory, exiting"))) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(run.home() + "/shared_preferences.json"));
    EXPECT_FALSE(QFileInfo::exists(run.home() + "/database.sqlite"));
}

// A second start on the home folder of a running product: through the
// running instance's link endpoint it hands over and ends with 0 without
// starting the app; where it cannot reach that instance (another runtime
// folder), the app's start finds the home folder locked by the first
// process and ends with 0.
TEST(RunnerProcess, SecondStartOnTheSameHomeEndsQuietly)
{
    RunnerRun first;
    first.start({});
    ASSERT_TRUE(first.process.waitForStarted());
    struct End {
        QProcess &process;
        ~End()
        {
            process.kill();
            process.waitForFinished();
        }
    } end{first.process};
    // The settings are written after the home folder was claimed.
    ASSERT_TRUE(testing_support::spinUntil([&] { return QFileInfo::exists(first.home() + "/shared_preferences.json"); },
                                           std::chrono::seconds(90)))
        << first.process.readAllStandardError().toStdString();

    // Another start with the first one's home folder and the given runtime folder.
    const auto secondStart = [&](const QString &runtime, QString *output) {
        QProcessEnvironment environment = first.process.processEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(VELNOR_RUNNER_PATH), QStringList{});
        if (!second.waitForFinished(90000)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        *output = QString::fromUtf8(second.readAllStandardError());
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    };
    QString handedOver;
    EXPECT_EQ(secondStart(first.runtime, &handedOver), 0) << handedOver.toStdString();
    EXPECT_FALSE(handedOver.contains(QStringLiteral("another instance owns the data directory"))) << handedOver.toStdString();

    QTemporaryDir elsewhere;
    QString locked;
    EXPECT_EQ(secondStart(privateFolder(elsewhere, QStringLiteral("runtime")), &locked), 0) << locked.toStdString();
    EXPECT_TRUE(locked.contains(QStringLiteral("another instance owns the data directory, exiting"))) << locked.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}
