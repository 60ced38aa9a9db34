// Core launchers and leases: the choice between helper and direct start, the
// fall-back, leases that stop once, and the launch policy.
#include "core/desktop/core_launchers.h"
#include "core/desktop/core_lifecycle.h"
#include "l10n/error_texts.h"
#include "l10n/locale_value.h"

#include "support/log_capture.h"
#include "support/support.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>


#ifndef _WIN32
#include <unistd.h>
#endif

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const QString kLauncherSession = QStringLiteral("0123456789abcdef0123456789abcdef");

// Names the fixed session id, since the client takes a start reply only if it carries the id that
// was asked for.
Json startReply(int64_t pid)
{
    return {{"sessionId", kLauncherSession.toStdString()}, {"pid", pid}};
}

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// A launcher that records its starts.
class RecordingLauncher : public CoreLauncher {
public:
    // Returns a null lease, so a test may look at the recorded address and session but must not
    // use the result.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override
    {
        starts.push_back({address, sessionId});
        co_return std::shared_ptr<CoreProcessLease>();
    }
    std::vector<std::pair<QString, QString>> starts;
};

class HelperLaunchTest : public ::testing::Test {
protected:
    HelperClient makeClient()
    {
        HelperClient::Providers providers;
        providers.port = [this] { return std::optional<uint16_t>(server.port()); };
        // The tests call start and stop on these clients and no readiness probe, so the helper's
        // path can stay empty.
        providers.helperPath = [] { return QString(); };
        providers.coreSha256 = [] { return std::optional<QString>(QString(64, QLatin1Char('a'))); };
        return HelperClient(providers);
    }

    TestHttpServer server;
};

TEST_F(HelperLaunchTest, ResolverAsksTheHelperEachTimeAndFallsBackOnlyWhenItCannotStartTheCore)
{
    auto direct = std::make_shared<RecordingLauncher>();
    auto helper = std::make_shared<RecordingLauncher>();
    HelperReadiness readiness = HelperReadiness::notReady;
    int checks = 0;
    // Reads the local variable by reference at each call, so assigning to it changes the next
    // answer of the same resolver.
    HelperLauncherResolver resolver(direct, helper, [&]() -> QCoro::Task<HelperReadiness> {
        ++checks;
        co_return readiness;
    });
    EXPECT_EQ(runTask(resolver.resolve()), direct);
    readiness = HelperReadiness::manifestMissing;
    EXPECT_EQ(runTask(resolver.resolve()), direct);
    readiness = HelperReadiness::ready;
    // Checks only that another launcher than direct is chosen. Resolving starts nothing, as the
    // empty list of starts shows below.
    EXPECT_NE(runTask(resolver.resolve()), direct);
    EXPECT_EQ(checks, 3);
    EXPECT_TRUE(helper->starts.empty());

    struct Case {
        QByteArray code;
        bool fallsBack;
    };
    // After the first two codes the direct launcher gets its turn; alreadyRunning reaches the
    // caller as an exception and starts nothing else.
    for (const Case &c : {Case {"coreVerificationFailed", true}, Case {"processLaunchFailed", true},
                          Case {"alreadyRunning", false}}) {
        SCOPED_TRACE(c.code.toStdString());
        server.route(QStringLiteral("/start"),
                     TestHttpResponse::text(500, dump({{"code", c.code.toStdString()}, {"message", "no"}})));
        // The stop fails in every case, so the release that follows a failed start fails too and
        // its log line can be expected each time.
        server.route(QStringLiteral("/stop"), TestHttpResponse::text(500, "down"));
        auto client = makeClient();
        auto fallbackDirect = std::make_shared<RecordingLauncher>();
        FallbackCoreLauncher fallback(std::make_shared<HelperLauncher>(client), fallbackDirect);
        LogCapture log;
        // One of the two branches runs, and each checks itself against the expected outcome, so
        // neither a missing nor a surplus exception goes unnoticed.
        try {
            runTask(fallback.start(QStringLiteral("pipe"), kLauncherSession));
            EXPECT_TRUE(c.fallsBack);
        } catch (const HelperException &error) {
            EXPECT_FALSE(c.fallsBack);
            EXPECT_EQ(error.code(), QString::fromLatin1(c.code));
        }
        // The helper's session is released first, and a failed release is logged.
        EXPECT_EQ(server.requests().back().path, QStringLiteral("/stop"));
        EXPECT_THAT(log.linesContaining("Failed to release Helper session " + kLauncherSession.toStdString()
                                        + " after a start failure: "),
                    ::testing::SizeIs(1));
        if (c.fallsBack) {
            // The direct start gets the same address and session id as the helper did, so the
            // caller can connect as planned.
            EXPECT_THAT(fallbackDirect->starts, ElementsAre(std::pair {QStringLiteral("pipe"), kLauncherSession}));
            EXPECT_THAT(log.linesContaining("; falling back to direct Core"), ::testing::SizeIs(1));
        } else {
            EXPECT_TRUE(fallbackDirect->starts.empty());
        }
    }
}

TEST_F(HelperLaunchTest, HelperLeaseStopsOnceAndReleasesAnUnreachableHelpersExitedCore)
{
    server.route(QStringLiteral("/start"), TestHttpResponse::text(200, dump(startReply(4242))));
    // The helper answers after longer than the caller's limit: the lease
    // waits for the helper's stop all the same.
    TestHttpResponse stopReply = TestHttpResponse::text(
        200, dump({{"sessionId", kLauncherSession.toStdString()}, {"stopped", true}}));
    stopReply.delay = 300ms;
    server.route(QStringLiteral("/stop"), stopReply);
    auto client = makeClient();
    bool alive = true;
    // The probe ignores the pid and reads the local flag by reference, so the test can let the
    // core exit between two stops.
    HelperLauncher launcher(client, [&](int64_t) { return alive; });
    auto lease = runTask(launcher.start(QStringLiteral("pipe"), kLauncherSession));
    EXPECT_EQ(lease->owner(), CoreProcessOwner::helper);
    EXPECT_EQ(lease->pid(), 4242);
    const auto stopped = runTask(lease->stop(20ms));
    // The first value follows the helper's stopped field, and the second says that the exit is
    // confirmed.
    EXPECT_EQ(stopped, (CoreProcessStopResult {true, true}));
    // A confirmed result is remembered: this call returns it without another request, which the
    // count below proves.
    EXPECT_EQ(runTask(lease->stop(10s)), stopped);
    EXPECT_EQ(server.requests().size(), 2u); // one start, one stop

    // The helper goes away: the stop fails while the core runs, and is retried.
    uint16_t deadPort = 0;
    {
        TestHttpServer gone;
        deadPort = gone.port();
    }
    HelperClient::Providers providers;
    providers.port = [deadPort] { return std::optional<uint16_t>(deadPort); };
    providers.helperPath = [] { return QString(); };
    providers.coreSha256 = [] { return std::optional<QString>(); };
    HelperClient unreachable(providers);
    // Built by hand, because a launcher could not get a lease from a helper that does not answer.
    auto orphan = std::make_shared<HelperCoreLease>(kLauncherSession, 4243, unreachable, [&](int64_t) { return alive; });
    // While the core is alive the transport failure is passed on and not remembered. If it were,
    // the next stop would not ask the probe again.
    EXPECT_THROW(runTask(orphan->stop(10s)), HelperException);
    alive = false;
    LogCapture log;
    // The false says that no stop was carried out; the true comes from the probe, which now finds
    // the process gone and so confirms the exit without the helper.
    EXPECT_EQ(runTask(orphan->stop(10s)), (CoreProcessStopResult {false, true}));
    EXPECT_THAT(log.lines(), ElementsAre("[APP] Helper is unreachable and Core 4243 has already exited; session "
                                         + kLauncherSession.toStdString() + " is released"));
}

TEST_F(HelperLaunchTest, AStartWithoutAnAnswerWhoseReleaseFailsLeavesALeaseThatRetriesTheRelease)
{
    struct Case {
        const char *name;
        TestHttpResponse start;
        // Whether the scripted /stop answers that nothing is running. If false it returns HTTP
        // 500, and the release fails.
        bool releases;
        // Whether the exception carries a lease through which the caller can still release the
        // session.
        bool leaves;
    };
    // A lease is left only if the outcome of the start is unknown and the release failed as well.
    // In the third case the helper's code says that no core was started, so nothing is kept
    // although the release fails; in the fourth the release worked.
    const std::vector<Case> cases {
        {"unreadable start reply", TestHttpResponse::text(200, "{}"), false, true},
        {"no answer", TestHttpResponse::text(502, "bad gateway"), false, true},
        {"helper started nothing",
         TestHttpResponse::text(409, dump({{"code", "coreVerificationFailed"}, {"message", "no"}})), false, false},
        {"released", TestHttpResponse::text(200, "{}"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route(QStringLiteral("/start"), c.start);
        server.route(QStringLiteral("/stop"),
                     c.releases ? TestHttpResponse::text(
                                      200, dump({{"sessionId", kLauncherSession.toStdString()}, {"stopped", false},
                                                 {"reason", "notRunning"}}))
                                : TestHttpResponse::text(500, "down"));
        auto client = makeClient();
        HelperLauncher launcher(client, [](int64_t) { return false; });
        LogCapture log;
        std::exception_ptr failure;
        try {
            runTask(launcher.start(QStringLiteral("pipe"), kLauncherSession));
        } catch (const HelperException &) {
            // Keeps the exception alive beyond the handler, because the leftover lease is read out
            // of it below.
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        const auto lease = leftoverLease(failure);
        EXPECT_EQ(lease != nullptr, c.leaves);
        if (!lease)
            continue;
        EXPECT_EQ(lease->owner(), CoreProcessOwner::helper);
        EXPECT_EQ(lease->sessionId(), kLauncherSession);
        // No pid could be read from the failed start, so the lease holds 0 in its place.
        EXPECT_EQ(lease->pid(), 0);

        // Its process is unknown: an unreachable helper confirms nothing, even
        // though the probe knows no such process; a helper that answers does.
        EXPECT_THROW(runTask(lease->stop(10s)), HelperException);
        server.route(QStringLiteral("/stop"), TestHttpResponse::text(200, dump({{"sessionId", kLauncherSession.toStdString()},
                                                                                {"stopped", false},
                                                                                {"reason", "notRunning"}})));
        // The same lease that just threw asks the helper again and now gets its confirmation, so a
        // failed stop must not be stored as the result.
        EXPECT_EQ(runTask(lease->stop(10s)), (CoreProcessStopResult {false, true}));
    }
}

#ifdef VELNOR_CORE_STUB
// The ids in /proc/<pid>/status "NSpid:", outermost first.
std::vector<long> namespacePids(int64_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    std::vector<long> ids;
    // An unreadable file, for instance of a process that has ended, gives an empty list; the
    // caller checks the size before it uses front and back.
    if (!status.open(QIODevice::ReadOnly))
        return ids;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("NSpid:"))
            continue;
        // mid(6) drops the six characters of "NSpid:", and simplified() turns the tabs into single
        // spaces, so "NSpid:\t5310\t1" gives 5310 and 1.
        for (const QByteArray &id : line.mid(6).simplified().split(' '))
            ids.push_back(id.toLong());
    }
    return ids;
}

// "pid:[<inode>]", the PID namespace of a process; empty when unknown.
std::string pidNamespaceOf(int64_t pid)
{
    // readlink writes no terminating zero. The zeroed array and the size less one, 63, make sure
    // that one is left at the end.
    char target[64] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/ns/pid";
    return ::readlink(link.c_str(), target, sizeof target - 1) > 0 ? std::string(target) : std::string();
}

// The other processes in the PID namespace of `pid`.
std::vector<int64_t> othersInNamespaceOf(int64_t pid)
{
    // Read once, before the scan; it is empty if the process is gone or its link cannot be read.
    const std::string own = pidNamespaceOf(pid);
    std::vector<int64_t> found;
    // The listing is a snapshot, and processes may come and go during the scan, so a caller that
    // expects a certain count has to poll.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int64_t other = entry.toLongLong(&number);
        // Entries such as "self" are not numbers and drop out. Without the check for an empty own
        // value, two unreadable links would compare equal and unrelated processes would be
        // counted.
        if (number && other != pid && !own.empty() && pidNamespaceOf(other) == own)
            found.push_back(other);
    }
    return found;
}

TEST(DirectLaunchTest, StartsTheCoreConfinedAndLogsItsOutput)
{
    LogCapture log;
    // echo prints its arguments, so finding the address in the log shows both that it is passed on
    // the command line and that the output is captured.
    DirectCoreLauncher echo(QStringLiteral("/bin/echo"));
    auto printed = runTask(echo.start(QStringLiteral("core says hello"), kLauncherSession));
    ASSERT_TRUE(spinUntil([&] { return !log.linesContaining("core says hello").empty(); }, 5s));
    // echo ends by itself and may be gone by now, so stop has to cope with a process that has
    // already exited.
    runTask(printed->stop(5s));

    // The stand-in core starts a child, a grandchild and a daemon in a session of its own.
    DirectCoreLauncher stub(QStringLiteral(VELNOR_CORE_STUB));
    const QString address = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + kLauncherSession;
    // The cast also checks the kind of lease: any other type gives null and fails the next line.
    auto lease = std::dynamic_pointer_cast<DirectCoreLease>(runTask(stub.start(address, kLauncherSession)));
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
    EXPECT_EQ(lease->sessionId(), kLauncherSession);
    EXPECT_TRUE(isProcessAlive(lease->pid()));
    EXPECT_EQ(::getpgid(static_cast<pid_t>(lease->pid())), lease->pid()) << "a process group of its own";
    // The checks above hold without confinement; those from here on need the PID namespace, so the
    // test ends here on a kernel that grants none.
    if (!log.linesContaining("Core is not fully confined").empty())
        GTEST_SKIP() << "this kernel refuses a PID namespace, also in a user namespace";
    // The first process of a PID namespace of its own, known by the id the app sees.
    const auto ids = namespacePids(lease->pid());
    // There is one id for each nested namespace. A core with the ids 5310 and 1 is 5310 to the app
    // and 1 to itself; a core that shared the app's namespace would lack the second id.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.front(), lease->pid());
    EXPECT_EQ(ids.back(), 1);
    // The stand-in tells the ids once all three run; before that a forking
    // process can make the count pass by chance.
    ASSERT_TRUE(spinUntil([&] { return !log.linesContaining("detached pid").empty(); }, 5s));
    std::vector<int64_t> started;
    // Three are the child, the grandchild and the daemon, as the core's own pid is left out. The
    // assignment inside the condition keeps their ids for the check after the stop.
    ASSERT_TRUE(spinUntil([&] { return (started = othersInNamespaceOf(lease->pid())).size() == 3; }, 5s));

    // A stop that does not see the exit in time is forgotten and tried again.
    EXPECT_EQ(runTask(lease->stop(0ms)), (CoreProcessStopResult {true, false}));
    const auto confirmed = runTask(lease->stop(5s));
    EXPECT_TRUE(confirmed.exitConfirmed);
    EXPECT_EQ(runTask(lease->stop(5s)), confirmed);
    // The 0 ms stop and the confirmed one make 2. The third call returned the remembered result
    // and sent nothing.
    EXPECT_EQ(lease->terminations(), 2);
    // Reaped once its end is known, and nothing it started is left.
    EXPECT_FALSE(isProcessAlive(lease->pid()));
    // When the first process of a PID namespace ends, the kernel kills all others in it. That also
    // reaches the daemon, which a signal to the core's process group would miss.
    for (int64_t pid : started)
        EXPECT_FALSE(isProcessAlive(pid)) << pid;

    DirectCoreLauncher missing(QStringLiteral("/nonexistent/VelnorCore"));
    // A program that does not exist is reported by start itself, so there is no lease to stop.
    EXPECT_THROW(runTask(missing.start(QStringLiteral("pipe"), kLauncherSession)), CoreLaunchError);
}
#endif

// A stop answered with a body that is not UTF-8 comes from a helper that is
// there: it is no reason to release the session as if the helper were gone.
TEST_F(HelperLaunchTest, OddStopReplyDoesNotReleaseTheSession)
{
    server.route(QStringLiteral("/stop"), TestHttpResponse::text(200, "\xff"));
    auto client = makeClient();
    // The probe calls the process gone. If the odd reply counted as an unreachable helper, this
    // stop would succeed like the one for Core 4243 above; the exception shows that it does not.
    auto lease = std::make_shared<HelperCoreLease>(kLauncherSession, 4244, client, [](int64_t) { return false; });
    try {
        runTask(lease->stop(10s));
        ADD_FAILURE() << "the stop did not fail";
    } catch (const HelperException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("invalidResponse"));
    }
}

TEST(LaunchPolicyTest, FindsTheOsErrorOfARefusedStart)
{
    const auto helper = [](const char *message, std::optional<Json> details) {
        return std::make_exception_ptr(
            HelperException(QStringLiteral("processLaunchFailed"), QString::fromLatin1(message), details));
    };
    // A failure record with the launch error as its cause, to check that the search for the number
    // looks inside the record.
    DesktopCoreFailure wrapped(QStringLiteral("start_failed"), DesktopCorePhase::starting, 1);
    wrapped.setCause(std::make_exception_ptr(CoreLaunchError("refused", 2)));
    struct Case {
        std::exception_ptr error;
        std::optional<int> osError;
        bool blocked;
    };
    // The number comes from the osError detail or, without details, from "os error 577" in the
    // message. The helper's code must be processLaunchFailed: the same wording under another code
    // gives nothing. A launch error with 0 counts as having no number. Finding a number does not
    // yet mean blocked: 225, 577 and 1260 are policy refusals, 2 is not.
    const std::vector<Case> cases {
        {helper("launch failed", Json {{"osError", 1260}}), 1260, true},
        {helper("CreateProcess: os error 577", std::nullopt), 577, true},
        {helper("no number", std::nullopt), std::nullopt, false},
        {std::make_exception_ptr(HelperException(QStringLiteral("other"), QStringLiteral("os error 225"))),
         std::nullopt, false},
        {std::make_exception_ptr(CoreLaunchError("refused", 225)), 225, true},
        {std::make_exception_ptr(CoreLaunchError("refused", 0)), std::nullopt, false},
        {std::make_exception_ptr(wrapped), 2, false},
        {std::make_exception_ptr(std::runtime_error("x")), std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(launchOsError(c.error), c.osError);
        EXPECT_EQ(isPolicyBlockedLaunch(c.error), c.blocked);
    }
    EXPECT_EQ(smartAppControlStateFrom(0), SmartAppControlState::off);
    EXPECT_EQ(smartAppControlStateFrom(1), SmartAppControlState::on);
    EXPECT_EQ(smartAppControlStateFrom(2), SmartAppControlState::evaluation);
    // 7 stands for a value outside the mapping; it ends up as unknown, just like a value that
    // could not be read.
    EXPECT_EQ(smartAppControlStateFrom(7), SmartAppControlState::unknown);
    EXPECT_EQ(smartAppControlStateFrom(std::nullopt), SmartAppControlState::unknown);
    // To the POSIX kill call, 0 and negative numbers mean process groups, so they must not pass
    // for a living process.
    EXPECT_FALSE(isProcessAlive(0));
    EXPECT_FALSE(isProcessAlive(-5));
    EXPECT_TRUE(isProcessAlive(QCoreApplication::applicationPid()));
}

// A failed core start reaches the user as a short text in their language; the
// failure record's own form (code, phase, session, cause) stays in the log.
TEST(LaunchPolicyTest, ACoreFailureRecordReachesTheUserAsAShortText)
{
    installLaunchErrorTextSources();
    // This reader is shared by the whole process. It is replaced so that the machine's own setting
    // cannot influence the texts, and put back at the end for the tests that follow.
    smartAppControlStateReader = [] { return SmartAppControlState::off; };
    // Wraps a launch error in a failure record, so each case has technical wording on two levels
    // that must not reach the user.
    const auto failure = [](const char *code, DesktopCorePhase phase, int osError) {
        DesktopCoreFailure made(QString::fromLatin1(code), phase, 1);
        made.setCause(std::make_exception_ptr(CoreLaunchError("spawn VelnorCore: no such file", osError)));
        return std::make_exception_ptr(made);
    };
    for (const auto &[language, country] : {std::pair {"en", ""}, std::pair {"zh", "CN"}}) {
        // An empty country string stands for none: its first character is the terminating zero, so
        // "en" gets nullopt and "zh" gets CN.
        const AppLocalizations l10n = AppLocalizations::load(
            LocaleValue(QString::fromLatin1(language), std::nullopt,
                        *country ? std::optional<QString>(QString::fromLatin1(country)) : std::nullopt));
        // During the start both codes give the start text, with an OS error (2) or without one
        // (0); a loss while running gives the stopped text. 1260 is a policy refusal, so its
        // number appears in the text.
        const std::vector<std::pair<std::exception_ptr, QString>> cases {
            {failure("start_failed", DesktopCorePhase::starting, 2), l10n.coreStartFailedTip()},
            {failure("session_mismatch", DesktopCorePhase::starting, 0), l10n.coreStartFailedTip()},
            {failure("unexpected_disconnect", DesktopCorePhase::running, 0), l10n.coreStoppedTip()},
            // A start refused by policy keeps its own, more helpful text.
            {failure("start_failed", DesktopCorePhase::starting, 1260), l10n.coreBlockedByPolicyTip(1260)},
        };
        for (const auto &[error, text] : cases) {
            const QString shown = userFacingErrorMessage(error, l10n);
            EXPECT_EQ(shown, text) << language;
            // Neither the type name of the record nor the words of its cause may show up in what
            // the user reads.
            EXPECT_FALSE(shown.contains(QStringLiteral("DesktopCore"))) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral("no such file"))) << shown.toStdString();
        }
    }
    // The loop takes its expected texts from the same localizations, so it would pass even if
    // Chinese fell back to English. This check pins the start of the Chinese text itself.
    EXPECT_TRUE(AppLocalizations::load(LocaleValue(QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")))
                    .coreStartFailedTip()
                    .startsWith(QStringLiteral("代理内核")));
    smartAppControlStateReader = readSmartAppControlState;
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
}

} // namespace
