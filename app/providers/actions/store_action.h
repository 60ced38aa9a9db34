#pragma once
// The debounced save of the settings record.

#include "providers/actions/action.h"

#include <chrono>

class StoreAction : public ActionNotifier {
public:
    static constexpr std::chrono::milliseconds saveDelay{600};
    // Saves the current settings record to the preferences file 600 ms after
    // the last call (the window geometry is not captured on this path).
    void savePreferencesDebounce();
};

extern const ActionProvider<StoreAction> storeActionProvider;
