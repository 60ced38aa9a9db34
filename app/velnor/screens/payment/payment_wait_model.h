#pragma once
// The wait dialog of a payment: it checks the order every 3 seconds (and on
// "I've paid") with at most one check outstanding, closes with true for a
// paid status (1, 3, 4), with false for a cancelled one (2) or "Back", and
// stops checking once closed. A paid status takes back the "not received
// yet" that an early "I've paid" showed. "Reopen" is offered only for payment
// data that is a web address. When no browser could be started for it, the
// dialog says so and offers the address to copy.

#include "common/scheduling/completion.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

#include <memory>

class VelnorPaymentWaitModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the payment flow")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY browserFailedChanged)
    Q_PROPERTY(bool browserFailed READ browserFailed NOTIFY browserFailedChanged)
    Q_PROPERTY(QString copyText READ copyText CONSTANT)
    Q_PROPERTY(bool canReopen READ canReopen CONSTANT)
    Q_PROPERTY(QString reopenText READ reopenText CONSTANT)
    Q_PROPERTY(QString backText READ backText CONSTANT)
    Q_PROPERTY(QString paidText READ paidText CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
public:
    static constexpr std::chrono::seconds pollInterval{3};

    // Starts the poll.
    VelnorPaymentWaitModel(VelnorScreenEnv env, QString tradeNo, QString data, QObject *parent = nullptr);
    ~VelnorPaymentWaitModel() override;

    QString title() const;
    QString message() const;
    bool canReopen() const { return _canReopen; }
    QString reopenText() const;
    bool browserFailed() const { return _browserFailed; }
    void setBrowserFailed(bool failed);
    // "Copy address", offered when no browser could be started.
    QString copyText() const;
    QString backText() const;
    QString paidText() const;
    // What "I've paid" says while the order is still unpaid.
    static QString notReceivedText();
    bool checking() const { return _checking; }
    bool closed() const { return _closed; }

    Q_INVOKABLE void reopen();
    // Puts the payment page's address on the clipboard and says so.
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void back() { close(false); }
    Q_INVOKABLE void paid();
    // The dialog went away (its screen was removed): false, no more checks.
    Q_INVOKABLE void dismiss() { close(false); }

    QCoro::Task<void> check(bool manual);
    void close(bool result);
    // The dialog's result once it has closed.
    QCoro::Task<bool> result();

Q_SIGNALS:
    void checkingChanged();
    void browserFailedChanged();
    void closedChanged();
    // The dialog closes with `result`.
    void closeRequested(bool result);

private:
    void _schedule();
    void _setChecking(bool checking);

    QString _tradeNo;
    QString _data;
    bool _canReopen = false;
    bool _browserFailed = false;
    bool _checking = false;
    bool _closed = false;
    bool _saidNotReceived = false;
    std::unique_ptr<ClockTimer> _poll;
    std::shared_ptr<OneShot<bool>> _result = OneShot<bool>::create();
};
