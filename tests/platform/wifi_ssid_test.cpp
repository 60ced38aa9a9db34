#include "platform/connectivity.h"
#include "platform/error.h"
#include "platform/wifi_ssid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include <linux/genetlink.h>
#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#endif

using namespace std::chrono_literals;

TEST(WifiSsidPlatform, ReadsNoneOrANameWithoutFailing)
{
    // This machine has no wireless link as a rule; a name, when there is one, is not empty.
    std::optional<std::string> name;
    try {
        name = platform::currentWifiSsid();
    } catch (const platform::Error &error) {
        FAIL() << error.what();
    }
    if (name) {
        EXPECT_FALSE(name->empty());
    }
    const std::vector<platform::ConnectionKind> kinds = platform::currentConnectionKinds();
    EXPECT_EQ(std::set<platform::ConnectionKind>(kinds.begin(), kinds.end()).size(), kinds.size());
}


#ifdef _WIN32
// Each watcher sets its notification up and stops it again.
TEST(WifiSsidPlatform, WatcherStartsAndStops)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(platform::ConnectivityWatcher watcher([] {}));
}

namespace {

// The libraries that this program's import table names, in lower case: the
// ones the system loads before the program runs.
std::vector<std::string> loadTimeLibraries()
{
    const auto *base = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    if (imports.VirtualAddress == 0)
        return names;
    for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        std::string name(reinterpret_cast<const char *>(base + entry->Name));
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

} // namespace

// A Windows without the wireless service has no wlanapi.dll: the program
// (which links the platform layer as the product does) must not need it to
// start, and asking for the Wi-Fi name there gives none.
TEST(WifiSsidPlatform, TheWlanLibraryIsLoadedOnlyWhenAskedFor)
{
    const std::vector<std::string> libraries = loadTimeLibraries();
    ASSERT_NE(std::find(libraries.begin(), libraries.end(), "kernel32.dll"), libraries.end());
    EXPECT_EQ(std::find(libraries.begin(), libraries.end(), "wlanapi.dll"), libraries.end());

    std::optional<std::string> name = "unset";
    EXPECT_NO_THROW(name = platform::wifiSsidThroughLibrary(L"velnor-missing-wlanapi.dll"));
    EXPECT_EQ(name, std::nullopt);
}
#else

namespace {

constexpr std::uint16_t kFamily = 0x1c;

// One nl80211 interface message of a dump, with the attributes given.
std::string interfaceFrame(std::vector<std::pair<std::uint16_t, std::string>> attributes, std::uint16_t type = kFamily)
{
    std::string body(GENL_HDRLEN, '\0');
    body[0] = static_cast<char>(NL80211_CMD_NEW_INTERFACE);
    for (const auto &[kind, payload] : attributes) {
        nlattr header{static_cast<std::uint16_t>(NLA_HDRLEN + payload.size()), kind};
        body.append(reinterpret_cast<const char *>(&header), sizeof header);
        body += payload;
        body.resize(NLA_ALIGN(body.size()), '\0');
    }
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + body.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    std::string frame(reinterpret_cast<const char *>(&header), sizeof header);
    frame.resize(NLMSG_HDRLEN, '\0');
    return frame + body;
}

std::string u32(std::uint32_t value) { return std::string(reinterpret_cast<const char *>(&value), sizeof value); }

std::string doneFrame() { return interfaceFrame({}, NLMSG_DONE); }

std::string errorFrame(int code)
{
    nlmsghdr header{};
    header.nlmsg_type = NLMSG_ERROR;
    std::string body(sizeof(nlmsgerr), '\0');
    std::memcpy(body.data(), &code, sizeof code);
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + body.size());
    std::string frame(reinterpret_cast<const char *>(&header), sizeof header);
    return frame + body;
}

} // namespace

TEST(WifiSsidPlatform, NameFromTheInterfaceDump)
{
    const std::string station = u32(NL80211_IFTYPE_STATION);
    const std::string accessPoint = u32(NL80211_IFTYPE_AP);
    const std::string ifname = std::string("wlan0", 6);
    struct Case {
        const char *name;
        std::string frames;
        std::optional<std::string> expected;
    };
    const std::string office = interfaceFrame({{NL80211_ATTR_IFNAME, ifname}, {NL80211_ATTR_IFTYPE, station},
                                               {NL80211_ATTR_SSID, "office"}});
    const std::vector<Case> cases = {
        {"connected station", office + doneFrame(), "office"},
        {"station without a link", interfaceFrame({{NL80211_ATTR_IFTYPE, station}}) + doneFrame(), std::nullopt},
        {"an access point's own network",
         interfaceFrame({{NL80211_ATTR_IFTYPE, accessPoint}, {NL80211_ATTR_SSID, "hotspot"}}) + doneFrame(), std::nullopt},
        {"the first connected station after an idle one",
         interfaceFrame({{NL80211_ATTR_IFTYPE, station}}) + office +
             interfaceFrame({{NL80211_ATTR_IFTYPE, station}, {NL80211_ATTR_SSID, "second"}}) + doneFrame(),
         "office"},
        {"another family's message", interfaceFrame({{NL80211_ATTR_IFTYPE, station}, {NL80211_ATTR_SSID, "x"}}, 0x1d),
         std::nullopt},
        {"bytes that are not UTF-8", interfaceFrame({{NL80211_ATTR_IFTYPE, station}, {NL80211_ATTR_SSID, "caf\xe9"}}),
         "caf\xef\xbf\xbd"},
        {"a frame cut short", office.substr(0, office.size() - 3), std::nullopt},
        {"an attribute longer than its frame",
         [&] {
             std::string frame = office;
             // The SSID attribute's length field claims more than the frame holds.
             const std::size_t at = frame.rfind("office") - NLA_HDRLEN;
             const std::uint16_t length = 200;
             std::memcpy(frame.data() + at, &length, sizeof length);
             return frame;
         }(),
         std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ssidFromInterfaceDump(c.frames, kFamily), c.expected);
    }
    try {
        platform::ssidFromInterfaceDump(errorFrame(-EPERM), kFamily);
        ADD_FAILURE() << "an error frame fails the read";
    } catch (const platform::Error &error) {
        EXPECT_EQ(error.code(), EPERM);
    }
}

TEST(WifiSsidPlatform, ConnectionKinds)
{
    using K = platform::ConnectionKind;
    struct Case {
        platform::InterfaceFacts facts;
        K expected;
    };
    const std::vector<Case> cases = {
        {{ARPHRD_ETHER, true, false, true, "wlan"}, K::wifi},
        {{ARPHRD_ETHER, false, false, true, ""}, K::ethernet},
        {{ARPHRD_ETHER, false, false, false, "bridge"}, K::other},
        {{ARPHRD_ETHER, false, true, false, ""}, K::vpn}, // tap
        {{ARPHRD_NONE, false, true, false, ""}, K::vpn},  // tun
        {{ARPHRD_NONE, false, false, false, "wireguard"}, K::vpn},
        {{ARPHRD_PPP, false, false, false, ""}, K::vpn},
        {{ARPHRD_NONE, false, false, true, "wwan"}, K::mobile},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::connectionKindOf(c.facts), c.expected) << c.facts.hardwareType << " " << c.facts.deviceType;
}

namespace {

// Runs `work` on a thread of its own in a new network namespace (namespaces
// belong to the thread); the reason when there is none to be had.
std::string inOwnNetworkNamespace(const std::function<void()> &work)
{
    std::string skipped;
    std::thread worker([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = std::string("no network namespace: ") + std::strerror(errno);
            return;
        }
        work();
    });
    worker.join();
    return skipped;
}

// Brings the namespace's loopback up: a link change.
void bringLoopbackUp()
{
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(control, SIOCGIFFLAGS, &request), 0);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ASSERT_EQ(::ioctl(control, SIOCSIFFLAGS, &request), 0);
    ::close(control);
}

} // namespace

// A link change in a network namespace of the test's own: bringing its
// loopback up reaches the watcher.
TEST(WifiSsidPlatform, WatcherSeesALinkChange)
{
    std::atomic<int> calls{0};
    const std::string skipped = inOwnNetworkNamespace([&] {
        EXPECT_TRUE(platform::currentConnectionKinds().empty()) << "only a loopback that is down";
        platform::ConnectivityWatcher watcher([&] { ++calls; });
        bringLoopbackUp();
        for (int i = 0; i < 200 && calls == 0; ++i)
            std::this_thread::sleep_for(10ms);
    });
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_GE(calls.load(), 1);
}

// Watchers started and stopped one after another: none calls without a
// change, and once stopped, a change reaches none of them.
TEST(WifiSsidPlatform, WatcherStartsAndStops)
{
    std::atomic<int> calls{0};
    const std::string skipped = inOwnNetworkNamespace([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_NO_THROW(platform::ConnectivityWatcher watcher([&] { ++calls; }));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(calls.load(), 0) << "no change yet";
        bringLoopbackUp();
        std::this_thread::sleep_for(300ms);
    });
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(calls.load(), 0);
}

#endif
