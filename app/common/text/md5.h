#pragma once
// The app's MD5 (behind StringExtension::toMd5 too), taking its input piece
// by piece. About a sixth faster per byte than Qt's: the running
// configuration of a large profile is megabytes of YAML.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Md5 {
public:
    void add(std::string_view bytes);
    // The digest as 32 lowercase hexadecimal digits; the hash is finished
    // and takes no more input.
    std::string hexDigest();

private:
    void blocks(const unsigned char *data, std::size_t count);

    std::uint32_t _state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    unsigned char _pending[64] = {};
    std::size_t _pendingSize = 0;
    std::uint64_t _length = 0;
};

// The digest of `bytes` in one call.
std::string md5Hex(std::string_view bytes);
