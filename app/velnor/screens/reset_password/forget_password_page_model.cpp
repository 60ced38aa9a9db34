/*
 * Checks the typed e-mail, code and password pair, then runs one asynchronous request and turns
 * its outcome into an error text, or into a success message and a close request. A child field
 * model calls back here to send the code to the same trimmed address. The inherited loading flag
 * and error text carry the state between calls, and the submission touches the model after its
 * suspension only once it knows the model still exists.
 */
#include "velnor/screens/reset_password/forget_password_page_model.h"

#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/login/login_form_model.h"

namespace velnor {

// E-mail and code are judged trimmed, as handleReset() sends them. The password counts as typed:
// seven characters and a trailing space pass the length check.
std::optional<QString> validateReset(const ResetFields &fields)
{
    if (auto message = validateEmail(fields.email.trimmed()))
        return message;
    if (fields.emailCode.trimmed().isEmpty())
        return tr(QStringLiteral("请输入邮箱验证码"), QStringLiteral("Enter the email verification code"));
    if (fields.password.size() < 8)
        return tr(QStringLiteral("密码长度不能少于 8 位"), QStringLiteral("Password must be at least 8 characters"));
    if (fields.confirmation != fields.password)
        return tr(QStringLiteral("两次输入的密码不一致"), QStringLiteral("Passwords don't match"));
    return std::nullopt;
}

} // namespace velnor

VelnorForgetPasswordPageModel::VelnorForgetPasswordPageModel(QObject *parent)
    : VelnorForgetPasswordPageModel(VelnorScreenEnv::app(), parent)
{
}

VelnorForgetPasswordPageModel::VelnorForgetPasswordPageModel(VelnorScreenEnv env, QObject *parent)
    : VelnorFormModel(std::move(env), parent)
{
    // The parameter env was moved into the base, so only _env is usable here. The callback
    // captures this, which is also the field model's parent.
    _emailCodeField = new VelnorEmailCodeFieldModel(_env, [this] { return sendEmailCode(); }, this);
}

void VelnorForgetPasswordPageModel::_set(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT fieldsChanged();
}

QString VelnorForgetPasswordPageModel::title() const
{
    return velnor::tr(QStringLiteral("找回密码"), QStringLiteral("Reset password"));
}

void VelnorForgetPasswordPageModel::reset()
{
    startUnawaited(handleReset());
}

QCoro::Task<void> VelnorForgetPasswordPageModel::handleReset()
{
    if (loading())
        co_return;
    if (auto message = velnor::validateReset(_fields)) {
        _setError(*message);
        co_return;
    }
    // Set before the first suspension, so a second call meets the loading check above.
    _setLoading(true);
    _setError(QString());
    QPointer<VelnorForgetPasswordPageModel> self(this);
    const VelnorScreenEnv env = _env;
    std::exception_ptr failure;
    try {
        auto request = requireDone(env.requireContainer().read(velnorApiProvider)->forgetPassword(
                                       _fields.email.trimmed(), _fields.emailCode.trimmed(), _fields.password),
                                   velnor::tr(QStringLiteral("密码重置失败，请重试"),
                                              QStringLiteral("The password could not be reset. Try again")));
        co_await std::move(request);
    } catch (...) {
        // Kept for later, because the model may be gone by now and must be checked before the
        // error is shown on it.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _setError(velnor::errorText(failure));
    _setLoading(false);
    if (!failure) {
        env.showSuccess(velnor::tr(QStringLiteral("密码重置成功，请使用新密码登录"),
                                   QStringLiteral("Password reset. Log in with your new password")));
        Q_EMIT closeRequested();
    }
}

QCoro::Task<bool> VelnorForgetPasswordPageModel::sendEmailCode()
{
    const QString email = _fields.email.trimmed();
    if (auto message = velnor::validateEmail(email)) {
        _setError(*message);
        co_return false;
    }
    // Clears the message of an earlier failed attempt before the new one starts.
    _setError(QString());
    auto sending = sendVerificationCode(_env, this, email,
                                        velnor::tr(QStringLiteral("验证码已发送至您的邮箱"),
                                                   QStringLiteral("A verification code was sent to your email")));
    co_return co_await std::move(sending);
}
