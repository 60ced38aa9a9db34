/*
 * Derives what the core is given from the profiles, the user's settings and the database: the
 * setup state and patch of a profile application, and the parameters of a live update. Where a
 * provider needs only part of a setting, a selector narrows the watch to that part.
 * setupStateProvider does its watching first, synchronously, then hands the partly filled
 * SetupState to readSetupState, which adds the database rows that the profile's kind calls for.
 */
#include "providers/setup_state.h"

#include "config_builder/live_patch.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"
#include "models/override_keys.h"
#include "providers/config.h"
#include "providers/database_providers.h"

#include <qcoro/qcorofuture.h>

// The lookup runs inside the selector, so what is watched is the one profile found and not the
// list; a change of the current id builds the value again.
const state::Provider<std::optional<Profile>> currentProfileProvider(
    "currentProfileProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const std::optional<std::int64_t> id = ref.watch(currentProfileIdProvider);
        return ref.watch(profilesProvider,
                         [id](const std::vector<Profile> &profiles) { return ProfilesExt::getProfile(profiles, id); });
    });

const state::ProviderFamily<std::optional<Profile>, std::optional<std::int64_t>> profileProvider(
    "profileProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const std::optional<std::int64_t> &id) {
        return ref.watch(profilesProvider,
                         [id](const std::vector<Profile> &profiles) { return ProfilesExt::getProfile(profiles, id); });
    });

namespace {

// A repeated label overwrites the earlier id: profiles 1 and 4 both labelled "Work" leave "Work"
// with 4.
OrderedMap<std::string, std::int64_t> providersOf(const std::vector<Profile> &profiles)
{
    OrderedMap<std::string, std::int64_t> providers;
    for (const Profile &profile : profiles) {
        if (profile.type == ProfileType::custom)
            continue;
        // The trimmed label, or the trimmed default label when it is blank.
        providers.set(ProfileExtension::realLabel(profile), profile.id);
    }
    return providers;
}

// Reads the rows of the profile's kind into the state, all in one visit of
// the database thread.
QCoro::Task<SetupState> readSetupState(Database *database, SetupState setupState, std::optional<std::int64_t> scriptId)
{
    // Named: GCC 12 mishandles temporaries inside a co_await expression.
    auto read = [database, setupState = std::move(setupState), scriptId](SqliteConnection &connection) mutable {
        const std::int64_t id = *setupState.profileId;
        // At most one branch runs, so the fields of the other kinds stay as they came in; a script
        // profile without a script id reads nothing.
        if (setupState.profileType == ProfileType::custom) {
            setupState.rules = database->rulesDao().queryProfileRules(id).runOn(connection);
            setupState.proxyGroups = database->proxyGroupsDao().query(id).runOn(connection);
            setupState.clashProviders = database->clashProvidersDao().query().runOn(connection);
            setupState.appProxies = database->customProxiesDao().query().runOn(connection);
            for (const ProxyDialer &dialer : database->proxyDialersDao().query(id).runOn(connection))
                setupState.proxyDialers.set(dialer.proxyId, dialer.target);
        } else if (setupState.extendType == ExtendType::standard) {
            setupState.addedRules = database->rulesDao().queryAddedRules(id).runOn(connection);
        } else if (setupState.extendType == ExtendType::script && scriptId) {
            // A script id without a row leaves script unset instead of failing the read.
            const auto scripts = database->scriptsDao().get(*scriptId).runOn(connection);
            if (!scripts.empty())
                setupState.script = scripts.front();
        }
        // setupState is a capture, not a local, so a plain return would copy it; after the move
        // this function must not run again.
        return std::move(setupState);
    };
    auto reading = database->run(std::move(read));
    co_return co_await std::move(reading);
}

} // namespace

const state::Provider<OrderedMap<std::string, std::int64_t>> profileProvidersProvider(
    "profileProvidersProvider", state::Lifetime::autoDispose,
    [](state::Ref &ref) { return ref.watch(profilesProvider, &providersOf); });

ProfileOverrides setupOverrides(ProfileType type, const ProfileOverrides &profileOverrides,
                                const PatchClashConfig &patch)
{
    if (type == ProfileType::custom)
        return ProfileOverridesExt::overAppTun(profileOverrides, patch.tunOverride, patch.tunOverrideKeys);
    // The profile's own overrides are not used from here on; fields not set below keep the
    // defaults of ProfileOverrides.
    ProfileOverrides overrides;
    // The DNS values are copied whole and only the keys are filtered: with patch keys A and B and
    // just A in appDnsOverrideKeys(), A alone is added.
    overrides.dns = patch.dns;
    // Of the patch's DNS keys, only the app's own DNS settings take effect.
    for (const DnsOverrideKey key : patch.dnsOverrideKeys)
        if (appDnsOverrideKeys().contains(key))
            overrides.dnsOverrideKeys.add(key);
    overrides.tun = patch.tunOverride;
    overrides.tunOverrideKeys = patch.tunOverrideKeys;
    return overrides;
}

const state::AsyncProviderFamily<SetupState, std::optional<std::int64_t>> setupStateProvider(
    "setupStateProvider", state::Lifetime::autoDispose,
    [](state::Ref ref, const std::optional<std::int64_t> &id) -> state::AsyncBuild<SetupState> {
        const std::optional<Profile> profile = ref.watch(profileProvider(id));
        SetupState setupState;
        setupState.profileId = id;
        // An id without a profile is not an error: the kind stays at its default and
        // readSetupState still runs for that id.
        if (profile) {
            setupState.profileType = profile->type;
            setupState.extendType = profile->extendType;
            if (profile->lastUpdateDate)
                setupState.profileLastUpdateDate = profile->lastUpdateDate->millisecondsSinceEpoch();
        }
        // Copied because the selector below captures them by value and setupState is moved away
        // later.
        const ProfileType type = setupState.profileType;
        const ProfileOverrides own = profile ? profile->overrides : ProfileOverrides();
        setupState.overrides = ref.watch(patchClashConfigProvider, [type, own](const PatchClashConfig &patch) {
            return setupOverrides(type, own, patch);
        });
        auto profileProviders = ref.watch(profileProvidersProvider);
        // Without an id there are no rows to read, and readSetupState would dereference an empty
        // optional.
        if (!id)
            return setupState;
        if (type == ProfileType::custom)
            setupState.profileProviders = std::move(profileProviders);
        else if (setupState.extendType == ExtendType::standard && profile)
            setupState.matchTarget = profile->matchTarget;
        // The database is read, not watched, so changed rows alone do not build this value again;
        // what is watched above does.
        return readSetupState(ref.read(databaseProvider), std::move(setupState),
                              profile ? profile->scriptId : std::nullopt);
    });

const state::Provider<SetupPatch> setupPatchProvider("setupPatchProvider", state::Lifetime::autoDispose,
                                                     [](state::Ref &ref) {
                                                         SetupPatch patch;
                                                         patch.patchConfig = ref.watch(
                                                             patchClashConfigProvider, &PatchClashConfigExt::setupOnly);
                                                         // Two narrow watches on the same settings, so a
                                                         // change of another network setting does not rebuild
                                                         // the patch.
                                                         patch.appendSystemDns = ref.watch(
                                                             networkSettingProvider,
                                                             [](const NetworkProps &n) { return n.appendSystemDns; });
                                                         patch.bypassPrivateRoute = ref.watch(
                                                             networkSettingProvider,
                                                             [](const NetworkProps &n) { return n.bypassPrivateRoute; });
                                                         return patch;
                                                     });

const state::Provider<UpdateParams> updateParamsProvider(
    "updateParamsProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const AuthenticationProps authentication =
            ref.watch(networkSettingProvider, [](const NetworkProps &n) { return n.authentication; });
        const bool checkCertificate =
            ref.watch(appSettingProvider, [](const AppSettingProps &a) { return a.checkCertificate; });
        // The selector captures both values above, so a change of either rebuilds with a fresh
        // selector over the patch.
        return ref.watch(patchClashConfigProvider, [authentication, checkCertificate](const PatchClashConfig &patch) {
            // The last argument is the opposite of the setting: checkCertificate true passes
            // false.
            return PatchClashConfigExt::toUpdateParams(patch, AuthenticationPropsExt::credentials(authentication),
                                                       !checkCertificate);
        });
    });
