#pragma once
// Column values to and from SQL: booleans as 0 and 1, times as whole seconds
// since 1970 read back as local time, enumerations by their identifier names.

#include "database/sqlite.h"
#include "enum/enum_support.h"
#include "models/date_time.h"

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
    return us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
}

inline DateTime rowTime(const SqlRow &row, std::string_view column)
{
    return DateTime {row.integer(column) * 1000000, false};
}

inline std::optional<DateTime> rowOptionalTime(const SqlRow &row, std::string_view column)
{
    if (row.isNull(column))
        return std::nullopt;
    return rowTime(row, column);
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
