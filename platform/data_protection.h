#pragma once
// Protection of data at rest for the current user.
//
// Windows: the data protection API (CryptProtectData / CryptUnprotectData)
// with the current user's scope, no extra entropy and no user interface.
// Elsewhere: AES-256-GCM with a per-user key of 32 random bytes kept in a file
// that only the user may read (mode 0600, folder 0700) under the user's
// configuration folder; the protected form is "VDP1", a 12-byte nonce, the
// cipher text and the 16-byte tag. In both cases only the same user on the
// same machine can unprotect, and tampering makes unprotecting fail.

#include "platform/error.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Protects `data` (any bytes) for the current user. Throws platform::Error.
std::string protectData(std::string_view data);

// The bytes that protectData gave `data` for; throws platform::Error when
// `data` is not protected data of this user (or was changed).
std::string unprotectData(std::string_view data);

// Whether `data` has the form that protectData gives (its header), whoever
// protected it. Tells protected data that cannot be unprotected here (another
// user or machine, a lost key) from bytes that were never protected.
bool looksLikeProtectedData(std::string_view data);

// Where the key file lives outside Windows (default: "Velnor/data_protection.key"
// under the roaming application-data folder). Tests point it elsewhere; an
// empty path restores the default. Has no effect on Windows.
void setDataProtectionKeyPath(const std::filesystem::path &path);

} // namespace platform
