#pragma once
// Row identifiers, unique texts, UUIDs and random secrets.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// 64-bit time-ordered row identifiers: milliseconds since 2024-01-01 UTC in
// bits 22..63, the worker field 1 in bits 12..21, a sequence in bits 0..11.
class Snowflake {
public:
    // Microseconds since the Unix epoch.
    using MicrosecondClock = std::function<int64_t()>;

    static constexpr int64_t epochMilliseconds = 1704067200000;
    static constexpr int64_t workerBits = 0x1000;
    static constexpr int64_t maxSequence = 4095;

    // A generator reading the system clock, or `clock` (tests; background
    // workers each make their own generator).
    Snowflake();
    explicit Snowflake(MicrosecondClock clock);

    // The next identifier; always larger than every one this generator gave.
    // Throws std::invalid_argument ("Clock moved backwards. …") while the
    // clock reads earlier than the last millisecond used.
    int64_t id();

    // `existing` when given, otherwise a fresh id().
    int64_t buildId(std::optional<int64_t> existing);

    static int64_t systemMicroseconds();

private:
    int64_t currentMillisecond() const;

    MicrosecondClock _clock;
    std::mutex _mutex;
    int64_t _lastMillisecond = -1; // none used yet
    int64_t _sequence = 0;
};

// The process-wide generator of the app's event loop.
Snowflake &snowflake();

// Microseconds since the Unix epoch in decimal followed by 8 random lowercase letters.
std::string uniqueId();

// A version-4 UUID text, lowercase hexadecimal in groups 8-4-4-4-12.
std::string uuidV4();

// `length` characters drawn uniformly from [a-zA-Z0-9] with the system's
// cryptographically secure random source.
std::string generateRandomSecret(int length);
