#pragma once
// Numbers, run times and dates as display texts (byte counts:
// NumExt::traffic in models/connection_records.h).

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace NumExt {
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
