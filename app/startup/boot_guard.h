#pragma once
// The boot guard: where start-up asks whether this launch needs a recovery,
// and where the launch and the exit report back. It always answers that no
// recovery is needed, and its launch and exit steps do nothing; no launch
// record is read or written. Start-up, the first-frame work and the exit
// clean-up still call it at their fixed points.

#include "models/record.h"
#include "providers/shell_services.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum class BootRecovery { none };

// "BootRecovery.none".
std::string toString(BootRecovery recovery);

struct BootDecision {
    BootRecovery recovery = BootRecovery::none;
    std::int64_t failures = 0;
    std::optional<std::string> profile;
    bool confirmed = false;
    // No exit is ever recorded.
    std::nullptr_t exit = nullptr;

    bool operator==(const BootDecision &) const = default;
    // "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)".
    std::string toString() const;

    // No recovery, no failures, no profile, not confirmed.
    static BootDecision neutral() { return {}; }
};

class BootGuard : public BootGuardService {
public:
    // Always the neutral decision, whatever the current profile (its
    // identifier as text, or none); reads and writes nothing, never fails.
    BootDecision evaluate(const std::optional<std::string> &currentProfileId) const;
    // Both complete at once and do nothing.
    QCoro::Task<void> launchStep();
    QCoro::Task<void> exitStep() override;

private:
    BootDecision _decision = BootDecision::neutral();
    // Whether a launch was recorded: none ever is.
    bool _launchRecorded = false;
};

// The process's boot guard, created on first use (start-up asks it once the
// system and preferences services are up, and registers it then as the shell
// service the exit clean-up reports to).
BootGuard &bootGuard();
