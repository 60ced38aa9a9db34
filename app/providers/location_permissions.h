#pragma once
// The last known state of the location permission that reading the Wi-Fi
// network's name needs (for suspending the VPN on excluded networks). A
// refresh asks the Wi-Fi name plug-in; while excluded networks exist and the
// permission is merely denied, the user is asked once, until the excluded
// list is seen empty again. A permanently denied state gives way only to
// granted. Safe mode asks nothing.

#include "providers/shell_services.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <optional>

class LocationPermissions : public state::Notifier<WifiSsidPermission> {
public:
    WifiSsidPermission build() override { return WifiSsidPermission::denied; }

    // Callers do not wait for it.
    QCoro::Task<void> refresh();
    // None when a request is already running.
    QCoro::Task<std::optional<WifiSsidPermission>> request();

    bool autoRequested() const { return _autoRequested; }

private:
    bool _requesting = false;
    bool _autoRequested = false;
};

extern const state::NotifierProvider<LocationPermissions> locationPermissionsProvider;
