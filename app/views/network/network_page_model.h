#pragma once
// The network settings page: the system proxy and its bypass list, the
// loopback exemption tool, the TUN switch and stack, the outbound interface
// with its name, the TUN section (bypass of private addresses, the TUN
// override entries through an OverrideEditorModel, the add row and the
// footer) and TCP keep-alive. Every control writes at once.
//
// The loopback row starts "EnableLoopback.exe" from the program's own folder,
// elevated, with no arguments: the command is built from that path alone,
// never from settings or profiles.

#include "views/common/settings_view_model.h"
#include "views/override/override_editor_model.h"
#include "widgets/config_item/config_item.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class NetworkPageModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool systemProxy READ systemProxy WRITE setSystemProxy NOTIFY changed)
    Q_PROPERTY(QStringList bypassDomain READ bypassDomain WRITE setBypassDomain NOTIFY changed)
    Q_PROPERTY(QString bypassDomainSubtitle READ bypassDomainSubtitle NOTIFY changed)
    // The bypass list's settings row: it opens the list editor and writes the
    // list once, when the editor closes with a different one.
    Q_PROPERTY(ConfigItem *bypassDomainRow READ bypassDomainRow CONSTANT)
    Q_PROPERTY(bool tun READ tun WRITE setTun NOTIFY changed)
    Q_PROPERTY(QString stack READ stack WRITE setStack NOTIFY changed)
    Q_PROPERTY(QStringList stacks READ stacks CONSTANT)
    Q_PROPERTY(QString interfaceNameMode READ interfaceNameMode WRITE setInterfaceNameMode NOTIFY changed)
    // clear, follow, custom
    Q_PROPERTY(QStringList interfaceNameModes READ interfaceNameModes CONSTANT)
    Q_PROPERTY(QString interfaceName READ interfaceName NOTIFY changed)
    Q_PROPERTY(bool showsInterfaceName READ showsInterfaceName NOTIFY changed)
    Q_PROPERTY(QString optionsFooter READ optionsFooter NOTIFY changed)
    Q_PROPERTY(bool bypassPrivateRoute READ bypassPrivateRoute WRITE setBypassPrivateRoute NOTIFY changed)
    Q_PROPERTY(OverrideEditorModel *tunOverrides READ tunOverrides CONSTANT)
    Q_PROPERTY(bool showsTunAddRow READ showsTunAddRow NOTIFY changed)
    // The TUN section's rows, each keeping its key: {key: "bypassPrivateRoute",
    // kind: "bypass"}, one override entry per shown key (as the editor's
    // sections give them), then {key: "addOverrideEntry", kind: "add"} while
    // keys are left to add.
    Q_PROPERTY(QVariantList tunRows READ tunRows NOTIFY changed)
    Q_PROPERTY(QString tunFooter READ tunFooter NOTIFY changed)
    Q_PROPERTY(bool disableKeepAlive READ disableKeepAlive WRITE setDisableKeepAlive NOTIFY changed)
    Q_PROPERTY(QString keepAliveIdleSubtitle READ keepAliveIdleSubtitle NOTIFY changed)
    Q_PROPERTY(QString keepAliveIntervalSubtitle READ keepAliveIntervalSubtitle NOTIFY changed)
    // The stored durations as decimal text (the dialogs start from them).
    Q_PROPERTY(QString keepAliveIdleText READ keepAliveIdleText NOTIFY changed)
    Q_PROPERTY(QString keepAliveIntervalText READ keepAliveIntervalText NOTIFY changed)
public:
    // Starts a program elevated: (executable, arguments); true when started.
    using Launcher = std::function<bool(const QString &executable, const QString &arguments)>;
    static constexpr int bypassDomainMaxLength = 512;
    static constexpr int interfaceNameMaxLength = 64;
    static constexpr qint64 keepAliveMax = 4294967295LL;

    explicit NetworkPageModel(QObject *parent = nullptr);
    // Without a launcher, the app's own (Windows::runas).
    explicit NetworkPageModel(state::ProviderContainer &container, Launcher launcher = {}, QObject *parent = nullptr);

    bool systemProxy() const;
    void setSystemProxy(bool on);
    QStringList bypassDomain() const;
    void setBypassDomain(const QStringList &list);
    QString bypassDomainSubtitle() const;
    ConfigItem *bypassDomainRow() const { return _bypassDomainRow; }
    // The switch and options rows by name (systemProxy, tun, stack,
    // interfaceNameMode, bypassPrivateRoute, disableKeepAlive), one object
    // each, owned by the page: each follows only its own field.
    Q_INVOKABLE ConfigItem *row(const QString &name);

    bool tun() const;
    void setTun(bool on);
    QString stack() const;
    void setStack(const QString &stack);
    QStringList stacks() const;
    // clear, follow, custom
    QString interfaceNameMode() const;
    void setInterfaceNameMode(const QString &mode);
    Q_INVOKABLE QString interfaceNameModeLabel(const QString &mode) const;
    QStringList interfaceNameModes() const;
    QString interfaceName() const;
    bool showsInterfaceName() const;
    // "" when the name may be stored, else "Interface name cannot be empty".
    Q_INVOKABLE QString validateInterfaceName(const QString &text) const;
    // "" when accepted and written (trimmed, when it differs), else the message.
    Q_INVOKABLE QString submitInterfaceName(const QString &text);
    QString optionsFooter() const;

    bool bypassPrivateRoute() const;
    void setBypassPrivateRoute(bool on);
    OverrideEditorModel *tunOverrides() const { return _tunOverrides; }
    bool showsTunAddRow() const;
    QVariantList tunRows() const;
    QString tunFooter() const;

    bool disableKeepAlive() const;
    void setDisableKeepAlive(bool on);
    QString keepAliveIdleSubtitle() const;
    QString keepAliveIntervalSubtitle() const;
    // "idle" or "interval": the stored value, the reset value, the check and the write.
    Q_INVOKABLE QString keepAliveText(const QString &which) const;
    QString keepAliveIdleText() const { return keepAliveText(QStringLiteral("idle")); }
    QString keepAliveIntervalText() const { return keepAliveText(QStringLiteral("interval")); }
    Q_INVOKABLE QString keepAliveResetText(const QString &which) const;
    Q_INVOKABLE QString validateKeepAlive(const QString &which, const QString &text) const;
    Q_INVOKABLE QString submitKeepAlive(const QString &which, const QString &text);

    // The loopback row: starts the tool; true when the shell started it.
    Q_INVOKABLE bool startLoopbackExemption();
    // "\"<program folder>/EnableLoopback.exe\"" in the system's separators.
    static QString loopbackCommand();

private:
    void _watchAll();
    ConfigItem *_makeBypassDomainRow();

    Launcher _launcher;
    OverrideEditorModel *_tunOverrides = nullptr;
    ConfigItem *_bypassDomainRow = nullptr;
    QHash<QString, ConfigItem *> _rows;
};
