/*
 * Computes MD5 digests over input that arrives in pieces of any size. Incoming bytes are cut into
 * 64-byte blocks, which are mixed into a four-word running state; a remainder shorter than a block
 * waits in a buffer for the next piece. Finishing pushes the padding and the message length
 * through the same input path and then prints the state. Because of that the state is consumed,
 * and an object yields one digest only.
 */
#include "common/text/md5.h"

#include <algorithm>
#include <cstring>

namespace {

// s must lie between 1 and 31, since a shift by 32 would be undefined; the steps below use 4 to
// 23.
inline std::uint32_t rotateLeft(std::uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// The four rounds of RFC 1321. The message word and constant are added before
// the round function so that the sum does not wait for the previous step's
// result; G is written as two disjoint terms added separately for the same
// reason.
#define VELNOR_MD5_STEP(f, a, b, c, d, x, t, s)                                                                    \
    a += (x) + (t);                                                                                                \
    a += f(b, c, d);                                                                                               \
    a = rotateLeft(a, s) + (b);
// Picks c's bit where b has a one and d's bit where b has a zero, with one operation fewer than
// the textbook form (b & c) | (~b & d).
#define VELNOR_MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define VELNOR_MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define VELNOR_MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))
// One term is masked by ~d and the other by d, so no bit is set in both and no carry can arise
// between them; adding them in turn equals adding their OR.
#define VELNOR_MD5_GSTEP(a, b, c, d, x, t, s)                                                                      \
    a += (x) + (t);                                                                                                \
    a += (c) & ~(d);                                                                                               \
    a += (b) & (d);                                                                                                \
    a = rotateLeft(a, s) + (b);

// Assembles the word from single bytes, so the result depends neither on the host's byte order nor
// on alignment: 01 02 03 04 gives 0x04030201. Widening before the shift keeps a high top byte out
// of the sign bit of int.
inline std::uint32_t littleEndianWord(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

// Mixes count whole blocks, reading exactly 64 * count bytes, into the state. It leaves the
// pending buffer and the length alone, which are the caller's business; a count of zero changes
// nothing.
void Md5::blocks(const unsigned char *data, std::size_t count)
{
    // The state is worked on in locals and written back once after the last block.
    std::uint32_t a = _state[0], b = _state[1], c = _state[2], d = _state[3];
    for (; count > 0; --count, data += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = littleEndianWord(data + 4 * i);
        // Saved because each block's result is added to the state it started from, modulo 2^32.
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Each step overwrites its first argument, and the next step reads that value, so the
        // order of the lines is part of the algorithm. The variables rotate through the roles a,
        // d, c, b, while every round of 16 steps uses each message word once: in order in the
        // first, then advancing by 5, 3 and 7 positions modulo 16.
        VELNOR_MD5_STEP(VELNOR_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
        VELNOR_MD5_STEP(VELNOR_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
        VELNOR_MD5_STEP(VELNOR_MD5_F, c, d, a, b, x[2], 0x242070db, 17)
        VELNOR_MD5_STEP(VELNOR_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
        VELNOR_MD5_STEP(VELNOR_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
        VELNOR_MD5_STEP(VELNOR_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
        VELNOR_MD5_STEP(VELNOR_MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
        VELNOR_MD5_STEP(VELNOR_MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
        VELNOR_MD5_STEP(VELNOR_MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
        VELNOR_MD5_STEP(VELNOR_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
        VELNOR_MD5_STEP(VELNOR_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
        VELNOR_MD5_STEP(VELNOR_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
        VELNOR_MD5_STEP(VELNOR_MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
        VELNOR_MD5_STEP(VELNOR_MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
        VELNOR_MD5_STEP(VELNOR_MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
        VELNOR_MD5_STEP(VELNOR_MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

        VELNOR_MD5_GSTEP(a, b, c, d, x[1], 0xf61e2562, 5)
        VELNOR_MD5_GSTEP(d, a, b, c, x[6], 0xc040b340, 9)
        VELNOR_MD5_GSTEP(c, d, a, b, x[11], 0x265e5a51, 14)
        VELNOR_MD5_GSTEP(b, c, d, a, x[0], 0xe9b6c7aa, 20)
        VELNOR_MD5_GSTEP(a, b, c, d, x[5], 0xd62f105d, 5)
        VELNOR_MD5_GSTEP(d, a, b, c, x[10], 0x02441453, 9)
        VELNOR_MD5_GSTEP(c, d, a, b, x[15], 0xd8a1e681, 14)
        VELNOR_MD5_GSTEP(b, c, d, a, x[4], 0xe7d3fbc8, 20)
        VELNOR_MD5_GSTEP(a, b, c, d, x[9], 0x21e1cde6, 5)
        VELNOR_MD5_GSTEP(d, a, b, c, x[14], 0xc33707d6, 9)
        VELNOR_MD5_GSTEP(c, d, a, b, x[3], 0xf4d50d87, 14)
        VELNOR_MD5_GSTEP(b, c, d, a, x[8], 0x455a14ed, 20)
        VELNOR_MD5_GSTEP(a, b, c, d, x[13], 0xa9e3e905, 5)
        VELNOR_MD5_GSTEP(d, a, b, c, x[2], 0xfcefa3f8, 9)
        VELNOR_MD5_GSTEP(c, d, a, b, x[7], 0x676f02d9, 14)
        VELNOR_MD5_GSTEP(b, c, d, a, x[12], 0x8d2a4c8a, 20)

        VELNOR_MD5_STEP(VELNOR_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
        VELNOR_MD5_STEP(VELNOR_MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
        VELNOR_MD5_STEP(VELNOR_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
        VELNOR_MD5_STEP(VELNOR_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
        VELNOR_MD5_STEP(VELNOR_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
        VELNOR_MD5_STEP(VELNOR_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
        VELNOR_MD5_STEP(VELNOR_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
        VELNOR_MD5_STEP(VELNOR_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
        VELNOR_MD5_STEP(VELNOR_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
        VELNOR_MD5_STEP(VELNOR_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
        VELNOR_MD5_STEP(VELNOR_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
        VELNOR_MD5_STEP(VELNOR_MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
        VELNOR_MD5_STEP(VELNOR_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
        VELNOR_MD5_STEP(VELNOR_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
        VELNOR_MD5_STEP(VELNOR_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
        VELNOR_MD5_STEP(VELNOR_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

        VELNOR_MD5_STEP(VELNOR_MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
        VELNOR_MD5_STEP(VELNOR_MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
        VELNOR_MD5_STEP(VELNOR_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
        VELNOR_MD5_STEP(VELNOR_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
        VELNOR_MD5_STEP(VELNOR_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
        VELNOR_MD5_STEP(VELNOR_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
        VELNOR_MD5_STEP(VELNOR_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
        VELNOR_MD5_STEP(VELNOR_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
        VELNOR_MD5_STEP(VELNOR_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
        VELNOR_MD5_STEP(VELNOR_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
        VELNOR_MD5_STEP(VELNOR_MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
        VELNOR_MD5_STEP(VELNOR_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
        VELNOR_MD5_STEP(VELNOR_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
        VELNOR_MD5_STEP(VELNOR_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
        VELNOR_MD5_STEP(VELNOR_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
        VELNOR_MD5_STEP(VELNOR_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    _state[0] = a;
    _state[1] = b;
    _state[2] = c;
    _state[3] = d;
}

#undef VELNOR_MD5_STEP
#undef VELNOR_MD5_GSTEP
#undef VELNOR_MD5_F
#undef VELNOR_MD5_H
#undef VELNOR_MD5_I

// Splitting the input differently does not change the digest. With 60 bytes pending, a piece of
// 200 gives 4 to complete the block, 192 go through as three blocks straight from the input, and 4
// are kept.
void Md5::add(std::string_view bytes)
{
    auto p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t size = bytes.size();
    // Counts all bytes, including those only buffered, because the padding encodes the total.
    _length += size;
    if (_pendingSize > 0) {
        const std::size_t take = std::min(size, sizeof _pending - _pendingSize);
        std::memcpy(_pending + _pendingSize, p, take);
        _pendingSize += take;
        p += take;
        size -= take;
        // The piece was used up without filling the block, so there is nothing to mix yet.
        if (_pendingSize < sizeof _pending)
            return;
        // The completed block must go in before the rest of the piece, as blocks depend on their
        // order.
        blocks(_pending, 1);
        _pendingSize = 0;
    }
    blocks(p, size / 64);
    p += size / 64 * 64;
    size %= 64;
    // Fewer than 64 bytes remain here, so the buffer is never left full between calls.
    std::memcpy(_pending, p, size);
    _pendingSize = size;
}

std::string Md5::hexDigest()
{
    // Taken before the padding is added, since add() would count the padding into the length as
    // well.
    const std::uint64_t bits = _length * 8;
    // Sized for the worst case: 56 pending bytes need 64 bytes of padding plus 8 of length. The
    // first byte is the mandatory 0x80 marker, the others start as zero.
    unsigned char tail[64 + 8] = {0x80};
    // Pads to 56 modulo 64, leaving room for the length. 3 pending bytes take 53, filling one
    // block; 60 take 60, which spills into a second block (60 + 60 + 8 = 128).
    const std::size_t padding = (_pendingSize < 56 ? 56 : 120) - _pendingSize;
    // The bit count is stored low byte first: three input bytes are 24 bits, so the first length
    // byte is 0x18.
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = static_cast<unsigned char>(bits >> (8 * i));
    // This lands exactly on a block boundary, so nothing stays pending and the state is final.
    add(std::string_view(reinterpret_cast<const char *>(tail), padding + 8));

    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (std::uint32_t word : _state) {
        for (int i = 0; i < 4; ++i) {
            // Words are printed low byte first, each byte with its high half first: 0x67452301
            // would read "01234567".
            const unsigned byte = (word >> (8 * i)) & 0xFF;
            hex.push_back(digits[byte >> 4]);
            hex.push_back(digits[byte & 0xF]);
        }
    }
    return hex;
}

std::string md5Hex(std::string_view bytes)
{
    Md5 hash;
    hash.add(bytes);
    return hash.hexDigest();
}
