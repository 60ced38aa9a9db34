#pragma once
// The user's core patch split into live settings (sent to the running core in
// one update call) and settings that only a full profile build applies; the
// controller secret rule; the VPN interface's routes; the app-wide TUN
// override laid under a profile's own.

#include "models/patch_clash_config.h"
#include "models/profile_overrides.h"
#include "models/setup_records.h"
#include "models/tun.h"

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

// The private address ranges kept out of the TUN routes when the user asks
// for it, IPv4 first.
const std::vector<std::string> &privateAddressRanges();

namespace PatchClashConfigExt {
// The live settings for the running core's update call.
UpdateParams toUpdateParams(const PatchClashConfig &patch, std::vector<std::string> authentication,
                            bool skipCertVerify);
// The patch with every field that the live update carries reset to its
// default: what only a full build applies.
PatchClashConfig setupOnly(const PatchClashConfig &patch);
// A closed controller has no secret; an open one without a secret gets a new
// random 32-character secret. Anything else comes back unchanged.
PatchClashConfig ensureControllerSecret(const PatchClashConfig &patch);
} // namespace PatchClashConfigExt

namespace TunExt {
// The TUN's excluded routes, then the private ranges when `bypassPrivateRoute`.
std::vector<std::string> excludedRoutes(const Tun &tun, bool bypassPrivateRoute);
// The route addresses minus the excluded ranges (CIDR texts), computed on a
// background worker; empty when there are neither routes nor exclusions.
QCoro::Task<std::vector<std::string>> vpnRouteAddress(Tun tun, bool bypassPrivateRoute);
} // namespace TunExt

namespace ProfileOverridesExt {
// The profile's overrides with the app-wide TUN override under its own: the
// profile's chosen TUN keys win, and the chosen keys become the app's
// followed by the profile's.
ProfileOverrides overAppTun(const ProfileOverrides &overrides, const ProfileTun &appTun,
                            const OrderedSet<TunOverrideKey> &appTunKeys);
} // namespace ProfileOverridesExt
