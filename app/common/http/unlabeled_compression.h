#pragma once
// Bodies that arrive gzip- or zlib-compressed without a content-encoding label.

#include "common/http/http_client.h"

#include <QByteArray>

#include <stdexcept>

// The inflated form would exceed the limit (a decompression bomb, or simply
// too large a file).
class InflatedSizeLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most an unlabelled body may inflate to.
inline constexpr qint64 maxInflatedBodyBytes = 64 * mebibyte;

// Inflates a gzip stream (starts with 1F 8B) or a zlib stream (first byte 78
// and the first two bytes, big-endian, a multiple of 31); anything else, and
// data that is not a valid stream, comes back unchanged. Throws
// InflatedSizeLimitError when the result would exceed `limit`.
QByteArray decompressUnlabeled(const QByteArray &bytes, qint64 limit = maxInflatedBodyBytes);
