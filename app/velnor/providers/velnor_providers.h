#pragma once
// The backend's data as states for the account and store screens: a screen
// shows loading, the data or the error (the backend client's exception) and
// loads again by discarding the state. None of them waits for a backend
// address: before one is chosen, their requests fail with the client's
// "no server route" message.
//
// The lists and the invitation data live while a screen watches them; the
// guest configuration and the update offer are kept for the run (the offer
// is checked again when the subscription token changes, and is never an
// error: any failure gives none).

#include "providers/state/providers.h"
#include "velnor/models/account_records.h"
#include "velnor/models/store_records.h"

#include <QString>

#include <optional>
#include <vector>

extern const state::AsyncProvider<std::vector<NoticeItem>> velnorNoticesProvider;
extern const state::AsyncProvider<std::vector<OrderItem>> velnorOrdersProvider;
extern const state::AsyncProvider<std::vector<PaymentMethod>> velnorPaymentMethodsProvider;
extern const state::AsyncProvider<std::vector<PlanItem>> velnorPlansProvider;
extern const state::AsyncProvider<InviteData> velnorInviteProvider;
// After the remote configuration's run (read once, not watched).
extern const state::AsyncProvider<GuestConfig> velnorGuestConfigProvider;
// The offered version when it is newer than the running app's.
extern const state::AsyncProvider<std::optional<AppVersionInfo>> velnorAppUpdateProvider;

// The running app's version as the update check compares it: the version,
// then "+" and the build number when there is one made of digits.
QString velnorRunningVersion();
