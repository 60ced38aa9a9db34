#pragma once
// Spill files: replies that the core writes into files directly inside the
// home folder's "responses" folder instead of sending them on the pipe.

#include <QByteArray>
#include <QString>

#include <optional>

// The entry that `path` names when, normalised, it lies directly inside
// `spillDir` (not in a subfolder, not elsewhere): `spillDir` joined with the
// entry's name, so that no folder named in `path` is passed through (a "..",
// after a link, would lead elsewhere). None for any other path. Windows paths
// compare regardless of letter case and slash direction.
std::optional<QString> spillFileIn(const QString &path, const QString &spillDir);

// Reads the whole file without following a link in its last component; the
// file must be a regular file. Throws std::runtime_error (texts never quote
// the file's content).
QByteArray readSpillFileBytes(const QString &path);

// Removes the entry itself (a link is removed, not its target); errors are ignored.
void removeSpillFile(const QString &path);
