#pragma once
// The sweep of stale updating keys: while any key is held, every 30 seconds
// each key of core scope ages by 30 seconds; one that reaches 180 seconds is
// logged ("discard stale updating state: <keys>") and dropped. Keys of local
// scope never age.

#include "providers/actions/action.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

class UpdatingAction : public ActionNotifier {
public:
    static constexpr std::chrono::milliseconds sweepInterval{30'000};
    static constexpr std::chrono::milliseconds staleAge{180'000};

    std::monostate build() override;

private:
    void _onKeys();
    void _armSweep();
    void _cancelSweep();
    void _sweep();

    std::unique_ptr<ClockTimer> _sweepTimer;
    std::unordered_map<std::string, std::chrono::milliseconds> _ages;
};

extern const ActionProvider<UpdatingAction> updatingActionProvider;
