// The access rules that the app's new files carry on Windows: the current
// user and LocalSystem (the account of the core that the helper service
// starts), nobody else, and nothing inherited. They are read back from a file
// that ExclusiveFile made; Wine keeps of them only who may reach the file at
// all (it derives the rules from the Unix mode), so the descriptor that
// ExclusiveFile hands to CreateFileW is also checked in whole.
#include "platform/exclusive_file.h"
#include "platform/file_security_win.h"
#include "scratch.h"
#include "under_wine_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Gives a SID in its "S-1-..." form, or "?" when it cannot be converted. That form is plain ASCII,
// so narrowing it one character at a time loses nothing. The system allocates the text, which must
// go back through LocalFree.
std::string sidText(PSID sid)
{
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return "?";
    std::string value;
    for (const wchar_t *c = text; *c; ++c)
        value.push_back(static_cast<char>(*c));
    LocalFree(text);
    return value;
}

// Returns an empty string on failure, which the tests assert against before they compare any
// rules.
std::string currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // Called without a buffer only to learn the size needed; its failure is expected, and size
    // stays 0 if nothing could be learned.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::string sid;
    // The SID lies inside buffer, so it is turned into text while the buffer still exists.
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        sid = sidText(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid);
    CloseHandle(token);
    return sid;
}

struct FileRules {
    bool present = false;
    bool isProtected = false;
    std::map<std::string, ACCESS_MASK> allowed; // by SID
    int otherEntries = 0;                       // denials, inherited or inheritable entries
};

// Sorts a descriptor's access list into plain grants by SID and a count of everything else. If the
// descriptor cannot be read, the defaults come back with present false, so the tests fail instead
// of passing on an empty list.
FileRules rulesOf(PSECURITY_DESCRIPTOR descriptor)
{
    FileRules rules;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return rules;
    rules.isProtected = (control & SE_DACL_PROTECTED) != 0;
    // A descriptor can carry a DACL that is null, which grants everybody full access, so that
    // counts as no list.
    rules.present = present && dacl;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(ace);
        // Inheritance is recorded in AceFlags, so an entry counts as a plain grant only when it is
        // of the allowed type and has no flags at all.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || header->AceFlags != 0) {
            ++rules.otherEntries;
            continue;
        }
        auto *entry = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        // The SID is stored inside the entry, beginning at SidStart. Masks are combined, so two
        // grants to one SID add up instead of the later replacing the earlier.
        rules.allowed[sidText(reinterpret_cast<PSID>(&entry->SidStart))] |= entry->Mask;
    }
    return rules;
}


// S-1-5-18 is the well-known SID of LocalSystem, which may only read; the user has full access.
std::map<std::string, ACCESS_MASK> expectedAccess(const std::string &user)
{
    return {{user, FILE_ALL_ACCESS}, {"S-1-5-18", FILE_GENERIC_READ}};
}

} // namespace

TEST(ExclusiveFileWin, TheDescriptorGrantsTheUserAndLocalSystemAlone)
{
    const std::string user = currentUserSid();
    ASSERT_FALSE(user.empty());
    platform::UserAndSystemFileSecurity security;
    const SECURITY_ATTRIBUTES *attributes = security.attributes();
    ASSERT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle);
    ASSERT_NE(attributes->lpSecurityDescriptor, nullptr);
    EXPECT_TRUE(IsValidSecurityDescriptor(attributes->lpSecurityDescriptor));

    const FileRules rules = rulesOf(attributes->lpSecurityDescriptor);
    EXPECT_TRUE(rules.present) << "no access list would let everybody in";
    EXPECT_TRUE(rules.isProtected) << "nothing is inherited from the folder";
    // Comparing whole maps catches an extra SID, a missing one and a wrong mask alike.
    EXPECT_EQ(rules.allowed, expectedAccess(user));
    EXPECT_EQ(rules.otherEntries, 0);
}

TEST(ExclusiveFileWin, NewFilesAreOpenToTheUserAndLocalSystemAlone)
{
    const std::string user = currentUserSid();
    ASSERT_FALSE(user.empty());
    const std::filesystem::path dir = scratch::freshDir("exclusive-rules");
    const std::filesystem::path path = dir / "config.yaml";
    {
        auto file = platform::ExclusiveFile::create(path);
        file.write("mode: rule\n");
        file.close();
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // dacl points into descriptor, and the rules are copied out before LocalFree releases both.
    const FileRules rules = rulesOf(descriptor);
    LocalFree(descriptor);
    EXPECT_TRUE(rules.present) << "no access list would let everybody in";
    ASSERT_TRUE(rules.allowed.count(user));
    EXPECT_EQ(rules.allowed.at(user), static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    // This holds under Wine too: LocalSystem may be absent there, but no third SID may appear. The
    // exact comparison follows only on real Windows.
    for (const auto &[sid, mask] : rules.allowed)
        EXPECT_TRUE(sid == user || sid == "S-1-5-18") << sid << " may reach the file";
    if (!underWine()) {
        EXPECT_TRUE(rules.isProtected) << "nothing is inherited from the folder";
        EXPECT_EQ(rules.allowed, expectedAccess(user));
        EXPECT_EQ(rules.otherEntries, 0);
    }
    std::filesystem::remove_all(dir);
}
