/*
 * Converts the key between its clear form in memory and its protected Base64 form in the column,
 * carrying text that cannot be unprotected through a read and the next write.
 */
#include "database/age_secret_key.h"

#include "common/print.h"
#include "platform/data_protection.h"

#include <QByteArray>

std::optional<std::string> AgeSecretKeyColumn::toSql(const std::string &key,
                                                     const std::optional<std::string> &unreadable)
{
    if (key.empty())
        return unreadable;
    const std::string protectedKey = platform::protectData(key);
    // fromRawData does not copy, so protectedKey must live until toBase64 has run.
    return QByteArray::fromRawData(protectedKey.data(), static_cast<qsizetype>(protectedKey.size()))
        .toBase64()
        .toStdString();
}

AgeSecretKeyColumn::Stored AgeSecretKeyColumn::fromSql(const std::optional<std::string> &stored,
                                                       std::int64_t profileId)
{
    if (!stored)
        return {};
    // Without the abort option Qt skips invalid characters, and a clear key would decode to
    // meaningless bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*stored),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {*stored, std::nullopt};
    const std::string_view bytes(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
    try {
        return {platform::unprotectData(bytes), std::nullopt};
    } catch (const std::exception &error) {
        // A clear key can happen to be valid Base64; its bytes then fail to unprotect but do not
        // look protected, so the text itself is the key.
        if (!platform::looksLikeProtectedData(bytes))
            return {*stored, std::nullopt};
        CommonPrint::log("Age secret key of profile " + std::to_string(profileId)
                         + " cannot be unprotected and reads as missing (kept as stored): " + compactError(error));
    }
    return {std::string(), *stored};
}
