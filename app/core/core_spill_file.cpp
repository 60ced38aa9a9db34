/*
 * Decides by text alone, without touching the disk, whether a path names an entry directly inside
 * the spill folder. With "/h/responses" as the folder, "/h/responses/a/../r1" gives
 * "/h/responses/r1", while "/h/responses/sub/r1" gives none.
 */
#include "core/core_spill_file.h"

#include <QDir>

namespace {

QString normalised(const QString &path)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The size check keeps the root "/" whole.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

} // namespace

std::optional<QString> spillFileIn(const QString &path, const QString &spillDir)
{
    if (path.isEmpty() || spillDir.isEmpty())
        return std::nullopt;
    const QString file = normalised(path);
    const QString dir = normalised(spillDir);
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == file.size() - 1)
        return std::nullopt;
    const QString name = file.mid(slash + 1);
    // Cleaning can leave leading ".." parts, as in "../..".
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
#ifdef Q_OS_WIN
    const bool inside = file.left(slash).compare(dir, Qt::CaseInsensitive) == 0;
#else
    const bool inside = file.left(slash) == dir;
#endif
    if (!inside)
        return std::nullopt;
    return dir + QLatin1Char('/') + name;
}
