#include "platform/system_theme.h"

#include <windows.h>
#include <dwmapi.h>

namespace platform {

namespace {

std::optional<DWORD> userDword(const wchar_t *key, const wchar_t *name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> systemAccentColor()
{
    // The accent the user chose in Settings > Personalisation > Colours.
    if (const auto accent = userDword(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor"))
        return argbFromAccentDword(*accent);
    // Older systems keep only the colour of the window frames (0xAARRGGBB).
    DWORD colorization = 0;
    BOOL opaque = FALSE;
    if (SUCCEEDED(DwmGetColorizationColor(&colorization, &opaque)) && (colorization & 0x00FFFFFFu) != 0)
        return 0xFF000000u | (colorization & 0x00FFFFFFu);
    return std::nullopt;
}

std::optional<double> systemTextScaleFactor()
{
    // Settings > Accessibility > Text size: 100 to 225 per cent.
    const auto percent = userDword(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
    if (!percent || *percent < 100 || *percent > 225)
        return std::nullopt;
    return *percent / 100.0;
}

std::optional<bool> systemPrefersDark()
{
    // Settings > Personalisation > Colours > "Choose your default app mode".
    const auto light = userDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
    if (!light)
        return std::nullopt;
    return *light == 0;
}

bool isTitleBarThemeMessage(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace platform
