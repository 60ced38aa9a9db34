#pragma once
// The sign-in state: none while nobody is signed in, the user otherwise. It
// is the one place that signs in, registers, reloads the user and signs out,
// and, besides VelnorConfig, the one place that throws the stored sign-in
// data away: when loading the user meets HTTP 403 at start or on a reload,
// when the user cannot be loaded right after a sign-in, and on sign-out. A
// failed first load for any other reason (no network, no route) keeps the
// data, with the state in error.

#include "providers/state/providers.h"
#include "velnor/models/account_records.h"
#include "velnor/models/auth_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class VelnorAuthNotifier : public state::AsyncNotifier<std::optional<UserInfo>> {
public:
    state::AsyncBuild<std::optional<UserInfo>> build() override;

    // Fail with the backend client's exception; nothing is stored unless the
    // backend took the credentials and the user could then be loaded.
    QCoro::Task<void> login(QString email, QString password);
    QCoro::Task<void> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
    // Reloads the user; a 403 signs out (keeping the profile) and is reported.
    QCoro::Task<void> refreshUser();
    // Forgets the sign-in; the managed profile goes too unless kept.
    QCoro::Task<void> logout(bool keepProfile = false);

    QCoro::Task<void> _signedIn(AuthData data, QString email);

private:
    static QCoro::Task<std::optional<UserInfo>> _build(state::ProviderContainer &container);
    void _setUser(std::optional<UserInfo> user);
};

extern const state::AsyncNotifierProvider<VelnorAuthNotifier> velnorAuthProvider;
