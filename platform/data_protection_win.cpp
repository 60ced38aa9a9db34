/*
 * Hands protection to the Windows data protection API, which manages the keys itself, so there is
 * no key state here. Both directions wrap the input with inputBlob, without copying it, and
 * receive the output in a LocalBlob, from which the result string is copied.
 */
#include "platform/data_protection.h"

#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include <cstring>
#include <limits>

namespace platform {

namespace {

// Owns a buffer that the API allocated for its output and frees it with LocalFree, also when
// copying the result throws.
struct LocalBlob {
    DATA_BLOB blob{};
    ~LocalBlob()
    {
        if (blob.pbData)
            LocalFree(blob.pbData);
    }
};

DATA_BLOB inputBlob(std::string_view data, const char *operation)
{
    // cbData is 32 bits wide, so a longer size would be cut off silently by the cast.
    if (data.size() > std::numeric_limits<DWORD>::max())
        throw Error(operation, ERROR_INVALID_PARAMETER, "data too large");
    DATA_BLOB blob{};
    blob.cbData = static_cast<DWORD>(data.size());
    // The API's structure has no const pointer; the input is only read. The blob borrows the
    // bytes, so data must outlive it.
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(data.data()));
    return blob;
}

} // namespace

void setDataProtectionKeyPath(const std::filesystem::path &)
{
}

std::string protectData(std::string_view data)
{
    DATA_BLOB in = inputBlob(data, "protect data");
    LocalBlob out;
    // With this flag the call fails instead of showing a prompt.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        throw lastError("protect data");
    return std::string(reinterpret_cast<const char *>(out.blob.pbData), out.blob.cbData);
}

std::string unprotectData(std::string_view data)
{
    DATA_BLOB in = inputBlob(data, "unprotect data");
    LocalBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        throw lastError("unprotect data");
    return std::string(reinterpret_cast<const char *>(out.blob.pbData), out.blob.cbData);
}

bool looksLikeProtectedData(std::string_view data)
{
    // A DPAPI blob starts with its version (1) and the provider GUID
    // {df9d8cd0-1501-11d1-8c7a-00c04fc297eb}, little-endian.
    static constexpr unsigned char header[] = {0x01, 0x00, 0x00, 0x00, 0xd0, 0x8c, 0x9d, 0xdf, 0x01, 0x15,
                                               0xd1, 0x11, 0x8c, 0x7a, 0x00, 0xc0, 0x4f, 0xc2, 0x97, 0xeb};
    return data.size() > sizeof header
           && std::memcmp(data.data(), header, sizeof header) == 0;
}

} // namespace platform
