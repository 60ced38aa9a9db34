/*
 * Makes row ids from the clock and texts from random numbers. Snowflake::id, under its mutex,
 * compares the current millisecond with the last one used to choose the sequence, then packs both
 * into one number. That state belongs to the instance, so the increasing order holds within one
 * generator only.
 */
#include "common/identifiers.h"

#include <QRandomGenerator>

#include <chrono>
#include <stdexcept>
#include <string>

Snowflake::Snowflake() : Snowflake(&Snowflake::systemMicroseconds) {}

Snowflake::Snowflake(MicrosecondClock clock) : _clock(std::move(clock)) {}

int64_t Snowflake::systemMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t Snowflake::currentMillisecond() const
{
    const int64_t micros = _clock();
    // Floor division, so times before 1970 round towards minus infinity too.
    int64_t millis = micros / 1000;
    // Division truncates towards zero: -1500 gives -1 with remainder -500, and the decrement makes
    // it -2.
    if (micros % 1000 < 0)
        --millis;
    return millis;
}

int64_t Snowflake::id()
{
    const std::lock_guard lock(_mutex);
    int64_t millisecond = currentMillisecond();
    if (millisecond < _lastMillisecond) {
        // Refused until the clock passes the last millisecond used; the
        // generator's state stays as it was.
        throw std::invalid_argument("Clock moved backwards. Refusing to generate id for "
                                    + std::to_string(_lastMillisecond - millisecond) + " milliseconds");
    }
    if (millisecond == _lastMillisecond) {
        // After 4095 the mask wraps to 0, which marks all 4096 values of this millisecond as used.
        _sequence = (_sequence + 1) & maxSequence;
        if (_sequence == 0) {
            // The millisecond is used up: wait for the next one.
            do {
                // Spins with the mutex held, so other callers wait too; a clock passed in must
                // advance here or the loop never ends.
                millisecond = currentMillisecond();
            } while (millisecond <= _lastMillisecond);
        }
    } else {
        _sequence = 0;
    }
    _lastMillisecond = millisecond;
    // One second after the epoch with sequence 0: 1000 << 22 is 4194304000, and the worker bits
    // add 4096, giving 4194308096.
    return ((millisecond - epochMilliseconds) << 22) | workerBits | _sequence;
}

int64_t Snowflake::buildId(std::optional<int64_t> existing)
{
    return existing ? *existing : id();
}

Snowflake &snowflake()
{
    static Snowflake instance;
    return instance;
}

std::string uniqueId()
{
    std::string text = std::to_string(Snowflake::systemMicroseconds());
    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i)
        text.push_back(static_cast<char>('a' + random->bounded(26)));
    return text;
}

std::string uuidV4()
{
    unsigned char bytes[16];
    QRandomGenerator *random = QRandomGenerator::global();
    for (unsigned char &byte : bytes)
        byte = static_cast<unsigned char>(random->bounded(256));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, so the fourth group starts with 8, 9, a or b: FF turns into BF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string generateRandomSecret(int length)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    // A negative length cast to size_t would ask reserve for a huge size.
    if (length <= 0)
        return text;
    text.reserve(static_cast<size_t>(length));
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        text.push_back(alphabet[random->bounded(62)]);
    return text;
}
