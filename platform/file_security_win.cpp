/*
 * Builds the security attributes that CreateFileW receives for the app's files. The constructor
 * reads the user's SID from the process token, makes the LocalSystem SID, joins both into an
 * access list and hangs that list on a protected descriptor. The pieces refer to each other by
 * pointer, so the buffers, the list and the descriptor stay members for as long as the attributes
 * are in use.
 */
#include "platform/file_security_win.h"
#include "platform/error.h"

#include <aclapi.h>

namespace platform {

namespace {
void grantFileAccess(EXPLICIT_ACCESSW &entry, PSID sid, DWORD rights, TRUSTEE_TYPE type)
{
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = type;
    // With TRUSTEE_IS_SID this field carries the SID pointer instead of a name.
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
}
} // namespace

UserAndSystemFileSecurity::UserAndSystemFileSecurity()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw lastError("open process token");
    DWORD size = 0;
    // This first call is expected to fail; it only reports the size needed, since the SID's length
    // varies.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    _tokenUser.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, _tokenUser.data(), size, &size)) {
        // Saved across CloseHandle, which may change the last error that lastError() reads.
        const DWORD code = GetLastError();
        CloseHandle(token);
        SetLastError(code);
        throw lastError("read token user");
    }
    CloseHandle(token);
    // `User.Sid` points into `_tokenUser`, which therefore must not be resized from here on.
    const auto *user = reinterpret_cast<const TOKEN_USER *>(_tokenUser.data());
    DWORD systemSize = sizeof _systemSid;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, _systemSid, &systemSize))
        throw lastError("make LocalSystem SID");

    EXPLICIT_ACCESSW access[2] = {};
    grantFileAccess(access[0], user->User.Sid, FILE_ALL_ACCESS, TRUSTEE_IS_USER);
    grantFileAccess(access[1], _systemSid, FILE_GENERIC_READ, TRUSTEE_IS_WELL_KNOWN_GROUP);
    const DWORD result = SetEntriesInAclW(2, access, nullptr, &_acl);
    // SetEntriesInAclW returns its error code instead of setting the last error, so lastError()
    // would not fit here.
    if (result != ERROR_SUCCESS)
        throw Error("build access list", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    // The descriptor stores only the pointer to `_acl`. SE_DACL_PROTECTED is what keeps the
    // folder's inheritable entries out.
    if (!InitializeSecurityDescriptor(&_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&_descriptor, TRUE, _acl, FALSE) ||
        !SetSecurityDescriptorControl(&_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        throw lastError("build security descriptor");
    _attributes.nLength = sizeof _attributes;
    _attributes.lpSecurityDescriptor = &_descriptor;
    _attributes.bInheritHandle = FALSE;
}

UserAndSystemFileSecurity::~UserAndSystemFileSecurity()
{
    // SetEntriesInAclW allocates the list, and its caller must free it with LocalFree.
    if (_acl)
        LocalFree(_acl);
}

} // namespace platform
