/*
 * Exercises the supervision of the core with fakes in place of a real process and pipe. A
 * TextReader supplies the output that watch_core_output splits into log lines; when it runs dry,
 * the watcher compares its session with the one in the managed core slot and may record the exit.
 * stop_managed_core works on the same slot, with its mutex held by the test. The slot and the log
 * ring are process-wide, so the fixture empties both after each of its tests.
 */
#include "service/log_ring.h"
#include "service/managed_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace helper {
namespace {

// Hands out a fixed text in chunks of a given size.
class TextReader : public platform::PipeReader {
public:
    TextReader(std::string text, std::size_t chunk) : _text(std::move(text)), _chunk(chunk) {}
    std::size_t read(void *buffer, std::size_t size) override
    {
        // The smallest of buffer, chunk and remaining text is handed out. "abcd" with a chunk of 3
        // gives 3, 1 and then 0 bytes, and 0 marks the end of the output; a chunk of 0 would end
        // it at once.
        const std::size_t n = std::min({size, _chunk, _text.size() - _offset});
        std::memcpy(buffer, _text.data() + _offset, n);
        _offset += n;
        return n;
    }

private:
    std::string _text;
    std::size_t _chunk;
    std::size_t _offset = 0;
};

// A process that counts as running while status is empty. By default terminate gives it an exit
// status; the two flags make it ignore termination or make the status query throw.
struct FakeProcess : platform::ConfinedProcess {
    std::optional<platform::ExitStatus> status;
    bool endsWhenTerminated = true;
    bool queryFails = false;
    // Not owned. The counter lives in the test because the slot destroys the process once it has
    // been stopped.
    int *terminations = nullptr;
    std::uint32_t pid() const override { return 7; }
    void terminate() noexcept override
    {
        if (terminations)
            ++*terminations;
        if (endsWhenTerminated)
            status = platform::ExitStatus{false, 1};
    }
    std::optional<platform::ExitStatus> exitStatus() override
    {
        if (queryFails)
            throw platform::Error("query process", 6, "The handle is invalid");
        return status;
    }
};

class ManagedCoreTest : public ::testing::Test {
protected:
    void SetUp() override { logRing().clear(); }
    void TearDown() override
    {
        // A lock taken in a test body has been released by now, since the body's locals are gone
        // before TearDown runs.
        std::lock_guard lock(managedCore().mutex);
        managedCore().core.reset();
        logRing().clear();
    }
};

TEST_F(ManagedCoreTest, SplitsOutputIntoLinesWhateverTheChunks)
{
    const struct {
        std::string output;
        std::string lines;
    } cases[] = {
        {"a\r\nb\n\n\xff\xfe x\nc", "a\nb\n\n\xEF\xBF\xBD\xEF\xBF\xBD x\nc"},
        // Only a carriage return before a line feed belongs to the line end.
        {"a\rb\r\nc\r", "a\rb\nc\r"},
    };
    for (const auto &[output, lines] : cases) {
        // With a chunk of 1, a carriage return and its line feed arrive in separate reads, so the
        // watcher must carry unfinished lines over. The text after the last line feed is logged
        // too, and each invalid byte becomes its own replacement character.
        for (std::size_t chunk : {1u, 3u, 8192u}) {
            logRing().clear();
            watch_core_output("s", std::make_unique<TextReader>(output, chunk));
            EXPECT_EQ(logRing().joined(), lines) << chunk;
        }
    }
}

TEST_F(ManagedCoreTest, KeepsTheNewestHundredLines)
{
    std::string output;
    for (int i = 1; i <= 150; ++i)
        output += "line " + std::to_string(i) + "\n";
    watch_core_output("s", std::make_unique<TextReader>(output, 8192));
    EXPECT_EQ(logRing().size(), 100u);
    const std::string joined = logRing().joined();
    EXPECT_EQ(joined.substr(0, 8), "line 51\n");
    EXPECT_EQ(joined.substr(joined.size() - 8), "line 150");
}

TEST_F(ManagedCoreTest, WatcherRecordsACoreThatEndedByItself)
{
    auto process = std::make_unique<FakeProcess>();
    // The process has already ended when the output runs out, and its session matches the
    // watcher's. The unfinished line "bye" has to be logged before the exit, and the slot is then
    // emptied.
    process->status = platform::ExitStatus{false, 0xC0000005u};
    managedCore().core = ManagedCore{std::move(process), "mine"};
    watch_core_output("mine", std::make_unique<TextReader>("bye", 8192));
    EXPECT_EQ(logRing().joined(), "bye\nCore exited on its own: exit code: 0xc0000005");
    EXPECT_FALSE(managedCore().core.has_value());
}

TEST_F(ManagedCoreTest, WatcherOfAReplacedCoreLeavesTheSlotAlone)
{
    // The sessions differ, as when a new core was started before the old watcher finished. The old
    // watcher must neither log an exit nor remove the newer record.
    managedCore().core = ManagedCore{std::make_unique<FakeProcess>(), "other"};
    watch_core_output("mine", std::make_unique<TextReader>("", 1));
    EXPECT_EQ(logRing().size(), 0u);
    EXPECT_TRUE(managedCore().core.has_value());
}

TEST_F(ManagedCoreTest, StopEndsTheCoreOrKeepsItsRecord)
{
    auto &slot = managedCore();
    std::lock_guard lock(slot.mutex);
    // An empty optional means success, so stopping an empty slot is not an error.
    EXPECT_FALSE(stop_managed_core(slot).has_value()); // empty slot

    int terminations = 0;
    auto ending = std::make_unique<FakeProcess>();
    ending->terminations = &terminations;
    slot.core = ManagedCore{std::move(ending), "s"};
    EXPECT_FALSE(stop_managed_core(slot).has_value());
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(slot.core.has_value());

    // This process never reports an exit, so the stop fails and the record stays; the core is not
    // forgotten while it may still run.
    auto stubborn = std::make_unique<FakeProcess>();
    stubborn->endsWhenTerminated = false;
    slot.core = ManagedCore{std::move(stubborn), "s"};
    const auto failure = stop_managed_core(slot);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, "Core did not exit after termination");
    EXPECT_TRUE(slot.core.has_value());

    auto broken = std::make_unique<FakeProcess>();
    broken->queryFails = true;
    // The exception from the status query must come back as a returned failure with its code, 6,
    // and again the record stays.
    slot.core = ManagedCore{std::move(broken), "s"};
    const auto queryFailure = stop_managed_core(slot);
    ASSERT_TRUE(queryFailure.has_value());
    EXPECT_EQ(queryFailure->osError, 6);
    EXPECT_TRUE(slot.core.has_value());
}

TEST_F(ManagedCoreTest, VerificationComparesTheWholeDigest)
{
    // The process ID in the name keeps test runs at the same time from sharing the file.
    const auto path = std::filesystem::temp_directory_path() / ("velnor-core-verify-" + std::to_string(::getpid()));
    {
        // The inner scope closes the stream, so the text is on disk before the file is hashed.
        std::ofstream file(path, std::ios::binary);
        file << "not the core";
    }
    auto verified = verify_core_executable(path);
    ASSERT_TRUE(std::holds_alternative<CoreError>(verified));
    EXPECT_EQ(std::get<CoreError>(verified).message, "Core executable SHA256 mismatch");
    std::filesystem::remove(path);

    // The same path, now removed, must give a system error code instead of a digest mismatch.
    auto missing = verify_core_executable(path);
    ASSERT_TRUE(std::holds_alternative<CoreError>(missing));
    EXPECT_TRUE(std::get<CoreError>(missing).osError.has_value());
}

TEST(ExitStatusText, DecimalHexOrSignal)
{
    // Codes with the top bit set, from 0x80000000 up, are written in hex and smaller ones in
    // decimal; true as the first member makes the number a signal.
    EXPECT_EQ(exitStatusText({false, 3}), "exit code: 3");
    EXPECT_EQ(exitStatusText({false, 0x80000000u}), "exit code: 0x80000000");
    EXPECT_EQ(exitStatusText({true, 9}), "signal: 9");
}

} // namespace
} // namespace helper
