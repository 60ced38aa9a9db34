#pragma once
// A point in time with microsecond precision that remembers whether it is a
// UTC or a local time. Records hold date-times as this type: two values are
// equal when they denote the same instant and are both UTC or both local.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct DateTime {
    std::int64_t microsecondsSinceEpoch = 0;
    bool isUtc = false;

    static DateTime now();    // local time
    static DateTime nowUtc();
    static DateTime fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool utc = false)
    {
        return DateTime{milliseconds * 1000, utc};
    }

    std::int64_t millisecondsSinceEpoch() const;
    DateTime toUtc() const { return DateTime{microsecondsSinceEpoch, true}; }
    DateTime toLocal() const { return DateTime{microsecondsSinceEpoch, false}; }

    // "2024-05-01T08:30:00.000Z" (UTC) or "2024-05-01T10:30:00.000" (local,
    // without offset); three more digits when the microseconds are not zero.
    std::string toIso8601String() const;
    // Reads the written form, a date alone ("2024-05-01"), a blank instead of
    // the "T", and texts with "Z" or a numeric offset ("+02:00", "+0200",
    // "+02"), which give UTC values; texts without either are local times.
    static std::optional<DateTime> parse(std::string_view text);

    friend bool operator==(const DateTime &, const DateTime &) = default;
    friend auto operator<=>(const DateTime &, const DateTime &) = default;
};
