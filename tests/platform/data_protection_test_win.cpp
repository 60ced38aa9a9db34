// DPAPI on Windows: what the system protects for this user comes back, and a
// changed blob does not.
#if __has_include("platform/data_protection.h")
#include "platform/data_protection.h"
#include "platform/error.h"
#include "under_wine_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

TEST(DataProtectionWin, RoundTripsAndRefusesEveryChangedByte)
{
    const std::string plain("{\"secret\":\"\0\xff\"}", 15);
    const std::string sealed = platform::protectData(plain);
    ASSERT_EQ(platform::unprotectData(sealed), plain);
    EXPECT_EQ(sealed.find("secret"), std::string::npos);

    // Every byte counts: the header names the key and the algorithms, the rest
    // is salted, encrypted and signed.
    std::vector<std::size_t> accepted;
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        std::string changed = sealed;
        changed[at] ^= 1;
        try {
            if (platform::unprotectData(changed) == plain)
                accepted.push_back(at);
            else
                ADD_FAILURE() << "a changed byte at " << at << " gave other data";
        } catch (const platform::Error &) {
        }
    }
    // The cipher text and the signature at the end are checked everywhere.
    for (const std::size_t at : accepted)
        EXPECT_LT(at, sealed.size() - plain.size() - 20) << "a changed byte at " << at << " went unnoticed";
    // Wine's blobs do not carry the system's header; the system's always do.
    if (!underWine())
        EXPECT_TRUE(platform::looksLikeProtectedData(sealed));
    if (!accepted.empty() && underWine())
        GTEST_SKIP() << "Wine's DPAPI does not check the blob's header (" << accepted.size() << " of "
                     << sealed.size() << " byte positions went unnoticed)";
    EXPECT_TRUE(accepted.empty()) << accepted.size() << " changed bytes went unnoticed";
}

} // namespace
#endif
