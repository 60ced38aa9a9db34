#pragma once
// The map home without a window: the app's home screen for the whole run.
// Over the world map (the outbound country highlighted while connected) it
// shows the action buttons, the ON/OFF and address pills, the location
// picker or the traffic card, and the connect bar driven by the connection
// toggle. Signed out (and the sign-in state neither loading nor failed) it
// is the welcome panel instead (`signedOut`). It offers a newer app version
// once per run.

#include "velnor/screens/common/velnor_screen_env.h"
#include "velnor/screens/home/connection_toggle.h"
#include "velnor/screens/home/home_notice.h"

#include "providers/state/container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AppVersionInfo;

namespace MapHomeRules {

// The country to highlight: the address's code in upper case while running
// with a known address; empty otherwise.
QString highlightCode(bool running, const std::optional<std::string> &countryCode);
// The connect bar's line when no node is shown.
QString barText(bool busy);
// A latency in milliseconds for display: "-" without a result or below 1.
QString latencyText(std::optional<std::int64_t> delay);
// Only an absolute http or https address with a host is offered to the browser.
bool isWebAddress(const std::string &url);
// The update question's text for a version.
QString updateText(const QString &version);

} // namespace MapHomeRules

class VelnorMapHomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString highlightCode READ highlightCode NOTIFY changed)
    Q_PROPERTY(QString ipText READ ipText NOTIFY changed)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY changed)
    Q_PROPERTY(QString nodeName READ nodeName NOTIFY changed)
    Q_PROPERTY(bool hasNode READ hasNode NOTIFY changed)
    Q_PROPERTY(bool barShowsNode READ barShowsNode NOTIFY changed)
    Q_PROPERTY(QString barText READ barText NOTIFY changed)
    Q_PROPERTY(QString runTimeText READ runTimeText NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
    Q_PROPERTY(QString latencyText READ latencyText NOTIFY changed)
public:
    using UpdatePrompt = std::function<void(const AppVersionInfo &)>;

    // The app's environment.
    explicit VelnorMapHomeModel(QObject *parent = nullptr);
    // Tests hand in theirs, may replace what the toggle reads and calls and
    // what the update offer does; `watchProbe` false leaves the outbound
    // address probe alone (its state is still read).
    VelnorMapHomeModel(VelnorScreenEnv env, std::unique_ptr<ConnectionSource> source, UpdatePrompt prompt = {},
                       bool watchProbe = true, QObject *parent = nullptr);
    ~VelnorMapHomeModel() override;

    bool signedOut() const { return _signedOut; }
    bool running() const { return _running; }
    bool busy() const { return _toggle->busy(); }
    QString highlightCode() const;
    // The address pill's text: empty (no pill) unless running with an address.
    QString ipText() const;
    bool hasNotice() const { return _notice.has(); }
    QString noticeTitle() const { return _notice.title(); }
    QString nodeName() const { return _node ? QString::fromStdString(*_node) : QString(); }
    bool hasNode() const { return _node.has_value(); }
    bool barShowsNode() const { return _running && _node; }
    QString barText() const { return MapHomeRules::barText(busy()); }
    QString runTimeText() const;
    QString downloadText() const;
    QString uploadText() const;
    QString latencyText() const { return MapHomeRules::latencyText(_delay); }

    // The connect control; does nothing while busy. Asks the page to open the
    // sign-in sheet or the plans page when that is where the tap leads.
    Q_INVOKABLE void toggle();
    // The notice action: the notice in a message dialog, its content as
    // plain text, with the confirm button only.
    Q_INVOKABLE void openNotice();

Q_SIGNALS:
    void changed();
    void signInRequested();
    void plansRequested();

private:
    void listen();
    void listenDelay();
    void offerUpdate(const AppVersionInfo &info);

    VelnorScreenEnv _env;
    std::unique_ptr<VelnorConnectionToggle> _toggle;
    UpdatePrompt _prompt;
    bool _watchingProbe = false;
    bool _updatePrompted = false;
    bool _signedOut = false;
    bool _running = false;
    std::optional<std::string> _ip;
    std::optional<std::string> _country;
    std::optional<std::int64_t> _runTime;
    std::optional<std::string> _node;
    std::optional<std::string> _testUrl;
    std::optional<std::int64_t> _delay;
    double _down = 0;
    double _up = 0;
    // Before the subscriptions: the sign-in listener that drives it goes first.
    HomeNotice _notice;
    std::vector<std::shared_ptr<void>> _subscriptions;
    std::shared_ptr<void> _delaySubscription;
};
