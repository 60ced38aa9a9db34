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
        tokenUser_.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, tokenUser_.data(), size, &size)) {
            const DWORD code = GetLastError();
            CloseHandle(token);
            SetLastError(code);
            throw lastError("read token user");
        }
        CloseHandle(token);
        const auto *user = reinterpret_cast<const TOKEN_USER *>(tokenUser_.data());

        EXPLICIT_ACCESSW access = {};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(user->User.Sid);
        const DWORD result = SetEntriesInAclW(1, &access, nullptr, &acl_);
        if (result != ERROR_SUCCESS)
            throw Error("build access list", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
        if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            throw lastError("build security descriptor");
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OwnerOnlySecurity()
    {
        if (acl_)
            LocalFree(acl_);
    }
    OwnerOnlySecurity(const OwnerOnlySecurity &) = delete;
    OwnerOnlySecurity &operator=(const OwnerOnlySecurity &) = delete;

    SECURITY_ATTRIBUTES *attributes() { return &attributes_; }

private:
    std::vector<unsigned char> tokenUser_;
    PACL acl_ = nullptr;
    SECURITY_DESCRIPTOR descriptor_ = {};
    SECURITY_ATTRIBUTES attributes_ = {};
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
    : handle_(std::exchange(other.handle_, invalidHandle)), path_(std::move(other.path_))
{
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        if (handle_ != invalidHandle)
            CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, invalidHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    if (handle_ != invalidHandle)
        CloseHandle(handle_);
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr))
            throw lastError("write file", path_.string());
        bytes.remove_prefix(written);
    }
}

void ExclusiveFile::flushToDisk()
{
    if (!FlushFileBuffers(handle_))
        throw lastError("flush file", path_.string());
}

void ExclusiveFile::close()
{
    HANDLE file = std::exchange(handle_, invalidHandle);
    if (file != invalidHandle && !CloseHandle(file))
        throw lastError("close file", path_.string());
}

} // namespace platform
