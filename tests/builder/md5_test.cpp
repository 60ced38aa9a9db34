/*
 * Checks md5Hex against well-known digests, then feeds the incremental Md5 class in pieces and
 * compares it with Qt's hash of the same bytes.
 */
#include "common/text/md5.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Md5, KnownDigests)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &[text, digest] : cases)
        EXPECT_EQ(md5Hex(text), digest) << text;
}

// Every length around the block and padding boundaries, fed in random
// pieces, against Qt's MD5 of the whole text.
TEST(Md5, PiecewiseInputMatchesAnIndependentHash)
{
    // The fixed seed repeats the same bytes and cuts on each run, so a failing length can be
    // reproduced.
    std::mt19937 random(5);
    // MD5 works on 64-byte blocks and needs an extra one when the last holds 56 bytes or more; 0
    // to 300 crosses both edges several times.
    for (std::size_t length = 0; length <= 300; ++length) {
        std::string text(length, '\0');
        for (char &c : text)
            c = static_cast<char>(random());
        Md5 hash;
        for (std::size_t at = 0; at < length;) {
            // Pieces are 0 to 79 bytes long, so empty adds and adds longer than a block both
            // occur.
            const std::size_t piece = std::min<std::size_t>(random() % 80, length - at);
            hash.add(std::string_view(text).substr(at, piece));
            at += piece;
        }
        const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
        ASSERT_EQ(hash.hexDigest(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString())
            << length;
    }
}

} // namespace
