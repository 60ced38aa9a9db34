#pragma once
// The file name in a content-disposition header.

#include <QString>

#include <optional>

// "filename*" (the part after "''", percent-decoded as UTF-8) before
// "filename" (as it stands); none without a header or either parameter.
std::optional<QString> getFileNameForDisposition(const std::optional<QString> &header);
