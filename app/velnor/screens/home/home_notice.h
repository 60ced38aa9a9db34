#pragma once
// The backend's latest notice on the home screens. Notices are the signed-in
// user's, so the list is followed only while the sign-in state holds a user:
// it is requested (with the session) when a user is there, after a sign-in
// or a registration as after the stored sign-in loaded at start, and let go
// when nobody is signed in, so that the next user reads it afresh. A failed
// reload keeps the notice of the list loaded before.

#include "providers/state/async_value.h"
#include "providers/state/container.h"
#include "velnor/models/account_records.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HomeNotice {
public:
    // `changed` runs after every change of the notice.
    HomeNotice(state::ProviderContainer &container, std::function<void()> changed);

    // The sign-in state's value, each time it changes.
    void followAuth(const state::AsyncValue<std::optional<UserInfo>> &auth);

    bool has() const { return _has; }
    const QString &title() const { return _title; }
    // The notice in a message dialog: its title, its content as plain text,
    // the confirm button only.
    void open() const;

private:
    void _show(const state::AsyncValue<std::vector<NoticeItem>> &notices);

    state::ProviderContainer &_container;
    std::function<void()> _changed;
    std::shared_ptr<void> _subscription;
    bool _has = false;
    QString _title;
    QString _content;
};
