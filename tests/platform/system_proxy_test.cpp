#include "platform/system_proxy.h"
#include "platform/error.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/system_proxy_win.h"
#include "self_process_win.h"

#include <map>
#include <ostream>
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

#ifdef _WIN32

// The system proxy on Windows gives back what the user had on every
// connection. Wine's WinINet keeps only the fixed proxy's flag and server of
// one set of settings (no automatic detection, no setup script, no bypass
// list, no per-connection settings) and lists no dial-up connections, so the
// per-connection path runs against a stand-in of WinINet that keeps all
// options per connection as Windows does; the record of what the user had,
// and a clear from another process, run for real.

namespace platform {
void PrintTo(const ConnectionProxyOptions &options, std::ostream *out)
{
    *out << "{flags " << options.flags << ", server '" << options.server << "', bypass '" << options.bypass
         << "', script '" << options.autoConfigUrl << "'}";
}
} // namespace platform

namespace {

using platform::ConnectionProxyOptions;

constexpr unsigned long kDirect = PROXY_TYPE_DIRECT;
constexpr unsigned long kFixed = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
constexpr unsigned long kDetectAndScript = PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT | PROXY_TYPE_AUTO_PROXY_URL;

// Every option of every connection, as Windows keeps them.
class ConnectionsStandIn {
public:
    explicit ConnectionsStandIn(std::map<std::string, ConnectionProxyOptions> connections)
        : _connections(std::move(connections))
    {
        _access.dialUpConnections = [this] {
            std::vector<std::string> names;
            for (const auto &[name, options] : _connections)
                if (!name.empty())
                    names.push_back(name);
            return names;
        };
        _access.read = [this](const std::string &connection) { return _connections.at(connection); };
        _access.write = [this](const std::string &connection, const ConnectionProxyOptions &options) {
            _connections.at(connection) = options;
        };
        platform::setConnectionProxyAccessForTesting(&_access);
    }
    ~ConnectionsStandIn() { platform::setConnectionProxyAccessForTesting(nullptr); }
    std::map<std::string, ConnectionProxyOptions> &connections() { return _connections; }

private:
    std::map<std::string, ConnectionProxyOptions> _connections;
    platform::ConnectionProxyAccess _access;
};

constexpr const char *CLEAR_SIDE_VARIABLE = "VELNOR_TEST_PROXY_CLEAR_SIDE";

} // namespace

TEST(SystemProxyWin, EachConnectionGetsBackWhatTheUserHad)
{
    const std::map<std::string, ConnectionProxyOptions> before {
        {"", {kDetectAndScript, "", "", "http://wpad.corp/proxy.pac"}},
        {"Office VPN", {kFixed, "proxy.corp:8080", "*.corp;<local>", ""}},
        {"DSL \xE5\xAE\xB6", {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT, "old.proxy:3128", "", ""}},
    };
    ConnectionsStandIn stand(before);

    platform::setSystemProxy(7890, {"<local>"});
    for (const auto &[name, options] : stand.connections()) {
        SCOPED_TRACE("connection '" + name + "'");
        EXPECT_EQ(options.flags, kFixed) << "detection and script are off while the proxy is set";
        EXPECT_EQ(options.server, "127.0.0.1:7890");
        EXPECT_EQ(options.bypass, "<local>");
        EXPECT_EQ(platform::savedConnectionProxy(name), before.at(name)) << "recorded before it was replaced";
    }
    // The app ends without clearing and the next run sets its proxy again:
    // the record still holds what the user had.
    platform::setSystemProxy(7891, {});
    for (const auto &[name, options] : before)
        EXPECT_EQ(platform::savedConnectionProxy(name), options) << name;

    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections(), before);
    for (const auto &[name, options] : before)
        EXPECT_FALSE(platform::savedConnectionProxy(name)) << "the record goes with the clear: " << name;
    EXPECT_FALSE(platform::clearOwnSystemProxy()) << "nothing of ours left";
    EXPECT_EQ(stand.connections(), before);
}

TEST(SystemProxyWin, SettingsTheUserChangedMeanwhileStay)
{
    ConnectionsStandIn stand({{"", {kDetectAndScript, "", "", "http://wpad.corp/proxy.pac"}},
                              {"Office VPN", {kDirect, "", "", ""}}});
    platform::setSystemProxy(7890, {});
    // The user sets a proxy of their own on the VPN while ours is on.
    const ConnectionProxyOptions users {kFixed, "proxy.corp:8080", "", ""};
    stand.connections()["Office VPN"] = users;

    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections()["Office VPN"], users);
    EXPECT_FALSE(platform::savedConnectionProxy("Office VPN")) << "a stale record is dropped";
    EXPECT_EQ(stand.connections()[""].flags, kDetectAndScript);

    // Ours without any record (set by a version that kept none): just no proxy.
    stand.connections()[""] = {kFixed, "127.0.0.1:7890", "<local>", ""};
    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections()[""], (ConnectionProxyOptions {kDirect, "127.0.0.1:7890", "<local>", ""}));
}

// Runs only in the copy of this program that stands for the runner's
// "--clear-stale-proxy" after a crash.
TEST(SystemProxyWin, ClearSide)
{
    if (!std::getenv(CLEAR_SIDE_VARIABLE))
        GTEST_SKIP() << "started by SystemProxyWin.AClearInAnotherProcessGivesBackTheUsersProxy";
    EXPECT_TRUE(platform::clearOwnSystemProxy());
}

// Through the real WinINet: the user's own proxy, replaced by ours in one
// process that never clears (a crash), comes back from a clear in another.
TEST(SystemProxyWin, AClearInAnotherProcessGivesBackTheUsersProxy)
{
    ProxyHome home;
    home.setForeign("proxy.corp:8080");
    platform::setSystemProxy(7890, {"<local>"});
    ASSERT_EQ(platform::readSystemProxy().server, "127.0.0.1:7890");

    PROCESS_INFORMATION clearer = selfprocess::start("SystemProxyWin.ClearSide", CLEAR_SIDE_VARIABLE, "1");
    ASSERT_NE(clearer.hProcess, nullptr);
    const DWORD code = selfprocess::finish(clearer);
    EXPECT_EQ(code, 0u);

    const platform::SystemProxySetting setting = platform::readSystemProxy();
    EXPECT_TRUE(setting.enabled);
    EXPECT_EQ(setting.server, "proxy.corp:8080");
}

#endif
