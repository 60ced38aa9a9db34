/*
 * Runs the sign-up form: it loads the guest configuration, checks the fields against it, sends the
 * email code and registers the account. The configuration in _guest decides whether a code or an
 * invite is required and which email domains are accepted; until it has loaded, those rules are
 * not applied. Validators return the message to show, or nothing when the input passes. The
 * coroutines that change the model after an await test a QPointer first, as the page may have
 * closed by then.
 */
#include "velnor/screens/register/register_page_model.h"

#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/login/login_form_model.h"

#include <QStringList>

namespace velnor {

// Expects an email that is already trimmed, as both callers do. The format is checked first, and a
// missing configuration or an empty suffix list then accepts any domain.
std::optional<QString> validateRegisterEmail(const QString &email, const std::optional<GuestConfig> &guest)
{
    if (auto message = validateEmail(email))
        return message;
    if (!guest || guest->emailWhitelistSuffix.empty())
        return std::nullopt;
    QStringList domains;
    for (const std::string &entry : guest->emailWhitelistSuffix) {
        const QString domain = QString::fromStdString(entry);
        if (email.endsWith(QLatin1Char('@') + domain))
            return std::nullopt;
        domains.append(domain);
    }
    return tr(QStringLiteral("仅支持以下邮箱后缀：") + domains.join(QStringLiteral("、")),
              QStringLiteral("Only these email domains are allowed: ") + domains.join(QStringLiteral(", ")));
}

// The first broken rule wins, so the user sees one message at a time. Code and invite are trimmed
// before the test, so spaces alone count as empty. The password is taken as typed, spaces
// included: 7 characters fail and 8 pass.
std::optional<QString> validateRegister(const RegisterFields &fields, const std::optional<GuestConfig> &guest)
{
    if (auto message = validateRegisterEmail(fields.email.trimmed(), guest))
        return message;
    if (guest && guest->isEmailVerify && fields.emailCode.trimmed().isEmpty())
        return tr(QStringLiteral("请输入邮箱验证码"), QStringLiteral("Enter the email verification code"));
    if (fields.password.size() < 8)
        return tr(QStringLiteral("密码长度不能少于 8 位"), QStringLiteral("Password must be at least 8 characters"));
    if (fields.confirmation != fields.password)
        return tr(QStringLiteral("两次输入的密码不一致"), QStringLiteral("Passwords don't match"));
    if (guest && guest->isInviteForce && fields.inviteCode.trimmed().isEmpty())
        return tr(QStringLiteral("请输入邀请码"), QStringLiteral("Enter an invite code"));
    return std::nullopt;
}

} // namespace velnor

VelnorRegisterPageModel::VelnorRegisterPageModel(QObject *parent) : VelnorRegisterPageModel(VelnorScreenEnv::app(), parent)
{
}

VelnorRegisterPageModel::VelnorRegisterPageModel(VelnorScreenEnv env, QObject *parent)
    : VelnorFormModel(std::move(env), parent)
{
    _emailCodeField = new VelnorEmailCodeFieldModel(_env, [this] { return sendEmailCode(); }, this);
    // The configuration needs the container, so without one _guest stays empty and no request is
    // started.
    if (_env.container)
        startUnawaited(loadGuestConfig());
}

void VelnorRegisterPageModel::_set(QString &field, const QString &value)
{
    // An equal value emits nothing, which keeps a two-way binding from echoing its own change.
    if (field == value)
        return;
    field = value;
    Q_EMIT fieldsChanged();
}

QString VelnorRegisterPageModel::title() const
{
    return velnor::tr(QStringLiteral("创建账户"), QStringLiteral("Create account"));
}

QString VelnorRegisterPageModel::inviteLabel() const
{
    // Follows the same flag that makes validateRegister() demand a code, so label and check agree.
    // Before the configuration arrives the field is labelled optional.
    if (_guest && _guest->isInviteForce)
        return velnor::tr(QStringLiteral("邀请码"), QStringLiteral("Invite code"));
    return velnor::tr(QStringLiteral("邀请码(非必填)"), QStringLiteral("Invite code (optional)"));
}

QString VelnorRegisterPageModel::termsAddress() const
{
    if (!_guest || !_guest->tosUrl)
        return {};
    const QString address = QString::fromStdString(*_guest->tosUrl);
    // An address that is not a web address is treated like a missing one: the result is empty and
    // openTerms() does nothing.
    return velnor::isWebAddress(address) ? address : QString();
}

QString VelnorRegisterPageModel::termsText() const
{
    return velnor::tr(QStringLiteral("注册即代表同意《用户协议》"),
                      QStringLiteral("By signing up you agree to the Terms of Service"));
}

void VelnorRegisterPageModel::openTerms()
{
    const QString address = termsAddress();
    if (!address.isEmpty() && _env.host)
        startUnawaited(_env.host->openUrl(address));
}

QCoro::Task<void> VelnorRegisterPageModel::loadGuestConfig()
{
    QPointer<VelnorRegisterPageModel> self(this);
    state::ProviderContainer &container = _env.requireContainer();
    std::exception_ptr failure;
    std::optional<GuestConfig> loaded;
    try {
        // The race of a fresh start ends first.
        auto remote = container.future(velnorRemoteConfigProvider);
        co_await std::move(remote);
        // Reached only when the remote configuration has loaded. If that await throws, no guest
        // request is sent and the error is shown below.
        auto request = container.read(velnorApiProvider)->getGuestConfig();
        loaded = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // _guest is left as it was, so the form stays usable with just the rules that need no
        // configuration.
        _setError(velnor::errorText(failure));
        co_return;
    }
    _guest = std::move(loaded);
    Q_EMIT guestConfigChanged();
}

void VelnorRegisterPageModel::create()
{
    startUnawaited(handleRegister());
}

QCoro::Task<void> VelnorRegisterPageModel::handleRegister()
{
    // A second press while a registration is running is ignored. Validation comes before
    // _setLoading(true), so its early return cannot leave the form stuck in loading.
    if (loading())
        co_return;
    if (auto message = velnor::validateRegister(_fields, _guest)) {
        _setError(*message);
        co_return;
    }
    _setLoading(true);
    _setError(QString());
    QPointer<VelnorRegisterPageModel> self(this);
    const VelnorScreenEnv env = _env;
    std::exception_ptr failure;
    try {
        // Trimmed in the same way as in validateRegister(), so the values sent are the ones that
        // were checked; the password goes out unchanged.
        auto request = env.requireContainer().notifier(velnorAuthProvider)->registerAccount(
            _fields.email.trimmed(), _fields.emailCode.trimmed(), _fields.inviteCode.trimmed(), _fields.password);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _setError(velnor::errorText(failure));
    // Loading ends before closeRequested, because whoever handles that signal may delete this
    // model. After a failure the form stays open with its input for another try.
    _setLoading(false);
    if (!failure)
        Q_EMIT closeRequested(true);
}

QCoro::Task<bool> VelnorRegisterPageModel::sendEmailCode()
{
    // Only the email is checked here, so a code can be requested before the password or invite is
    // filled in. A refused email returns false without sending anything.
    const QString email = _fields.email.trimmed();
    if (auto message = velnor::validateRegisterEmail(email, _guest)) {
        _setError(*message);
        co_return false;
    }
    _setError(QString());
    auto sending = sendVerificationCode(_env, this, email,
                                        velnor::tr(QStringLiteral("验证码已发送至您的邮箱，请查收"),
                                                   QStringLiteral("A verification code was sent to your email")));
    co_return co_await std::move(sending);
}
