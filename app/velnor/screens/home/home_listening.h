#pragma once
// What the home screens' view models share while they follow the state: a
// subscription kept without its value type, and the signed-out rule of the
// auth state.

#include "providers/state/container.h"
#include "velnor/providers/velnor_auth_notifier.h"

#include <memory>
#include <optional>

template <class S>
std::shared_ptr<void> keepSubscription(state::ProviderSubscription<S> subscription)
{
    return std::make_shared<state::ProviderSubscription<S>>(std::move(subscription));
}

// Signed out: the auth state has loaded, without an error, and holds no user.
inline bool isSignedOut(const state::AsyncValue<std::optional<UserInfo>> &auth)
{
    const auto *user = auth.valueOrNull();
    return !auth.isLoading() && !auth.hasError() && !(user && *user);
}
