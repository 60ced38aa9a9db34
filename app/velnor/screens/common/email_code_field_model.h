#pragma once
// The e-mail code field's button: "Get code", a loading mark while a send is
// awaited, then "Resend in <n>s" for 60 seconds after a send that reported
// success. One send at a time; a send that reports failure frees the button
// at once. The countdown runs on the environment's clock and stops with the
// model.

#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// Asks the backend to mail a verification code to `email` for `screen`,
// reported as `runGuarded` does (a success toast of `sentText`, or the error;
// a backend that answers it sent nothing is an error too).
QCoro::Task<bool> sendVerificationCode(VelnorScreenEnv env, QPointer<QObject> screen, QString email,
                                       QString sentText);

class VelnorEmailCodeFieldModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
public:
    static constexpr int resendSeconds = 60;

    // `sendAction` gives true when a code was sent.
    VelnorEmailCodeFieldModel(VelnorScreenEnv env, std::function<QCoro::Task<bool>()> sendAction,
                              QObject *parent = nullptr);
    ~VelnorEmailCodeFieldModel() override;

    QString label() const;
    int countdown() const { return _countdown; }
    bool sending() const { return _sending; }
    bool enabled() const { return !_sending && _countdown == 0; }
    QString buttonText() const;

    Q_INVOKABLE void send();
    // The press, for callers that wait for it.
    QCoro::Task<void> runSend();

Q_SIGNALS:
    void changed();

private:
    void _tick();

    std::function<QCoro::Task<bool>()> _sendAction;
    int _countdown = 0;
    bool _sending = false;
    std::unique_ptr<ClockTimer> _timer;
};
