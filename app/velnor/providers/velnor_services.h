#pragma once
// The account part's two process-wide objects as seen from the state: the
// session store and the backend client. The app uses velnorConfig() and
// velnorApi(); a test puts its own in their place with overrideWithValue.

#include "providers/state/providers.h"

class VelnorConfig;
class VelnorApi;

extern const state::Provider<VelnorConfig *> velnorConfigProvider;
extern const state::Provider<VelnorApi *> velnorApiProvider;
