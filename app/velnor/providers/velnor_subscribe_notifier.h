#pragma once
// The account's subscription and the one profile the app keeps for it, the
// managed profile "Velnor VPN", pointed at the subscription address. The
// state is none while nobody is signed in and is built again whenever the
// signed-in user changes; every build loads the subscription and brings the
// managed profile in step in the background (created, repointed, made
// current). Syncs run one after another, so two that overlap never make two
// managed profiles.

#include "models/profile.h"
#include "providers/state/providers.h"
#include "velnor/models/account_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

class VelnorSubscribeNotifier : public state::AsyncNotifier<std::optional<SubscribeInfo>> {
public:
    static constexpr const char *managedLabel = "Velnor VPN";

    state::AsyncBuild<std::optional<SubscribeInfo>> build() override;

    // Loads the subscription and syncs the profile, downloading it again;
    // both failures reach the caller (the record is set before a failed
    // download). Nothing while nobody is signed in.
    QCoro::Task<void> syncSubscription();
    // Loads the subscription into the state (the record or the error); the
    // profile stays as it is. Never fails.
    QCoro::Task<void> refreshInfo();
    // Removes the profile labelled "Velnor VPN" and clears the state.
    QCoro::Task<void> removeProfile();

    QCoro::Task<void> _syncProfile(SubscribeInfo info, bool force);
    // The first profile labelled "Velnor VPN" or, given a token, whose URL
    // holds it.
    std::optional<Profile> _managedProfile(const std::string &token = {}) const;
    // The address with "flag=meta" added when it has no "flag" parameter;
    // every other part and value stays exactly as written.
    static QString _profileUrl(const QString &address);

private:
    static QCoro::Task<std::optional<SubscribeInfo>> _build(std::shared_ptr<VelnorSubscribeNotifier> self,
                                                            state::Ref ref);
    QCoro::Task<void> _syncNow(SubscribeInfo info, bool force);
    QCoro::Task<SubscribeInfo> _load();
};

extern const state::AsyncNotifierProvider<VelnorSubscribeNotifier> velnorSubscribeProvider;
