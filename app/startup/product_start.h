#pragma once
// The product's own pieces of the start routine: the preferences store
// installed first, the OS build number, and the steps of the guarded block
// over the real services (native library, core roots, HTTP policy, the
// download object). The shell adds running the application root and the
// error screen.

#include "common/http/http_overrides.h"
#include "startup/bootstrap.h"

#include <cstdint>

namespace state {
class ProviderContainer;
}

// What the HTTP policy reads of the app's state, read from the container at
// the moment of each decision.
HttpStateReader httpStateReaderFor(state::ProviderContainer &container);

// The OS build number (Windows: the build of "10.0.<build>"; elsewhere the
// kernel's major version).
std::int64_t osBuildNumber();

// The guarded steps over the real services; `bootstrap` builds the container.
StartSteps productStartSteps(Bootstrap &bootstrap);
