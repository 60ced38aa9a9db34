/*
 * Lays out a program folder from a build directory and looks at the desktop around the running
 * program. stage() places three single files and then the data tree, each file going through
 * stageFile(). The first failure ends the chain, and what was placed before it stays.
 */
#include "support/staged_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace testing_support {

namespace {

// A file of the build in the staged folder: a hard link where the file system
// allows one (the sanitized program is large), else a copy.
bool stageFile(const QString &source, const QString &target)
{
    // Neither the link nor the copy replaces an existing target, so staging twice into one folder
    // fails.
    return ::link(source.toLocal8Bit().constData(), target.toLocal8Bit().constData()) == 0 ||
           QFile::copy(source, target);
}

// Only files are visited: empty folders are not recreated, and an empty source tree counts as
// success.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(source);
        // Linking and copying do not create parent folders.
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!stageFile(source, target))
            return false;
    }
    return true;
}

} // namespace

bool StagedProgram::stage(const QString &runnerPath)
{
    const QDir built = QFileInfo(runnerPath).dir();
    return stageFile(built.filePath(QStringLiteral("VelnorVPN")), program()) &&
           stageFile(built.filePath(QStringLiteral("velnor_native.so")), folder.path() + "/velnor_native.so") &&
           stageFile(built.filePath(QStringLiteral("velnor_stand_in_core")), core()) &&
           copyTree(built.filePath(QStringLiteral("data")), folder.path() + "/data");
}

int processesRunning(const QString &path)
{
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The link holds the resolved path of the executable, so `path` must be absolute and free
        // of symlinks to match.
        if (QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget() == path)
            ++count;
    }
    return count;
}

QByteArray runDesktopTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    // Also false when the tool cannot be started. The exit code and error output are not passed
    // on.
    if (!tool.waitForFinished(10000))
        return {};
    return tool.readAllStandardOutput();
}

} // namespace testing_support
