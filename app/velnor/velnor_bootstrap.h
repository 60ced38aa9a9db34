#pragma once
// The start of the account part, called once by the app shell after the
// first frame and not awaited there: it loads the stored session, starts the
// remote configuration and the address race, and then either starts the
// sign-in state and the subscription sync (somebody is signed in) or shows
// the account page (nobody is). When the stored session cannot be loaded it
// logs that and starts nothing else.

#include "providers/state/container.h"

#include <qcoro/qcorotask.h>

QCoro::Task<void> initVelnor(state::ProviderContainer &container);
