/*
 * Builds the app's file locations from two base folders, home and temporary, each given by a
 * resolver coroutine and held in a ResolveOnce member. Most locations are lists of part names that
 * inHome appends to the awaited home folder, so asking for one creates at most the home folder
 * itself. Paths that must exist are made separately, by ensureProviderDirs and tempFilePath. The
 * helper and core paths skip both folders and start from the running executable. One replaceable
 * process-wide instance is shared through appPath().
 */
#include "common/files/app_path.h"

#include "common/files/file_ext.h"
#include "common/identifiers.h"

#include "platform/error.h"
#include "platform/exclusive_file.h"
#include "platform/known_folders.h"

#include <QDir>

#include <system_error>

namespace fs = std::filesystem;

namespace {

// Joins with the platform's separator.
QString join(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

// Creates missing parents too and accepts a folder that already exists, so repeated calls are
// harmless. Failure comes out as a FileSystemException that carries the path, instead of a bare
// error code.
void createFolder(const QString &folder)
{
    std::error_code error;
    fs::create_directories(toFsPath(folder), error);
    if (error)
        throw FileSystemException("Cannot create folder", folder, error.message());
}

QCoro::Task<QString> resolveHomeFolder()
{
    fs::path roaming;
    try {
        roaming = platform::roamingAppDataDir();
    } catch (const platform::Error &) {
        throw std::runtime_error("Unable to get application support directory");
    }
    const platform::ProductNames names = platform::productNames();
    const QString folder = AppPath::homeFolderFor(fromFsPath(roaming), names.company, names.product,
                                                  fromFsPath(platform::executablePath().stem()));
    // Longer paths cannot be created on Windows without the long-path prefix.
    if (folder.size() < 261)
        createFolder(folder);
    // A folder of 261 or more characters is returned without having been created here.
    co_return folder;
}

QCoro::Task<QString> resolveTempFolder()
{
    const QString folder = fromFsPath(platform::tempDir());
    createFolder(folder);
    co_return folder;
}

// Takes the folder by value: the coroutine frame then owns its copy and doesn't depend on the
// resolver lambda that started it.
QCoro::Task<QString> fixedFolder(QString folder)
{
    createFolder(folder);
    co_return QDir::toNativeSeparators(folder);
}

// Hands out the owning pointer by reference, so appPath() can fill it on first use and the test
// hook can replace it.
std::unique_ptr<AppPath> &instance()
{
    static std::unique_ptr<AppPath> path;
    return path;
}

} // namespace

AppPath::AppPath() : AppPath(&resolveHomeFolder, &resolveTempFolder) {}

AppPath::AppPath(FolderResolver home, FolderResolver temp) : _dataDir(std::move(home)), _tempDir(std::move(temp)) {}

// Works on one path level, not a whole path, since separators are replaced as well: "a/b. "
// becomes "a_b. ", then loses the blank, then the dot, and ends as "a_b". A name made only of dots
// comes back empty, so ".." can't become a level of its own.
QString AppPath::cleanFolderName(const QString &name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString cleaned = name;
    for (QChar &c : cleaned)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    while (cleaned.endsWith(QLatin1Char(' ')))
        cleaned.chop(1);
    while (cleaned.endsWith(QLatin1Char('.')))
        cleaned.chop(1);
    if (cleaned.size() > 255) {
        // The limit counts UTF-16 units. When unit 254 is the first half of a surrogate pair, its
        // partner at 255 would be cut off, so only 254 units are kept.
        qsizetype cut = 255;
        if (cleaned.at(cut - 1).isHighSurrogate())
            --cut; // keep characters whole
        cleaned.truncate(cut);
    }
    return cleaned;
}

// Emptiness is judged after cleaning: a product named "..." counts as missing and the executable's
// stem takes its place. An empty level is left out instead of producing a doubled separator.
// Company "A/B", no product and stem "app" give <roaming>/A_B/app with native separators.
QString AppPath::homeFolderFor(const QString &roamingDir, const std::string &company, const std::string &product,
                               const QString &executableStem)
{
    QString folder = roamingDir;
    const QString companyName = cleanFolderName(QString::fromStdString(company));
    QString productName = cleanFolderName(QString::fromStdString(product));
    if (productName.isEmpty())
        productName = cleanFolderName(executableStem);
    if (!companyName.isEmpty())
        folder = join(folder, companyName);
    if (!productName.isEmpty())
        folder = join(folder, productName);
    return QDir::toNativeSeparators(folder);
}

QCoro::Task<QString> AppPath::homeDirPath() { return _dataDir.value(); }

// The list is taken by value because the coroutine may suspend on the home folder after the
// caller's temporary list is gone. A failure to resolve the home folder reaches the awaiting
// caller from here.
QCoro::Task<QString> AppPath::inHome(QStringList parts)
{
    QString path = co_await _dataDir.value();
    for (const QString &part : parts)
        path = join(path, part);
    co_return path;
}

QCoro::Task<QString> AppPath::databasePath() { return inHome({QStringLiteral("database.sqlite")}); }
QCoro::Task<QString> AppPath::sharedPreferencesPath() { return inHome({QStringLiteral("shared_preferences.json")}); }
QCoro::Task<QString> AppPath::configFilePath() { return inHome({QStringLiteral("config.yaml")}); }
QCoro::Task<QString> AppPath::profilesPath() { return inHome({QStringLiteral("profiles")}); }

QCoro::Task<QString> AppPath::getProfilePath(int64_t profileId)
{
    return inHome({QStringLiteral("profiles"), QString::number(profileId) + QStringLiteral(".yaml")});
}

// Lies under "profiles" and holds one folder per profile id; the provider cache is a different
// tree, directly under the home folder.
QCoro::Task<QString> AppPath::getProvidersRootPath()
{
    return inHome({QStringLiteral("profiles"), QStringLiteral("providers")});
}

QCoro::Task<QString> AppPath::getProviderDirPath(int64_t profileId, QString kind)
{
    return inHome({QStringLiteral("profiles"), QStringLiteral("providers"), QString::number(profileId), kind});
}

QCoro::Task<QString> AppPath::providerCacheRootPath() { return inHome({QStringLiteral("providers")}); }

QCoro::Task<QString> AppPath::getProviderCachePath(QString fileName)
{
    return inHome({QStringLiteral("providers"), QStringLiteral("rules"), fileName});
}

QCoro::Task<QString> AppPath::scriptsDirPath() { return inHome({QStringLiteral("scripts")}); }

QCoro::Task<void> AppPath::removeLeftoverTemporaryFiles()
{
    QString home;
    try {
        home = co_await _dataDir.value();
    } catch (const std::exception &) {
        co_return; // the failure reaches whoever asks for a location
    }
    // Exactly these three folders are passed on; the provider trees are not among them.
    for (const QString &folder : {home, join(home, QStringLiteral("profiles")), join(home, QStringLiteral("scripts"))})
        FileExt::removeLeftoverTemporaryFiles(folder);
}

QCoro::Task<QString> AppPath::getScriptPath(int64_t scriptId)
{
    return inHome({QStringLiteral("scripts"), QString::number(scriptId) + QStringLiteral(".js")});
}

QCoro::Task<QString> AppPath::lockFilePath() { return inHome({QStringLiteral("VelnorVPN.lock")}); }

// Creating the file, not checking for it, is what claims the name, so two callers can't end up
// with the same path. The file is closed at once and stays on disk for the caller to fill and
// delete.
QCoro::Task<QString> AppPath::tempFilePath()
{
    const QString folder = co_await _tempDir.value();
    for (int attempt = 1;; ++attempt) {
        const QString path = join(folder, QStringLiteral("temp") + QString::fromStdString(uniqueId()));
        try {
            platform::ExclusiveFile::create(toFsPath(path)).close();
            co_return path;
        } catch (const platform::Error &error) {
            // Each attempt draws a new uniqueId, so a taken name is left behind on retry. The
            // third failure is reported with the last path tried.
            if (attempt >= 3)
                throw FileSystemException("Cannot create temporary file", path, error.what());
        }
    }
}

// The folders are made one after the other; if "proxies" fails, the exception leaves before
// "rules" is attempted.
QCoro::Task<void> AppPath::ensureProviderDirs(int64_t profileId)
{
    for (const char *kind : {"proxies", "rules"}) {
        auto resolve = getProviderDirPath(profileId, QString::fromLatin1(kind));
        const QString folder = co_await std::move(resolve);
        createFolder(folder);
    }
}

QString AppPath::executableDirPath() { return fromFsPath(platform::executablePath().parent_path()); }

QString AppPath::executableExtension()
{
#ifdef _WIN32
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

QString AppPath::helperPath()
{
    return join(executableDirPath(), QStringLiteral("VelnorHelperService") + executableExtension());
}

QString AppPath::corePath() { return join(executableDirPath(), QStringLiteral("VelnorCore") + executableExtension()); }

AppPath &appPath()
{
    auto &path = instance();
    if (!path)
        path = std::make_unique<AppPath>();
    return *path;
}

// Assigning a new instance destroys the previous one together with its resolved folders. Call
// appPath() again afterwards, as a reference taken earlier no longer refers to a live object.
void setAppPathFoldersForTesting(const QString &homeDir, const QString &tempDir)
{
    if (homeDir.isEmpty() && tempDir.isEmpty()) {
        instance() = std::make_unique<AppPath>();
        return;
    }
    instance() = std::make_unique<AppPath>([homeDir] { return fixedFolder(homeDir); },
                                           [tempDir] { return fixedFolder(tempDir); });
}
