#include "ui/text/app_fonts.h"

#include "common/print.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QResource>

namespace {

struct Shipped {
    const char *file;
    QString (*appFamily)();
};

const Shipped kFonts[] = {
    {"NotoColorEmoji.ttf", &AppFonts::emojiFamily},
    {"JetBrainsMono-Regular.ttf", &AppFonts::monoFamily},
    {"JetBrainsMono-Italic.ttf", &AppFonts::monoFamily},
    {"JetBrainsMono-SemiBold.ttf", &AppFonts::monoFamily},
    {"JetBrainsMono-Bold.ttf", &AppFonts::monoFamily},
};

struct LoadState {
    bool done = false;
    bool complete = false;
    QHash<QString, QString> families; // app family -> loaded family
};

LoadState &state()
{
    static LoadState s;
    return s;
}

// The font file's bytes where the program's resources keep them, not a copy
// (the emoji font alone is 11 MB): the font engine reads only the tables and
// glyphs it uses, so the rest is never loaded. A compressed resource is read
// out.
QByteArray shippedFontData(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace AppFonts {

QStringList fontFiles()
{
    QStringList out;
    for (const Shipped &font : kFonts)
        out << QStringLiteral(":/fonts/") + QString::fromLatin1(font.file);
    return out;
}

QStringList licenseFiles()
{
    return {QStringLiteral(":/fonts/NotoColorEmoji-LICENSE.txt"), QStringLiteral(":/fonts/JetBrainsMono-LICENSE.txt")};
}

bool load()
{
    LoadState &s = state();
    if (s.done)
        return s.complete;
    s.done = true;
    s.complete = true;
    for (const Shipped &font : kFonts) {
        const QString path = QStringLiteral(":/fonts/") + QString::fromLatin1(font.file);
        const QByteArray data = shippedFontData(path);
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            CommonPrint::log(QStringLiteral("Font %1 failed to load").arg(path));
            s.complete = false;
            continue;
        }
        const QString appFamily = font.appFamily();
        if (s.families.contains(appFamily))
            continue;
        s.families.insert(appFamily, families.front());
        // The app asks for its own names; the font database knows the files'.
        QFont::insertSubstitution(appFamily, families.front());
    }
    return s.complete;
}

QString loadedFamilyFor(const QString &appFamily) { return state().families.value(appFamily); }

} // namespace AppFonts
