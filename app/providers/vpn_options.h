#pragma once
// The options the VPN side of the core listens with, kept ready for every
// start: the routes the TUN interface captures (the route addresses less the
// excluded and, when asked, the private ranges, subtracted on a background
// worker once per change of those inputs) and the whole options record.

#include "models/setup_records.h"
#include "providers/state/providers.h"

#include <string>
#include <vector>

// The TUN routes as CIDR texts; empty when neither routes nor exclusions are
// given (the core then picks its own). Recomputed only when the route lists
// or the private-route bypass change, not when the TUN is switched or resized.
extern const state::AsyncProvider<std::vector<std::string>> vpnRouteAddressProvider;

// The options the listeners start with. In safe mode the VPN and its system
// proxy are off; proxy authentication turns the VPN's system proxy off.
extern const state::AsyncProvider<VpnOptions> vpnOptionsProvider;
