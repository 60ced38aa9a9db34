/*
 * Maps a path to a name QImageReader can probe, returning the URL only if the probe succeeds.
 */
#include "velnor/screens/common/velnor_assets.h"

#include <QImageReader>

QUrl VelnorAssets::image(const QString &path)
{
    const QUrl given(path);
    const bool absolute = given.isValid() && !given.scheme().isEmpty();
    const QUrl url = absolute ? given : QUrl(QStringLiteral("qrc:/") + path);
    // qrc:/a.png is probed as :/a.png; a web URL gives an empty name.
    const QString file = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    if (file.isEmpty())
        return {};
    QImageReader reader(file);
    return reader.canRead() ? url : QUrl();
}
