#pragma once
// What the account and store view models stand on: the state container, the
// host that shows their toasts, questions and dialogs, opens addresses and
// copies texts, the clock of their timers, the wall clock and the time zone
// of their dates. The app's QML-made view models take the process-wide
// environment (VelnorScreenEnv::app()); tests hand theirs in.
//
// A view model lives as long as its screen: work that ends after the screen
// went away reports nothing (the models guard their awaits with QPointer).

#include "common/scheduling/clock.h"
#include "velnor/models/store_records.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace state {
class ProviderContainer;
}
class VelnorPaymentWaitModel;

// A question with two answers.
struct VelnorQuestion {
    QString title;
    QString message;
    QString confirmText; // the localised "Confirm" when empty
    QString cancelText;  // the localised "Cancel" when empty
    bool destructive = false;
};

class VelnorScreenHost {
public:
    virtual ~VelnorScreenHost() = default;

    // Status toasts. Texts are shown as plain text.
    virtual void showError(const QString &text) = 0;
    virtual void showSuccess(const QString &text) = 0;
    // Takes back an error toast that no longer holds, shown or waiting.
    virtual void withdrawError(const QString &text) = 0;
    // true: confirmed, false: cancelled, none: dismissed.
    virtual QCoro::Task<std::optional<bool>> ask(VelnorQuestion question) = 0;
    // Asks, then opens the address in the browser (Dialogs::openUrl); ends
    // when the question has been answered.
    virtual QCoro::Task<void> openUrl(QString address) = 0;
    // openUrl with its outcome: none when the user declined or the address
    // was refused, true when the browser took it, false when no browser
    // could be started. The default reports every opened address as taken.
    virtual QCoro::Task<std::optional<bool>> openAddress(QString address);
    // Puts the text on the clipboard.
    virtual QCoro::Task<void> copyText(QString text) = 0;
    // The payment method chosen in a dialog over `methods`; none when dismissed.
    virtual QCoro::Task<std::optional<PaymentMethod>> pickPaymentMethod(std::vector<PaymentMethod> methods) = 0;
    // Shows the wait dialog of `model` (modal, not closed by a tap outside)
    // until the model closes it; its result. The default only waits.
    virtual QCoro::Task<bool> showPaymentWait(VelnorPaymentWaitModel &model);
    // Pushes the orders page and waits until it is closed.
    virtual QCoro::Task<void> openOrdersPage() = 0;
};

struct VelnorScreenEnv {
    state::ProviderContainer *container = nullptr;
    VelnorScreenHost *host = nullptr;
    Clock *clock = nullptr;
    // Seconds since the Unix epoch.
    std::function<std::int64_t()> nowSeconds;
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    // The app's: globalState's container, the system clocks; the host is
    // installed by the shell (without one, toasts and dialogs are skipped).
    static VelnorScreenEnv &app();

    state::ProviderContainer &requireContainer() const;
    Clock &timerClock() const { return clock ? *clock : systemClock(); }
    std::int64_t now() const;

    void showError(const QString &text) const;
    void showError(const std::exception_ptr &error) const;
    void showSuccess(const QString &text) const;
    void withdrawError(const QString &text) const;
};

// Runs a user action and reports it: a success toast and true, or the error
// as an error toast and false (never thrown on). Nothing is shown once
// `screen` is gone.
QCoro::Task<bool> runGuarded(VelnorScreenEnv env, QPointer<QObject> screen, QCoro::Task<void> action,
                             QString successText);

// Awaits a backend call that answers whether it did what was asked. A
// `false` answer is a failure: it is thrown as a VelnorApiException with
// `refusedText`, so that it is reported like any other failed request.
QCoro::Task<void> requireDone(QCoro::Task<bool> call, QString refusedText);

// The base of the account and store view models: their environment.
class VelnorViewModel : public QObject {
    Q_OBJECT
public:
    explicit VelnorViewModel(VelnorScreenEnv env, QObject *parent = nullptr);

    const VelnorScreenEnv &env() const { return _env; }

protected:
    VelnorScreenEnv _env;
};

// The base of the account forms: the loading flag while a request runs and
// the error banner's message (plain text), each notified only on a change.
class VelnorFormModel : public VelnorViewModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Plain text: show it as such.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    using VelnorViewModel::VelnorViewModel;

    bool loading() const { return _loading; }
    const QString &error() const { return _error; }

Q_SIGNALS:
    void loadingChanged();
    void errorChanged();

protected:
    void _setLoading(bool loading);
    void _setError(const QString &error);

private:
    bool _loading = false;
    QString _error;
};
