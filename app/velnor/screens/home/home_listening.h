#pragma once
// What the home screens' view models share while they follow the state: the
// signed-out rule of the auth state.

#include "providers/state/container.h"
#include "velnor/providers/velnor_auth_notifier.h"

#include <optional>

// Signed out: the auth state has loaded, without an error, and holds no user.
inline bool isSignedOut(const state::AsyncValue<std::optional<UserInfo>> &auth)
{
    const auto *user = auth.valueOrNull();
    return !auth.isLoading() && !auth.hasError() && !(user && *user);
}
