#pragma once
// The one way from the state to the core.

#include "core/core_controller.h"
#include "providers/state/providers.h"

// The app's CoreController, made on first use; kept for the whole run.
extern const state::Provider<CoreController *> coreHandlerProvider;
