/*
 * Judges a folder by its owner and its access list. The answer is true as soon as the owner is
 * outside a short list of system accounts, or an allow entry gives another account a right that
 * can change the folder. Only the folder itself is read, not the ones above it.
 */
#include "platform/folder_access.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace platform {

namespace {
// LocalSystem, Administrators and TrustedInstaller.
bool trustedSid(PSID sid)
{
    wchar_t *text = nullptr;
    // A SID that cannot be turned into text counts as an ordinary account, so the doubt leads to
    // the answer "writable".
    if (!ConvertSidToStringSidW(sid, &text))
        return false;
    const std::wstring value = text;
    LocalFree(text);
    return value == L"S-1-5-18" || value == L"S-1-5-32-544" ||
           value == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
}
} // namespace

bool writableByOrdinaryUsers(const std::filesystem::path &folder)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                               &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        throw Error("read folder security", static_cast<int>(status), systemErrorText(static_cast<int>(status)));
    // A missing DACL allows everyone everything, and an owner can rewrite the access rules
    // whatever the entries say.
    bool writable = !dacl || !owner || !trustedSid(owner);
    // An entry with only FILE_GENERIC_READ shares no bit with this mask and is passed over; one
    // with FILE_ADD_FILE matches.
    constexpr ACCESS_MASK changing = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                     FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; !writable && dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(ace);
        // Inherit-only entries apply to children and not to this folder. Deny entries are not
        // weighed against the allow entries.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        // The SID is stored inside the entry itself, beginning at `SidStart`.
        if ((allowed->Mask & changing) && !trustedSid(reinterpret_cast<PSID>(&allowed->SidStart)))
            writable = true;
    }
    // `owner` and `dacl` point into this block, so it is freed only after the last look at them.
    LocalFree(descriptor);
    return writable;
}

} // namespace platform
