/*
 * Reads connections and log lines reported by the core, and turns traffic amounts into JSON
 * numbers or display text.
 */
#include "models/connection_records.h"

#include "common/text/num_ext.h"

#include <QDateTime>

#include <cmath>

Json Traffic::writeAmount(const double &value)
{
    // The bound lies below 2^53, where a double still holds each integer exactly: 1536.0 is
    // written as 1536, while 0.5, NaN and infinities stay doubles.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return static_cast<std::int64_t>(value);
    return value;
}

std::vector<TrackerInfo> trackerInfosOf(const Json &value)
{
    std::vector<TrackerInfo> infos;
    const Json *connections = findMember(value, "connections");
    if (!connections || !connections->is_array())
        return infos;
    infos.reserve(connections->size());
    for (const Json &item : connections->get_ref<const Json::array_t &>()) {
        if (item.is_object())
            infos.push_back(TrackerInfo::fromJson(item));
    }
    return infos;
}

std::string _logDateTime()
{
    return DateTimeExtension::showFull(QDateTime::currentDateTime()).left(19).toStdString();
}

Log Log::fromJson(const Json &json)
{
    Log log = records::readRecord<Log>(json);
    log.dateTime = _logDateTime();
    return log;
}

namespace NumExt {

TrafficShow traffic(double bytes)
{
    constexpr auto units = enumValues<TrafficUnit>();
    std::size_t unit = 0;
    // For 1536 one division gives 1.5 in the second unit; the index test keeps huge amounts in the
    // last unit.
    while (bytes >= 1024 && unit + 1 < units.size()) {
        bytes /= 1024;
        ++unit;
    }
    return {fixed(bytes).toStdString(), std::string(enumName(units[unit]))};
}

} // namespace NumExt
