#pragma once
// The product's fixed values of the account part: the client token sent with
// every backend and configuration request, the key of the remote
// configuration's cipher with its two labels, and the two built-in locations
// of the remote configuration. The build fixes their defaults
// (cmake/parts/velnor_backend.cmake); VelnorConfig and, through it, VelnorApi
// take the record they are given, so tests use their own.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct VelnorSettings {
    // "X-Velnor-Client": 40 ASCII letters and digits.
    QString clientToken;
    // The configuration key: 32 bytes as 44 characters of standard Base64.
    QString configKey;
    // The labels that derive the keystream key and the tag key (17 ASCII characters each).
    QString configEncryptionLabel;
    QString configAuthenticationLabel;
    // The remote configuration's built-in locations, tried first and second.
    QStringList configLocations;

    // The values this build was made with.
    static VelnorSettings buildDefaults();

    // The 32 key bytes; throws std::invalid_argument when the key text is not
    // Base64 of exactly 32 bytes.
    QByteArray configKeyBytes() const;
};
