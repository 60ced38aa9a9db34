/*
 * Turns four 32-bit words of system randomness into a session identifier, and builds this run's
 * pipe path once from such an identifier.
 */
#include "core/desktop/core_session_id.h"

#include <QRandomGenerator>

QString createCoreSessionId()
{
    static constexpr char digits[] = "0123456789abcdef";
    QString id;
    id.reserve(32);
    for (int i = 0; i < 4; ++i) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int b = 0; b < 4; ++b) {
            // Lowest byte first: the word 0x12345678 is written as 78563412.
            const auto byte = static_cast<quint8>(word >> (8 * b));
            id.append(QLatin1Char(digits[byte >> 4]));
            id.append(QLatin1Char(digits[byte & 0x0F]));
        }
    }
    return id;
}

const QString &windowsPipeName()
{
    static const QString name = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
    return name;
}
