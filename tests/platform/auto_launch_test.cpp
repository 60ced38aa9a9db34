#include "platform/auto_launch.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string NAME = "Velnor VPN test entry";
#ifdef _WIN32
const std::string COMMAND = "C:\\Program Files\\Velnor VPN\\VelnorVPN.exe";
const wchar_t *APPROVED_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t *WIDE_NAME = L"Velnor VPN test entry";

void setApproval(const std::vector<BYTE> &bytes)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, APPROVED_KEY, WIDE_NAME, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}
#else
const std::string COMMAND = "/opt/Velnor VPN/say \"hi\" $HOME 100%";

// The user's configuration folder moved to a scratch folder for the test.
class ConfigHome {
public:
    ConfigHome() : _dir(fs::temp_directory_path() / ("velnor-autostart-" + std::to_string(getpid())))
    {
        fs::remove_all(_dir);
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            _old = old;
        setenv("XDG_CONFIG_HOME", _dir.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (_old)
            setenv("XDG_CONFIG_HOME", _old->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(_dir);
    }
    fs::path entry() const { return _dir / "autostart" / (NAME + ".desktop"); }

private:
    fs::path _dir;
    std::optional<std::string> _old;
};
#endif

TEST(AutoLaunch, EnablesChecksAndDisablesTheEntry)
{
#ifndef _WIN32
    ConfigHome home;
#endif
    platform::disableAutoLaunch(NAME);
    EXPECT_FALSE(platform::autoLaunchEnabled(NAME, COMMAND));
    platform::enableAutoLaunch(NAME, COMMAND);
    EXPECT_TRUE(platform::autoLaunchEnabled(NAME, COMMAND));
    // An entry of the program at another place is not this program's.
    EXPECT_FALSE(platform::autoLaunchEnabled(NAME, COMMAND + "x"));

    // Switched off by the user: no longer enabled, until enabled again.
#ifdef _WIN32
    setApproval({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(platform::autoLaunchEnabled(NAME, COMMAND));
    setApproval({});
    EXPECT_TRUE(platform::autoLaunchEnabled(NAME, COMMAND));
    setApproval({3});
    platform::enableAutoLaunch(NAME, COMMAND);
    BYTE approval[16] = {};
    DWORD size = sizeof approval;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, APPROVED_KEY, WIDE_NAME, RRF_RT_REG_BINARY, nullptr, approval, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(approval[0], 2);
    wchar_t run[MAX_PATH] = {};
    size = sizeof run;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", WIDE_NAME,
                           RRF_RT_REG_SZ, nullptr, run, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(run), L"C:\\Program Files\\Velnor VPN\\VelnorVPN.exe");
#else
    std::ofstream(home.entry(), std::ios::app) << "Hidden=true\n";
    EXPECT_FALSE(platform::autoLaunchEnabled(NAME, COMMAND));
    platform::enableAutoLaunch(NAME, COMMAND);
    std::ifstream in(home.entry());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=" + NAME +
                        "\nExec=\"/opt/Velnor VPN/say \\\\\"hi\\\\\" \\\\$HOME 100%%\"\n");
    EXPECT_THROW(platform::enableAutoLaunch("../escape", COMMAND), platform::Error);
#endif
    EXPECT_TRUE(platform::autoLaunchEnabled(NAME, COMMAND));

    platform::disableAutoLaunch(NAME);
    EXPECT_FALSE(platform::autoLaunchEnabled(NAME, COMMAND));
    platform::disableAutoLaunch(NAME); // already gone: fine
}

} // namespace
