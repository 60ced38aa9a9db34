#include "core/core_spill_file.h"

#include <QDir>

namespace {

QString normalised(const QString &path)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

} // namespace

bool isDirectlyInsideSpillDir(const QString &path, const QString &spillDir)
{
    if (path.isEmpty() || spillDir.isEmpty())
        return false;
    const QString file = normalised(path);
    const QString dir = normalised(spillDir);
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == file.size() - 1)
        return false;
    const QString name = file.mid(slash + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
#ifdef Q_OS_WIN
    return file.left(slash).compare(dir, Qt::CaseInsensitive) == 0;
#else
    return file.left(slash) == dir;
#endif
}
