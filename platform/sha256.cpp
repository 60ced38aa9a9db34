/*
 * Writes each digest byte as two digits, high half first, so 0x3A becomes "3a" and 0x05 keeps its
 * zero as "05".
 */
#include "platform/sha256.h"

namespace platform {

std::string toLowerHex(const Sha256::Digest &digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

} // namespace platform
