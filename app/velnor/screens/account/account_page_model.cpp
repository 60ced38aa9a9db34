/*
 * Turns the states of two providers, the user and the subscription, into the texts and flags a
 * page binds to. The listeners store the newest value and emit changed(), and the getters work
 * their answers out from the stored values at each read. Commands go the other way: they
 * invalidate a provider or call its notifier, and the outcome comes back through the listeners.
 * The coroutines hold a QPointer to the model, because it may be deleted while they are suspended.
 */
#include "velnor/screens/account/account_page_model.h"

#include "providers/global_state.h"
#include "startup/error_hook.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/common/velnor_format.h"

#include <stdexcept>

VelnorAccountPageModel::VelnorAccountPageModel(QObject *parent) : VelnorAccountPageModel(VelnorScreenEnv::app(), parent) {}

VelnorAccountPageModel::VelnorAccountPageModel(VelnorScreenEnv env, QObject *parent)
    : VelnorViewModel(std::move(env), parent)
{
    // Without a container nothing is followed, and both stored values stay as they were
    // constructed.
    if (_env.container)
        _follow();
}

VelnorAccountPageModel::~VelnorAccountPageModel() = default;

void VelnorAccountPageModel::_follow()
{
    state::ProviderContainer &container = *_env.container;
    _authSubscription = container.listen(
        velnorAuthProvider,
        [this](const AuthValue *, const AuthValue &next) {
            _auth = next;
            Q_EMIT changed();
        },
        true);
    _subscribeSubscription = container.listen(
        velnorSubscribeProvider,
        [this](const SubscribeValue *, const SubscribeValue &next) {
            _subscription = next;
            // The card is brought in step before the signal, because subscriptionStatus() and
            // subscriptionCard() both read _card as soon as bindings are evaluated again.
            _updateCard();
            Q_EMIT changed();
        },
        true);
}

void VelnorAccountPageModel::_updateCard()
{
    // There are two levels of absence: a null pointer when the state has no data, and an empty
    // optional when the data is "no subscription". Both end as null, on which keep() deletes the
    // card.
    const auto *value = _subscription.hasData() ? _subscription.valueOrNull() : nullptr;
    VelnorSubscriptionCardModel::keep(_card, value && *value ? &**value : nullptr, _env, this);
}

QString VelnorAccountPageModel::title() const { return velnor::tr(QStringLiteral("我的账号"), QStringLiteral("My account")); }

QString VelnorAccountPageModel::view() const
{
    // A user at hand wins over loading and error, so a reload that still carries the user does not
    // throw the page out of the signed-in view. The welcome panel is what remains when there is no
    // user, no load and no error.
    const auto *user = _auth.valueOrNull();
    if (user && *user)
        return QStringLiteral("signedIn");
    if (_auth.isLoading())
        return QStringLiteral("loading");
    if (_auth.hasError())
        return QStringLiteral("error");
    return QStringLiteral("welcome");
}

QString VelnorAccountPageModel::sessionError() const
{
    if (!_auth.hasError())
        return {};
    return velnor::tr(QStringLiteral("无法获取账户信息："), QStringLiteral("Could not load account: ")) +
           velnor::errorText(_auth.error());
}

QString VelnorAccountPageModel::email() const
{
    const auto *user = _auth.valueOrNull();
    return user && *user ? QString::fromStdString((*user)->email) : QString();
}

QString VelnorAccountPageModel::avatarLetter() const
{
    const QString address = email();
    // An address such as "anna@..." gives "A"; without a user email() is empty and the mark is
    // "?".
    return address.isEmpty() ? QStringLiteral("?") : address.left(1).toUpper();
}

QString VelnorAccountPageModel::joinedText() const
{
    const auto *user = _auth.valueOrNull();
    if (!user || !*user || !(*user)->createdAt)
        return {};
    return velnor::tr(QStringLiteral("注册于 "), QStringLiteral("Joined ")) +
           velnor::formatDate((*user)->createdAt, _env.timeZone);
}

QString VelnorAccountPageModel::subscriptionStatus() const
{
    // The answer rests on _card, not on the stored value, so "data" is returned only while
    // subscriptionCard() is not null.
    if (_subscription.hasData())
        return _card ? QStringLiteral("data") : QStringLiteral("none");
    if (_subscription.hasError())
        return QStringLiteral("error");
    return QStringLiteral("loading");
}

QString VelnorAccountPageModel::subscriptionError() const
{
    return _subscription.hasError() ? velnor::errorText(_subscription.error()) : QString();
}

QString VelnorAccountPageModel::versionText() const
{
    try {
        return QStringLiteral("v") + QString::fromStdString(globalState().packageInfo().version);
    } catch (const std::logic_error &) {
        // Before start-up has set it (a test's page).
        return QStringLiteral("v");
    }
}

void VelnorAccountPageModel::retryUser()
{
    // Nothing is awaited here: the new state arrives through the listener set in _follow().
    _env.requireContainer().invalidate(velnorAuthProvider);
}

void VelnorAccountPageModel::retrySubscription()
{
    _env.requireContainer().invalidate(velnorSubscribeProvider);
}

void VelnorAccountPageModel::logoutKeepingProfile()
{
    // Unlike runLogout() this asks no question and emits no popToFirstRequested().
    startUnawaited(_env.requireContainer().notifier(velnorAuthProvider)->logout(true));
}

void VelnorAccountPageModel::logout()
{
    startUnawaited(runLogout());
}

QCoro::Task<void> VelnorAccountPageModel::runLogout()
{
    // The question needs a host; without one nobody can confirm, so nothing is logged out.
    if (!_env.host)
        co_return;
    QPointer<VelnorAccountPageModel> self(this);
    // A copy kept in the coroutine, since _env goes away with the model if the page closes while
    // the question is open.
    const VelnorScreenEnv env = _env;
    VelnorQuestion question;
    question.title = velnor::tr(QStringLiteral("登出"), QStringLiteral("Log out"));
    question.message = velnor::tr(QStringLiteral("登出后将移除本设备上的订阅，确定登出吗？"),
                                  QStringLiteral("Logging out removes the subscription from this device. Log out?"));
    question.destructive = true;
    auto asking = env.host->ask(std::move(question));
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer counts like a refusal; only an explicit true logs out.
    if (answer != true)
        co_return;
    auto logout = env.requireContainer().notifier(velnorAuthProvider)->logout(false);
    co_await std::move(logout);
    // The logout itself does not depend on the page still being there, only the signal does. If
    // logout() throws, this is not reached.
    if (self)
        Q_EMIT popToFirstRequested();
}

void VelnorAccountPageModel::refresh()
{
    startUnawaited(runRefresh());
}

QCoro::Task<void> VelnorAccountPageModel::runRefresh()
{
    // A second pull during a running refresh does nothing. The flag is cleared after the catch
    // below, so a failed load does not block the next pull.
    if (_refreshing)
        co_return;
    state::ProviderContainer &container = _env.requireContainer();
    QPointer<VelnorAccountPageModel> self(this);
    _refreshing = true;
    Q_EMIT changed();
    try {
        auto user = container.notifier(velnorAuthProvider)->refreshUser();
        co_await std::move(user);
        auto info = container.notifier(velnorSubscribeProvider)->refreshInfo();
        co_await std::move(info);
    } catch (...) {
        // The state shows what the reload left; a failed user load ends the refresh.
    }
    if (!self)
        co_return;
    _refreshing = false;
    Q_EMIT changed();
}
