/*
 * Checks the configuration cipher against stored vectors, against a changed key or label and
 * against keys of the wrong size, and checks the shape of the default settings. The first two
 * tests take their key and documents from the same fixture file. A document that is refused shows
 * up as VelnorConfigFormatError from decrypt(), a key that is refused as std::invalid_argument.
 */
#include "common/json/json.h"
#include "velnor/config/velnor_config_cipher.h"
#include "velnor/config/velnor_settings.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

using testing_support::fixtureText;

namespace {

// Vectors made by tests/data/velnor/make_cipher_vectors.py with Python's own
// HMAC and Base64, from the format alone.
TEST(VelnorConfigCipher, KnownAnswerVectors)
{
    const Json file = parseJson(fixtureText(QStringLiteral("velnor/cipher_vectors.json")));
    const VelnorConfigCipher cipher(QByteArray::fromBase64(QByteArray::fromStdString(file["key"].get<std::string>())),
                                    QByteArray::fromStdString(file["encryptionLabel"].get<std::string>()),
                                    QByteArray::fromStdString(file["authenticationLabel"].get<std::string>()));
    // A floor on the count, so that a fixture cut short cannot pass with few or no rounds of the
    // loop.
    ASSERT_GE(file["vectors"].size(), 15u);
    for (const Json &vector : file["vectors"]) {
        const std::string name = vector["name"].get<std::string>();
        const std::string document = vector["document"].get<std::string>();
        // A vector with "plaintext" must decipher to exactly that. One without it must be refused
        // with the very text under "error", so rewording a message in the cipher means changing
        // the fixture too.
        if (vector.contains("plaintext")) {
            EXPECT_EQ(cipher.decrypt(document), vector["plaintext"].get<std::string>()) << name;
            continue;
        }
        try {
            cipher.decrypt(document);
            ADD_FAILURE() << name << ": deciphered";
        } catch (const VelnorConfigFormatError &error) {
            EXPECT_EQ(std::string(error.what()), vector["error"].get<std::string>()) << name;
        }
    }
}

TEST(VelnorConfigCipher, OtherKeysOrLabelsFailVerification)
{
    const Json file = parseJson(fixtureText(QStringLiteral("velnor/cipher_vectors.json")));
    const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(file["key"].get<std::string>()));
    std::string document;
    for (const Json &vector : file["vectors"])
        if (vector["name"] == "document")
            document = vector["document"].get<std::string>();
    // Without a vector named "document" the text stays empty, and the refusals below would prove
    // nothing about keys or labels.
    ASSERT_FALSE(document.empty());
    QByteArray otherKey = key;
    // Flipping one bit keeps the key's length, so the constructor accepts it and the refusal has
    // to come from decrypt().
    otherKey[0] = static_cast<char>(otherKey[0] ^ 1);
    for (const VelnorConfigCipher &cipher :
         {VelnorConfigCipher(otherKey, "test-keystream-01", "test-auth-tag--01"),
          VelnorConfigCipher(key, "test-keystream-01", "test-auth-tag--02")})
        EXPECT_THROW(cipher.decrypt(document), VelnorConfigFormatError);
}

TEST(VelnorConfigCipher, RefusesKeysOfAnotherSize)
{
    EXPECT_THROW(VelnorConfigCipher(QByteArray(31, 'k'), "a", "b"), std::invalid_argument);
    VelnorSettings settings;
    settings.configKey = QStringLiteral("not base64!");
    EXPECT_THROW(settings.configKeyBytes(), std::invalid_argument);
    // Well-formed Base64 of 16 bytes, so the size alone is at fault here.
    settings.configKey = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    EXPECT_THROW(settings.configKeyBytes(), std::invalid_argument);
}

TEST(VelnorSettings, BuildDefaultsAreWellFormed)
{
    const VelnorSettings settings = VelnorSettings::buildDefaults();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{40}$")).match(settings.clientToken).hasMatch());
    // 32 bytes make 11 Base64 groups of 4 characters, padding included, hence 44.
    EXPECT_EQ(settings.configKey.size(), 44);
    EXPECT_EQ(settings.configKeyBytes().size(), 32);
    EXPECT_EQ(settings.configEncryptionLabel.size(), 17);
    EXPECT_EQ(settings.configAuthenticationLabel.size(), 17);
    EXPECT_NE(settings.configEncryptionLabel, settings.configAuthenticationLabel);
    ASSERT_EQ(settings.configLocations.size(), 2);
    for (const QString &location : settings.configLocations) {
        const QUrl url(location);
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << location.toStdString();
        EXPECT_EQ(url.path(), QStringLiteral("/config.json")) << location.toStdString();
    }
}

} // namespace
