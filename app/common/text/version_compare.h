#pragma once
// Ordering of version texts such as "4.2.4+12".

#include <QString>

#include <stdexcept>

class VersionFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Negative, zero or positive as `a` is lower than, equal to or higher than
// `b`: major, minor and patch (missing ones 0), then the build number after
// "+". A piece that is no decimal integer throws VersionFormatError.
int compareVersions(const QString &a, const QString &b);
