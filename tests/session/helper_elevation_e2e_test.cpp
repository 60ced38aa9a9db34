// The helper's elevated installation end to end on this machine: an install
// step that starts the real helper (a test build that accepts the stand-in
// core, started the way the README starts it on Linux) gives success through
// the real helper client; a step that starts nothing gives error once the
// six-second budget is spent; a helper already running gives none.
#include "core/desktop/helper_client.h"
#include "l10n/app_localizations.h"
#include "platform/helper_port.h"
#include "plugins/system/helper_elevation.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinUntil;

#ifdef VELNOR_SESSION_E2E_DIR

namespace {

QString fileDigestForElevation(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(HelperElevationEndToEnd, TheRealHelperGivesSuccessAndNoneGivesErrorWithinTheBudget)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper's port file and owner check need root";
    AppLocalizations::load(LocaleValue("en"));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString helper = home.filePath(QStringLiteral("VelnorHelperService"));
    const QString core = home.filePath(QStringLiteral("VelnorCore"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELNOR_SESSION_E2E_DIR "/VelnorHelperService"), helper));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELNOR_SESSION_E2E_DIR "/VelnorCore"), core));
    qputenv("VELNOR_HELPER_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());

    HelperClient::Providers providers;
    providers.port = [] { return platform::readHelperPort(); };
    providers.helperPath = [helper] { return helper; };
    const QString digest = fileDigestForElevation(core);
    providers.coreSha256 = [digest] { return std::optional<QString>(digest); };
    HelperClient client(providers);
    HelperElevation elevation(
        [&client](std::optional<std::chrono::milliseconds> limit, bool logFailure) {
            return client.readiness(limit, logFailure);
        });
    LogCapture log;

    // An install step that launched nothing: error once the budget is spent
    // (the budget itself is stepped on a manual clock in tests/plugins).
    auto nothing = []() -> QCoro::Task<HelperInstallRun> { co_return HelperInstallRun{true, 0u}; };
    EXPECT_EQ(runTask(elevation.registerHelperService(nothing), 20s), AuthorizeCode::error);
    EXPECT_EQ(log.linesContaining("helper service did not become ready after installation").size(), 1u);

    // An install step that starts the real helper: success once it publishes its port.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // (It is the service itself here, so it has not ended when the step does.)
    auto startHelper = [&]() -> QCoro::Task<HelperInstallRun> {
        process.start(helper, {QStringLiteral("--owner-sid"), QStringLiteral("S-1-22-1-%1").arg(geteuid())});
        co_return HelperInstallRun{process.waitForStarted(5000), std::nullopt};
    };
    EXPECT_EQ(runTask(elevation.registerHelperService(startHelper), 20s), AuthorizeCode::success);
    EXPECT_EQ(log.linesContaining("helper service installation completed").size(), 1u);

    // Now it is ready: one probe, nothing installed.
    int installs = 0;
    auto counted = [&installs]() -> QCoro::Task<HelperInstallRun> {
        ++installs;
        co_return HelperInstallRun{true, 0u};
    };
    EXPECT_EQ(runTask(elevation.registerHelperService(counted), 20s), AuthorizeCode::none);
    EXPECT_EQ(installs, 0);

    process.terminate();
    EXPECT_TRUE(process.waitForFinished(5000));
    EXPECT_TRUE(spinUntil([] { return !platform::readHelperPort().has_value(); }, 5s));
    qunsetenv("VELNOR_HELPER_RUNTIME_DIR");
}

#endif
