/*
 * Takes a start-at-login entry through its life: absent, enabled, switched off by the user,
 * enabled again and removed. On Windows the tests work on the current user's real registry, with
 * helpers that read and write the Run value and its approval bytes directly to imitate outside
 * changes. Elsewhere ConfigHome redirects the configuration folder, and the test edits and reads
 * the desktop file itself. Both platforms share one main test, whose middle part differs.
 */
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
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string NAME = "Velnor VPN test entry";
#ifdef _WIN32
const std::string PROGRAM = "C:\\Program Files\\Velnor VPN\\VelnorVPN.exe";
const wchar_t *APPROVED_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The wide strings repeat NAME and PROGRAM for the direct registry calls and must be changed
// together with them, or the helpers would look at another entry.
const wchar_t *WIDE_NAME = L"Velnor VPN test entry";

const wchar_t *RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t *WIDE_PROGRAM = L"C:\\Program Files\\Velnor VPN\\VelnorVPN.exe";

std::wstring runValue()
{
    wchar_t run[MAX_PATH] = {};
    DWORD size = sizeof run;
    // `size` counts bytes, not characters. A missing value and a failed read both give an empty
    // string, which the tests use as "no entry".
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, WIDE_NAME, RRF_RT_REG_SZ, nullptr, run, &size) != ERROR_SUCCESS)
        return {};
    return run;
}

void setRunValue(const std::wstring &value)
{
    // The size is in bytes and includes the terminating null: the 41 characters of WIDE_PROGRAM
    // make (41 + 1) * 2 = 84.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RUN_KEY, WIDE_NAME, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void setApproval(const std::vector<BYTE> &bytes)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, APPROVED_KEY, WIDE_NAME, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}
#else
// Holds the characters that need escaping in a desktop entry's Exec line: quotes, a dollar sign
// and a percent sign, besides spaces.
const std::string PROGRAM = "/opt/Velnor VPN/say \"hi\" $HOME 100%";

// The user's configuration folder moved to a scratch folder for the test.
class ConfigHome {
public:
    ConfigHome() : _dir(fs::temp_directory_path() / ("velnor-autostart-" + std::to_string(getpid())))
    {
        // Clears leftovers of an earlier process with the same id. The folder is not created here,
        // so enabling has to make it along with "autostart".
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
    // Empty when the variable was not set, so that the destructor unsets it rather than leaving it
    // blank.
    std::optional<std::string> _old;
};
#endif

TEST(AutoLaunch, EnablesChecksAndDisablesTheEntry)
{
#ifndef _WIN32
    ConfigHome home;
#endif
    // Clears what an interrupted run may have left, so the first check starts from no entry.
    platform::disableAutoLaunch(NAME);
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::off);
    platform::enableAutoLaunch(NAME, PROGRAM);
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::on);
    // An entry of the program at another place is not this program's.
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM + "x"), platform::AutoLaunchState::off);

    // Switched off by the user: no longer enabled, until enabled again.
#ifdef _WIN32
    setApproval({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::off);
    // Empty approval data does not count as switched off, unlike a first byte of 3.
    setApproval({});
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::on);
    setApproval({3});
    platform::enableAutoLaunch(NAME, PROGRAM);
    // Larger than the 12 bytes expected, so `size` shows the real length. The value held one byte
    // before enabling, hence 12 bytes starting with 2 prove that it was rewritten.
    BYTE approval[16] = {};
    DWORD size = sizeof approval;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, APPROVED_KEY, WIDE_NAME, RRF_RT_REG_BINARY, nullptr, approval, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(approval[0], 2);
    // The system splits the command as CommandLineToArgvW does: the whole
    // path is the program, not "C:\\Program" with arguments.
    const std::wstring run = runValue();
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(run.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    // Without quotes the path would split at its two spaces into three arguments.
    ASSERT_EQ(count, 1) << "the entry starts the program without arguments";
    EXPECT_EQ(std::wstring(arguments[0]), WIDE_PROGRAM);
    LocalFree(arguments);
#else
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // state is read.
    std::ofstream(home.entry(), std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::off);
    platform::enableAutoLaunch(NAME, PROGRAM);
    std::ifstream in(home.entry());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Two layers of escaping meet here: quoting turns " into \" and $ into \$, then the file's
    // string rules double each backslash, giving \\" and \\$. A literal % is written %%. The exact
    // match also shows that the Hidden line is gone.
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=" + NAME +
                        "\nExec=\"/opt/Velnor VPN/say \\\\\"hi\\\\\" \\\\$HOME 100%%\"\n");
    // A name that leads out of the autostart folder is refused, and the check after it shows the
    // existing entry still on.
    EXPECT_THROW(platform::enableAutoLaunch("../escape", PROGRAM), platform::Error);
#endif
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::on);

    platform::disableAutoLaunch(NAME);
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::off);
    platform::disableAutoLaunch(NAME); // already gone: fine
}

#ifdef _WIN32
// An entry that an earlier version wrote, the bare path, is still this
// program's: it counts as enabled unless switched off (so turning the setting
// off removes it), and enabling writes the quoted form over it.
TEST(AutoLaunch, AnOldUnquotedEntryIsStillOurs)
{
    platform::disableAutoLaunch(NAME);
    setRunValue(WIDE_PROGRAM);
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::onOldForm);
    setApproval({3});
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::off);
    setApproval({2});
    // The approval allows the entry here, so "off" comes from the path alone: the old form must
    // match the program too.
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM + "x"), platform::AutoLaunchState::off);

    platform::enableAutoLaunch(NAME, PROGRAM);
    EXPECT_EQ(runValue(), L"\"" + std::wstring(WIDE_PROGRAM) + L"\"");
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::on);

    // Puts the bare path back to show that disabling removes the old form as well as the quoted
    // one.
    setRunValue(WIDE_PROGRAM);
    platform::disableAutoLaunch(NAME);
    EXPECT_EQ(runValue(), L"");
    EXPECT_EQ(platform::autoLaunchState(NAME, PROGRAM), platform::AutoLaunchState::off);
}
#endif

} // namespace
