#pragma once
// Values that the run-time state passes around: the start values of the
// run-time state, the inputs of a core setup and of a configuration build,
// what the tray and the system proxy show, the groups and navigation entries
// on screen, the result of a legacy migration, status messages. None of them
// is stored or sent.

#include "common/fixed_list.h"
#include "enum/enums.h"
#include "models/connection_records.h"
#include "models/core_call_records.h"
#include "models/custom_proxy.h"
#include "models/group_states.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/record.h"
#include "models/resources.h"
#include "models/rule.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QQuickItem;

// An installed application package; nothing creates one on this platform.
struct Package {
    std::string packageName;
    std::string label;

    VELNOR_RECORD(Package, VELNOR_FIELD(packageName), VELNOR_FIELD(label));
};

// ---------------------------------------------------------------- core setup

// The inputs of one core setup for one profile. Without a profile every list
// and map is empty and the profile fields keep their defaults.
struct SetupState {
    std::optional<std::int64_t> profileId;
    std::optional<std::int64_t> profileLastUpdateDate; // milliseconds since the epoch
    ProfileType profileType = ProfileType::file;
    ExtendType extendType = ExtendType::standard;
    std::vector<Rule> rules;             // a custom profile's rules
    std::vector<ProxyGroup> proxyGroups; // a custom profile's groups
    std::vector<Rule> addedRules;        // the rules the user added to a file or URL profile
    std::optional<Script> script;
    ProfileOverrides overrides;
    std::vector<ClashProvider> clashProviders;
    OrderedMap<std::string, std::int64_t> profileProviders;
    std::vector<CustomProxy> appProxies;
    OrderedMap<std::int64_t, std::string> proxyDialers; // custom proxy id -> dialer target name
    std::optional<std::string> matchTarget;

    VELNOR_RECORD(SetupState, VELNOR_FIELD(profileId), VELNOR_FIELD(profileLastUpdateDate),
                  VELNOR_FIELD(profileType), VELNOR_FIELD(extendType), VELNOR_FIELD(rules),
                  VELNOR_FIELD(proxyGroups), VELNOR_FIELD(addedRules), VELNOR_FIELD(script),
                  VELNOR_FIELD(overrides), VELNOR_FIELD(clashProviders), VELNOR_FIELD(profileProviders),
                  VELNOR_FIELD(appProxies), VELNOR_FIELD(proxyDialers), VELNOR_FIELD(matchTarget));
};

// The input of one background configuration build. The worker owns it: it is
// moved in, and the raw configuration becomes the working map.
struct MakeRealProfileState {
    std::string profilesPath;
    std::int64_t profileId = 0;
    Json rawConfig = Json::object();
    PatchClashConfig realPatchConfig;
    ProfileOverrides overrides;
    bool bypassPrivateRoute = false;
    bool keepEmptyDnsOverrides = false; // true unless the profile is a custom one
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups; // a custom profile's groups
    std::vector<Rule> rules;             // a custom profile's rules
    std::vector<Rule> addedRules;
    std::string defaultUA;
    std::vector<std::string> authentication; // "user:password"; never in the text form
    Json injectedProxyProviders = Json::object();
    Json injectedRuleProviders = Json::object();
    std::optional<std::string> matchTarget;
    bool safeMode = false;

    VELNOR_RECORD(MakeRealProfileState, VELNOR_FIELD(profilesPath), VELNOR_FIELD(profileId),
                  VELNOR_FIELD(rawConfig), VELNOR_FIELD(realPatchConfig), VELNOR_FIELD(overrides),
                  VELNOR_FIELD(bypassPrivateRoute), VELNOR_FIELD(keepEmptyDnsOverrides),
                  VELNOR_FIELD(appendSystemDns), VELNOR_FIELD(proxyGroups), VELNOR_FIELD(rules),
                  VELNOR_FIELD(addedRules), VELNOR_FIELD(defaultUA), VELNOR_FIELD(authentication).secret(),
                  VELNOR_FIELD(injectedProxyProviders), VELNOR_FIELD(injectedRuleProviders),
                  VELNOR_FIELD(matchTarget), VELNOR_FIELD(safeMode));
};


// What the system proxy must be.
struct ProxyState {
    bool isStart = false;                // the VPN runs and is not suspended
    bool systemProxy = false;            // the system proxy is wanted
    std::vector<std::string> bassDomain; // the bypass list (the name is spelt so)
    std::int64_t port = 0;               // the mixed port

    VELNOR_RECORD(ProxyState, VELNOR_FIELD(isStart), VELNOR_FIELD(systemProxy), VELNOR_FIELD(bassDomain),
                  VELNOR_FIELD(port));
};

// The two network settings the proxy state depends on.
struct SystemProxySelectorState {
    bool systemProxy = false;
    std::vector<std::string> bypassDomain;

    VELNOR_RECORD(SystemProxySelectorState, VELNOR_FIELD(systemProxy), VELNOR_FIELD(bypassDomain));
};

// An action offered with a status message.
struct MessageActionState {
    std::string label;
    records::RecordFunction<void()> action;

    VELNOR_RECORD(MessageActionState, VELNOR_FIELD(label), VELNOR_FIELD(action));
};

// One status message.
struct CommonMessage {
    std::string id;
    std::string text;
    MessageLevel level = MessageLevel::info;
    std::chrono::microseconds duration = std::chrono::seconds(3);
    std::optional<MessageActionState> actionState;

    VELNOR_RECORD(CommonMessage, VELNOR_FIELD(id), VELNOR_FIELD(text), VELNOR_FIELD(level), VELNOR_FIELD(duration),
                  VELNOR_FIELD(actionState));

    // A message with a fresh version-4 UUID that shows 3 seconds (info,
    // success), 5 (warning) or 6 (error), and at least 6 with an action.
    static CommonMessage make(std::string text, MessageLevel level = MessageLevel::info,
                              std::optional<MessageActionState> actionState = std::nullopt);
};

// ------------------------------------------------ run-time state, tray, groups, navigation, migration

// A bounded history (common/fixed_list.h) as a record field: equal when it is
// the same version of the same list, written as its items.
namespace records {
template <class T>
struct ValueOps<FixedList<T>> {
    static bool equal(const FixedList<T> &a, const FixedList<T> &b) { return a == b; }
    static std::size_t hash(const FixedList<T> &v) { return mixHash(v.hash()); }
    static std::string text(const FixedList<T> &v) { return valueText(*v.list()); }
};
} // namespace records

// A size in layout units.
struct LayoutSize {
    double width = 0;
    double height = 0;

    VELNOR_RECORD(LayoutSize, VELNOR_FIELD(width), VELNOR_FIELD(height));
};

// The style of the system's bars drawn over the app; the desktop has none, so
// only the platform default (no icon brightness asked for) is ever used.
struct SystemUiOverlayStyle {
    std::optional<Brightness> iconBrightness;

    VELNOR_RECORD(SystemUiOverlayStyle, VELNOR_FIELD(iconBrightness));
};

// The start values of the run-time state, built once during start-up; each
// field seeds one state provider.
struct AppState {
    bool isInit = false;
    PageLabel pageLabel = PageLabel::dashboard;
    std::vector<Package> packages;
    std::int64_t sortNum = 0;
    LayoutSize viewSize;
    double sideWidth = 0;
    DelayMap delayMap;
    std::vector<Group> groups;
    Brightness brightness = Brightness::dark; // start-up sets the platform's
    std::optional<std::int64_t> runTime;
    std::vector<ExternalProvider> providers;
    std::optional<std::string> localIp;
    std::int64_t version = 0; // the system's major version (10 on Windows 10 and 11)
    FixedList<Traffic> traffics = FixedList<Traffic>();
    Traffic totalTraffic;
    TunAuthorizationState tunAuthorizationState = TunAuthorizationState::none;
    SystemUiOverlayStyle systemUiOverlayStyle;
    CoreStatus coreStatus = CoreStatus::connecting;

    VELNOR_RECORD(AppState, VELNOR_FIELD(isInit), VELNOR_FIELD(pageLabel), VELNOR_FIELD(packages),
                  VELNOR_FIELD(sortNum), VELNOR_FIELD(viewSize), VELNOR_FIELD(sideWidth), VELNOR_FIELD(delayMap),
                  VELNOR_FIELD(groups), VELNOR_FIELD(brightness), VELNOR_FIELD(runTime), VELNOR_FIELD(providers),
                  VELNOR_FIELD(localIp), VELNOR_FIELD(version), VELNOR_FIELD(traffics), VELNOR_FIELD(totalTraffic),
                  VELNOR_FIELD(tunAuthorizationState), VELNOR_FIELD(systemUiOverlayStyle),
                  VELNOR_FIELD(coreStatus));
};

// What the conversion of legacy settings yields for the settings migration
// and the database restore. The settings map may hold the controller secret
// and proxy credentials, so the text form leaves it out.
struct MigrationData {
    Json configMap = Json::object();
    std::vector<Rule> rules;
    std::vector<Script> scripts;
    std::vector<Profile> profiles;
    std::vector<DisabledRule> disabledRules;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<ClashProvider> clashProviders;
    std::vector<CustomProxy> customProxies;
    std::vector<ProxyDialer> proxyDialers;

    VELNOR_RECORD(MigrationData, VELNOR_FIELD(configMap).secret(), VELNOR_FIELD(rules), VELNOR_FIELD(scripts),
                  VELNOR_FIELD(profiles), VELNOR_FIELD(disabledRules), VELNOR_FIELD(proxyGroups),
                  VELNOR_FIELD(clashProviders), VELNOR_FIELD(customProxies), VELNOR_FIELD(proxyDialers));
};

// What the tray icon and menu show.
struct TrayState {
    Mode mode = Mode::rule;
    std::int64_t port = 0;    // the mixed port
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;     // the VPN runs
    bool suspended = false;   // never set while the VPN is stopped
    std::vector<Group> groups;
    SelectedMap selectedMap;
    bool showTrayTitle = false;
    bool safeMode = false;

    VELNOR_RECORD(TrayState, VELNOR_FIELD(mode), VELNOR_FIELD(port), VELNOR_FIELD(autoLaunch),
                  VELNOR_FIELD(systemProxy), VELNOR_FIELD(tunEnable), VELNOR_FIELD(isStart), VELNOR_FIELD(suspended),
                  VELNOR_FIELD(groups), VELNOR_FIELD(selectedMap), VELNOR_FIELD(showTrayTitle),
                  VELNOR_FIELD(safeMode));
};

// The proxy groups shown for the current mode.
struct GroupsState {
    std::vector<Group> value;

    VELNOR_RECORD(GroupsState, VELNOR_FIELD(value));
};

// One entry of the app's navigation: its glyph (by name, see ui/icons/glyphs.h),
// the page it opens, how to build that page, and the layouts it shows in.
struct NavigationItem {
    std::string glyph;
    PageLabel label = PageLabel::dashboard;
    records::RecordFunction<QQuickItem *()> builder;
    // A route path for the item; none of the app's items has one.
    std::optional<std::string> path;
    std::vector<NavigationItemMode> modes = {NavigationItemMode::mobile, NavigationItemMode::desktop};

    VELNOR_RECORD(NavigationItem, VELNOR_FIELD(glyph), VELNOR_FIELD(label), VELNOR_FIELD(builder), VELNOR_FIELD(path),
                  VELNOR_FIELD(modes));
};

struct NavigationItemsState {
    std::vector<NavigationItem> value;

    VELNOR_RECORD(NavigationItemsState, VELNOR_FIELD(value));
};
