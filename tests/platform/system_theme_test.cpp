// The system's accent colour, text scale, animation and light or dark
// setting as the app reads them: Windows' user settings in the registry and
// its system parameters with their settings broadcast, GNOME's interface
// settings elsewhere (a key file of a scratch folder here, followed while it
// changes), and no value, quietly, where the desktop has none (the toolkit's
// palette then answers for light or dark).
#include "platform/desktop_settings.h"
#include "platform/system_theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/gsettings_posix.h"
#include "scratch.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#endif

TEST(SystemTheme, ConvertsTheSystemsColourForms)
{
    // Windows keeps 0xAABBGGRR: its default blue accent is 0xFFD77800.
    EXPECT_EQ(platform::argbFromAccentDword(0xFFD77800u), 0xFF0078D7u);
    EXPECT_EQ(platform::argbFromAccentDword(0x00112233u), 0xFF332211u) << "the accent is always opaque";
    EXPECT_EQ(platform::argbFromGnomeAccent("blue"), std::optional<std::uint32_t>(0xFF3584E4u));
    EXPECT_EQ(platform::argbFromGnomeAccent("slate"), std::optional<std::uint32_t>(0xFF6F8396u));
    EXPECT_EQ(platform::argbFromGnomeAccent("Blue"), std::nullopt);
    EXPECT_EQ(platform::argbFromGnomeAccent(""), std::nullopt);

    for (const auto &[printed, factor] : std::vector<std::pair<const char *, std::optional<double>>>{
             {"1.0", 1.0}, {"1.25", 1.25}, {"3.0", 3.0}, {"0.5", 0.5}, {"3.5", std::nullopt}, {"0.25", std::nullopt},
             {"nan", std::nullopt}, {"", std::nullopt}, {"big", std::nullopt}})
        EXPECT_EQ(platform::gnomeTextScale(printed), factor) << printed;

    for (const auto &[printed, dark] : std::vector<std::pair<const char *, std::optional<bool>>>{
             {"'prefer-dark'", true}, {"'prefer-light'", false}, {"prefer-dark", true}, {"'default'", std::nullopt},
             {"'dark'", std::nullopt}, {"'prefer-dark", std::nullopt}, {"", std::nullopt}})
        EXPECT_EQ(platform::gnomeColorSchemePrefersDark(printed), dark) << printed;
}

#ifdef _WIN32

namespace {

// One DWORD of the user's settings: set, removed, and put back as it was.
class UserDword {
public:
    UserDword(const wchar_t *key, const wchar_t *name) : _key(key), _name(name)
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        _had = RegGetValueW(HKEY_CURRENT_USER, _key, _name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
        _saved = value;
    }
    ~UserDword()
    {
        if (_had)
            set(_saved);
        else
            remove();
    }
    UserDword(const UserDword &) = delete;
    UserDword &operator=(const UserDword &) = delete;
    void set(DWORD value)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, _key, _name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
    }
    void remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, _key, _name); }

private:
    const wchar_t *_key;
    const wchar_t *_name;
    bool _had = false;
    DWORD _saved = 0;
};

} // namespace

TEST(SystemTheme, ReadsTheUsersAccentColourAndTextSize)
{
    UserDword accent(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor");
    accent.set(0xFF3A944Au); // ABGR: red 0x4A, green 0x94, blue 0x3A
    EXPECT_EQ(platform::systemAccentColor(), std::optional<std::uint32_t>(0xFF4A943Au));

    UserDword textSize(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
    textSize.set(125);
    EXPECT_EQ(platform::systemTextScaleFactor(), std::optional<double>(1.25));
    textSize.set(225);
    EXPECT_EQ(platform::systemTextScaleFactor(), std::optional<double>(2.25));
    textSize.set(90);
    EXPECT_EQ(platform::systemTextScaleFactor(), std::nullopt) << "outside Windows' 100 to 225";
    textSize.remove();
    EXPECT_EQ(platform::systemTextScaleFactor(), std::nullopt);
}

TEST(SystemTheme, TheTitleBarFollowsTheWindowManagersColourMessageOnly)
{
    wchar_t colourSet[] = L"ImmersiveColorSet";
    MSG msg{};
    msg.message = WM_DWMCOLORIZATIONCOLORCHANGED;
    msg.wParam = 0xFF0078D4;
    EXPECT_TRUE(platform::isTitleBarThemeMessage(&msg));
    msg.message = WM_SETTINGCHANGE;
    msg.wParam = 0;
    msg.lParam = reinterpret_cast<LPARAM>(colourSet);
    EXPECT_FALSE(platform::isTitleBarThemeMessage(&msg)) << "the settings broadcast is not the window's message";
    msg.message = WM_PAINT;
    EXPECT_FALSE(platform::isTitleBarThemeMessage(&msg));
    EXPECT_FALSE(platform::isTitleBarThemeMessage(nullptr));
}

namespace {

// A message-only window (the tests have no desktop to broadcast on) that
// hands each message it receives, as the MSG an event filter of the app
// sees, to `seen`.
class MessageWindow {
public:
    explicit MessageWindow(std::function<void(const MSG &)> seen) : _seen(std::move(seen))
    {
        WNDCLASSW type{};
        type.lpfnWndProc = procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = kClass;
        RegisterClassW(&type);
        _window = CreateWindowExW(0, kClass, L"settings", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, this);
    }
    ~MessageWindow()
    {
        if (_window)
            DestroyWindow(_window);
        UnregisterClassW(kClass, GetModuleHandleW(nullptr));
    }
    MessageWindow(const MessageWindow &) = delete;
    MessageWindow &operator=(const MessageWindow &) = delete;
    explicit operator bool() const { return _window != nullptr; }
    void send(UINT message, WPARAM wParam, LPARAM lParam) { SendMessageW(_window, message, wParam, lParam); }

private:
    static constexpr const wchar_t *kClass = L"VelnorSettingsMessageTest";
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        if (auto *self = reinterpret_cast<MessageWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            MSG msg{};
            msg.hwnd = window;
            msg.message = message;
            msg.wParam = wParam;
            msg.lParam = lParam;
            self->_seen(msg);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::function<void(const MSG &)> _seen;
    HWND _window = nullptr;
};

} // namespace

// Settings > Accessibility > Text size as the app meets it: the value
// written, then the settings message that Windows sends the app's windows,
// and the window reads the new size.
TEST(SystemTheme, ASettingsMessageHasTheWindowReadTheNewTextSize)
{
    std::vector<std::optional<double>> textScalesSeen;
    MessageWindow window([&](const MSG &msg) {
        if (platform::isTextScaleChangeMessage(&msg))
            textScalesSeen.push_back(platform::systemTextScaleFactor());
    });
    ASSERT_TRUE(window);
    UserDword textSize(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
    for (const DWORD percent : {150u, 100u}) {
        textSize.set(percent);
        window.send(WM_SETTINGCHANGE, 0, 0);
    }
    window.send(WM_PAINT, 0, 0);
    EXPECT_EQ(textScalesSeen, (std::vector<std::optional<double>>{1.5, 1.0}));
}

// Settings > Personalisation > Colours > app mode as the app meets it: the
// value written, then the settings broadcast naming "ImmersiveColorSet",
// and the window reads the brightness: 0 is dark and 1 light whatever the
// toolkit's palette says; without the value the palette answers. Other
// settings broadcasts read nothing.
TEST(SystemTheme, TheBrightnessFollowsTheAppsModeAndItsBroadcast)
{
    bool paletteIsDark = false;
    std::vector<bool> darkSeen;
    MessageWindow window([&](const MSG &msg) {
        if (platform::isDarkPreferenceChangeMessage(&msg))
            darkSeen.push_back(platform::systemIsDark([&] { return paletteIsDark; }));
    });
    ASSERT_TRUE(window);
    UserDword appsMode(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
    wchar_t colourSet[] = L"ImmersiveColorSet";
    wchar_t locale[] = L"intl";

    struct Step {
        std::optional<DWORD> appsUseLightTheme;
        bool palette;
    };
    for (const Step &step : {Step{0, false}, Step{1, true}, Step{std::nullopt, true}, Step{std::nullopt, false}}) {
        if (step.appsUseLightTheme)
            appsMode.set(*step.appsUseLightTheme);
        else
            appsMode.remove();
        paletteIsDark = step.palette;
        window.send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colourSet));
    }
    EXPECT_EQ(darkSeen, (std::vector<bool>{true, false, true, false}));

    appsMode.set(0);
    window.send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(locale));
    window.send(WM_SETTINGCHANGE, SPI_SETCLIENTAREAANIMATION, 0);
    window.send(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    EXPECT_EQ(darkSeen.size(), 4u) << "only the apps' mode broadcast has the brightness read again";
    EXPECT_EQ(platform::systemPrefersDark(), std::optional<bool>(true));
}

TEST(SystemTheme, ReadsTheClientAreaAnimationSettingAndItsBroadcast)
{
    BOOL saved = TRUE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &saved, 0));
    for (const BOOL enabled : {FALSE, TRUE, FALSE}) {
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<PVOID>(UINT_PTR(enabled)), 0));
        EXPECT_EQ(platform::systemAnimationsDisabled(), !enabled);
    }
    SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<PVOID>(UINT_PTR(saved)), 0);

    MSG msg{};
    msg.message = WM_SETTINGCHANGE;
    msg.wParam = SPI_SETCLIENTAREAANIMATION;
    EXPECT_TRUE(platform::isAnimationSettingChangeMessage(&msg));
    msg.wParam = SPI_SETWORKAREA;
    EXPECT_FALSE(platform::isAnimationSettingChangeMessage(&msg));
    msg.message = WM_PAINT;
    msg.wParam = SPI_SETCLIENTAREAANIMATION;
    EXPECT_FALSE(platform::isAnimationSettingChangeMessage(&msg));
    EXPECT_FALSE(platform::isAnimationSettingChangeMessage(nullptr));

    // The text size names no setting of its own: every settings broadcast
    // has the text scale read again.
    for (const WPARAM which : {WPARAM(0), WPARAM(SPI_SETNONCLIENTMETRICS), WPARAM(SPI_SETCLIENTAREAANIMATION)}) {
        msg.message = WM_SETTINGCHANGE;
        msg.wParam = which;
        EXPECT_TRUE(platform::isTextScaleChangeMessage(&msg)) << which;
    }
    msg.message = WM_PAINT;
    EXPECT_FALSE(platform::isTextScaleChangeMessage(&msg));
    EXPECT_FALSE(platform::isTextScaleChangeMessage(nullptr));
}

#else

namespace {

// GNOME's settings in a key file of a scratch configuration folder.
class ThemeHome {
public:
    ThemeHome() : _dir(scratch::freshDir("system-theme-" + std::to_string(getpid())))
    {
        for (const char *name : {"XDG_CONFIG_HOME", "GSETTINGS_BACKEND"}) {
            const char *old = std::getenv(name);
            _old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", _dir.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
    }
    ~ThemeHome()
    {
        for (const auto &[name, value] : _old) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::filesystem::remove_all(_dir);
    }
    ThemeHome(const ThemeHome &) = delete;
    ThemeHome &operator=(const ThemeHome &) = delete;

private:
    std::filesystem::path _dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> _old;
};

} // namespace

TEST(SystemTheme, ReadsGnomesTextScalingAndAccentWhereTheDesktopHasThem)
{
    ThemeHome home;
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "text-scaling-factor"))
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    EXPECT_EQ(platform::systemTextScaleFactor(), std::optional<double>(1.0));
    platform::runGsettings({"set", "org.gnome.desktop.interface", "text-scaling-factor", "1.25"});
    EXPECT_EQ(platform::systemTextScaleFactor(), std::optional<double>(1.25));

    // GNOME before 47 has no accent colour: none, and nothing on the error output.
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "accent-color")) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform::systemAccentColor(), std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    } else {
        platform::runGsettings({"set", "org.gnome.desktop.interface", "accent-color", "'teal'"});
        EXPECT_EQ(platform::systemAccentColor(), std::optional<std::uint32_t>(0xFF2190A4u));
    }
    EXPECT_FALSE(platform::isTitleBarThemeMessage(nullptr));
}

namespace {

// What a watcher reported, for the test's thread.
template <class T>
class Reports {
public:
    void add(T value)
    {
        const std::lock_guard lock(_mutex);
        _seen.push_back(value);
        _added.notify_all();
    }
    // Waits (a few seconds at most) for a report of `value` after the first `after` reports.
    bool waitFor(T value, std::size_t after)
    {
        std::unique_lock lock(_mutex);
        return _added.wait_for(lock, std::chrono::seconds(5), [&] {
            for (std::size_t i = after; i < _seen.size(); ++i)
                if (_seen[i] == value)
                    return true;
            return false;
        });
    }
    std::size_t count()
    {
        const std::lock_guard lock(_mutex);
        return _seen.size();
    }

private:
    std::mutex _mutex;
    std::condition_variable _added;
    std::vector<T> _seen;
};

void setGnomeAnimations(bool enabled)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "enable-animations", enabled ? "true" : "false"});
}

void setGnomeTextScale(const char *factor)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "text-scaling-factor", factor});
}

void setGnomeColorScheme(const char *scheme)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "color-scheme", scheme});
}

} // namespace

// One watcher follows both settings, each reported to its own callback.
TEST(SystemTheme, ReadsAndFollowsGnomesAnimationAndTextScaleSettings)
{
    ThemeHome home;
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "enable-animations"))
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    EXPECT_FALSE(platform::systemAnimationsDisabled());

    Reports<bool> animations;
    Reports<std::optional<double>> scales;
    {
        platform::DesktopSettingChanges changes;
        changes.animations = [&animations](bool disabled) { animations.add(disabled); };
        changes.textScale = [&scales](std::optional<double> factor) { scales.add(factor); };
        platform::DesktopSettingWatcher watcher(std::move(changes));
        // The monitor may not listen yet when the first change is made: switch again until it reports.
        bool followed = false;
        for (int attempt = 0; attempt < 5 && !followed; ++attempt) {
            setGnomeAnimations(true);
            setGnomeAnimations(false);
            followed = animations.waitFor(true, 0);
        }
        ASSERT_TRUE(followed) << "the watcher reported no change";
        EXPECT_TRUE(platform::systemAnimationsDisabled());
        const std::size_t before = animations.count();
        setGnomeAnimations(true);
        EXPECT_TRUE(animations.waitFor(false, before));
        EXPECT_FALSE(platform::systemAnimationsDisabled());

        setGnomeTextScale("1.5");
        EXPECT_TRUE(scales.waitFor(1.5, 0));
        EXPECT_EQ(platform::systemTextScaleFactor(), std::optional<double>(1.5));
        const std::size_t scalesBefore = scales.count();
        setGnomeTextScale("1.0");
        EXPECT_TRUE(scales.waitFor(1.0, scalesBefore));
        EXPECT_EQ(animations.count(), before + 1) << "a text size change is no animation change";
    }
    // Stopped: later changes reach nobody.
    const std::size_t stopped = animations.count();
    setGnomeAnimations(false);
    EXPECT_TRUE(platform::systemAnimationsDisabled());
    EXPECT_EQ(animations.count(), stopped);
}

// GNOME's colour scheme, read and followed by the same watcher: 'prefer-dark'
// is dark and 'prefer-light' light whatever the palette says; 'default'
// leaves it to the palette.
TEST(SystemTheme, ReadsAndFollowsGnomesColourScheme)
{
    ThemeHome home;
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "color-scheme"))
        GTEST_SKIP() << "GNOME's colour scheme setting is not installed";
    const auto palette = [](bool dark) { return [dark] { return dark; }; };
    EXPECT_EQ(platform::systemPrefersDark(), std::nullopt) << "GNOME's default leaves it to the app";
    EXPECT_TRUE(platform::systemIsDark(palette(true)));
    EXPECT_FALSE(platform::systemIsDark(palette(false)));

    Reports<std::optional<bool>> schemes;
    platform::DesktopSettingChanges changes;
    changes.darkPreference = [&schemes](std::optional<bool> dark) { schemes.add(dark); };
    platform::DesktopSettingWatcher watcher(std::move(changes));
    bool followed = false;
    for (int attempt = 0; attempt < 5 && !followed; ++attempt) {
        setGnomeColorScheme("'prefer-dark'");
        followed = schemes.waitFor(true, 0);
        if (!followed)
            setGnomeColorScheme("'default'");
    }
    ASSERT_TRUE(followed) << "the watcher reported no change of the colour scheme";
    EXPECT_TRUE(platform::systemIsDark(palette(false)));

    std::size_t before = schemes.count();
    setGnomeColorScheme("'prefer-light'");
    EXPECT_TRUE(schemes.waitFor(false, before));
    EXPECT_FALSE(platform::systemIsDark(palette(true)));

    before = schemes.count();
    setGnomeColorScheme("'default'");
    EXPECT_TRUE(schemes.waitFor(std::nullopt, before));
    EXPECT_TRUE(platform::systemIsDark(palette(true)));
}

#endif
