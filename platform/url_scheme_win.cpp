/*
 * Creates the scheme's key and its command subkey, carrying one status through the steps. The
 * first failure skips the writes that remain, the open keys are closed, and only then is the
 * status thrown.
 */
#include "platform/url_scheme.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

namespace {

// Registry functions return their error code instead of setting the thread's last error, so
// lastError would not fit here.
Error registryError(const char *operation, LSTATUS status)
{
    return Error(operation, static_cast<int>(status), systemErrorText(static_cast<int>(status)));
}

// Sets a REG_SZ value of an open key.
LSTATUS setText(HKEY key, const wchar_t *name, const std::wstring &value)
{
    // The size is in bytes and includes the terminating null: three characters take (3 + 1) * 2 =
    // 8.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

void registerUrlScheme(const std::string &scheme, const std::string &program)
{
    if (!isUrlSchemeName(scheme))
        throw Error("register URL scheme", ERROR_INVALID_NAME, "not a scheme name: " + scheme);
    const std::wstring keyPath = L"Software\\Classes\\" + toWide(scheme);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw registryError("create URL scheme key", status);
    status = setText(key, L"URL Protocol", L"");
    HKEY command = nullptr;
    if (status == ERROR_SUCCESS) {
        status = RegCreateKeyExW(key, L"shell\\open\\command", 0, nullptr, 0, KEY_WRITE, nullptr, &command, nullptr);
        if (status == ERROR_SUCCESS) {
            // A null name sets the key's default value, where the shell looks for the command.
            status = setText(command, nullptr, toWide(urlSchemeCommand(program)));
            RegCloseKey(command);
        }
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throw registryError("write URL scheme", status);
}

} // namespace platform
