#pragma once
// The connect behaviour of the home screens. A tap (toggleConnection) connects
// or disconnects when a profile exists, else sends the user to sign in, asks
// them to wait while a paid subscription syncs, or sends them to the plans.
// `busy` is set by a connect or disconnect request and ends at the next change
// of the run state or 15 seconds after the latest request (the host's clock).
//
// What the toggle reads and calls goes through ConnectionSource; the app's is
// made over the state container (ConnectionSource::overEnv).

#include "common/scheduling/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct VelnorScreenEnv;

class ConnectionSource {
public:
    virtual ~ConnectionSource() = default;
    // The profile list, read now, is not empty.
    virtual bool hasProfiles() = 0;
    // Sign-in data is stored and its authorisation value is not empty.
    virtual bool isLoggedIn() = 0;
    // The subscription state holds a value whose plan identifier is above 0.
    virtual bool hasPaidPlan() = 0;
    // Starts the VPN when stopped, stops it when running (reports its own errors).
    virtual void toggleRunning() = 0;
    // Fetches the subscription and brings the managed profile up to date;
    // not awaited, failures dropped.
    virtual void syncSubscription() = 0;
    virtual void showError(const QString &text) = 0;
    // Calls `onChange` at every change of the run state while the handle lives.
    virtual std::shared_ptr<void> listenRunState(std::function<void()> onChange) = 0;

    // The app's source over the screens' environment.
    static std::unique_ptr<ConnectionSource> overEnv(const VelnorScreenEnv &env);
};

class VelnorConnectionToggle : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr std::chrono::milliseconds busyLimit{15000};

    VelnorConnectionToggle(std::unique_ptr<ConnectionSource> source, Clock &clock, QObject *parent = nullptr);
    ~VelnorConnectionToggle() override;

    bool busy() const { return _busy; }

    // The connect control's action; returns at once.
    void toggleConnection(const std::function<void()> &onNotSignedIn, const std::function<void()> &onNoPlan);
    // Follows the run state (again) for as long as the toggle lives.
    void listenConnection();

Q_SIGNALS:
    void busyChanged();

private:
    void setBusy(bool busy);

    std::unique_ptr<ConnectionSource> _source;
    Clock &_clock;
    bool _busy = false;
    std::unique_ptr<ClockTimer> _busyTimer;
    std::shared_ptr<void> _runStateListener;
};
