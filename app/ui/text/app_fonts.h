#pragma once
// The font families the app ships in its resources (":/fonts/"), with their
// licence texts beside them: "Twemoji", the colour emoji family that
// EmojiText draws emoji runs with, and "JetBrainsMono", the monospaced family
// of logs and code (toJetBrainsMono). Which files provide them is ours: the
// emoji family is served by Noto Color Emoji and "JetBrainsMono" by JetBrains
// Mono; the app's names reach them as font substitutions, so QFont and QML
// ask for the app's names.

#include <QString>
#include <QStringList>

namespace AppFonts {

inline QString emojiFamily() { return QStringLiteral("Twemoji"); }
inline QString monoFamily() { return QStringLiteral("JetBrainsMono"); }

// The resource paths of the shipped font files and of their licences.
QStringList fontFiles();
QStringList licenseFiles();

// Loads the shipped fonts once per process (later calls do nothing) and
// points the app's family names at them. A file that fails to load is
// logged; the rest still load. Gives whether every file loaded.
bool load();

// The family a loaded file provides for `appFamily` ("Twemoji" or
// "JetBrainsMono"), or empty before load() or when its file failed.
QString loadedFamilyFor(const QString &appFamily);

} // namespace AppFonts
