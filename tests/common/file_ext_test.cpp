/*
 * Checks file helpers against real files in temporary folders: atomic writes, plain writes,
 * copies, deletion, recognition of encrypted files, strict UTF-8 reading and the removal of
 * leftovers. An atomic write fills a temporary file beside the target and renames it into place,
 * trying again after a wait when the rename fails. Tests of these retries pass in a ManualClock
 * and watch the unfinished write through Running. The installable script evaluator is covered as
 * well.
 */
#include "common/scheduling/clock.h"
#include "common/files/file_ext.h"
#include "common/script_evaluator.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

// An unreadable file and an empty one both give an empty result, so comparing with empty bytes
// would not prove that a file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper alone, and the calling test goes on. The bytes are flushed
// when the file object goes out of scope.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Hidden entries are included so that no stray file escapes the checks, and sorting by name gives
// lists that can be compared directly.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Drives a task whose waits run on a ManualClock.
struct Running {
    bool done = false;
    std::string error;
    // Must stay the last member. A QCoro task starts running as soon as it is created, so done and
    // error have to be initialised first; otherwise their initialisers would overwrite what the
    // coroutine had already stored.
    QCoro::Task<void> task;
    // The coroutine keeps a pointer to this object, so the object must stay where it is and
    // outlive the task. The inner task is moved into the coroutine's own frame.
    explicit Running(QCoro::Task<void> inner)
        : task([](QCoro::Task<void> inner, Running *self) -> QCoro::Task<void> {
              try {
                  co_await std::move(inner);
              } catch (const std::exception &e) {
                  self->error = e.what();
              }
              // Reached after a failure too; a test has to look at error to tell success from
              // failure.
              self->done = true;
          }(std::move(inner), this))
    {
    }
};

} // namespace

TEST(FileExt, AtomicWriteCreatesFoldersAndLeavesOnlyAnOwnerOnlyTarget)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/new/folder/prefs.json");
    runTask(FileExt::writeAsStringAtomically(target, std::string("{\"a\":1}")));
    EXPECT_EQ(readAll(target), QByteArray("{\"a\":1}"));
    runTask(FileExt::writeAsStringAtomically(target, QStringLiteral("ünï")));
    EXPECT_EQ(readAll(target), QStringLiteral("ünï").toUtf8());
    // A temporary file left by either write would show up here as a second entry.
    EXPECT_EQ(entries(dir.path() + QStringLiteral("/new/folder")), QStringList{QStringLiteral("prefs.json")});
    struct stat status = {};
    ASSERT_EQ(stat(target.toUtf8().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(FileExt, AtomicWriteGivesUpAfterTenRenameAttemptsAndCleansUp)
{
    QTemporaryDir dir;
    // A non-empty folder in the target's place makes every rename fail.
    const QString target = dir.path() + QStringLiteral("/busy");
    QDir().mkpath(target + QStringLiteral("/inside"));

    ManualClock clock;
    // The first rename attempt already happens here, at 0 ms.
    Running write(FileExt::writeAsStringAtomically(target, std::string("data"), clock));
    // Eight waits bring attempts 2 to 9, the last of them at 400 ms. The 10th is due at 450 ms,
    // which the two advances after the loop approach from both sides.
    for (int wait = 1; wait <= 8; ++wait) {
        clock.advance(50ms);
        ASSERT_FALSE(write.done) << "gave up after only " << wait + 1 << " attempts";
    }
    EXPECT_EQ(entries(dir.path()).size(), 2) << "the temporary file waits beside the target";
    clock.advance(49ms);
    EXPECT_FALSE(write.done) << "attempts are 50 ms apart";
    clock.advance(1ms);
    ASSERT_TRUE(write.done) << "the 10th failed attempt ends the write";
    EXPECT_NE(write.error.find("Cannot rename file"), std::string::npos) << write.error;
    EXPECT_EQ(clock.now(), 450ms);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("busy")}) << "the temporary file is gone";
}

TEST(FileExt, OverlappingAtomicWritesOfOneTargetUseTheirOwnTemporaryFiles)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/config.yaml");
    QDir().mkpath(target + QStringLiteral("/inside")); // held: renames fail for now

    ManualClock clock;
    // Both writes make their first attempt at once, fail on the folder and then wait with their
    // data in temporary files.
    Running first(FileExt::writeAsStringAtomically(target, std::string("first"), clock));
    Running second(FileExt::writeAsStringAtomically(target, std::string("second"), clock));
    const QStringList waiting = entries(dir.path()).filter(QStringLiteral(".tmp"));
    ASSERT_EQ(waiting.size(), 2);
    // The first takes the plain name, the one that overlaps it a name of its own.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(FileExt::atomicWriteTempPath(target), target + "." + pid + ".tmp");
    EXPECT_TRUE(waiting.contains("config.yaml." + pid + ".tmp")) << waiting.join(", ").toStdString();
    // Neither is a leftover while it is being written.
    EXPECT_EQ(FileExt::removeLeftoverTemporaryFiles(dir.path()), 0);
    QStringList contents;
    for (const QString &name : waiting)
        contents << QString::fromUtf8(readAll(dir.path() + QLatin1Char('/') + name));
    // The names decide the listing order and say nothing about which write owns which file.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    QDir(target).removeRecursively(); // released
    // Both retries are due at the same moment and run in the order in which they were set, so the
    // second write replaces the file of the first.
    clock.advance(50ms);
    ASSERT_TRUE(first.done && second.done);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(second.error, "");
    EXPECT_EQ(readAll(target), QByteArray("second")) << "the later retry renames last";
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("config.yaml")});
}

TEST(FileExt, SafeWritesCreateFoldersAndReplaceContent)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a/b/c.txt");
    EXPECT_EQ(FileExt::safeWriteAsString(path, "a longer first text"), path);
    // The length is given because the first byte is zero and would otherwise end the string. Two
    // bytes over a longer text also show that the old content is cut off.
    EXPECT_EQ(FileExt::safeWriteAsBytes(path, QByteArray("\x00\x01", 2)), path);
    EXPECT_EQ(readAll(path), QByteArray("\x00\x01", 2));
    // The path leads through c.txt, which is a file, so the missing folders cannot be created.
    EXPECT_THROW(FileExt::safeWriteAsString(path + QStringLiteral("/under/a/file"), "x"), FileSystemException);
}

TEST(FileExt, SafeCopyNeedsAnExistingSource)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/missing.yaml");
    const QString target = dir.path() + QStringLiteral("/out/copy.yaml");
    EXPECT_THROW(FileExt::safeCopy(source, target), FileSystemException);
    // The "out" folder is missing as well, so the source must be checked before the target's
    // folder is made.
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << "neither the source nor the target was created";

    writeRaw(source, "profile: 1");
    FileExt::safeCopy(source, target);
    EXPECT_EQ(readAll(target), QByteArray("profile: 1"));
    // Shorter than the first copy, so remains of the old content would show.
    writeRaw(source, "p");
    FileExt::safeCopy(source, target);
    EXPECT_EQ(readAll(target), QByteArray("p")) << "copies over an existing target";
}

TEST(FileExt, AgeEncryptedFilesAreKnownByTheirArmourLine)
{
    QTemporaryDir dir;
    const QByteArray armour("-----BEGIN AGE ENCRYPTED FILE-----");
    // The opening line alone is enough, even without a line break. It is 34 bytes long, so
    // left(33) lacks just the last dash and does not count. The PGP text is longer than that and
    // fails on its content, not its length.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {armour, true},
        {armour + "\nYWdl...\n-----END AGE ENCRYPTED FILE-----\n", true},
        {"0123456789", false},
        {armour.left(33), false},
        {"-----BEGIN PGP MESSAGE-----\nxxxxxxxxxxxxxxxx", false},
        {"", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString path = dir.path() + QStringLiteral("/f%1").arg(i);
        writeRaw(path, cases[i].first);
        EXPECT_EQ(FileExt::isAgeEncrypted(path), cases[i].second) << cases[i].first.toStdString();
    }
    // A missing file is an error here, not simply "not encrypted".
    EXPECT_THROW(FileExt::isAgeEncrypted(dir.path() + QStringLiteral("/none")), FileSystemException);
}

TEST(FileSystemEntityExt, SafeDelete)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/file");
    const QString folder = dir.path() + QStringLiteral("/folder");
    writeRaw(file, "x");
    QDir().mkpath(folder + QStringLiteral("/sub"));

    // Deleting a path that does not exist is no error.
    FileSystemEntityExt::safeDelete(dir.path() + QStringLiteral("/missing"));
    FileSystemEntityExt::safeDelete(file);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_THROW(FileSystemEntityExt::safeDelete(folder), FileSystemException) << "a full folder needs recursive";
    FileSystemEntityExt::safeDelete(folder, true);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(ReadTextFileTask, ReadsUtf8AndRefusesOtherBytes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/script.js");
    // A missing file gives an empty optional, while a file with bad bytes throws, so callers can
    // tell the two apart.
    EXPECT_EQ(runTask(readTextFileTask(path)), std::nullopt);

    writeRaw(path, QStringLiteral("const name = 'Ünïcödé ✓';\n").toUtf8());
    EXPECT_EQ(runTask(readTextFileTask(path)), std::optional<std::string>("const name = 'Ünïcödé ✓';\n"));

    // In the first sample the byte e9 opens a three-byte sequence but a plain letter follows. The
    // second stops after two of the three bytes that make up the check mark.
    for (const QByteArray &bad : {QByteArray("latin1 \xe9t\xe9"), QByteArray("cut off \xe2\x9c")}) {
        writeRaw(path, bad);
        EXPECT_THROW(runTask(readTextFileTask(path)), FileSystemException) << bad.toStdString();
    }
}

TEST(ScriptEvaluator, FailsUntilInstalledThenPassesThrough)
{
    // Relies on no evaluator being installed at this point, which is why the test puts back the
    // previous one at the end.
    EXPECT_THROW(runTask(scriptEvaluator("main", "{}")), std::runtime_error);
    const ScriptEvaluator previous = setScriptEvaluator([](std::string script, std::string config) -> QCoro::Task<std::string> {
        co_return script + ":" + config;
    });
    EXPECT_EQ(runTask(scriptEvaluator("main", "{\"a\":1}")), "main:{\"a\":1}");
    setScriptEvaluator(previous);
}

TEST(FileExt, LeftoversOfKilledWritesAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    // A process id whose process has ended.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // The id has to be read before waitForFinished(), because QProcess reports 0 once the process
    // is no longer running.
    const QString gone = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QString alive = QStringLiteral("1"); // init runs for as long as the system does

    // An ended process marks its files as leftovers, with or without a further part after the id.
    // The id of this process counts too, as long as none of its writes is using that file.
    const QStringList leftovers = {"shared_preferences.json." + gone + ".tmp",
                                   "shared_preferences.json." + gone + ".1718000000000000abcdefgh.tmp",
                                   "1.yaml." + own + ".tmp"}; // an earlier process that had this id
    // Each name misses one condition: no ending at all, a process that still runs, no process id,
    // another ending, nothing before the id, or an id that is not a number.
    const QStringList kept = {"shared_preferences.json",
                              "shared_preferences.json." + alive + ".tmp",
                              "notes.tmp",
                              "config.yaml." + gone + ".tmp.bak",
                              ".1234.tmp",
                              "config.yaml.12x.tmp"};
    for (const QString &name : leftovers + kept)
        writeRaw(dir.path() + "/" + name, "x");
    QDir().mkpath(dir.path() + "/sub." + gone + ".tmp"); // a folder, not a file
    QDir().mkpath(dir.path() + "/providers");
    writeRaw(dir.path() + "/providers/2.yaml." + gone + ".tmp", "x"); // below the folder
    // The link's name fits the pattern and it points to a regular file, yet it must stay, as it is
    // not a regular file itself.
    QFile::link(dir.path() + "/notes.tmp", dir.path() + "/link.yaml." + gone + ".tmp");

    EXPECT_EQ(FileExt::removeLeftoverTemporaryFiles(dir.path()), leftovers.size());
    QStringList expected = kept;
    expected << "link.yaml." + gone + ".tmp" << "providers" << "sub." + gone + ".tmp";
    // Sorted to match the order in which entries() lists the folder.
    expected.sort();
    EXPECT_EQ(entries(dir.path()), expected);
    // The clean-up looks at the given folder and does not go into subfolders.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/providers/2.yaml." + gone + ".tmp"));
    EXPECT_EQ(FileExt::removeLeftoverTemporaryFiles(dir.path() + "/missing"), 0);

    // A leftover at the plain name does not stop a write, and is not written through.
    const QString target = dir.path() + "/config.yaml";
    writeRaw(FileExt::atomicWriteTempPath(target), "leftover");
    runTask(FileExt::writeAsStringAtomically(target, std::string("new")));
    EXPECT_EQ(readAll(target), QByteArray("new"));
    // The old bytes are untouched, so the write must have taken a temporary name of its own, as an
    // overlapping write does.
    EXPECT_EQ(readAll(FileExt::atomicWriteTempPath(target)), QByteArray("leftover"));
}
