#pragma once
// Getting a profile's configuration onto disk: the download of a url profile
// and the validated, atomic replacement of the profile's file.

#include "common/http/request.h"
#include "models/profile.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

// Checks a downloaded configuration at `tempPath` (which it may rewrite in
// place) and gives the empty text when it is valid, else the reason for the
// user. Core control provides it.
using ProfileValidator = std::function<QCoro::Task<QString>(QString tempPath, QString ageSecretKey)>;

// What a download brings for a profile.
struct ProfileDownload {
    // The profile's own label when it has one, else the file name of
    // "content-disposition", else the default label; trimmed.
    QString label;
    // The raw "subscription-userinfo" header, when sent.
    std::optional<QString> subscriptionUserInfo;
    // The body, inflated when it came gzip- or zlib-compressed without a label.
    QByteArray bytes;
};

// Downloads `url` through `client` (the app's download client). A response
// that carries "content-disposition" or "subscription-userinfo" more than
// once fails with HttpHeaderError.
QCoro::Task<ProfileDownload> downloadProfile(Request &client, QString url, QString label, QString defaultLabel);

namespace ProfileFile {

// The profile's file (<home>/profiles/<id>.yaml); created empty, with its
// folders, when missing and `create` is set.
QCoro::Task<QString> path(int64_t profileId, bool create = true);

// Writes the bytes to a fresh temporary file (exclusive, owner-only), has
// `validate` check it, and on success replaces the profile's file atomically
// with what the check left there. A reason from the check fails with a
// MessageException of exactly that text. The temporary file is removed on
// every outcome; a failed removal after a successful save is only logged.
QCoro::Task<void> save(int64_t profileId, QByteArray bytes, ProfileValidator validate, QString ageSecretKey);

} // namespace ProfileFile

// The profile-level operations: download a url profile, validate and file
// new configuration bytes, and fetch a missing file. They hand back the
// updated record; storing it is the caller's business.
namespace ProfileExtension {

// Downloads the profile's url and saves it: the label stays when the profile
// has one (else the "content-disposition" file name, else the default
// label), the subscription figures come from "subscription-userinfo" (four
// zeros without it), and the body is inflated when it came compressed
// without a label.
QCoro::Task<Profile> update(Profile profile, ProfileValidator validate, Request &client = request());

// Validates the bytes as the profile's configuration and replaces its file
// atomically; gives the profile with lastUpdateDate set to now.
QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileValidator validate);

// For a url profile whose file does not exist: the result of update. For any
// other profile none, without a download.
QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile, ProfileValidator validate,
                                                          Request &client = request());

// The profile's file, created empty (with its folders) when missing.
QCoro::Task<QString> file(const Profile &profile);
// The profile's file; created empty when missing only if `create` is set.
QCoro::Task<QString> _getFile(const Profile &profile, bool create = true);

} // namespace ProfileExtension
