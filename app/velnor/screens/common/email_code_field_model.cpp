/*
 * Sends an e-mail code and drives the button that asks for it. A press runs the send action given
 * at construction and awaits its answer; success starts a countdown that re-arms a one-second
 * timer until it reaches zero. The sending flag and the countdown together decide whether another
 * press is accepted, and each change of them is signalled to QML.
 */
#include "velnor/screens/common/email_code_field_model.h"

#include "startup/error_hook.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_services.h"

using namespace std::chrono_literals;

QCoro::Task<bool> sendVerificationCode(VelnorScreenEnv env, QPointer<QObject> screen, QString email,
                                       QString sentText)
{
    VelnorApi &api = *env.requireContainer().read(velnorApiProvider);
    // A "false" answer sent no code: no countdown, and the user is told.
    auto send = requireDone(api.sendEmailVerify(std::move(email)),
                            velnor::tr(QStringLiteral("验证码发送失败，请稍后重试"),
                                       QStringLiteral("The verification code could not be sent. Try again later")));
    auto guarded = runGuarded(env, std::move(screen), std::move(send), std::move(sentText));
    co_return co_await std::move(guarded);
}

VelnorEmailCodeFieldModel::VelnorEmailCodeFieldModel(VelnorScreenEnv env,
                                                     std::function<QCoro::Task<bool>()> sendAction, QObject *parent)
    : VelnorViewModel(std::move(env), parent), _sendAction(std::move(sendAction))
{
}

VelnorEmailCodeFieldModel::~VelnorEmailCodeFieldModel() = default;

QString VelnorEmailCodeFieldModel::label() const
{
    return velnor::tr(QStringLiteral("邮箱验证码"), QStringLiteral("Email code"));
}

QString VelnorEmailCodeFieldModel::buttonText() const
{
    if (_countdown > 0)
        return velnor::tr(QStringLiteral("%1s 后重发"), QStringLiteral("Resend in %1s")).arg(_countdown);
    return velnor::tr(QStringLiteral("获取验证码"), QStringLiteral("Get code"));
}

void VelnorEmailCodeFieldModel::send()
{
    startUnawaited(runSend());
}

QCoro::Task<void> VelnorEmailCodeFieldModel::runSend()
{
    // A press during a send or the countdown ends here; the flag is set before the first await, so
    // a second press already finds it.
    if (!enabled() || !_sendAction)
        co_return;
    // The model can be destroyed while the send is awaited, so no member is touched afterwards
    // until this pointer has been checked.
    QPointer<VelnorEmailCodeFieldModel> self(this);
    _sending = true;
    Q_EMIT changed();
    bool sent = false;
    try {
        auto sending = _sendAction();
        sent = co_await std::move(sending);
    } catch (...) {
        // A throwing action counts as no code sent; escaping here, it would leave the sending flag
        // set and the button disabled.
        sent = false;
    }
    if (!self)
        co_return;
    _sending = false;
    if (sent) {
        _countdown = resendSeconds;
        _timer = _env.timerClock().singleShot(1s, [this] { _tick(); });
    }
    Q_EMIT changed();
}

void VelnorEmailCodeFieldModel::_tick()
{
    // From 60, the first tick shows 59; the sixtieth finds 1, sets 0 and enables the button again.
    if (_countdown <= 1) {
        _timer.reset();
        _countdown = 0;
        Q_EMIT changed();
        return;
    }
    --_countdown;
    _timer = _env.timerClock().singleShot(1s, [this] { _tick(); });
    Q_EMIT changed();
}
