#pragma once
// Column values to and from SQL: booleans as 0 and 1, times as whole seconds
// since 1970 read back as local time, enumerations by their identifier names.

#include "database/sqlite.h"
#include "enum/enum_support.h"
#include "models/date_time.h"

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

inline bool rowBool(const SqlRow &row, std::string_view column)
{
    return row.integer(column) != 0;
}

inline SqlValue sqlBool(bool value)
{
    return std::int64_t(value ? 1 : 0);
}

template <typename T>
SqlValue sqlOptional(const std::optional<T> &value)
{
    if (!value)
        return std::monostate {};
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else
        return std::int64_t(*value);
}

// A time is stored as the whole second at or before it.
inline std::int64_t timeSeconds(const DateTime &time)
{
    const std::int64_t us = time.microsecondsSinceEpoch;
    return us / 1000000 - (us % 1000000 < 0 ? 1 : 0);
}

// The integer of the column times `factor` (positive); a stored value whose
// product lies beyond the 64-bit range fails the row (a damaged value, never
// a wrapped one).
inline std::int64_t scaledInteger(std::int64_t value, std::string_view column, std::int64_t factor)
{
    using Limits = std::numeric_limits<std::int64_t>;
    if (value > Limits::max() / factor || value < Limits::min() / factor)
        throw std::range_error("value " + std::to_string(value) + " in column " + std::string(column) + " is out of range");
    return value * factor;
}

inline std::int64_t rowScaledInteger(const SqlRow &row, std::string_view column, std::int64_t factor)
{
    return scaledInteger(row.integer(column), column, factor);
}

inline DateTime rowTime(const SqlRow &row, std::string_view column)
{
    return DateTime {rowScaledInteger(row, column, 1000000), false};
}

inline std::optional<DateTime> rowOptionalTime(const SqlRow &row, std::string_view column)
{
    if (row.isNull(column))
        return std::nullopt;
    return rowTime(row, column);
}

// A duration stored as whole milliseconds.
inline std::chrono::microseconds storedMilliseconds(std::int64_t millis, std::string_view column)
{
    return std::chrono::microseconds(scaledInteger(millis, column, 1000));
}

inline SqlValue sqlTime(const std::optional<DateTime> &time)
{
    if (!time)
        return std::monostate {};
    return timeSeconds(*time);
}

template <typename E>
E enumFromStored(const std::string &text)
{
    if (auto value = enumFromName<E>(text))
        return *value;
    throw std::runtime_error("`" + text + "` is not one of the supported values: " + std::string(enumSupportedValues<E>()));
}

template <typename E>
E rowEnum(const SqlRow &row, std::string_view column)
{
    return enumFromStored<E>(row.text(column));
}

template <typename E>
std::optional<E> rowOptionalEnum(const SqlRow &row, std::string_view column)
{
    if (row.isNull(column))
        return std::nullopt;
    return rowEnum<E>(row, column);
}
