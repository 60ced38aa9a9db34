#pragma once
// VelnorVPN started as it ships, for the tests that run the program itself: a
// program folder laid out as the product's (the program, the native library,
// the assets under data/ and the stand-in core under the core's name), and
// the desktop around it (its processes, its X tools).

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing_support {

// The program folder as it ships, with the stand-in core as "VelnorCore".
struct StagedProgram {
    QTemporaryDir folder;
    QString program() const { return folder.path() + "/VelnorVPN"; }
    QString core() const { return folder.path() + "/VelnorCore"; }

    // Lays the folder out from the build beside `runnerPath` (the built
    // VelnorVPN); hard links where the file system allows them.
    bool stage(const QString &runnerPath);
};

// The number of running processes whose program is `path`.
int processesRunning(const QString &path);

// Runs a desktop tool (xdotool, xwininfo, gsettings) and gives its output;
// empty when it does not end within 10 seconds.
QByteArray runDesktopTool(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace testing_support
