/*
 * Decodes the configuration key text to its raw bytes and rejects it unless strict Base64 gives
 * exactly 32.
 */
#include "velnor/config/velnor_settings.h"

#include <stdexcept>

QByteArray VelnorSettings::configKeyBytes() const
{
    // Without the abort flag, Qt would skip invalid characters and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(configKey.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        throw std::invalid_argument("The configuration key is not Base64 of 32 bytes");
    return decoded.decoded;
}
