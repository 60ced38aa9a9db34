/*
 * Keeps the subscription of the signed-in user in the state and a managed profile pointed at its
 * address. A build waits for the user, loads the subscription and starts an unforced sync in the
 * background. syncSubscription() loads and then waits for a forced sync, while refreshInfo() loads
 * without touching the profile. Every sync passes through _syncProfile, which queues _syncNow.
 */
#include "velnor/providers/velnor_subscribe_notifier.h"

#include "common/print.h"
#include "common/scheduling/serial_task_scheduler.h"
#include "providers/actions/profiles_action.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_services.h"

#include <QUrl>

#include <memory>

namespace {

using SubscribeValue = state::AsyncValue<std::optional<SubscribeInfo>>;
using AuthValue = state::AsyncValue<std::optional<UserInfo>>;

// The syncs of one container, one after another: the second looks for the
// managed profile only after the first has stored it.
const state::Provider<std::shared_ptr<SerialTaskScheduler>>
    velnorSyncQueueProvider("velnorSyncQueueProvider", state::Lifetime::keepAlive,
                            [](state::Ref &) { return std::make_shared<SerialTaskScheduler>(); });

} // namespace

state::AsyncBuild<std::optional<SubscribeInfo>> VelnorSubscribeNotifier::build()
{
    state::Ref ref = this->ref();
    // Another user, or none, after a sign-in or sign-out: build again. A new
    // load of the sign-in state does so through watchFuture.
    ref.listen(velnorAuthProvider, [ref](const AuthValue *previous, const AuthValue &next) {
        // Only a change from one settled value to another counts here, such as a user replaced by
        // none on sign-out. Steps into or out of loading are left to watchFuture, so they do not
        // trigger a second build.
        if (!previous || previous->isLoading() || next.isLoading())
            return;
        if (AuthValue::valuesDiffer(*previous, next))
            ref.invalidateSelf();
    });
    return _build(keepAlive(this), ref);
}

QCoro::Task<std::optional<SubscribeInfo>> VelnorSubscribeNotifier::_build(std::shared_ptr<VelnorSubscribeNotifier> self,
                                                                         state::Ref ref)
{
    auto watched = ref.watchFuture(velnorAuthProvider);
    const std::optional<UserInfo> user = co_await std::move(watched);
    if (!user)
        co_return std::nullopt;
    auto load = self->_load();
    SubscribeInfo info = co_await std::move(load);
    // The state may have been built again or disposed during the request; an outdated run must not
    // start a sync.
    if (!ref.mounted())
        co_return info;
    // In the background; a failure shows nowhere, the next build or sync tries again.
    [](QCoro::Task<void> sync) -> QCoro::Task<void> {
        // The task is a parameter, not a capture, because parameters live in the coroutine's frame
        // while the temporary lambda is gone after this statement.
        try {
            co_await std::move(sync);
        } catch (...) {
            commonPrint.log("Subscription sync failed: " + compactError(std::current_exception()));
        }
    }(self->_syncProfile(info, false));
    co_return info;
}

QCoro::Task<SubscribeInfo> VelnorSubscribeNotifier::_load()
{
    auto request = ref().container().read(velnorApiProvider)->getSubscribe();
    co_return co_await std::move(request);
}

QCoro::Task<void> VelnorSubscribeNotifier::syncSubscription()
{
    auto self = keepAlive(this);
    if (!ref().container().read(velnorConfigProvider)->isLoggedIn())
        co_return;
    auto load = _load();
    SubscribeInfo info = co_await std::move(load);
    // The new data is published before the sync, so it stays visible when the sync fails; that
    // failure goes to the caller.
    setState(SubscribeValue::data(info));
    auto sync = _syncProfile(std::move(info), true);
    co_await std::move(sync);
}

QCoro::Task<void> VelnorSubscribeNotifier::refreshInfo()
{
    auto self = keepAlive(this);
    if (!ref().container().read(velnorConfigProvider)->isLoggedIn())
        co_return;
    try {
        auto load = _load();
        SubscribeInfo info = co_await std::move(load);
        setState(SubscribeValue::data(std::move(info)));
    } catch (...) {
        // A failed load ends up in the state, not with the caller. The notifier may have been
        // disposed during the load, hence the check before the state is touched.
        if (mounted())
            setState(state().toError(std::current_exception()));
    }
}

QCoro::Task<void> VelnorSubscribeNotifier::removeProfile()
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    const std::optional<Profile> managed = _managedProfile();
    // The state is emptied before the deletion, so no subscription is shown even if deleting the
    // profile fails.
    setState(SubscribeValue::data(std::nullopt));
    if (managed) {
        auto remove = container.notifier(profilesActionProvider)->deleteProfile(managed->id);
        co_await std::move(remove);
    }
}

std::optional<Profile> VelnorSubscribeNotifier::_managedProfile(const std::string &token) const
{
    // The first match in list order wins, by label or by a URL that contains the token. An empty
    // token has to be excluded, since find() would report it in every URL and any profile would
    // match.
    for (const Profile &profile : ref().container().read(profilesProvider))
        if (profile.label == managedLabel || (!token.empty() && profile.url.find(token) != std::string::npos))
            return profile;
    return std::nullopt;
}

// Adds flag=meta to the query, ahead of any fragment: "/s?token=a%2Bb#x" becomes
// "/s?token=a%2Bb&flag=meta#x", and both "/s" and "/s?" become "/s?flag=meta".
QString VelnorSubscribeNotifier::_profileUrl(const QString &address)
{
    // Works on the text as written: parsing and writing the query again would
    // change how a value is encoded ("+" against "%2B" in a token).
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    QString head = hash < 0 ? address : address.left(hash);
    const QString fragment = hash < 0 ? QString() : address.mid(hash);
    const qsizetype question = head.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        const QString query = head.mid(question + 1);
        for (const QString &item : query.split(QLatin1Char('&'))) {
            const QString name = item.section(QLatin1Char('='), 0, 0);
            // The name is decoded only for this comparison, so "fl%61g=1" counts as a flag too. An
            // address that already has one is returned unchanged, whatever its value.
            if (QUrl::fromPercentEncoding(name.toUtf8()) == QLatin1String("flag"))
                return address;
        }
        if (!query.isEmpty() && !query.endsWith(QLatin1Char('&')))
            head += QLatin1Char('&');
    } else {
        head += QLatin1Char('?');
    }
    return head + QStringLiteral("flag=meta") + fragment;
}

QCoro::Task<void> VelnorSubscribeNotifier::_syncProfile(SubscribeInfo info, bool force)
{
    auto self = keepAlive(this);
    auto queue = ref().container().read(velnorSyncQueueProvider);
    // The closure owns the notifier and its own copy of the data, so both last until the queue
    // gets to it.
    std::function<QCoro::Task<void>()> sync = [self, info = std::move(info), force]() {
        return self->_syncNow(info, force);
    };
    co_await queue->run<void>(std::move(sync));
}

QCoro::Task<void> VelnorSubscribeNotifier::_syncNow(SubscribeInfo info, bool force)
{
    auto self = keepAlive(this);
    // Without an address or a positive plan id nothing is downloaded, and an existing managed
    // profile stays as it is.
    if (info.subscribeUrl.empty() || !info.planId || *info.planId <= 0)
        co_return;
    state::ProviderContainer &container = ref().container();
    const std::string url = _profileUrl(QString::fromStdString(info.subscribeUrl)).toStdString();
    auto action = container.notifier(profilesActionProvider);
    // A profile whose URL contains the token is adopted as the managed one, so the same
    // subscription is not added twice.
    const std::optional<Profile> managed = _managedProfile(info.token);
    if (!managed) {
        auto download = action->_download(Profile::normal(std::string(managedLabel), url));
        Profile profile = co_await std::move(download);
        // The id is read before the profile is moved away, and the profile is stored before it is
        // selected, so the selection names a stored profile.
        const std::int64_t id = profile.id;
        action->putProfile(std::move(profile));
        container.notifier(currentProfileIdProvider)->setState(id);
        co_return;
    }
    // Runs for unforced syncs as well: if another profile was selected, the managed one becomes
    // current again.
    if (container.read(currentProfileIdProvider) != managed->id)
        container.notifier(currentProfileIdProvider)->setState(managed->id);
    // An unforced sync stops here when the address is unchanged, which spares an update after each
    // build. A forced one updates regardless.
    if (!force && managed->url == url)
        co_return;
    Profile repointed = *managed;
    repointed.url = url;
    auto update = action->updateProfile(std::move(repointed), true);
    co_await std::move(update);
}

const state::AsyncNotifierProvider<VelnorSubscribeNotifier> velnorSubscribeProvider(
    "velnorSubscribeProvider", state::Lifetime::keepAlive);
