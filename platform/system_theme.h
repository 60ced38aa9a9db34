#pragma once
// The system's look that the app follows: the user's accent colour, text
// scale and light or dark setting, and the window message after which the
// title bar is themed again. Windows reads the user's settings in the
// registry (the DWM accent colour, the accessibility text size, the apps'
// light or dark mode) and the window manager's colour message. Elsewhere
// GNOME's interface settings give what the desktop has (the accent colour
// since GNOME 47, the text scaling factor, the colour scheme since GNOME 42);
// a desktop without them gives none, which is no failure.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The user's accent colour as an opaque ARGB value; none when the system has
// no such setting.
std::optional<std::uint32_t> systemAccentColor();

// The system's text scale (1.0 for 100 %); none when the system has no such
// setting or its value is out of the system's own range.
std::optional<double> systemTextScaleFactor();

// Whether the system asks apps to look dark: on Windows the apps' mode, the
// DWORD "AppsUseLightTheme" under HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize" (0 asks
// for dark, any other value for light); elsewhere GNOME's "color-scheme"
// ('prefer-dark', 'prefer-light'). None where the system has no such setting
// or leaves the choice to the app (GNOME's 'default').
std::optional<bool> systemPrefersDark();

// Whether the app is to look dark: systemPrefersDark where the system
// answers, `fallback`'s answer (the toolkit's palette) where it does not.
bool systemIsDark(const std::function<bool()> &fallback);

// Whether a native window message (a Windows MSG) tells the window that the
// window manager's colours changed (WM_DWMCOLORIZATIONCOLORCHANGED), after
// which the title bar follows the light or dark apps setting again; false elsewhere.
bool isTitleBarThemeMessage(const void *message);

// Conversions of the systems' own forms, shared with their tests.
// Windows' "AccentColor" DWORD (0xAABBGGRR) as an opaque ARGB value.
std::uint32_t argbFromAccentDword(std::uint32_t abgr);
// GNOME's named accent colours ("blue", "teal", ...) as ARGB; none for other names.
std::optional<std::uint32_t> argbFromGnomeAccent(const std::string &name);
// GNOME's colour scheme as gsettings prints it ("'prefer-dark'"): true for
// 'prefer-dark', false for 'prefer-light', none for 'default' and any other text.
std::optional<bool> gnomeColorSchemePrefersDark(const std::string &printed);
// GNOME's text scaling factor as gsettings prints it ("1.25"); none for a
// text that is no number or lies outside GNOME's 0.5 to 3.
std::optional<double> gnomeTextScale(const std::string &printed);

} // namespace platform
