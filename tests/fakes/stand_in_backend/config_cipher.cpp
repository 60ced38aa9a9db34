/*
 * Turns a document into the sealed text that the backend serves, and supplies the Base64 decoding
 * and random bytes needed for it. encipher() derives two keys from one, XORs the document with an
 * HMAC-SHA256 keystream, appends a tag and encodes the result. OpenSSL failures are thrown as
 * exceptions, so no half-made text is returned.
 */
#include "config_cipher.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace stand_in {

namespace {

std::string hmacSha256(std::string_view key, std::string_view message)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(message.data()), message.size(), out, &length))
        throw std::runtime_error("HMAC failed");
    // Built with the length because a digest may contain zero bytes.
    return std::string(reinterpret_cast<const char *>(out), length);
}

std::string base64Encode(std::string_view raw)
{
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // writes; 52 bytes need 72 + 1. The resize drops the NUL.
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                       reinterpret_cast<const unsigned char *>(raw.data()), static_cast<int>(raw.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

std::string base64Decode(std::string_view text)
{
    std::string out(3 * (text.size() / 4) + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                       reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        throw std::runtime_error("bad base64");
    // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" returns 3, and taking off 2
    // leaves the single byte "A".
    std::size_t padding = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        ++padding;
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

std::string encipher(std::string_view key, std::string_view encryptionLabel, std::string_view authenticationLabel,
                     std::string_view nonce, std::string_view document, Base64Form form)
{
    // Nothing in the output marks where the nonce ends, so its length is fixed.
    if (nonce.size() != 16)
        throw std::invalid_argument("the nonce must hold 16 bytes");
    // The labels must differ, or both keys would be the same.
    const std::string streamKey = hmacSha256(key, encryptionLabel);
    const std::string tagKey = hmacSha256(key, authenticationLabel);
    std::string sealed(nonce);
    for (std::size_t offset = 0; offset < document.size(); offset += 32) {
        // Numbers the 32-byte blocks from 0. It is appended high byte first, whatever the
        // machine's byte order.
        const auto counter = static_cast<unsigned>(offset / 32);
        std::string input(nonce);
        input += static_cast<char>((counter >> 24) & 0xff);
        input += static_cast<char>((counter >> 16) & 0xff);
        input += static_cast<char>((counter >> 8) & 0xff);
        input += static_cast<char>(counter & 0xff);
        const std::string block = hmacSha256(streamKey, input);
        // The last block may be partial: 40 bytes use 32 of block 0 and 8 of block 1.
        for (std::size_t k = 0; k < 32 && offset + k < document.size(); ++k)
            sealed += static_cast<char>(document[offset + k] ^ block[k]);
    }
    // Must follow the loop, as the tag covers the nonce and the whole ciphertext.
    sealed += hmacSha256(tagKey, sealed);

    std::string text = base64Encode(sealed);
    if (form == Base64Form::urlSafe || form == Base64Form::urlSafeUnpadded)
        for (char &c : text)
            c = c == '+' ? '-' : c == '/' ? '_' : c;
    if (form == Base64Form::urlSafeUnpadded || form == Base64Form::standardUnpadded)
        while (!text.empty() && text.back() == '=')
            text.pop_back();
    return "VELNOR1." + text;
}

} // namespace stand_in
