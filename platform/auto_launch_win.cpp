/*
 * Keeps the start-up entry as two registry values of the same name: the command under the Run key
 * and the approval under the StartupApproved key. Enabling writes the command first and then the
 * approval, disabling deletes both, and the state query needs a matching command before it looks
 * at the approval. Each failed registry call becomes an Error through registryError.
 */
#include "platform/auto_launch.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace platform {

namespace {
constexpr const wchar_t *RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t *APPROVED_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

Error registryError(const char *operation, LSTATUS status)
{
    // Registry functions return their error code and do not set the last error, so the status is
    // passed on directly.
    return Error(operation, static_cast<int>(status), systemErrorText(static_cast<int>(status)));
}

// The value's bytes, or nothing when it is missing.
std::optional<std::vector<unsigned char>> readValue(const wchar_t *key, const std::wstring &name, DWORD typeFlag)
{
    // Asks for the size, then reads; if the value grew between the two calls, the loop starts over
    // with the new size.
    for (;;) {
        DWORD size = 0;
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), typeFlag, nullptr, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (status != ERROR_SUCCESS)
            throw registryError("read start-up entry", status);
        std::vector<unsigned char> data(size);
        status = RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), typeFlag, nullptr, data.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue; // changed in between
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (status != ERROR_SUCCESS)
            throw registryError("read start-up entry", status);
        // The second call sets size to the bytes really stored, which can be fewer than the first
        // call reported.
        data.resize(size);
        return data;
    }
}

void deleteValue(const wchar_t *key, const std::wstring &name)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw registryError("delete start-up entry", status);
}
} // namespace

void enableAutoLaunch(const std::string &name, const std::string &program)
{
    const std::wstring wideName = toWide(name);
    // A Windows path holds no double quote, so the quoted path is one argument.
    const std::wstring wideCommand = L"\"" + toWide(program) + L"\"";
    // The size is in bytes and includes the terminator: C:\a.exe has 8 characters, 10 with quotes
    // and 11 with the null, so 22 bytes.
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, RUN_KEY, wideName.c_str(), REG_SZ, wideCommand.c_str(),
                                     static_cast<DWORD>((wideCommand.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        throw registryError("write start-up entry", status);
    // The other eleven bytes are zero. Bit 0 of 2 is clear, which autoLaunchState reads as not
    // switched off.
    const BYTE approved[12] = {2};
    status = RegSetKeyValueW(HKEY_CURRENT_USER, APPROVED_KEY, wideName.c_str(), REG_BINARY, approved, sizeof approved);
    if (status != ERROR_SUCCESS)
        throw registryError("approve start-up entry", status);
}

void disableAutoLaunch(const std::string &name)
{
    const std::wstring wideName = toWide(name);
    deleteValue(RUN_KEY, wideName);
    deleteValue(APPROVED_KEY, wideName);
}

AutoLaunchState autoLaunchState(const std::string &name, const std::string &program)
{
    const std::wstring wideName = toWide(name);
    const auto run = readValue(RUN_KEY, wideName, RRF_RT_REG_SZ);
    if (!run)
        return AutoLaunchState::off;
    std::wstring value(reinterpret_cast<const wchar_t *>(run->data()), run->size() / sizeof(wchar_t));
    // The stored size counts the terminating null, which would make both comparisons below fail.
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    const std::wstring path = toWide(program);
    // The match is exact, so the same path in other letter case counts as another program.
    const bool quoted = value == L"\"" + path + L"\"";
    if (!quoted && value != path)
        return AutoLaunchState::off;
    // Bit 0 of the first byte set: switched off in the system's start-up list.
    const auto approval = readValue(APPROVED_KEY, wideName, RRF_RT_REG_BINARY);
    // A missing or empty approval leaves the entry on. A first byte of 2 gives 0 here and stays
    // on; 3 gives 1 and is off.
    if (approval && !approval->empty() && ((*approval)[0] & 1) != 0)
        return AutoLaunchState::off;
    return quoted ? AutoLaunchState::on : AutoLaunchState::onOldForm;
}

} // namespace platform
