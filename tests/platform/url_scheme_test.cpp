/*
 * Checks that a program can be made the user's handler for a URL scheme, by registering it and
 * then reading back what was stored. One path reads the registry under HKEY_CURRENT_USER; the
 * other reads a desktop entry and the list of default applications in a scratch folder. Both
 * register the same scheme more than once, since the result has to stay the same however often it
 * is done.
 */
#include "platform/url_scheme.h"
#include "platform/error.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const std::string PROGRAM = "C:\\Program Files\\Velnor VPN\\VelnorVPN.exe";

std::wstring readText(const wchar_t *key, const wchar_t *name)
{
    wchar_t buffer[1024];
    // The size goes in and comes out in bytes, not characters, so sizeof is right for this wide
    // buffer.
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size), ERROR_SUCCESS);
    return buffer;
}
#else
// The space, quotes, dollar sign and percent sign each need their own treatment in a desktop
// entry's Exec line.
const std::string PROGRAM = "/opt/Velnor VPN/say \"hi\" $HOME 100%";

// The user's data and configuration folders moved to a scratch folder.
class ScratchHome {
public:
    // The process id keeps test runs at the same time out of each other's folder.
    ScratchHome() : dir(scratch::freshDir("url-scheme-" + std::to_string(getpid())))
    {
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    ~ScratchHome()
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};
#endif

} // namespace

TEST(UrlScheme, NamesAndCommand)
{
    for (const char *good : {"clash", "clashmeta", "quillex", "a+b-c.d", "X1"})
        EXPECT_TRUE(platform::isUrlSchemeName(good)) << good;
    // A name starts with a letter and goes on with letters, digits, plus, minus or dot. Slashes,
    // backslashes and line breaks would otherwise reach registry keys, file names and list lines.
    for (const char *bad : {"", "1abc", "cl ash", "clash\\x", "../x", "a/b", "a\nb"})
        EXPECT_FALSE(platform::isUrlSchemeName(bad)) << bad;
    EXPECT_EQ(platform::urlSchemeCommand("C:\\A B\\V.exe"), "\"C:\\A B\\V.exe\" \"%1\"");
    EXPECT_THROW(platform::registerUrlScheme("../evil", PROGRAM), platform::Error);
}

TEST(UrlScheme, RegistersTheSchemeForTheUser)
{
#ifdef _WIN32
    platform::registerUrlScheme("clash", PROGRAM);
    platform::registerUrlScheme("clash", PROGRAM); // again at every start
    EXPECT_EQ(readText(L"Software\\Classes\\clash", L"URL Protocol"), L"");
    EXPECT_EQ(readText(L"Software\\Classes\\clash\\shell\\open\\command", nullptr),
              L"\"C:\\Program Files\\Velnor VPN\\VelnorVPN.exe\" \"%1\"");
    // No default value on the scheme's own key.
    DWORD size = 0;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\clash", nullptr, RRF_RT_ANY, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // This is the user's real registry, so the key has to go again.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\clash");
#else
    ScratchHome home;
    std::filesystem::create_directories(home.dir / "config");
    // The scheme stands in two sections, and only the line under the default applications may
    // change.
    scratch::writeFile(home.dir / "config" / "mimeapps.list",
                       "[Added Associations]\nx-scheme-handler/clash=other.desktop;\n\n[Default Applications]\n"
                       "text/html=browser.desktop\nx-scheme-handler/clash=other.desktop\n");
    platform::registerUrlScheme("clash", PROGRAM);
    platform::registerUrlScheme("quillex", PROGRAM);
    platform::registerUrlScheme("clash", PROGRAM);
    // A quote in the path ends up behind two backslashes: quoting the argument adds one, and
    // escaping the value doubles it. The percent sign is doubled so that it isn't read as a field
    // code like %u.
    EXPECT_EQ(scratch::readFile(home.dir / "data" / "applications" / "velnor-url-clash.desktop"),
              "[Desktop Entry]\nType=Application\nName=Velnor VPN\nNoDisplay=true\n"
              "Exec=\"/opt/Velnor VPN/say \\\\\"hi\\\\\" \\\\$HOME 100%%\" %u\nMimeType=x-scheme-handler/clash;\n");
    EXPECT_EQ(scratch::readFile(home.dir / "config" / "mimeapps.list"),
              "[Added Associations]\nx-scheme-handler/clash=other.desktop;\n\n[Default Applications]\n"
              "text/html=browser.desktop\nx-scheme-handler/clash=velnor-url-clash.desktop\n"
              "x-scheme-handler/quillex=velnor-url-quillex.desktop\n");

    // Without a list, one is made.
    std::filesystem::remove(home.dir / "config" / "mimeapps.list");
    platform::registerUrlScheme("clashmeta", PROGRAM);
    EXPECT_EQ(scratch::readFile(home.dir / "config" / "mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/clashmeta=velnor-url-clashmeta.desktop\n");
#endif
}
