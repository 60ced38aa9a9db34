#pragma once
// The authenticated cipher of enciphered remote-configuration documents.
//
// A document is "VELNOR1." followed by URL-safe Base64 (standard Base64 and
// missing padding accepted) of: a 16-byte nonce, the ciphertext and a 32-byte
// tag. Two keys are derived from the configuration key with HMAC-SHA256 over
// the two labels. The tag is HMAC-SHA256 under the tag key over nonce and
// ciphertext; the keystream's block i is HMAC-SHA256 under the keystream key
// over the nonce followed by i as a 32-bit big-endian number.

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>
#include <string>
#include <string_view>

struct VelnorSettings;

// A document that cannot be deciphered; its message is one of the four texts
// of VelnorConfigCipher::decrypt.
class VelnorConfigFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VelnorConfigCipher {
public:
    static constexpr std::string_view prefix = "VELNOR1.";

    // `key` must hold 32 bytes (std::invalid_argument otherwise).
    VelnorConfigCipher(const QByteArray &key, QByteArrayView encryptionLabel, QByteArrayView authenticationLabel);
    // The key and labels of the settings.
    static VelnorConfigCipher fromSettings(const VelnorSettings &settings);

    // The deciphered UTF-8 document. Fails with VelnorConfigFormatError:
    // "not an encrypted Velnor config" (no prefix after trimming),
    // "encrypted config is not valid base64", "encrypted config is truncated"
    // (fewer than 48 bytes), "encrypted config failed verification" (tag
    // mismatch); a result that is not UTF-8 fails with "encrypted config is not
    // valid UTF-8".
    std::string decrypt(std::string_view document) const;

    // Whether two byte strings are equal, in time that depends only on their length.
    static bool constantTimeEquals(QByteArrayView a, QByteArrayView b);
    // Base64 in either alphabet, padding optional, decoded; none when the text is not Base64.
    static std::optional<QByteArray> decodeBase64Lenient(std::string_view text);

private:
    QByteArray _keystreamKey;
    QByteArray _tagKey;
};
