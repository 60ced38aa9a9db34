#include "platform/system_proxy.h"
#include "platform/error.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <wininet.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Windows keeps its own settings; the test restores a cleared proxy at the end.
class ProxyHome {
public:
    ~ProxyHome() { setForeign(""); }
    // A proxy the user set for another server (empty: none).
    void setForeign(const std::string &server)
    {
        std::wstring wide(server.begin(), server.end());
        INTERNET_PER_CONN_OPTIONW options[2]{};
        options[0].dwOption = INTERNET_PER_CONN_FLAGS;
        options[0].Value.dwValue = server.empty() ? PROXY_TYPE_DIRECT : (PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY);
        options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
        options[1].Value.pszValue = wide.data();
        INTERNET_PER_CONN_OPTION_LISTW list{};
        list.dwSize = sizeof list;
        list.dwOptionCount = 2;
        list.pOptions = options;
        ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
    }
};
#else
// GNOME's settings in a key file of a scratch configuration folder.
class ProxyHome {
public:
    ProxyHome() : _dir(scratch::freshDir("system-proxy-" + std::to_string(getpid())))
    {
        for (const char *name : {"XDG_CONFIG_HOME", "GSETTINGS_BACKEND"}) {
            const char *old = std::getenv(name);
            _old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", _dir.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
    }
    ~ProxyHome()
    {
        for (const auto &[name, value] : _old) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::filesystem::remove_all(_dir);
    }
    std::filesystem::path keyFile() const { return _dir / "glib-2.0" / "settings" / "keyfile"; }
    void setForeign(const std::string &server)
    {
        const auto colon = server.find(':');
        std::filesystem::create_directories(keyFile().parent_path());
        scratch::writeFile(keyFile(), "[system/proxy]\nmode='manual'\n\n[system/proxy/http]\nhost='" +
                                          server.substr(0, colon) + "'\nport=" + server.substr(colon + 1) + "\n");
    }

private:
    std::filesystem::path _dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> _old;
};
#endif

} // namespace

TEST(SystemProxy, OwnServerForms)
{
    for (const char *own : {"127.0.0.1:7890", "127.0.0.1:1", "127.0.0.1:65535"})
        EXPECT_TRUE(platform::isOwnProxyServer(own)) << own;
    for (const char *other : {"", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:78a",
                              "127.0.0.10:80", "proxy.corp:8080", "localhost:7890", "http=127.0.0.1:80;https=x:1"})
        EXPECT_FALSE(platform::isOwnProxyServer(other)) << other;
}

TEST(SystemProxy, SetsReadsBackAndClearsItsOwnProxy)
{
    ProxyHome home;
    // Entries that would break a list built as text stay single items.
    const std::vector<std::string> bypass{"a.test", "it's", "back\\slash", "x', 'y", "[::1]", "localhost", "<local>"};
    platform::setSystemProxy(7890, bypass);
    platform::SystemProxySetting setting = platform::readSystemProxy();
    EXPECT_TRUE(setting.enabled);
    EXPECT_EQ(setting.server, "127.0.0.1:7890");
#ifdef _WIN32
    // Wine 8 keeps the server but not the bypass list of the per-connection options.
    if (!underWine())
        EXPECT_EQ(setting.bypass, bypass);
#else
    // Each entry once: "localhost" and "::1" are named twice.
    EXPECT_EQ(setting.bypass,
              (std::vector<std::string>{"a.test", "it's", "back\\slash", "x', 'y", "::1", "localhost", "127.0.0.0/8"}));
#endif
    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_FALSE(platform::readSystemProxy().enabled);
    EXPECT_FALSE(platform::clearOwnSystemProxy()) << "nothing left to clear";
}

TEST(SystemProxy, LeavesAProxyOfAnotherServer)
{
    ProxyHome home;
    home.setForeign("proxy.corp:8080");
    EXPECT_FALSE(platform::clearOwnSystemProxy());
    const platform::SystemProxySetting setting = platform::readSystemProxy();
    EXPECT_TRUE(setting.enabled);
    EXPECT_EQ(setting.server, "proxy.corp:8080");
}
