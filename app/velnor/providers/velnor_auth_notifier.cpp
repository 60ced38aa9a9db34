/*
 * Ties the stored sign-in data to the user held in the state. Signing in and registering both wait
 * for _ensureApi, send the credentials and hand the reply to _signedIn, which stores it and loads
 * the user. Reloading and signing out write the state through _setUser, while the build returns
 * its value. The public operations hold the notifier with keepAlive, because it must outlive their
 * suspensions.
 */
#include "velnor/providers/velnor_auth_notifier.h"

#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"

#include <exception>

state::AsyncBuild<std::optional<UserInfo>> VelnorAuthNotifier::build()
{
    return _build(ref().container());
}

QCoro::Task<std::optional<UserInfo>> VelnorAuthNotifier::_build(state::ProviderContainer &container)
{
    VelnorConfig &config = *container.read(velnorConfigProvider);
    VelnorApi &api = *container.read(velnorApiProvider);
    co_await config.init();
    if (!config.authData() || config.authData()->authData.empty())
        co_return std::nullopt;
    co_await _ensureApi(container);
    // Only VelnorAuthException is caught, so another failure ends the build with an error and
    // leaves the stored data alone. The clearing stands after the block because co_await is not
    // allowed inside a catch handler.
    try {
        auto request = api.getUserInfo();
        co_return co_await std::move(request);
    } catch (const VelnorAuthException &) {
    }
    // The backend no longer knows the stored sign-in.
    co_await config.clearAuthData();
    co_return std::nullopt;
}

void VelnorAuthNotifier::_setUser(std::optional<UserInfo> user)
{
    setState(state::AsyncValue<std::optional<UserInfo>>::data(std::move(user)));
}

QCoro::Task<void> VelnorAuthNotifier::login(QString email, QString password)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    co_await _ensureApi(container);
    // The password is moved, but the email is not: _signedIn still needs it once the reply has
    // arrived.
    auto request = container.read(velnorApiProvider)->login(email, std::move(password));
    AuthData data = co_await std::move(request);
    co_await _signedIn(std::move(data), std::move(email));
}

QCoro::Task<void> VelnorAuthNotifier::registerAccount(QString email, QString emailCode, QString inviteCode,
                                                      QString password)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    co_await _ensureApi(container);
    auto request = container.read(velnorApiProvider)
                       ->registerAccount(email, std::move(emailCode), std::move(inviteCode), std::move(password));
    AuthData data = co_await std::move(request);
    co_await _signedIn(std::move(data), std::move(email));
}

QCoro::Task<void> VelnorAuthNotifier::_signedIn(AuthData data, QString email)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    VelnorConfig &config = *container.read(velnorConfigProvider);
    // The user request below is given no credentials, so the data is saved before it is made.
    co_await config.saveAuthData(std::move(data), std::move(email));
    // Any failure undoes the sign-in, not only a refused one. The exception is kept here, since
    // the clearing has to be awaited outside the handler, and is thrown again afterwards.
    std::exception_ptr failure;
    try {
        UserInfo user = co_await container.read(velnorApiProvider)->getUserInfo();
        _setUser(std::move(user));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await config.clearAuthData();
    std::rethrow_exception(failure);
}

QCoro::Task<void> VelnorAuthNotifier::refreshUser()
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    // Without a stored sign-in there is nothing to ask the backend: the state becomes none and no
    // request is made.
    if (!container.read(velnorConfigProvider)->isLoggedIn()) {
        _setUser(std::nullopt);
        co_return;
    }
    std::exception_ptr refused;
    try {
        UserInfo user = co_await container.read(velnorApiProvider)->getUserInfo();
        _setUser(std::move(user));
        co_return;
    } catch (const VelnorAuthException &) {
        refused = std::current_exception();
    }
    // Other exceptions pass through above and change neither the state nor the stored data. Here
    // the sign-out finishes before the caller sees the refusal.
    co_await logout(true);
    std::rethrow_exception(refused);
}

QCoro::Task<void> VelnorAuthNotifier::logout(bool keepProfile)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    co_await container.read(velnorConfigProvider)->clearAuthData();
    // Set before the profile is removed, so a failing removal still leaves the state signed out.
    _setUser(std::nullopt);
    if (!keepProfile) {
        auto remove = container.notifier(velnorSubscribeProvider)->removeProfile();
        co_await std::move(remove);
    }
}

const state::AsyncNotifierProvider<VelnorAuthNotifier> velnorAuthProvider(
    "velnorAuthProvider", state::Lifetime::keepAlive);
