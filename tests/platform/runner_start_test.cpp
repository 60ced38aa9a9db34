/*
 * Checks the start-up pieces of the runner against real Windows state: the theme value in the
 * user's registry, the COM apartment of a thread and the console. The theme test writes the value
 * and expects systemPrefersDark and updateTitleBarTheme to follow it, while a guard object
 * restores the user's setting. On other systems the same calls must do nothing and report so.
 */
#include "platform/runner_start.h"
#include "platform/system_theme.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

namespace {

const wchar_t *kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The user's "AppsUseLightTheme": set, removed, and put back as it was.
class AppsThemeSetting {
public:
    // Remembers the value before a test changes it. One that is missing or is not a DWORD counts
    // as absent.
    AppsThemeSetting()
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        _hadValue = RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                                 &size) == ERROR_SUCCESS;
        _saved = value;
    }
    // Also runs when a failed assertion leaves the test early, so the user's theme is put back
    // either way.
    ~AppsThemeSetting()
    {
        if (_hadValue)
            set(_saved);
        else
            remove();
    }
    void set(DWORD value)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value),
                  ERROR_SUCCESS);
    }
    void remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme"); }

private:
    bool _hadValue = false;
    DWORD _saved = 0;
};

} // namespace

TEST(RunnerStart, TitleBarFollowsAppsUseLightTheme)
{
    AppsThemeSetting setting;
    // A message-only window: the tests run without a display.
    HWND window = CreateWindowExW(0, L"STATIC", L"Velnor VPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const auto handle = reinterpret_cast<std::uintptr_t>(window);

    // 0 means that apps are not to use the light theme, so the answer is dark; 1 gives light.
    setting.set(0);
    EXPECT_EQ(platform::systemPrefersDark(), std::optional<bool>(true));
    EXPECT_TRUE(platform::updateTitleBarTheme(handle));
    setting.set(1);
    EXPECT_EQ(platform::systemPrefersDark(), std::optional<bool>(false));
    EXPECT_TRUE(platform::updateTitleBarTheme(handle));
    setting.remove();
    EXPECT_EQ(platform::systemPrefersDark(), std::nullopt);
    EXPECT_FALSE(platform::updateTitleBarTheme(handle)) << "nothing changes when the value cannot be read";
    DestroyWindow(window);
}

TEST(RunnerStart, SingleThreadedApartmentAndConsole)
{
    // An apartment belongs to a thread. A new thread starts without one and leaves the test
    // program's own thread untouched.
    std::thread([] {
        platform::ComApartment apartment;
        EXPECT_TRUE(apartment.entered());
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
    }).join();
    std::thread([] {
        // A thread already in the multi-threaded apartment stays there.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        {
            // The inner block destroys this object before CoUninitialize, while the thread's own
            // apartment is still open.
            platform::ComApartment apartment;
            EXPECT_FALSE(apartment.entered());
        }
        CoUninitialize();
    }).join();
    // A console program without a debugger: its own console stays, no new one opens.
    EXPECT_NE(platform::attachConsole(), platform::ConsoleAttachment::opened);
}

#else

TEST(RunnerStart, NothingToDoHere)
{
    EXPECT_EQ(platform::attachConsole(), platform::ConsoleAttachment::none);
    platform::ComApartment apartment;
    EXPECT_FALSE(apartment.entered());
    EXPECT_FALSE(platform::updateTitleBarTheme(0));
}

#endif
