#pragma once
// A 64-bit finaliser that spreads the bits of a hash value (MurmurHash3's
// fmix64); used where hashes of parts are combined.

#include <cstddef>
#include <cstdint>

inline std::size_t mixHash(std::size_t value)
{
    std::uint64_t x = value;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}
