#pragma once
// A provider subscription held type-erased, so that one list keeps the
// subscriptions of different value types for the owner's life.

#include "providers/state/container.h"

#include <memory>

template <class S>
std::shared_ptr<void> keptSubscription(state::ProviderSubscription<S> subscription)
{
    return std::make_shared<state::ProviderSubscription<S>>(std::move(subscription));
}
