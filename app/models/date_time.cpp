/*
 * Converts between an instant, counted in microseconds from the start of 1970 UTC, and its
 * calendar text. Writing floors the count to whole seconds, adds the local offset for a local
 * value and splits the result into calendar fields; parsing runs the same path backwards. The UTC
 * flag only selects how the count is shown, so changing it leaves the instant alone. Qt supplies
 * the zone offset, while the calendar arithmetic is done here.
 */
#include "models/date_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cstdio>

namespace {

// Rounds towards negative infinity, where C++ division truncates towards zero: floorDiv(-1, 1000)
// is -1, not 0. Times before 1970 rely on this to get remainders that are not negative. The
// divisor must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years start in March here, so January and February belong to the year before and a leap day
    // comes last.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, from 0: 1 March gives 2 / 5 + 1 - 1 = 0, 1 April 155 / 5 +
    // 1 - 1 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civilFromUtcSeconds(std::int64_t seconds)
{
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Leap days come out before the division, or the last day of a leap year would fall into the
    // next one: day 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return Civil{y, m, d, static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
                 static_cast<unsigned>(secondOfDay % 60)};
}

// The offset is positive east of UTC and depends on the instant, as daylight saving changes it.
std::int64_t localOffsetSecondsAt(std::int64_t utcSeconds)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime);
    return at.offsetFromUtc();
}

} // namespace

DateTime DateTime::now()
{
    return nowUtc().toLocal();
}

DateTime DateTime::nowUtc()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return DateTime{std::chrono::duration_cast<std::chrono::microseconds>(since).count(), true};
}

std::int64_t DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(microsecondsSinceEpoch, 1000);
}

std::string DateTime::toIso8601String() const
{
    std::int64_t seconds = floorDiv(microsecondsSinceEpoch, 1000000);
    // Lies in 0 to 999999 even before 1970: a count of -1 gives second -1 and 999999 here.
    const std::int64_t micros = microsecondsSinceEpoch - seconds * 1000000;
    if (!isUtc)
        seconds += localOffsetSecondsAt(seconds);
    const Civil c = civilFromUtcSeconds(seconds);
    char buffer[64];
    // Years outside 0 to 9999 take a sign and six digits, a form that parse accepts: year -44 is
    // written -000044.
    const char *yearFormat = (c.year >= 0 && c.year <= 9999) ? "%04lld" : (c.year < 0 ? "-%06lld" : "+%06lld");
    int n = std::snprintf(buffer, sizeof buffer, yearFormat, static_cast<long long>(c.year < 0 ? -c.year : c.year));
    n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "-%02u-%02uT%02u:%02u:%02u.%03lld",
                       c.month, c.day, c.hour, c.minute, c.second, static_cast<long long>(micros / 1000));
    if (micros % 1000 != 0)
        n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "%03lld",
                           static_cast<long long>(micros % 1000));
    std::string text(buffer, static_cast<std::size_t>(n));
    if (isUtc)
        text += 'Z';
    return text;
}

std::optional<DateTime> DateTime::parse(std::string_view text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch match =
        pattern.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match captures an empty text, so a date alone reads as
    // midnight.
    auto number = [&](int group, long long fallback = 0) {
        const QString captured = match.captured(group);
        return captured.isEmpty() ? fallback : captured.toLongLong();
    };
    const long long year = number(1);
    const long long month = number(2);
    const long long day = number(3);
    const long long hour = number(4);
    const long long minute = number(5);
    const long long second = number(6);
    // The ranges are coarse, and what passes them rolls over in the arithmetic: 2024-02-30 becomes
    // 1 March, and 24:00 the next midnight.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    long long micros = 0;
    if (QString fraction = match.captured(7); !fraction.isEmpty()) {
        // Microseconds from the first six digits, rounded by the seventh.
        QString digits = fraction.left(6).leftJustified(6, QLatin1Char('0'));
        micros = digits.toLongLong();
        // May reach 1000000, as with the fraction 9999995; the sum below then carries it into the
        // next second.
        if (fraction.size() > 6 && fraction.at(6) >= QLatin1Char('5'))
            ++micros;
    }
    const std::int64_t wallSeconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
                                     + hour * 3600 + minute * 60 + second;
    const bool hasZone = !match.captured(8).isEmpty();
    if (!hasZone) {
        // Local wall time: find the instant whose local time is this one.
        std::int64_t guess = wallSeconds - localOffsetSecondsAt(wallSeconds);
        // The first guess used the offset at the wall time read as UTC; this one takes the offset
        // at the guess itself, which matters when the clocks change between the two.
        guess = wallSeconds - localOffsetSecondsAt(guess);
        return DateTime{guess * 1000000 + micros, false};
    }
    std::int64_t offset = 0;
    if (!match.captured(9).isEmpty()) {
        offset = number(10) * 3600 + number(11) * 60;
        if (match.captured(9) == QLatin1String("-"))
            offset = -offset;
    }
    // An offset east of UTC is subtracted: 10:30+02:00 is 08:30 UTC.
    return DateTime{(wallSeconds - offset) * 1000000 + micros, true};
}
