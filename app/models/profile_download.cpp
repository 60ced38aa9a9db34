/*
 * Fetches a profile's configuration, has it checked in a temporary file and then swaps it into
 * place. update runs downloadProfile and passes the body to saveFile, which lets ProfileFile::save
 * do the checking and replacing and sets the date afterwards. Profiles travel by value and
 * failures travel as exceptions, so a failed update leaves the caller's record as it was.
 */
#include "models/profile_download.h"

#include "common/files/app_path.h"
#include "common/http/content_disposition.h"
#include "common/files/file_ext.h"
#include "common/print.h"
#include "common/text/string_ext.h"
#include "common/http/unlabeled_compression.h"

#include <QFile>

// The coroutine holds `client` by reference while it waits, so the client must outlive the
// returned task.
QCoro::Task<ProfileDownload> downloadProfile(Request &client, QString url, QString label, QString defaultLabel)
{
    auto download = client.getFileResponseForUrl(url);
    HttpResponse response = co_await std::move(download);
    const auto headerText = [&](QByteArrayView name) -> std::optional<QString> {
        const auto value = response.singleHeader(name);
        return value ? std::optional(QString::fromUtf8(*value)) : std::nullopt;
    };
    ProfileDownload result;
    result.label = StringNullExt::takeFirstValid(
        label, {getFileNameForDisposition(headerText("content-disposition")), std::optional(defaultLabel)});
    result.subscriptionUserInfo = headerText("subscription-userinfo");
    result.bytes = decompressUnlabeled(response.body);
    co_return result;
}

namespace ProfileFile {

QCoro::Task<QString> path(int64_t profileId, bool create)
{
    auto resolve = appPath().getProfilePath(profileId);
    QString file = co_await std::move(resolve);
    // Only a missing file is written, since writing empty content over an existing one would wipe
    // the configuration.
    if (create && !QFile::exists(file))
        FileExt::safeWriteAsBytes(file, {});
    co_return file;
}

namespace {

// A failed delete ends in the log, so it cannot replace the error that save is about to rethrow.
void removeTemporary(const QString &tempPath) noexcept
{
    try {
        FileSystemEntityExt::safeDelete(tempPath);
    } catch (const std::exception &error) {
        CommonPrint::log("Delete temporary profile file failed: " + compactError(error));
    }
}

std::string readWhole(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw FileSystemException("Cannot read file", file, input.errorString().toStdString());
    const QByteArray bytes = input.readAll();
    // readAll returns whatever it got even when reading breaks off, so without this test save
    // could install a shortened configuration.
    if (input.error() != QFileDevice::NoError)
        throw FileSystemException("Cannot read file", file, input.errorString().toStdString());
    return bytes.toStdString();
}

} // namespace

QCoro::Task<void> save(int64_t profileId, QByteArray bytes, ProfileValidator validate, QString ageSecretKey)
{
    auto makeTemp = appPath().tempFilePath();
    const QString tempPath = co_await std::move(makeTemp);
    // The error is held until the temporary file has been dealt with, so success, a refused check
    // and a failed write share one cleanup.
    std::exception_ptr failure;
    try {
        FileExt::safeWriteAsBytes(tempPath, bytes);
        auto check = validate(tempPath, ageSecretKey);
        const QString reason = co_await std::move(check);
        if (!reason.isEmpty())
            throw MessageException(reason);
        auto resolve = appPath().getProfilePath(profileId);
        const QString target = co_await std::move(resolve);
        // The checked content replaces the profile's file in one rename, not
        // by copying over it: a copy that stops halfway (a full disk, a file
        // held open) would leave a half-written configuration behind.
        auto write = FileExt::writeAsStringAtomically(target, readWhole(tempPath));
        // The text comes from the temporary file instead of `bytes`, since the validator may have
        // rewritten it.
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only logged when it fails: by then the profile's file may already
    // hold the new configuration, and a failure here would make the caller
    // keep the old record (update date, figures) beside the new file.
    removeTemporary(tempPath);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ProfileFile

namespace ProfileExtension {

QCoro::Task<Profile> update(Profile profile, ProfileValidator validate, Request &client)
{
    auto download = downloadProfile(client, QString::fromStdString(profile.url), QString::fromStdString(profile.label),
                                    QString::fromStdString(defaultLabel(profile)));
    ProfileDownload fetched = co_await std::move(download);
    profile.label = fetched.label.toStdString();
    profile.subscriptionInfo = SubscriptionInfo::formHString(
        fetched.subscriptionUserInfo ? std::optional(fetched.subscriptionUserInfo->toStdString()) : std::nullopt);
    // The new label and figures exist only in this copy, so they reach the caller only if the save
    // succeeds.
    auto save = saveFile(std::move(profile), std::move(fetched.bytes), std::move(validate));
    co_return co_await std::move(save);
}

QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileValidator validate)
{
    auto save = ProfileFile::save(profile.id, std::move(bytes), std::move(validate),
                                  QString::fromStdString(profile.ageSecretKey));
    co_await std::move(save);
    // Set after the save has finished: a refused configuration throws above and gets no new date.
    profile.lastUpdateDate = DateTime::now();
    co_return profile;
}

QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile, ProfileValidator validate, Request &client)
{
    if (profile.type != ProfileType::url)
        co_return std::nullopt;
    // Must not create the file: an empty one would satisfy the exists test below and the download
    // would never happen.
    auto look = _getFile(profile, false);
    const QString existing = co_await std::move(look);
    if (QFile::exists(existing))
        co_return std::nullopt;
    auto fetch = update(std::move(profile), std::move(validate), client);
    co_return co_await std::move(fetch);
}

QCoro::Task<QString> file(const Profile &profile)
{
    return _getFile(profile, true);
}

// A plain function, not a coroutine: the id is read during the call, so the returned task does not
// depend on the profile's lifetime.
QCoro::Task<QString> _getFile(const Profile &profile, bool create)
{
    return ProfileFile::path(profile.id, create);
}

} // namespace ProfileExtension
