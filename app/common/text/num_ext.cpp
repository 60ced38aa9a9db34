/*
 * Formats numbers, durations and dates as short display texts, each function working on its
 * argument alone.
 */
#include "common/text/num_ext.h"

namespace NumExt {

QString fixed(double number)
{
    QString text = QString::number(number, 'f', 1);
    if (text.contains(QLatin1Char('.'))) {
        // Stops at the point, so zeros before it survive: "10.0" becomes "10." and then "10".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace NumExt

QString getTimeText(std::optional<std::int64_t> milliseconds)
{
    // A run time is never negative; a clock step backwards shows as zero.
    const std::int64_t ms = milliseconds ? std::max<std::int64_t>(*milliseconds, 0) : 0;
    const std::int64_t hours = ms / 3'600'000;
    if (hours >= 1000)
        return QStringLiteral("999:59:59");
    // The remainder drops whole hours, and likewise whole minutes below: 3,725,000 ms gives
    // "01:02:05".
    const std::int64_t minutes = ms / 60'000 % 60;
    const std::int64_t seconds = ms / 1000 % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString getDateStringLast2(int n)
{
    // Longer numbers lose their leading digits: 123 gives "23".
    return (QLatin1Char('0') + QString::number(n)).right(2);
}

namespace DateTimeExtension {

QString showFull(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isBeforeNow(const QDateTime &time)
{
    // Compares instants, so the two values may be in different time zones.
    return time < QDateTime::currentDateTime();
}

} // namespace DateTimeExtension
