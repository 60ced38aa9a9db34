/*
 * Checks the numeric identifiers made from time, worker and sequence, and then the shape of the
 * random text identifiers. Most of the numeric tests replace the system clock with one set by
 * hand, so that a frozen, advancing or reversed clock gives exact results. The generator remembers
 * the last millisecond it used and its sequence, which is why the calls within a test must keep
 * their order. The tests on the real clock can only check order, uniqueness and form.
 */
#include "common/identifiers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <set>

namespace {

// The clock counts microseconds while the epoch constant is in milliseconds.
constexpr int64_t epochMicros = Snowflake::epochMilliseconds * 1000;

// The low 22 bits hold 10 bits of worker and 12 bits of sequence; what lies above is the time
// since the epoch.
int64_t millisecondOf(int64_t id) { return (id >> 22) + Snowflake::epochMilliseconds; }
// Twelve bits give the sequence a range of 0 to 4095.
int64_t sequenceOf(int64_t id) { return id & 0xFFF; }

// A clock the test sets by hand; `onRead` may move it on every read.
struct HandClock {
    int64_t micros = epochMicros;
    int reads = 0;
    std::function<void(HandClock &)> onRead;
    Snowflake::MicrosecondClock function()
    {
        // The function holds a pointer to this clock, so the clock must outlive the generator and
        // stay where it is. In return, changes to `micros` or `onRead` take effect even after the
        // generator has been built.
        return [this] {
            ++reads;
            // Runs before the value is returned, so a move made here is already seen by the same
            // read.
            if (onRead)
                onRead(*this);
            return micros;
        };
    }
};

} // namespace

TEST(Snowflake, LayoutOfTheFirstIdentifiersOfAMillisecond)
{
    HandClock clock;
    Snowflake generator(clock.function());
    // Time 0 and sequence 0 leave only worker 1, shifted left by 12 bits: 4096.
    EXPECT_EQ(generator.id(), 4096) << "2024-01-01 00:00:00.000 UTC with sequence 0";
    EXPECT_EQ(generator.id(), 4097) << "same millisecond: the sequence moves on by one";

    clock.micros += 1500; // 1.5 ms later
    const int64_t next = generator.id();
    // 1500 microseconds floor to 1 ms, and the new millisecond starts the sequence again at 0.
    EXPECT_EQ(millisecondOf(next), Snowflake::epochMilliseconds + 1);
    EXPECT_EQ(sequenceOf(next), 0);
    EXPECT_EQ(next & 0x3FF000, 0x1000) << "worker field is 1";
}

// The last millisecond used starts at -1: a clock that reads before that
// is a clock set back, counted from -1 after the millisecond is floored.
TEST(Snowflake, TimesBefore1970RoundTowardsMinusInfinityAndCountFromMinusOne)
{
    HandClock clock;
    // Plain integer division would give -1 and raise no error. Floored, the millisecond is -2,
    // which is 1 ms behind the starting value of -1 and matches the message.
    clock.micros = -1500; // 1969-12-31 23:59:59.9985, millisecond -2
    Snowflake generator(clock.function());
    try {
        generator.id();
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Clock moved backwards. Refusing to generate id for 1 milliseconds");
    }
    clock.micros = -500; // millisecond -1: the one "used" already
    // The millisecond equals the last one used, so the sequence moves from 0 to 1 instead of
    // starting at 0.
    EXPECT_EQ(sequenceOf(generator.id()), 1);
    clock.micros = 0;
    EXPECT_EQ(sequenceOf(generator.id()), 0);
}

TEST(Snowflake, A4097thIdentifierWaitsForTheNextMillisecond)
{
    HandClock clock;
    Snowflake generator(clock.function());
    // Uses up the whole sequence, 0 to 4095, while the clock stands still.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(sequenceOf(generator.id()), i);
    // The clock moves on only after a few more reads.
    const int readsBefore = clock.reads;
    // The clock stays frozen for three more reads and jumps 1 ms on the fourth. The generator has
    // to read it again and again; reusing a single reading would never end the wait.
    clock.onRead = [&](HandClock &c) {
        if (c.reads > readsBefore + 3)
            c.micros = epochMicros + 1000;
    };
    const int64_t next = generator.id();
    EXPECT_EQ(millisecondOf(next), Snowflake::epochMilliseconds + 1);
    EXPECT_EQ(sequenceOf(next), 0);
    EXPECT_GT(clock.reads, readsBefore + 3);
}

TEST(Snowflake, AClockSetBackIsRefusedUntilItPassesTheLastMillisecondAndChangesNothing)
{
    HandClock clock;
    clock.micros = epochMicros + 10'000'000; // 10 s after the epoch
    Snowflake generator(clock.function());
    const int64_t first = generator.id();

    clock.micros -= 5000; // set back by 5 ms
    // The second attempt must again report 5 ms. Had the first refusal stored the earlier time as
    // the last one used, the second call would succeed and could repeat identifiers.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            generator.id();
            FAIL() << "an identifier was made while the clock was behind";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "Clock moved backwards. Refusing to generate id for 5 milliseconds");
        }
    }

    // Back at the last millisecond used: the refused calls left the sequence alone.
    clock.micros = epochMicros + 10'000'000;
    EXPECT_EQ(generator.id(), first + 1);
    clock.micros = epochMicros + 10'001'000;
    const int64_t later = generator.id();
    EXPECT_EQ(millisecondOf(later), Snowflake::epochMilliseconds + 10'001);
    EXPECT_EQ(sequenceOf(later), 0);
}

TEST(Snowflake, RealClockIdentifiersAreUniqueAndIncreasing)
{
    std::vector<int64_t> ids;
    for (int i = 0; i < 20000; ++i)
        ids.push_back(snowflake().id());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Sorting allows equal neighbours, so duplicates need this separate count.
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), ids.size());
    // A given identifier passes through unchanged; only an absent one is replaced by a new one.
    EXPECT_EQ(snowflake().buildId(42), 42);
    EXPECT_GT(snowflake().buildId(std::nullopt), ids.back());
}

TEST(Identifiers, TextShapes)
{
    // Taken only for its number of digits: the identifier is the time in microseconds followed by
    // eight lower-case letters.
    const std::string before = std::to_string(Snowflake::systemMicroseconds());
    const std::string unique = uniqueId();
    ASSERT_EQ(unique.size(), before.size() + 8);
    EXPECT_TRUE(std::all_of(unique.begin(), unique.end() - 8, [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_TRUE(std::all_of(unique.end() - 8, unique.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    EXPECT_NE(uniqueId(), uniqueId());

    std::set<char> thirdGroup, fourthGroup;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = uuidV4();
        ASSERT_EQ(uuid.size(), 36u);
        EXPECT_EQ(uuid[8], '-');
        EXPECT_EQ(uuid[13], '-');
        EXPECT_EQ(uuid[18], '-');
        EXPECT_EQ(uuid[23], '-');
        EXPECT_TRUE(std::all_of(uuid.begin(), uuid.end(),
                                [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
        thirdGroup.insert(uuid[14]);
        fourthGroup.insert(uuid[19]);
    }
    // The first digit of the third group is the UUID version, fixed at 4.
    EXPECT_EQ(thirdGroup, std::set<char>{'4'});
    EXPECT_TRUE(std::includes(std::string("89ab").begin(), std::string("89ab").end(), fourthGroup.begin(),
                              fourthGroup.end()));

    EXPECT_EQ(generateRandomSecret(0), "");
    // With 4000 draws from 62 characters, the chance that one of them never occurs is negligible,
    // so the count below does not fail at random.
    const std::string secret = generateRandomSecret(4000);
    ASSERT_EQ(secret.size(), 4000u);
    // The cast is needed because `std::isalnum` is undefined for negative values, which a plain
    // char can hold.
    EXPECT_TRUE(std::all_of(secret.begin(), secret.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    EXPECT_EQ(std::set<char>(secret.begin(), secret.end()).size(), 62u) << "every character of the alphabet occurs";
}
