#pragma once
// Getting a profile's configuration onto disk: the download of a url profile
// and the validated, atomic replacement of the profile's file.

#include "common/request.h"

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

// Downloads `url` through `client` (the app's download client).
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
