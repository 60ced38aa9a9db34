#include "platform/file_lock.h"
#include "support/support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// VelnorVPN with a scratch home folder (under its own roaming folder).
struct RunnerRun {
    QTemporaryDir roaming;
    QProcess process;

    QString home() const { return roaming.path() + "/Velnor/Velnor VPN"; }

    int run(const QStringList &arguments, int timeoutMs = 60000)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), roaming.path());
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
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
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
