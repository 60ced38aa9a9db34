/*
 * Checks the "[APP] " prefix and the integrity of logged lines, the short texts that compactError
 * picks, and how handleWatch hands on results and errors. LogCapture collects the lines for the
 * prefix and handleWatch tests, while the thread test points the process's real stderr at a
 * temporary file and reads that back. The two coroutines at the top suspend on a timer before they
 * finish, so handleWatch meets tasks that end later and not at the call.
 */
#include "common/print.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>
#include <thread>

using namespace std::chrono_literals;
using testing_support::LogCapture;

namespace {

// An error with a short form of its own, as the HTTP request error has.
class ShortFormError : public std::runtime_error, public CompactErrorText {
public:
    ShortFormError() : std::runtime_error("long text with a lot of detail") {}
    std::string compactText() const override { return "RequestError(badResponse, HTTP 404)"; }
};

QCoro::Task<int> answerAfterATick()
{
    co_await QCoro::sleepFor(1ms);
    co_return 7;
}

QCoro::Task<void> failAfterATick()
{
    co_await QCoro::sleepFor(1ms);
    throw MessageException(QStringLiteral("Die Konfiguration wurde abgelehnt"));
}

} // namespace

TEST(CommonPrint, PrefixesOnlyTheFirstLine)
{
    LogCapture capture;
    // An empty message still gives a line, the bare prefix with its trailing blank.
    CommonPrint::log("");
    commonPrint.log(QStringLiteral("first\nsecond"));
    CommonPrint::log(std::string("ünïcode ✓"));
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(capture.lines()[0], "[APP] ");
    EXPECT_EQ(capture.lines()[1], "[APP] first\nsecond");
    EXPECT_EQ(capture.lines()[2], "[APP] ünïcode ✓");
}

TEST(CommonPrint, WritesWholeLinesToStandardErrorFromManyThreads)
{
    // Route stderr into a file for the duration of the test.
    const QString path = QDir::temp().filePath(QStringLiteral("velnor-print-test-%1.log").arg(QCoreApplication::applicationPid()));
    // Flushed before the switch, so text buffered earlier goes to the old target and not into the
    // file.
    std::fflush(stderr);
    // dup2 below drops the descriptor's old target; this copy is what lets the test restore it.
    const int saved = dup(fileno(stderr));
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), fileno(stderr));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Every message holds a line break, so a write split between threads would show as
            // halves out of place.
            for (int i = 0; i < 50; ++i)
                CommonPrint::log("thread " + std::to_string(t) + " line " + std::to_string(i) + "\nsecond half");
        });
    for (auto &thread : threads)
        thread.join();

    // Flush while stderr still points at the file, then switch back; the other way round, leftover
    // text would miss the file.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::fclose(file);

    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    read.remove();
    // 4 threads times 50 messages times 2 lines.
    ASSERT_EQ(lines.size(), 400);
    int lastOfThread[4] = {-1, -1, -1, -1};
    for (int i = 0; i < lines.size(); i += 2) {
        ASSERT_TRUE(lines[i].startsWith(QStringLiteral("[APP] thread "))) << lines[i].toStdString();
        EXPECT_EQ(lines[i + 1], QStringLiteral("second half"));
        const QStringList parts = lines[i].split(QLatin1Char(' '));
        const int thread = parts[2].toInt();
        const int line = parts[4].toInt();
        EXPECT_EQ(line, lastOfThread[thread] + 1) << "lines of one thread keep their order";
        lastOfThread[thread] = line;
    }
}

TEST(CompactError, UsesTheShortFormWhereAnErrorHasOne)
{
    EXPECT_EQ(compactError(ShortFormError()), "RequestError(badResponse, HTTP 404)");
    EXPECT_EQ(compactError(std::make_exception_ptr(ShortFormError())), "RequestError(badResponse, HTTP 404)");
    EXPECT_EQ(compactError(std::runtime_error("disk full")), "disk full");
    EXPECT_EQ(compactError(MessageException("share links are invalid")), "share links are invalid");
    // An int is no std::exception and has no text to take, hence the fixed wording.
    EXPECT_EQ(compactError(std::make_exception_ptr(42)), "unknown error");
}

TEST(HandleWatch, PassesResultsAndErrorsThroughWithoutLogging)
{
    LogCapture capture;
    EXPECT_EQ(testing_support::runTask(handleWatch(answerAfterATick())), 7);
    try {
        testing_support::runTask(handleWatch(failAfterATick()));
        FAIL() << "the error must pass through";
    } catch (const MessageException &error) {
        EXPECT_EQ(QString::fromStdString(error.message()), QStringLiteral("Die Konfiguration wurde abgelehnt"));
    }
    EXPECT_TRUE(capture.lines().empty());
}
