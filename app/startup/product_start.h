#pragma once
// The product's own pieces of the start routine: the preferences store
// installed first, the OS major version (System::init), and the steps of the guarded block
// over the real services (native library, core roots, HTTP policy, the
// download object). The shell adds running the application root and the
// error screen.

#include "common/http/http_overrides.h"
#include "startup/bootstrap.h"
#include "startup/first_frame_work.h"

#include <cstdint>

namespace state {
class ProviderContainer;
}

// What the HTTP policy reads of the app's state, read from the container at
// the moment of each decision.
HttpStateReader httpStateReaderFor(state::ProviderContainer &container);

// The guarded steps over the real services; `bootstrap` builds the container.
StartSteps productStartSteps(Bootstrap &bootstrap);

// The first-frame work over the container's actions and the installed shell
// services (the window shown or hidden through the window service).
FirstFrameSteps productFirstFrameSteps(state::ProviderContainer &container);

// The damaged-preferences question over the preferences facade, the dialogs
// service and the exit sequence (which ends the process).
FailedPreferenceSteps productFailedPreferenceSteps(state::ProviderContainer &container);

// One pass of the auto-update: the profiles, then the resources.
QCoro::Task<void> autoUpdatePass(state::ProviderContainer &container);
