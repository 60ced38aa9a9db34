#pragma once
// Where the app's files live. Every location is asked of AppPath.

#include "common/scheduling/resolve_once.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AppPath {
public:
    using FolderResolver = std::function<QCoro::Task<QString>()>;

    // The product's folders: the home folder under the roaming application-data
    // folder named by the program's company and product, and the user's
    // temporary folder. Neither is resolved before the first request.
    AppPath();
    // Other folders (tests): each resolver gives its folder; it is asked once.
    AppPath(FolderResolver home, FolderResolver temp);

    // Home folder and the locations in it.
    QCoro::Task<QString> homeDirPath();
    QCoro::Task<QString> databasePath();
    QCoro::Task<QString> sharedPreferencesPath();
    QCoro::Task<QString> configFilePath();
    QCoro::Task<QString> profilesPath();
    QCoro::Task<QString> getProfilePath(int64_t profileId);
    QCoro::Task<QString> getProvidersRootPath();
    // `kind` is "proxies" or "rules".
    QCoro::Task<QString> getProviderDirPath(int64_t profileId, QString kind);
    QCoro::Task<QString> providerCacheRootPath();
    QCoro::Task<QString> getProviderCachePath(QString fileName);
    QCoro::Task<QString> scriptsDirPath();
    QCoro::Task<QString> getScriptPath(int64_t scriptId);
    QCoro::Task<QString> lockFilePath();

    // A fresh file "temp<uniqueId>" in the temporary folder, created empty,
    // exclusively and owner-only, so nobody else can prepare or read it.
    QCoro::Task<QString> tempFilePath();

    // Removes the temporary files that atomic writes killed midway left beside
    // the files the app writes atomically (the home folder, "profiles" and
    // "scripts"; see FileExt::removeLeftoverTemporaryFiles). Never fails.
    QCoro::Task<void> removeLeftoverTemporaryFiles();

    // Creates <home>/profiles/providers/<id>/proxies and .../rules when missing.
    QCoro::Task<void> ensureProviderDirs(int64_t profileId);

    // Beside the running program.
    static QString executableDirPath();
    static QString executableExtension();
    static QString helperPath();
    static QString corePath();

    // The home folder's path for a roaming application-data folder and the
    // program's company and product names (cleaned for use as folder names;
    // without a product name, `executableStem` stands in).
    static QString homeFolderFor(const QString &roamingDir, const std::string &company, const std::string &product,
                                 const QString &executableStem);
    // A name as a Windows folder name: forbidden characters become "_",
    // trailing blanks and then trailing dots go, at most 255 characters.
    static QString cleanFolderName(const QString &name);

private:
    QCoro::Task<QString> inHome(QStringList parts);

    ResolveOnce<QString> _dataDir;
    ResolveOnce<QString> _tempDir;
};

// The process-wide instance, created on first use.
AppPath &appPath();

// Tests: makes the process-wide instance use these folders (created when
// missing) until the next call; empty texts bring the product's folders back.
void setAppPathFoldersForTesting(const QString &homeDir, const QString &tempDir);
