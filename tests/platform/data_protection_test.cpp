/*
 * Seals strings with protectData and opens them again with unprotectData, under a key path that
 * the fixture points at a new temporary folder for each test. That path is state held outside the
 * fixture, so it is set before the first call and reset afterwards. Outside Windows the tests also
 * inspect the key file, swap it for another and damage it.
 */
#include "platform/data_protection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>

namespace {

class DataProtection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock's tick count sets the name apart from earlier runs, so a leftover key is not
        // picked up.
        _folder = std::filesystem::temp_directory_path() / ("velnor-dp-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::remove_all(_folder);
        _key = _folder / "keys" / "data_protection.key";
        platform::setDataProtectionKeyPath(_key);
    }
    void TearDown() override
    {
        platform::setDataProtectionKeyPath({});
        std::filesystem::remove_all(_folder);
    }

    std::filesystem::path _folder;
    std::filesystem::path _key;
};

} // namespace

TEST_F(DataProtection, RoundTripsAnyBytesWithAFreshNonce)
{
    // The explicit length of 3 keeps the bytes after the leading NUL; without it the string would
    // end there and be empty.
    for (const std::string &plain : {std::string(), std::string("{\"velnor_.config\":\"x\"}"), std::string("\0\xff\x01", 3)}) {
        const std::string sealed = platform::protectData(plain);
        // Searching for an empty string succeeds at position 0, so the empty case looks for three
        // other bytes instead.
        EXPECT_EQ(sealed.find(plain.empty() ? "\x01\x02\x03" : plain), std::string::npos);
        EXPECT_EQ(platform::unprotectData(sealed), plain);
        EXPECT_NE(platform::protectData(plain), sealed); // fresh nonce every time
    }
}

#ifndef _WIN32
TEST_F(DataProtection, KeyFileIsOwnerOnlyAndReusedAfterRestart)
{
    using std::filesystem::perms;
    const std::string sealed = platform::protectData("secret");
    EXPECT_EQ(std::filesystem::status(_key).permissions() & perms::all, perms::owner_read | perms::owner_write);
    EXPECT_EQ(std::filesystem::status(_key.parent_path()).permissions() & perms::all, perms::owner_all);
    platform::setDataProtectionKeyPath(_key); // forget the cached key
    EXPECT_EQ(platform::unprotectData(sealed), "secret");
}

#endif

TEST_F(DataProtection, RefusesChangedForeignAndPlainData)
{
    std::string sealed = platform::protectData("secret");
#ifndef _WIN32
    // (On Windows the system's data protection checks integrity; the cross
    // build's test run uses a stand-in for it.)
    std::string changed = sealed;
    // One flipped bit keeps the length, so the refusal has to come from the content.
    changed[changed.size() / 2] ^= 1;
    EXPECT_THROW(platform::unprotectData(changed), platform::Error);
#endif
    EXPECT_THROW(platform::unprotectData("{}"), platform::Error);
    EXPECT_THROW(platform::unprotectData(""), platform::Error);
    // Protected data is told from plain bytes by its form alone (the form of
    // the system's blobs on Windows is checked with the system's test).
#ifndef _WIN32
    EXPECT_TRUE(platform::looksLikeProtectedData(sealed));
    EXPECT_TRUE(platform::looksLikeProtectedData(platform::protectData("")));
#endif
    for (const std::string_view plain : {"", "{}", "age1secret", "VDP1"})
        EXPECT_FALSE(platform::looksLikeProtectedData(plain)) << plain;

#ifndef _WIN32
    // Another user's key cannot open it.
    platform::setDataProtectionKeyPath(_folder / "other" / "data_protection.key");
    EXPECT_THROW(platform::unprotectData(sealed), platform::Error);
    // The form is recognised even while the key in use cannot open the data.
    EXPECT_TRUE(platform::looksLikeProtectedData(sealed));
#endif
}

#ifndef _WIN32

TEST_F(DataProtection, DamagedKeyFileFailsInsteadOfBeingReplaced)
{
    // Nothing has been protected yet in this test, so the key's folder is made by hand.
    std::filesystem::create_directories(_key.parent_path());
    std::ofstream(_key) << "short";
    EXPECT_THROW(platform::protectData("x"), platform::Error);
    std::ifstream in(_key);
    std::string content;
    in >> content;
    // Overwriting the key would make everything sealed with it unreadable, so the damaged content
    // must still be there.
    EXPECT_EQ(content, "short");
}
#endif
