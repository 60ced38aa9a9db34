#pragma once
// The general settings page: six titled sections with their footers, the
// switches over the app settings, the patch config and the network settings
// (each named, so QML binds one model), the user agent, test URL, hosts and
// log level rows, and the inbound rows: the port row, local-network access,
// the external controller with its secret and the proxy authentication with
// its account and password. Credentials the page makes come from the secure
// random source; the password and the secret are shown masked and are read
// in full only by the edit dialog (secretText, passwordText).

#include "models/input_parsing.h"
#include "views/common/settings_view_model.h"
#include "widgets/config_item/config_item.h"
#include "widgets/edit_view/edit_view_model.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class GeneralPageModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // [{title, footer, rows: [row names]}]; the rows of the inbound section
    // follow the controller and authentication switches. It tells of a
    // change only when the list differs (a switch that adds rows, the
    // locale), so the page's rows are not made again for every setting
    // written, which would put the page back at its top.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString userAgentSubtitle READ userAgentSubtitle NOTIFY changed)
    Q_PROPERTY(QString testUrl READ testUrl NOTIFY changed)
    Q_PROPERTY(QString defaultTestUrl READ defaultTestUrl CONSTANT)
    Q_PROPERTY(QString hostsSubtitle READ hostsSubtitle NOTIFY changed)
    Q_PROPERTY(QString logLevel READ logLevel NOTIFY changed)
    Q_PROPERTY(QStringList logLevels READ logLevels CONSTANT)
    Q_PROPERTY(QString portSubtitle READ portSubtitle NOTIFY changed)
    Q_PROPERTY(QString secretSubtitle READ secretSubtitle NOTIFY changed)
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(QString passwordSubtitle READ passwordSubtitle NOTIFY changed)
    // Every switch by row name, for bindings.
    Q_PROPERTY(QVariantMap toggles READ toggles NOTIFY changed)
public:
    static constexpr int testUrlMaxLength = 2048;
    static constexpr int secretMaxLength = 512;
    static constexpr int accountMaxLength = 128;
    static constexpr int passwordMaxLength = 512;
    static constexpr int hostKeyMaxLength = 512;
    static constexpr int hostValueMaxLength = 2048;

    explicit GeneralPageModel(QObject *parent = nullptr);
    explicit GeneralPageModel(state::ProviderContainer &container, QObject *parent = nullptr);

    QString title() const { return l10n().general(); }
    QVariantList sections() const;
    // The rows of one section, by its index (0 to 5).
    QStringList rowsOf(int section) const;

    // Switches by row name: autoLaunch, silentLaunch, autoRun, minimizeOnExit,
    // checkCertificate, unifiedDelay, tcpConcurrent, findProcess,
    // autoCloseConnections, onlyStatisticsProxy, ipv6, appendSystemDns,
    // geoLowMemory, allowLan, externalController, authentication.
    Q_INVOKABLE bool toggle(const QString &row) const;
    // A switch's settings row (one per row name, owned by the page; none for
    // a row that is no switch): it follows only its own field.
    Q_INVOKABLE ConfigItem *toggleRow(const QString &row);
    // The log level's options row.
    Q_INVOKABLE ConfigItem *logLevelRow();
    Q_INVOKABLE void setToggle(const QString &row, bool on);
    Q_INVOKABLE QString rowTitle(const QString &row) const;
    QVariantMap toggles() const;

    QString userAgentSubtitle() const;
    QString testUrl() const;
    QString defaultTestUrl() const;
    // "" when the text is accepted, else the message.
    Q_INVOKABLE QString validateTestUrl(const QString &text) const;
    Q_INVOKABLE QString submitTestUrl(const QString &text);

    QString hostsSubtitle() const;
    QList<MapInputEntry> hosts() const;
    void setHosts(const QList<MapInputEntry> &hosts);
    // The hosts row's map editor on the stored hosts (it goes with its page).
    Q_INVOKABLE MapEditModel *hostsEditor();
    // What the editor closed with ([{key, value}] in order) replaces the
    // hosts whole; nothing (a close without a result) writes nothing.
    Q_INVOKABLE void submitHosts(const QVariant &result);

    QString logLevel() const;
    QStringList logLevels() const;
    Q_INVOKABLE void setLogLevel(const QString &level);

    QString portSubtitle() const;

    // Masked values; the dialogs read the texts themselves.
    QString secretSubtitle() const;
    QString passwordSubtitle() const;
    QString account() const;
    Q_INVOKABLE QString secretText() const;
    Q_INVOKABLE QString passwordText() const;
    // The text rows: "" when accepted (written when it differs), else the message.
    Q_INVOKABLE QString submitSecret(const QString &text);
    Q_INVOKABLE QString submitAccount(const QString &text);
    Q_INVOKABLE QString submitPassword(const QString &text);
    // The edit dialogs' check of secret, account and password: "" when the
    // text is accepted, else the message that submitting would give.
    Q_INVOKABLE QString checkText(const QString &row, const QString &text) const;

    static QString masked(const QString &value);

Q_SIGNALS:
    void sectionsChanged();

private:
    // Watches the three records and the locale.
    void follow();
    QVariantList buildSections() const;
    void updateSections();

    // The list last handed out; none before the first read.
    mutable std::optional<QVariantList> _sections;
    QHash<QString, ConfigItem *> _toggleRows;
    ConfigItem *_logLevelRow = nullptr;
};
