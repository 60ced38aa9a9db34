#pragma once
// The stand-in's own enciphering of remote-configuration documents, written
// with OpenSSL's HMAC from the document format alone (not the app's code).

#include <string>
#include <string_view>

namespace stand_in {

enum class Base64Form { urlSafe, urlSafeUnpadded, standard, standardUnpadded };

// "VELNOR1." followed by Base64 (in `form`) of nonce, ciphertext and tag.
// `nonce` must hold 16 bytes.
std::string encipher(std::string_view key, std::string_view encryptionLabel, std::string_view authenticationLabel,
                     std::string_view nonce, std::string_view document, Base64Form form);

std::string base64Decode(std::string_view text);
std::string randomBytes(std::size_t count);

} // namespace stand_in
