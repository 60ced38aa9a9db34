#pragma once
// The power-button home view without a window: the page of the navigation
// item home. It shows the latest notice, the server in use, the connection
// status with its running time, the power button (pulse rings while running
// or busy), the connect label, the rule/global switch and the subscription's
// card.
// Where it must send the user elsewhere it sets the current page label
// (account to sign in, store to buy a plan, servers to pick a server).
// When nobody is signed in (and the sign-in state is neither loading nor
// failed) the view is the welcome panel instead (`signedOut`).

#include "velnor/screens/account/subscription_card_model.h"
#include "velnor/screens/common/velnor_screen_env.h"
#include "velnor/screens/home/connection_toggle.h"
#include "velnor/screens/home/home_notice.h"

#include "enum/enums.h"
#include "providers/state/container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace HomeViewRules {

// The label under the power button.
QString connectLabel(bool running, bool busy);
// The status chip: busy first, then running, else idle.
enum class Status { connecting, connected, idle };
Status status(bool running, bool busy);
// "Connected  " and the running time while running.
QString statusText(bool running, bool busy, std::optional<std::int64_t> runTimeMs);
// The node pill: "Auto select" without a node, else its display name.
QString nodeText(const std::optional<std::string> &node);
// Pulse ring i (0 or 1) at pulse value t: its diameter in a 230-pixel square,
// and its opacity of the primary colour.
double ringDiameter(int ring, double t);
double ringOpacity(int ring, bool active);

} // namespace HomeViewRules

class VelnorHomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString connectLabel READ connectLabel NOTIFY changed)
    Q_PROPERTY(int status READ statusIndex NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString nodeName READ nodeName NOTIFY changed)
    Q_PROPERTY(QString nodeText READ nodeText NOTIFY changed)
    Q_PROPERTY(bool globalMode READ globalMode NOTIFY changed)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY changed)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(QString ruleModeText READ ruleModeText NOTIFY changed)
    Q_PROPERTY(QString globalModeText READ globalModeText NOTIFY changed)
    // The subscription's card while the subscription has a value (also one
    // kept while it reloads or after a failed reload); none before the first.
    Q_PROPERTY(VelnorSubscriptionCardModel *subscriptionCard READ subscriptionCard NOTIFY changed)
public:
    // The app's environment.
    explicit VelnorHomeViewModel(QObject *parent = nullptr);
    // Tests hand in theirs, and may replace what the toggle reads and calls.
    VelnorHomeViewModel(VelnorScreenEnv env, std::unique_ptr<ConnectionSource> source, QObject *parent = nullptr);
    ~VelnorHomeViewModel() override;

    bool signedOut() const { return _signedOut; }
    bool running() const { return _running; }
    bool busy() const { return _toggle->busy(); }
    QString connectLabel() const { return HomeViewRules::connectLabel(_running, busy()); }
    int statusIndex() const { return int(HomeViewRules::status(_running, busy())); }
    QString statusText() const { return HomeViewRules::statusText(_running, busy(), _runTime); }
    QString nodeName() const { return _node ? QString::fromStdString(*_node) : QString(); }
    QString nodeText() const { return HomeViewRules::nodeText(_node); }
    bool globalMode() const { return _globalMode; }
    QString noticeTitle() const { return _notice.title(); }
    bool hasNotice() const { return _notice.has(); }
    QString ruleModeText() const;
    QString globalModeText() const;
    VelnorSubscriptionCardModel *subscriptionCard() const { return _card; }

    // The power button; does nothing while busy.
    Q_INVOKABLE void toggle();
    // The node pill.
    Q_INVOKABLE void openServers();
    // The notice banner: the notice in a message dialog, its content as plain
    // text, with the confirm button only.
    Q_INVOKABLE void openNotice();
    // The mode switch: a tap on the segment that is not highlighted.
    Q_INVOKABLE void chooseGlobalMode(bool global);

Q_SIGNALS:
    void changed();

private:
    void goTo(PageLabel label);
    void listen();

    VelnorScreenEnv _env;
    std::unique_ptr<VelnorConnectionToggle> _toggle;
    bool _signedOut = false;
    bool _running = false;
    bool _globalMode = false;
    std::optional<std::int64_t> _runTime;
    std::optional<std::string> _node;
    VelnorSubscriptionCardModel *_card = nullptr;
    // Before the subscriptions: the sign-in listener that drives it goes first.
    HomeNotice _notice;
    std::vector<std::shared_ptr<void>> _subscriptions;
};
