/*
 * Checks and decrypts configuration text of the form prefix plus Base64, where the decoded bytes
 * are nonce, ciphertext and tag in that order. The constructor derives two keys from the one
 * configured key, one for the keystream and one for the tag. decrypt verifies the tag before it
 * produces any plain text, then XORs the ciphertext with HMAC-SHA256 blocks computed over the
 * nonce and a counter. Text that breaks the format ends in a VelnorConfigFormatError.
 */
#include "velnor/config/velnor_config_cipher.h"

#include "common/text/string_ext.h"
#include "velnor/config/velnor_settings.h"

#include <QMessageAuthenticationCode>
#include <QStringDecoder>

#include <optional>

namespace {

constexpr qsizetype nonceSize = 16;
constexpr qsizetype tagSize = 32;

// Qt's hash() takes the message before the key, the reverse of this helper. Both are byte arrays,
// so a swap would compile and silently give other values.
QByteArray hmacSha256(const QByteArray &key, QByteArrayView message)
{
    return QMessageAuthenticationCode::hash(message.toByteArray(), key, QCryptographicHash::Sha256);
}

} // namespace

// The two labels must differ, or both derived keys would be the same.
VelnorConfigCipher::VelnorConfigCipher(const QByteArray &key, QByteArrayView encryptionLabel,
                                       QByteArrayView authenticationLabel)
{
    // HMAC accepts keys of any length, so without this check a wrong key would only show up later
    // as a failed verification.
    if (key.size() != 32)
        throw std::invalid_argument("The configuration key must hold 32 bytes");
    _keystreamKey = hmacSha256(key, encryptionLabel);
    _tagKey = hmacSha256(key, authenticationLabel);
}

VelnorConfigCipher VelnorConfigCipher::fromSettings(const VelnorSettings &settings)
{
    return VelnorConfigCipher(settings.configKeyBytes(), settings.configEncryptionLabel.toUtf8(),
                              settings.configAuthenticationLabel.toUtf8());
}

// Collects the differences of all bytes instead of stopping at the first, so the duration does not
// tell how many leading bytes matched.
bool VelnorConfigCipher::constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<QByteArray> VelnorConfigCipher::decodeBase64Lenient(std::string_view text)
{
    // Normalise to the URL-safe alphabet and check the padding: "=" only at
    // the end, at most two, and with it the length a multiple of four.
    std::string normal(text);
    size_t padding = 0;
    while (padding < normal.size() && normal[normal.size() - 1 - padding] == '=')
        ++padding;
    const size_t dataLength = normal.size() - padding;
    for (size_t i = 0; i < dataLength; ++i) {
        char &c = normal[i];
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
        else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return std::nullopt;
    }
    // A remainder of one character carries 6 bits, too few for a byte, so no valid encoding has
    // it.
    if (dataLength % 4 == 1 || padding > 2)
        return std::nullopt;
    // Padding may be absent, but when present it must be complete: "QUI" and "QUI=" pass, "QQ="
    // does not.
    if (padding > 0 && normal.size() % 4 != 0)
        return std::nullopt;
    normal.resize(dataLength);
    // Restores the exact padding: 3 data characters get one "=", 2 get two, and the outer modulo
    // gives none instead of four for a full group.
    normal.append((4 - dataLength % 4) % 4, '=');
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(normal),
                                                        QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

std::string VelnorConfigCipher::decrypt(std::string_view document) const
{
    const std::string_view text = StringExtension::trimBlanks(document);
    if (!text.starts_with(prefix))
        throw VelnorConfigFormatError("not an encrypted Velnor config");
    const std::optional<QByteArray> bytes = decodeBase64Lenient(text.substr(prefix.size()));
    if (!bytes)
        throw VelnorConfigFormatError("encrypted config is not valid base64");
    // At least 48 bytes are needed for the slices below to stay in range. Exactly 48 means an
    // empty ciphertext, which decrypts to an empty string.
    if (bytes->size() < nonceSize + tagSize)
        throw VelnorConfigFormatError("encrypted config is truncated");
    // The views point into `bytes`, which must outlive them. With 100 bytes the nonce is 0-15, the
    // ciphertext 16-67 and the tag 68-99.
    const QByteArrayView all(*bytes);
    const QByteArrayView nonce = all.first(nonceSize);
    const QByteArrayView tag = all.last(tagSize);
    const QByteArrayView ciphertext = all.sliced(nonceSize, all.size() - nonceSize - tagSize);

    // The tag covers the nonce as well as the ciphertext, so a change to either fails here.
    const QByteArray expected = hmacSha256(_tagKey, all.first(all.size() - tagSize));
    if (!constantTimeEquals(expected, tag))
        throw VelnorConfigFormatError("encrypted config failed verification");

    QByteArray plain(ciphertext.size(), Qt::Uninitialized);
    QByteArray block;
    for (qsizetype offset = 0; offset < ciphertext.size(); offset += 32) {
        // Blocks count from 0 and the counter is appended with its high byte first; the encrypting
        // side must do the same. A ciphertext of 52 bytes takes 32 from block 0 and 20 from block
        // 1.
        const auto counter = static_cast<quint32>(offset / 32);
        QByteArray input = nonce.toByteArray();
        input.append(static_cast<char>((counter >> 24) & 0xff));
        input.append(static_cast<char>((counter >> 16) & 0xff));
        input.append(static_cast<char>((counter >> 8) & 0xff));
        input.append(static_cast<char>(counter & 0xff));
        block = hmacSha256(_keystreamKey, input);
        const qsizetype count = std::min<qsizetype>(32, ciphertext.size() - offset);
        for (qsizetype k = 0; k < count; ++k)
            plain[offset + k] = static_cast<char>(ciphertext[offset + k] ^ block[k]);
    }

    // The decoded text is dropped; only the error state matters. The conversion to QString is what
    // runs the decoding, so it must come before hasError(). Stateless makes a sequence cut off at
    // the end count as an error instead of being kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder.decode(plain));
    if (decoder.hasError())
        throw VelnorConfigFormatError("encrypted config is not valid UTF-8");
    return plain.toStdString();
}
