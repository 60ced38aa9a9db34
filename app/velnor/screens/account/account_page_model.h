#pragma once
// The account page: the welcome panel while nobody is signed in, the
// loading mark or the session error (retry, switch route, log out keeping
// the profile) while the user has not loaded, else the signed-in view: the
// user's header, the subscription card and log out (after a confirmation,
// removing the managed profile).

#include "providers/state/providers.h"
#include "velnor/models/account_records.h"
#include "velnor/screens/account/subscription_card_model.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

class VelnorAccountPageModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "welcome", "loading", "error" or "signedIn".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString sessionError READ sessionError NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
    Q_PROPERTY(QString joinedText READ joinedText NOTIFY changed)
    // "none", "loading", "error" or "data".
    Q_PROPERTY(QString subscriptionStatus READ subscriptionStatus NOTIFY changed)
    Q_PROPERTY(QString subscriptionError READ subscriptionError NOTIFY changed)
    Q_PROPERTY(VelnorSubscriptionCardModel *subscriptionCard READ subscriptionCard NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // A pull-to-refresh runs (from any view but the welcome panel).
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
public:
    explicit VelnorAccountPageModel(QObject *parent = nullptr);
    explicit VelnorAccountPageModel(VelnorScreenEnv env, QObject *parent = nullptr);
    ~VelnorAccountPageModel() override;

    QString title() const;
    QString view() const;
    QString sessionError() const;
    QString email() const;
    QString avatarLetter() const;
    QString joinedText() const;
    QString subscriptionStatus() const;
    QString subscriptionError() const;
    VelnorSubscriptionCardModel *subscriptionCard() const { return _card; }
    QString versionText() const;
    bool refreshing() const { return _refreshing; }

    Q_INVOKABLE void retryUser();
    Q_INVOKABLE void retrySubscription();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void logoutKeepingProfile();
    Q_INVOKABLE void refresh();
    QCoro::Task<void> runLogout();
    QCoro::Task<void> runRefresh();

Q_SIGNALS:
    void changed();
    // Logged out from the signed-in view: pages opened from here close.
    void popToFirstRequested();

private:
    using AuthValue = state::AsyncValue<std::optional<UserInfo>>;
    using SubscribeValue = state::AsyncValue<std::optional<SubscribeInfo>>;
    void _follow();
    void _updateCard();

    AuthValue _auth;
    SubscribeValue _subscription;
    state::ProviderSubscription<AuthValue> _authSubscription;
    state::ProviderSubscription<SubscribeValue> _subscribeSubscription;
    VelnorSubscriptionCardModel *_card = nullptr;
    bool _refreshing = false;
};
