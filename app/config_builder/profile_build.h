#pragma once
// The entry of the configuration builder: one profile and the user's settings
// become the core's configuration text, its digest and its counts, either as
// a complete configuration or as an overlay on the profile file that the core
// reads itself.
//
// The builder reaches core control, the native script evaluation and the
// application state only through ProfileBuildContext, so it can be driven by
// the real ones or by scripted stand-ins.

#include "common/json/json.h"
#include "config_builder/app_proxies.h"
#include "config_builder/make_real_profile.h"
#include "models/custom_proxy.h"
#include "models/network_props.h"
#include "models/resources.h"
#include "models/setup_records.h"
#include "models/state_records.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Provider definitions that the app resolves for a build, keyed by name.
struct InjectedProviders {
    Json proxies = Json::object();
    Json rules = Json::object();
};

struct ProfileBuildResult {
    std::optional<SetupBase> base;
    ConfigCounts counts;
    std::string md5;
    std::string yaml;
};

struct ProfileBuildContext {
    // Core control: the profile's configuration (rules under "rules") and the
    // core's profile base with the path of the profile file.
    std::function<QCoro::Task<Json>(std::int64_t profileId)> getConfig;
    std::function<QCoro::Task<std::pair<ProfileBase, QString>>(std::int64_t profileId)> getProfileBase;
    // The text of a profile script, none when its file is missing.
    std::function<QCoro::Task<std::optional<std::string>>(Script script)> scriptContent;
    // The proxy and rule providers to inject, from the state and the build's groups and rules.
    std::function<QCoro::Task<InjectedProviders>(SetupState state, std::vector<ProxyGroup> groups,
                                                 std::vector<Rule> rules)>
        resolveInjectedProviders;
    std::function<QCoro::Task<QString>()> profilesPath;
    std::function<NetworkProps()> networkSettings;
    std::function<bool()> safeMode;
    std::function<TunAuthorizationState()> tunAuthorization;
    std::string userAgent;
};

class ProfileBuilder {
public:
    explicit ProfileBuilder(ProfileBuildContext context) : _context(std::move(context)) {}

    // The patch that is to take effect: in safe mode TUN off and the
    // controller closed; otherwise TUN only when authorized and the controller
    // only with a secret.
    PatchClashConfig effectivePatchConfig(const PatchClashConfig &patch) const;

    // Builds the profile of `state` with the effective patch. Errors of the
    // core calls, the script and the assembly reach the caller unchanged.
    QCoro::Task<ProfileBuildResult> getProfile(PatchClashConfig patch, SetupState state);

private:
    ProfileBuildContext _context;
};

// How deeply a script's configuration may nest maps and lists. Real
// configurations stay under ten levels; the limit keeps every later step that
// recurses per level (copies, comparisons, JSON text) well inside a 1 MiB
// worker stack.
inline constexpr std::size_t scriptOutputDepthLimit = maxJsonDepth;

// The configuration in a script's returned JSON text. Throws MessageException
// when it is not a map, nests deeper than scriptOutputDepthLimit or holds a
// number beyond the double range, and the JSON reader's error when it is not
// JSON.
Json configFromScriptOutput(std::string_view text);

// Runs a profile script over a configuration through the installed script
// evaluator. The result is untrusted data like any profile: it must be a map,
// and it goes through the same assembly (provider confinement included).
// Throws MessageException when the evaluation fails or gives no map.
QCoro::Task<Json> handleEvaluate(std::string script, Json config);

// The groups as the dialer-loop test sees them.
std::vector<DialerGroup> dialerGroupsOf(const std::vector<ProxyGroup> &groups);
