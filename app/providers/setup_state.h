#pragma once
// What a settings change asks of the core: a profile application (the setup
// state of the profile and the setup half of the user's core patch) or one
// live update call (the update parameters). The two halves of the patch are
// disjoint, so a change of a live setting (a port, the mode, the log level)
// leaves the setup patch equal and costs one update call, while a change of
// a setup setting (DNS, the TUN override) leaves the update parameters equal.
// Also the profile lookups they rest on.

#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/record.h"
#include "models/setup_records.h"
#include "models/state_records.h"
#include "providers/state/providers.h"

#include <cstdint>
#include <optional>
#include <string>

// The current profile (changes only when that profile changes by value).
extern const state::Provider<std::optional<Profile>> currentProfileProvider;
// The profile of an id (changes only when that profile changes by value).
extern const state::ProviderFamily<std::optional<Profile>, std::optional<std::int64_t>> profileProvider;
// Label to profile id of every profile that is not a custom one, in list
// order (a later profile with the same label wins); a blank label counts as
// the profile's default label. Custom profiles use these as proxy providers.
extern const state::Provider<OrderedMap<std::string, std::int64_t>> profileProvidersProvider;

// Everything a profile build reads from the profile and the database, per
// profile id. A database error fails the value.
extern const state::AsyncProviderFamily<SetupState, std::optional<std::int64_t>> setupStateProvider;

// The part of the user's settings that only a profile application brings
// into effect.
struct SetupPatch {
    bool appendSystemDns = false;
    bool bypassPrivateRoute = false;
    // The patch with every live field at its fixed default.
    PatchClashConfig patchConfig;

    VELNOR_RECORD(SetupPatch, VELNOR_FIELD(appendSystemDns), VELNOR_FIELD(bypassPrivateRoute),
                  VELNOR_FIELD(patchConfig));
};
extern const state::Provider<SetupPatch> setupPatchProvider;

// The live settings the running core takes in one update call.
extern const state::Provider<UpdateParams> updateParamsProvider;

// The overrides a profile build of a profile of `type` takes from the patch:
// a custom profile's own overrides with the app's TUN override laid under
// them; for every other profile the patch's DNS (with its keys cut down to
// the ones a profile may override), default NTP and sniffer settings and the
// app's TUN override.
ProfileOverrides setupOverrides(ProfileType type, const ProfileOverrides &profileOverrides,
                                const PatchClashConfig &patch);
