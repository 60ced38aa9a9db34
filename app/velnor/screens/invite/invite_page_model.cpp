/*
 * Feeds the referral page from two providers: the invite data, kept in _invite and announced
 * through changed(), and the guest configuration, of which only the site address is kept. The
 * getters compute their texts from _invite on each read, so a new value reaches QML through one
 * signal. copyLink() and generate() start coroutines that may outlast the page, so these take what
 * they need before they wait. A new code is not added to the list here: the invite provider is
 * invalidated and the list comes back through the subscription.
 */
#include "velnor/screens/invite/invite_page_model.h"

#include "l10n/messages_all.h"
#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_format.h"

#include <QVariantMap>

namespace velnor {

QString inviteLink(const QString &code, const std::optional<QString> &siteAddress, const QString &activeApi)
{
    // A site address of blanks only counts as none and falls back to activeApi; only the site
    // address is trimmed, activeApi is taken as it stands.
    QString base = siteAddress ? siteAddress->trimmed() : QString();
    if (base.isEmpty())
        base = activeApi;
    // Just one slash is cut, so that the path added below does not double it: the base "x/" with
    // the code "AB" gives "x/#/register?code=AB", while "x//" keeps one of its slashes. The check
    // for an empty base comes after the cut, so a base of "/" alone also gives the bare code.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return code;
    return base + QStringLiteral("/#/register?code=") + code;
}

} // namespace velnor

VelnorInvitePageModel::VelnorInvitePageModel(QObject *parent) : VelnorInvitePageModel(VelnorScreenEnv::app(), parent) {}

VelnorInvitePageModel::VelnorInvitePageModel(VelnorScreenEnv env, QObject *parent) : VelnorViewModel(std::move(env), parent)
{
    // Without a container nothing is followed and _invite keeps its initial value; the actions
    // that call requireContainer() still depend on one.
    if (!_env.container)
        return;
    // The callback captures this, so the subscription is held as a member and goes with the model.
    _subscription = _env.container->listen(
        velnorInviteProvider,
        [this](const InviteValue *, const InviteValue &next) {
            _invite = next;
            Q_EMIT changed();
        },
        true);
    // Kept for the run: a load that failed earlier (say, offline at start) is tried again here.
    if (_env.container->exists(velnorGuestConfigProvider) && _env.container->read(velnorGuestConfigProvider).hasError())
        _env.container->invalidate(velnorGuestConfigProvider);
    _guestSubscription = _env.container->listen(
        velnorGuestConfigProvider,
        [this](const GuestValue *, const GuestValue &next) {
            // No changed() is emitted here because no property shows the site address; linkOf()
            // reads it when a link is made. A configuration that has no value yet, or names no
            // address, resets it to none, and links then use the active backend address.
            const GuestConfig *guest = next.valueOrNull();
            _siteAddress = guest && guest->appUrl ? std::optional<QString>(QString::fromStdString(*guest->appUrl))
                                                  : std::nullopt;
        },
        true);
}

VelnorInvitePageModel::~VelnorInvitePageModel() = default;

QString VelnorInvitePageModel::title() const { return velnor::tr(QStringLiteral("邀请奖励"), QStringLiteral("Referrals")); }

QString VelnorInvitePageModel::status() const
{
    return velnor::asyncStatus(_invite);
}

QString VelnorInvitePageModel::error() const
{
    return _invite.hasError() ? velnor::errorText(_invite.error()) : QString();
}

QString VelnorInvitePageModel::availableText() const
{
    // Before the first data arrives the amount is written as zero, so the text is never empty for
    // lack of data.
    const auto *data = _invite.valueOrNull();
    return velnor::formatMoney(data ? data->availableCommission() : 0);
}

QVariantList VelnorInvitePageModel::stats() const
{
    const auto *data = _invite.valueOrNull();
    if (!data)
        return {};
    const auto cell = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    // The count is made a text once and serves both languages: 5 gives "5 人" or "5".
    const QString invited = QString::number(data->registeredCount());
    return {
        cell(velnor::tr(QStringLiteral("已邀请"), QStringLiteral("Invited")),
             velnor::tr(invited + QStringLiteral(" 人"), invited)),
        cell(velnor::tr(QStringLiteral("佣金比例"), QStringLiteral("Commission")),
             QString::number(data->commissionRate()) + QLatin1Char('%')),
        cell(velnor::tr(QStringLiteral("确认中"), QStringLiteral("Pending")), velnor::formatMoney(data->pendingCommission())),
        cell(velnor::tr(QStringLiteral("累计获得"), QStringLiteral("Total earned")),
             velnor::formatMoney(data->totalCommission())),
    };
}

QVariantList VelnorInvitePageModel::codes() const
{
    // No data gives an empty list, the same as data without codes; status() tells the two apart.
    const auto *data = _invite.valueOrNull();
    if (!data)
        return {};
    // This line follows the locale directly, like tr.
    const bool chinese = currentLocaleName().value_or(QStringLiteral("en_US")).startsWith(QLatin1String("zh"));
    QVariantList rows;
    for (const InviteCodeItem &item : data->codes) {
        // One row keeps the index of its code in data->codes, which copyLink() relies on. With 3
        // visits the English detail reads "3 visits  ·  " followed by the date in the
        // environment's time zone.
        const QString visits = QString::number(item.pv);
        const QString date = velnor::formatDate(item.createdAt, _env.timeZone);
        rows.append(QVariantMap{
            {QStringLiteral("code"), QString::fromStdString(item.code)},
            {QStringLiteral("detail"), chinese ? QStringLiteral("访问 ") + visits + QStringLiteral(" 次  ·  ") + date
                                               : visits + QStringLiteral(" visits  ·  ") + date},
        });
    }
    return rows;
}

QString VelnorInvitePageModel::linkOf(const QString &code) const
{
    // The active address is read at each call, so a link follows a route chosen after the page was
    // opened.
    return velnor::inviteLink(code, _siteAddress, _env.requireContainer().read(velnorConfigProvider)->activeApi());
}

void VelnorInvitePageModel::retry()
{
    _env.requireContainer().invalidate(velnorInviteProvider);
}

void VelnorInvitePageModel::copyLink(int index)
{
    startUnawaited(runCopyLink(index));
}

QCoro::Task<void> VelnorInvitePageModel::runCopyLink(int index)
{
    // The index comes from a row on screen and is checked against the present list, which a reload
    // may have made shorter; an index out of range does nothing.
    const auto *data = _invite.valueOrNull();
    if (!data || index < 0 || static_cast<std::size_t>(index) >= data->codes.size() || !_env.host)
        co_return;
    // The link is built before the wait because `data` points into _invite, which a new provider
    // value replaces.
    const QString link = linkOf(QString::fromStdString(data->codes[static_cast<std::size_t>(index)].code));
    // The page may close while the text is copied. The pointer then turns null and no message is
    // shown, and the environment is a local copy so that it is not read through a deleted model.
    QPointer<VelnorInvitePageModel> self(this);
    const VelnorScreenEnv env = _env;
    auto copying = env.host->copyText(link);
    co_await std::move(copying);
    if (self)
        env.showSuccess(velnor::tr(QStringLiteral("邀请链接已复制"), QStringLiteral("Invite link copied")));
}

void VelnorInvitePageModel::generate()
{
    startUnawaited(runGenerate());
}

QCoro::Task<void> VelnorInvitePageModel::runGenerate()
{
    // The copy lives in the coroutine's frame, so the code after the wait reads no member of the
    // model.
    const VelnorScreenEnv env = _env;
    state::ProviderContainer &container = env.requireContainer();
    VelnorApi &api = *container.read(velnorApiProvider);
    auto save = requireDone(api.saveInvite(), velnor::tr(QStringLiteral("邀请码生成失败，请重试"),
                                                         QStringLiteral("The invite code could not be created. Try again")));
    auto guarded = runGuarded(env, this, std::move(save),
                              velnor::tr(QStringLiteral("已生成新的邀请码"), QStringLiteral("New invite code created")));
    const bool made = co_await std::move(guarded);
    // Only a code that was made reloads the list; after a failure the shown codes stay as they
    // are.
    if (made)
        container.invalidate(velnorInviteProvider);
}
