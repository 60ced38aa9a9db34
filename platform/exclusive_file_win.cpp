#include "platform/exclusive_file.h"
#include "platform/error.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A security descriptor whose protected DACL grants the current user full
// access and nobody else anything.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            throw lastError("open process token");
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        _tokenUser.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, _tokenUser.data(), size, &size)) {
            const DWORD code = GetLastError();
            CloseHandle(token);
            SetLastError(code);
            throw lastError("read token user");
        }
        CloseHandle(token);
        const auto *user = reinterpret_cast<const TOKEN_USER *>(_tokenUser.data());

        EXPLICIT_ACCESSW access = {};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(user->User.Sid);
        const DWORD result = SetEntriesInAclW(1, &access, nullptr, &_acl);
        if (result != ERROR_SUCCESS)
            throw Error("build access list", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
        if (!InitializeSecurityDescriptor(&_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&_descriptor, TRUE, _acl, FALSE) ||
            !SetSecurityDescriptorControl(&_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            throw lastError("build security descriptor");
        _attributes.nLength = sizeof _attributes;
        _attributes.lpSecurityDescriptor = &_descriptor;
        _attributes.bInheritHandle = FALSE;
    }
    ~OwnerOnlySecurity()
    {
        if (_acl)
            LocalFree(_acl);
    }
    OwnerOnlySecurity(const OwnerOnlySecurity &) = delete;
    OwnerOnlySecurity &operator=(const OwnerOnlySecurity &) = delete;

    SECURITY_ATTRIBUTES *attributes() { return &_attributes; }

private:
    std::vector<unsigned char> _tokenUser;
    PACL _acl = nullptr;
    SECURITY_DESCRIPTOR _descriptor = {};
    SECURITY_ATTRIBUTES _attributes = {};
};

} // namespace

ExclusiveFile ExclusiveFile::create(const std::filesystem::path &path)
{
    OwnerOnlySecurity security;
    // CREATE_NEW fails on any existing entry, a reparse point included.
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw lastError("create file", path.string());
    return ExclusiveFile(file, path);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept
    : _handle(std::exchange(other._handle, invalidHandle)), _path(std::move(other._path))
{
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        if (_handle != invalidHandle)
            CloseHandle(_handle);
        _handle = std::exchange(other._handle, invalidHandle);
        _path = std::move(other._path);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    if (_handle != invalidHandle)
        CloseHandle(_handle);
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(_handle, bytes.data(), chunk, &written, nullptr))
            throw lastError("write file", _path.string());
        bytes.remove_prefix(written);
    }
}

void ExclusiveFile::flushToDisk()
{
    if (!FlushFileBuffers(_handle))
        throw lastError("flush file", _path.string());
}

void ExclusiveFile::close()
{
    HANDLE file = std::exchange(_handle, invalidHandle);
    if (file != invalidHandle && !CloseHandle(file))
        throw lastError("close file", _path.string());
}

} // namespace platform
