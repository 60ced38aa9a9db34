#pragma once
// The one call that switches the VPN on or off for the screens and the tray,
// and the traffic poll that the run-time ticker drives (never two at once).

#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <functional>

class CommonAction : public ActionNotifier {
public:
    // Switches to the opposite of the running state; failures become notices.
    void toggleRunning();
    std::function<void()> toggleRunningCallback();
    // Reads the rate and the totals together; never fails, and returns at
    // once while a poll is in flight.
    QCoro::Task<void> updateTraffic();

    bool trafficPolling() const { return _trafficPolling; }

private:
    bool _trafficPolling = false;
};

extern const ActionProvider<CommonAction> commonActionProvider;
