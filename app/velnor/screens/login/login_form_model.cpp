/*
 * Holds the fields of the sign-in form and runs one sign-in at a time. submit() starts
 * handleLogin() without waiting for it; that checks the fields, raises the loading flag, waits for
 * the auth notifier and ends in either an error text or succeeded(). Since the form can be
 * destroyed during the wait or by a receiver of succeeded(), members are touched afterwards only
 * behind a check of a QPointer.
 */
#include "velnor/screens/login/login_form_model.h"

#include "startup/error_hook.h"
#include "velnor/config/velnor_config.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_format.h"

#include <QRegularExpression>

namespace velnor {

std::optional<QString> validateEmail(const QString &email)
{
    // \s takes every Unicode blank (a no-break space pasted with an address
    // included), not only the ASCII ones.
    static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // An empty text would fail the pattern too; it is tested first to get its own message.
    if (email.isEmpty())
        return tr(QStringLiteral("请输入邮箱地址"), QStringLiteral("Enter your email address"));
    if (!emailPattern.match(email).hasMatch())
        return tr(QStringLiteral("请输入有效的邮箱地址"), QStringLiteral("Enter a valid email address"));
    return std::nullopt;
}

} // namespace velnor

VelnorLoginFormModel::VelnorLoginFormModel(QObject *parent) : VelnorLoginFormModel(VelnorScreenEnv::app(), parent) {}

VelnorLoginFormModel::VelnorLoginFormModel(VelnorScreenEnv env, QObject *parent) : VelnorFormModel(std::move(env), parent)
{
    // Without a container the e-mail starts empty.
    if (_env.container)
        _email = _env.container->read(velnorConfigProvider)->userEmail();
}

void VelnorLoginFormModel::setEmail(const QString &email)
{
    // Setting the same text again emits nothing, which keeps a two-way binding from going round in
    // circles.
    if (_email == email)
        return;
    _email = email;
    Q_EMIT emailChanged();
}

void VelnorLoginFormModel::setPassword(const QString &password)
{
    if (_password == password)
        return;
    _password = password;
    Q_EMIT passwordChanged();
}

QString VelnorLoginFormModel::emailLabel() const { return velnor::tr(QStringLiteral("邮箱"), QStringLiteral("Email")); }
QString VelnorLoginFormModel::passwordLabel() const { return velnor::tr(QStringLiteral("密码"), QStringLiteral("Password")); }
QString VelnorLoginFormModel::submitText() const { return velnor::tr(QStringLiteral("登入"), QStringLiteral("Log in")); }
QString VelnorLoginFormModel::forgotPasswordText() const
{
    return velnor::tr(QStringLiteral("忘记密码"), QStringLiteral("Forgot password"));
}

void VelnorLoginFormModel::submit()
{
    startUnawaited(handleLogin());
}

QCoro::Task<void> VelnorLoginFormModel::handleLogin()
{
    // The keyboard's submission reaches here while the button is disabled.
    if (loading())
        co_return;
    // Both fields are copied, so typing during the wait does not alter the running sign-in. Only
    // the e-mail is trimmed: blanks in a password may belong to it.
    const QString email = _email.trimmed();
    const QString password = _password;
    std::optional<QString> message = velnor::validateEmail(email);
    // Only the first problem is shown, and the e-mail's comes before the password's.
    if (!message && password.isEmpty())
        message = velnor::tr(QStringLiteral("请输入密码"), QStringLiteral("Enter your password"));
    if (message) {
        _setError(*message);
        co_return;
    }
    // The flag goes up before the first wait, so a second submission finds it set and returns at
    // the top.
    _setLoading(true);
    _setError(QString());
    QPointer<VelnorLoginFormModel> self(this);
    const VelnorScreenEnv env = _env;
    std::exception_ptr failure;
    try {
        auto login = env.requireContainer().notifier(velnorAuthProvider)->login(email, password);
        co_await std::move(login);
    } catch (...) {
        // The exception is kept rather than shown here, so that one check of `self` covers both
        // outcomes before a member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _setError(velnor::errorText(failure));
    else
        Q_EMIT succeeded();
    // The success action may have closed the form.
    if (self)
        _setLoading(false);
}
