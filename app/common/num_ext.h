#pragma once
// Byte counts, numbers, run times and dates as display texts.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// A traffic amount on screen: the formatted value and its unit name (a
// TrafficUnit's name: B, KB, MB, GB or TB).
struct TrafficShow {
    std::string value;
    std::string unit;

    friend bool operator==(const TrafficShow &, const TrafficShow &) = default;
};

namespace TrafficShowExt {
// The value immediately followed by the unit: "1.5MB".
inline std::string show(const TrafficShow &traffic) { return traffic.value + traffic.unit; }
} // namespace TrafficShowExt

namespace NumExt {
// Divides by 1024 while the value is at least 1024, at most four times (TB
// is the largest unit); the value text is `fixed` of the result.
TrafficShow traffic(double bytes);
// One decimal place, then trailing zeros after the point and a trailing
// point removed: 2.04 -> "2", 2.06 -> "2.1", 10 -> "10".
QString fixed(double number);
} // namespace NumExt

// A run time as hours:minutes:seconds; none gives "00:00:00", 1000 hours or
// more give "999:59:59". Hours have at least two digits.
QString getTimeText(std::optional<std::int64_t> milliseconds);

// The last two characters of "0" followed by n: 5 -> "05", 12 -> "12".
QString getDateStringLast2(int n);

namespace DateTimeExtension {
// The local time as "yyyy-MM-dd HH:mm:ss".
QString showFull(const QDateTime &time);
bool isBeforeNow(const QDateTime &time);
} // namespace DateTimeExtension
