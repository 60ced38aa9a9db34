#pragma once
// When a timed update of a stored resource (a profile, a script, an icon set,
// a rule provider) is due.

#include "models/date_time.h"

#include <chrono>
#include <cstdint>

// Whether `last` lies more than `interval` before `now`. Stored times and
// intervals may reach the ends of the 64-bit range (the database keeps
// whatever still fits); their sum then stands at that end instead of
// wrapping round into the past.
inline bool isUpdateDue(const DateTime &last, std::chrono::microseconds interval, const DateTime &now)
{
    std::int64_t due = 0;
    if (__builtin_add_overflow(last.microsecondsSinceEpoch, interval.count(), &due))
        return interval.count() < 0;
    return due < now.microsecondsSinceEpoch;
}
