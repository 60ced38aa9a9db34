/*
 * Turns each version text into four numbers and compares them from left to right, so "4.10.0"
 * ranks above "4.9.9". Both texts are parsed in full first, so a malformed one throws even when
 * the other would already decide the order.
 */
#include "common/text/version_compare.h"

#include <QStringList>

#include <array>

namespace {

qint64 decimal(const QString &piece, const QString &version)
{
    bool ok = false;
    // toLongLong also takes a sign, so the first character must be a digit: "-1" throws.
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok || piece.isEmpty() || !piece.front().isDigit())
        throw VersionFormatError("Invalid version: " + version.toStdString());
    return value;
}

std::array<qint64, 4> versionNumbers(const QString &version)
{
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    const QStringList pieces = (plus < 0 ? version : version.left(plus)).split(QLatin1Char('.'));
    std::array<qint64, 4> numbers{};
    for (int i = 0; i < 3; ++i)
        numbers[i] = i < pieces.size() ? decimal(pieces[i], version) : 0;
    // A "+" promises a build number: "4.2.4+" is malformed, not build 0.
    if (plus >= 0)
        numbers[3] = decimal(version.mid(plus + 1).section(QLatin1Char('+'), 0, 0), version);
    return numbers;
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}
