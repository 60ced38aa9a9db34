/*
 * Asks the Windows shell and loader for the folders and the program's path, and reads the product
 * names from the version resource of that same program file. Folder and path failures throw, while
 * a missing version resource or string only leaves the names empty.
 */
#include "platform/known_folders.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

namespace platform {

std::filesystem::path roamingAppDataDir()
{
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    if (FAILED(hr)) {
        // The shell's buffer is the caller's to free whether or not the call succeeded.
        CoTaskMemFree(raw);
        throw Error("get known folder RoamingAppData", static_cast<int>(hr), systemErrorText(static_cast<int>(hr)));
    }
    std::filesystem::path dir(raw);
    CoTaskMemFree(raw);
    return dir;
}

std::filesystem::path tempDir()
{
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    // On success the length leaves out the NUL; a value above the buffer size is the size that
    // would have been needed.
    if (length == 0 || length > std::size(buffer))
        throw lastError("get temporary folder");
    std::wstring dir(buffer, length);
    // Stopping at three characters keeps the backslash of a drive root such as C:\, since C: alone
    // means the current folder on that drive.
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/'))
        dir.pop_back();
    return dir;
}

std::filesystem::path executablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw lastError("get executable path");
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it whole.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

namespace {
// Looks up one string of the version block by language, code page and key: 0x0409, 0x04b0 and
// ProductName make the query \StringFileInfo\040904b0\ProductName. The value found points into the
// block, so it is copied out.
std::string versionString(const std::vector<unsigned char> &block, WORD language, WORD codePage, const wchar_t *key)
{
    wchar_t query[128];
    swprintf(query, std::size(query), L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, key);
    wchar_t *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void **>(&value), &length) || value == nullptr ||
        length == 0)
        return {};
    std::wstring text(value, length);
    // The reported length counts the closing NUL, which must not end up in the text.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return toUtf8(text);
}
} // namespace

ProductNames productNames()
{
    const std::wstring exe = executablePath().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data()))
        return {};
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation *translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return {};
    // Only the first language listed is used; the length test above guarantees that one whole
    // entry is there.
    const Translation first = translations[0];
    return {versionString(block, first.language, first.codePage, L"CompanyName"),
            versionString(block, first.language, first.codePage, L"ProductName")};
}

} // namespace platform
