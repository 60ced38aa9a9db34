#pragma once
// The referral page: the commission figures, the invite codes with their
// visits, copying a code's registration link, and making a new code. The
// page follows the guest configuration (loading it when nothing has yet) so
// that links use the site address it names; until then, or without one,
// they use the active backend address.

#include "providers/state/providers.h"
#include "velnor/models/account_records.h"
#include "velnor/screens/common/velnor_async_status.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velnor {
// The registration link of `code`: the site address (trimmed), else the
// active backend address, without one trailing "/", then "/#/register?code="
// and the code; the bare code without either.
QString inviteLink(const QString &code, const std::optional<QString> &siteAddress, const QString &activeApi);
} // namespace velnor

class VelnorInvitePageModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "loading", "error" or "data" (a reload keeps "data").
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The codes load again (a pull) while the last ones stay shown.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString availableText READ availableText NOTIFY changed)
    // {label, value} for invited, commission rate, pending and total.
    Q_PROPERTY(QVariantList stats READ stats NOTIFY changed)
    // {code, detail} per code.
    Q_PROPERTY(QVariantList codes READ codes NOTIFY changed)
public:
    explicit VelnorInvitePageModel(QObject *parent = nullptr);
    explicit VelnorInvitePageModel(VelnorScreenEnv env, QObject *parent = nullptr);
    ~VelnorInvitePageModel() override;

    QString title() const;
    QString status() const;
    QString error() const;
    bool refreshing() const { return velnor::asyncRefreshing(_invite); }
    QString availableText() const;
    QVariantList stats() const;
    QVariantList codes() const;
    QString linkOf(const QString &code) const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void copyLink(int index);
    Q_INVOKABLE void generate();
    QCoro::Task<void> runCopyLink(int index);
    QCoro::Task<void> runGenerate();

Q_SIGNALS:
    void changed();

private:
    using InviteValue = state::AsyncValue<InviteData>;
    using GuestValue = state::AsyncValue<GuestConfig>;
    InviteValue _invite;
    state::ProviderSubscription<InviteValue> _subscription;
    // The site address the links are built on, once the guest configuration has one.
    std::optional<QString> _siteAddress;
    state::ProviderSubscription<GuestValue> _guestSubscription;
};
