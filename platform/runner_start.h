#pragma once
// The runner's own start steps on Windows: the console for the standard
// streams, the main thread's COM apartment, the window's icon from the
// program's icon resource 101, and the title bar that follows the system's
// light or dark apps setting ("AppsUseLightTheme"). Elsewhere they do
// nothing: the streams are the terminal's, there is no COM, and the window
// manager draws the title bar and picks the icon.

#include <cstdint>

namespace platform {

enum class ConsoleAttachment { parent, opened, none };

// Attaches to the parent process's console; when there is none and a
// debugger is present, opens a new console and points the standard output
// and error streams at it. Gives which happened.
ConsoleAttachment attachConsole();

// The calling thread as a single-threaded COM apartment for the life of the
// object (the start's result is kept, not acted on).
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;
    // The apartment was entered here (and is left by the destructor).
    bool entered() const { return _entered; }

private:
    bool _entered = false;
};

// The program's icon resource.
inline constexpr int programIconResource = 101;

// Makes the program's icon resource the icon of the window's class (an
// HWND), in the large and the small size: the title bar, Alt+Tab and the
// taskbar show it. Qt gives its window class only an icon named
// "IDI_ICON1". Gives whether the icon was found and set.
bool applyProgramIcon(std::uintptr_t window);

// Sets the immersive dark mode attribute (DWM attribute 20) of the window
// (an HWND) from the apps' light or dark mode (systemPrefersDark,
// system_theme.h); nothing when that cannot be read. Gives whether the
// attribute was set.
bool updateTitleBarTheme(std::uintptr_t window);

} // namespace platform
