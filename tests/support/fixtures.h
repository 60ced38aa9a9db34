#pragma once
// Reads checked-in fixture files (tests/data/...).

#include "support/support.h"

#include <QFile>

#include <stdexcept>
#include <string>

namespace testing_support {

// The bytes of tests/data/<relative>; throws when the file is missing.
inline std::string fixtureText(const QString &relative)
{
    QFile file(dataPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + relative.toStdString());
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace testing_support
