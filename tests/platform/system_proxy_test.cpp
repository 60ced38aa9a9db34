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

#include <functional>
#include <map>
#include <ostream>
#include <windows.h>
#include <wininet.h>
#else
#include "platform/gsettings_posix.h"
#include "platform/system_proxy_posix.h"

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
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
    // Sets one of GNOME's proxy keys as the user would.
    static void set(const std::string &schema, const std::string &key, const std::string &value)
    {
        platform::runGsettings({"set", schema, key, value});
    }
    // Every proxy key with its value, as gsettings prints them.
    static std::string everything() { return platform::runGsettings({"list-recursively", "org.gnome.system.proxy"}); }

private:
    std::filesystem::path _dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> _old;
};
#endif

} // namespace

constexpr const char *CLEAR_SIDE_VARIABLE = "VELNOR_TEST_PROXY_CLEAR_SIDE";

// Runs only in the copy of this program that stands for the runner's
// "--clear-stale-proxy" after a crash.
TEST(SystemProxy, ClearSide)
{
    if (!std::getenv(CLEAR_SIDE_VARIABLE))
        GTEST_SKIP() << "started by the tests that clear from another process";
    EXPECT_TRUE(platform::clearOwnSystemProxy());
}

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

// The record's key below HKEY_CURRENT_USER.
std::wstring recordKey(const std::string &connection)
{
    const std::string key = platform::savedConnectionProxyKey(connection);
    return std::wstring(key.begin(), key.end());
}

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
    platform::ConnectionProxyAccess &access() { return _access; }

private:
    std::map<std::string, ConnectionProxyOptions> _connections;
    platform::ConnectionProxyAccess _access;
};

} // namespace

TEST(SystemProxyWin, EachConnectionGetsBackWhatTheUserHad)
{
    const std::map<std::string, ConnectionProxyOptions> before {
        {"", {kDetectAndScript, "", "", "http://wpad.corp/proxy.pac"}},
        {"Office VPN", {kFixed, "proxy.corp:8080", "*.corp;<local>", ""}},
        {"DSL \xE5\xAE\xB6", {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT, "old.proxy:3128", "", ""}},
        // A debugging proxy of the user's own on this machine.
        {"Debug", {kFixed, "127.0.0.1:8888", "<local>", ""}},
    };
    ConnectionsStandIn stand(before);
    // The app's first state at start is a clear: it takes nothing of the user's.
    EXPECT_FALSE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections(), before);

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

    // A proxy of the app's own port whose record was lost: just no proxy.
    platform::setSystemProxy(7890, {"<local>"});
    RegDeleteTreeW(HKEY_CURRENT_USER, recordKey("").c_str());
    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections()[""].flags, kDirect);
    // Another port at 127.0.0.1 without a record is not the app's.
    stand.connections()[""] = {kFixed, "127.0.0.1:8888", "", ""};
    EXPECT_FALSE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections()[""].flags, kFixed);
}

// A record that cannot be read is reported by name and kept, and the app's
// proxy goes all the same: its port is dead once the app has gone. A set
// leaves that connection as it is (what is there could not be given back).
TEST(SystemProxyWin, ADamagedRecordIsReportedKeptAndTheProxyStillGoes)
{
    ConnectionsStandIn stand({{"", {kFixed, "corp:3128", "", ""}}, {"Office VPN", {kDirect, "", "", ""}}});
    platform::setSystemProxy(7890, {});
    const std::wstring key = recordKey("");
    const std::wstring text = L"3";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Flags", REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const auto expectReported = [](const std::function<void()> &call) {
        try {
            call();
            ADD_FAILURE() << "a damaged record is an error";
        } catch (const platform::Error &error) {
            EXPECT_NE(std::string(error.what()).find("SavedSystemProxy\\LAN"), std::string::npos) << error.what();
        }
    };
    const auto expectKept = [&key] {
        wchar_t server[64] {};
        DWORD size = sizeof server;
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Server", RRF_RT_REG_SZ, nullptr, server, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(server, L"corp:3128");
    };

    for (int clear = 0; clear < 2; ++clear) {
        SCOPED_TRACE("clear " + std::to_string(clear + 1));
        expectReported([] { platform::clearOwnSystemProxy(); });
        EXPECT_EQ(stand.connections()[""].flags, kDirect) << "the app's proxy is removed";
        EXPECT_EQ(stand.connections()["Office VPN"], (ConnectionProxyOptions {kDirect, "", "", ""}));
        expectKept();
    }
    expectReported([] { platform::setSystemProxy(7890, {}); });
    EXPECT_EQ(stand.connections()[""].flags, kDirect);
    EXPECT_EQ(stand.connections()["Office VPN"].server, "127.0.0.1:7890") << "the others are set";
    expectKept();
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    EXPECT_TRUE(platform::clearOwnSystemProxy());
}

// Any name fits the record, and one connection that fails neither stops the
// others nor goes unreported.
TEST(SystemProxyWin, LongNamesAndFailingConnections)
{
    std::string longName;
    while (longName.size() < 198)
        longName += "\xE5\xAE\xB6"; // 66 CJK letters
    longName += "ab";
    ASSERT_EQ(longName.size(), 200u);
    const std::map<std::string, ConnectionProxyOptions> before {
        {"", {kDirect, "", "", ""}},
        {longName, {kFixed, "corp:3128", "*.corp", ""}},
        {"Broken 1", {kDirect, "", "", ""}},
        {"Broken 2", {kDirect, "", "", ""}},
        {"Office VPN", {kDetectAndScript, "", "", "http://wpad.corp/proxy.pac"}},
    };
    ConnectionsStandIn stand(before);
    const auto write = stand.access().write;
    stand.access().write = [write](const std::string &connection, const ConnectionProxyOptions &options) {
        if (connection.rfind("Broken", 0) == 0)
            throw platform::Error("set system proxy", ERROR_ACCESS_DENIED, connection);
        write(connection, options);
    };

    try {
        platform::setSystemProxy(7890, {});
        ADD_FAILURE() << "the failing connections are reported";
    } catch (const platform::Error &error) {
        EXPECT_NE(std::string(error.what()).find("Broken 1"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("Broken 2"), std::string::npos) << error.what();
    }
    for (const char *name : {"", "Office VPN"})
        EXPECT_EQ(stand.connections()[name].server, "127.0.0.1:7890") << name;
    EXPECT_EQ(stand.connections()[longName].server, "127.0.0.1:7890");
    EXPECT_EQ(platform::savedConnectionProxy(longName), before.at(longName));

    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections(), before);
    EXPECT_FALSE(platform::savedConnectionProxy(longName));
}

// A record written by the earlier scheme (the name's hexadecimal digits as
// the key) after a crash is still given back, and goes with the clear.
TEST(SystemProxyWin, ARecordOfTheEarlierSchemeComesBack)
{
    const std::string name = "Office VPN";
    ConnectionsStandIn stand({{"", {kDirect, "", "", ""}}, {name, {kFixed, "127.0.0.1:7890", "<local>", ""}}});
    std::wstring key = recordKey("");
    key.resize(key.size() - 3); // "LAN"
    for (const unsigned char byte : name) {
        wchar_t digits[3];
        swprintf(digits, 3, L"%02x", byte);
        key += digits;
    }
    const auto text = [&key](const wchar_t *value, const std::wstring &content) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), value, REG_SZ, content.c_str(),
                                  static_cast<DWORD>((content.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    };
    text(L"Connection", L"Office VPN");
    text(L"Server", L"proxy.corp:8080");
    text(L"Bypass", L"*.corp");
    text(L"AutoConfigUrl", L"");
    const DWORD flags = kFixed;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Flags", REG_DWORD, &flags, sizeof flags), ERROR_SUCCESS);

    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(stand.connections()[name], (ConnectionProxyOptions {kFixed, "proxy.corp:8080", "*.corp", ""}));
    HKEY gone = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &gone), ERROR_SUCCESS);
}

// Through the real WinINet: the user's own proxy, replaced by ours in one
// process that never clears (a crash), comes back from a clear in another.
TEST(SystemProxyWin, AClearInAnotherProcessGivesBackTheUsersProxy)
{
    // A proxy elsewhere, and a debugging proxy of the user's on this machine.
    for (const char *users : {"proxy.corp:8080", "127.0.0.1:8888"}) {
        SCOPED_TRACE(users);
        ProxyHome home;
        home.setForeign(users);
        EXPECT_FALSE(platform::clearOwnSystemProxy()) << "the clear at the app's start takes nothing";
        platform::setSystemProxy(7890, {"<local>"});
        ASSERT_EQ(platform::readSystemProxy().server, "127.0.0.1:7890");

        PROCESS_INFORMATION clearer = selfprocess::start("SystemProxy.ClearSide", CLEAR_SIDE_VARIABLE, "1");
        ASSERT_NE(clearer.hProcess, nullptr);
        const DWORD code = selfprocess::finish(clearer);
        EXPECT_EQ(code, 0u);

        const platform::SystemProxySetting setting = platform::readSystemProxy();
        EXPECT_TRUE(setting.enabled);
        EXPECT_EQ(setting.server, users);
    }
}

#endif

#ifndef _WIN32

// GNOME's proxy settings come back as the user had them: whatever of them
// the app sets, recorded in a file of the user's that a clear in another
// process (the runner's "--clear-stale-proxy" after a crash) reads too.

namespace {

// Runs SystemProxy.ClearSide in a second copy of this program; gives its exit code.
int clearInAnotherProcess()
{
    char self[4096] {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    std::string program(self, static_cast<std::size_t>(length));
    std::string filter = "--gtest_filter=SystemProxy.ClearSide";
    char *arguments[] = {program.data(), filter.data(), nullptr};
    setenv(CLEAR_SIDE_VARIABLE, "1", 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ);
    unsetenv(CLEAR_SIDE_VARIABLE);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct GnomeKey {
    std::string schema;
    std::string key;
    std::string value;
};

constexpr const char *kProxySchema = "org.gnome.system.proxy";
constexpr const char *kHttpSchema = "org.gnome.system.proxy.http";
constexpr const char *kHttpsSchema = "org.gnome.system.proxy.https";

} // namespace

TEST(SystemProxyPosix, TheUsersGnomeSettingsComeBack)
{
    const std::vector<std::pair<std::string, std::vector<GnomeKey>>> cases {
        {"manual corp:3128 with an ignore list",
         {{kHttpSchema, "host", "'corp'"},
          {kHttpSchema, "port", "3128"},
          {kHttpsSchema, "host", "'corp'"},
          {kHttpsSchema, "port", "3128"},
          {kProxySchema, "ignore-hosts", "['corp.example', '10.0.0.0/8', 'it\\'s']"},
          {kProxySchema, "mode", "'manual'"}}},
        {"automatic with a script address",
         {{kProxySchema, "autoconfig-url", "'http://wpad.corp/proxy.pac'"}, {kProxySchema, "mode", "'auto'"}}},
        {"a debugging proxy of the user's on this machine",
         {{kHttpSchema, "host", "'127.0.0.1'"}, {kHttpSchema, "port", "8888"}, {kProxySchema, "mode", "'manual'"}}},
    };
    for (const auto &[name, keys] : cases) {
        for (const bool otherProcess : {false, true}) {
            SCOPED_TRACE(name + (otherProcess ? ", cleared by another process" : ""));
            ProxyHome home;
            for (const GnomeKey &key : keys)
                ProxyHome::set(key.schema, key.key, key.value);
            const std::string users = ProxyHome::everything();
            EXPECT_FALSE(platform::clearOwnSystemProxy()) << "the clear at the app's start takes nothing";
            EXPECT_EQ(ProxyHome::everything(), users);

            platform::setSystemProxy(7890, {"<local>"});
            struct stat record {};
            ASSERT_EQ(stat(platform::savedSystemProxyPath().c_str(), &record), 0);
            EXPECT_EQ(record.st_mode & 0777, 0600u) << "the record is the user's alone";
            // A second set (a new port, or the next run after a crash) keeps the record.
            platform::setSystemProxy(7891, {"<local>"});
            const platform::SystemProxySetting own = platform::readSystemProxy();
            EXPECT_TRUE(own.enabled);
            EXPECT_EQ(own.server, "127.0.0.1:7891");

            if (otherProcess)
                EXPECT_EQ(clearInAnotherProcess(), 0);
            else
                EXPECT_TRUE(platform::clearOwnSystemProxy());
            EXPECT_EQ(ProxyHome::everything(), users);
            EXPECT_FALSE(platform::clearOwnSystemProxy()) << "nothing of ours left";
            EXPECT_EQ(ProxyHome::everything(), users);
        }
    }
}

TEST(SystemProxyPosix, SettingsTheUserChangedMeanwhileStay)
{
    ProxyHome home;
    ProxyHome::set(kProxySchema, "autoconfig-url", "'http://wpad.corp/proxy.pac'");
    ProxyHome::set(kProxySchema, "mode", "'auto'");
    platform::setSystemProxy(7890, {});
    // The user points the proxy elsewhere while ours is on.
    ProxyHome::set(kHttpSchema, "host", "'proxy.corp'");
    ProxyHome::set(kHttpSchema, "port", "8080");
    const std::string users = ProxyHome::everything();

    EXPECT_FALSE(platform::clearOwnSystemProxy());
    EXPECT_EQ(ProxyHome::everything(), users);
    // The stale record went: the next set and clear give back the newer settings.
    platform::setSystemProxy(7890, {});
    EXPECT_TRUE(platform::clearOwnSystemProxy());
    EXPECT_EQ(ProxyHome::everything(), users);
}

#endif
