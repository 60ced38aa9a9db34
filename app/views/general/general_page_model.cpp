/*
 * Drives the general settings page: which rows each section shows, their titles and values, and
 * the edits that write back. Rows are named by string keys, and the same key selects a row's
 * title, a switch's current value and the field an edit changes, so those places must agree.
 * Values are read on demand from three providers, and an edit hands the provider's notifier a
 * changed copy of the whole record. The watched providers then raise changed, which rebuilds the
 * cached section list and announces it only when it differs.
 */
#include "views/general/general_page_model.h"

#include "common/identifiers.h"
#include "common/text/string_ext.h"
#include "config_builder/live_patch.h"
#include "models/input_parsing.h"
#include "enum/enum_support.h"
#include "l10n/messages_all.h"
#include "providers/config.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

namespace {

// A string_view need not end in a null character, so its size is passed along with the pointer.
QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// "<label> cannot be empty" for a normalised text that is empty.
std::optional<QString> emptyRefusal(const QString &normalised, const QString &label, const AppLocalizations &l10n)
{
    // Callers pass text that is already cut and trimmed, so input made only of spaces is refused
    // here as well.
    if (normalised.isEmpty())
        return l10n.emptyTip(label);
    return std::nullopt;
}

} // namespace

GeneralPageModel::GeneralPageModel(QObject *parent) : SettingsViewModel(parent)
{
    follow();
}

GeneralPageModel::GeneralPageModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent)
{
    follow();
}

// Shared by both constructors. The three watched providers are the ones that rowsOf and the value
// getters read, so a change in one of them raises changed and reaches updateSections. A getter
// that reads another provider needs its own watch here.
void GeneralPageModel::follow()
{
    watch(appSettingProvider);
    watch(patchClashConfigProvider);
    watch(networkSettingProvider);
    connect(this, &SettingsViewModel::changed, this, &GeneralPageModel::updateSections);
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &GeneralPageModel::updateSections);
}

// Gives the row keys of one section. The index must match the position of the section's title and
// footer in buildSections; an unknown index gives an empty list.
QStringList GeneralPageModel::rowsOf(int section) const
{
    switch (section) {
    case 0:
        return {QStringLiteral("autoLaunch"), QStringLiteral("silentLaunch"), QStringLiteral("autoRun"),
                QStringLiteral("onDemand"), QStringLiteral("minimizeOnExit")};
    case 1:
        return {QStringLiteral("userAgent"), QStringLiteral("checkCertificate")};
    // The one section whose rows depend on the state. With the controller open and authentication
    // off it is port, allowLan, externalController, secret, authentication; with authentication
    // on, account and password follow at the end.
    case 2: {
        QStringList rows{QStringLiteral("port"), QStringLiteral("allowLan"), QStringLiteral("externalController")};
        const PatchClashConfig patch = container().read(patchClashConfigProvider);
        if (patch.externalController == ExternalControllerStatus::open)
            rows << QStringLiteral("secret");
        rows << QStringLiteral("authentication");
        if (container().read(networkSettingProvider).authentication.enable)
            rows << QStringLiteral("account") << QStringLiteral("password");
        return rows;
    }
    case 3:
        return {QStringLiteral("testUrl"), QStringLiteral("unifiedDelay"), QStringLiteral("tcpConcurrent"),
                QStringLiteral("findProcess"), QStringLiteral("autoCloseConnections"),
                QStringLiteral("onlyStatisticsProxy")};
    case 4:
        return {QStringLiteral("ipv6"), QStringLiteral("hosts"), QStringLiteral("appendSystemDns"),
                QStringLiteral("geoLowMemory")};
    case 5:
        return {QStringLiteral("logLevel")};
    default:
        return {};
    }
}

// The list is built on the first read and served from the cache afterwards. updateSections swaps
// the cache before it emits, so a reader woken by sectionsChanged gets the new list.
QVariantList GeneralPageModel::sections() const
{
    if (!_sections)
        _sections = buildSections();
    return *_sections;
}

void GeneralPageModel::updateSections()
{
    if (!_sections)
        return; // not read yet: nobody holds the old list
    QVariantList now = buildSections();
    // The changed signal also fires for edits that leave the list alone. Flipping autoLaunch, for
    // example, alters no title, footer or row key, so the lists compare equal and the page is not
    // told to rebuild its sections.
    if (now == *_sections)
        return;
    _sections = std::move(now);
    Q_EMIT sectionsChanged();
}

// Titles, footers and the cases of rowsOf are parallel, six of each and matched by index. A new
// section has to be added to all three at the same position: the loop counts titles, so a missing
// footer would be read out of range.
QVariantList GeneralPageModel::buildSections() const
{
    const AppLocalizations t = l10n();
    const QStringList titles{t.startupAndBackground(), t.requestsAndUpdates(), t.inbound(),
                             t.connection(),           t.core(),               t.logsAndDiagnostics()};
    const QStringList footers{
        QStringList{t.silentLaunchDesc(), t.autoRunDesc(), t.onDemandDesc()}.join(QLatin1Char('\n')),
        t.checkCertificateDesc(),
        QStringList{t.externalControllerDesc(), t.authenticationDesc()}.join(QLatin1Char('\n')),
        t.autoCloseConnectionsDesc(),
        t.ipv6Desc(),
        t.logcatDesc()};
    QVariantList out;
    for (int i = 0; i < titles.size(); ++i)
        out << QVariantMap{{QStringLiteral("title"), titles[i]},
                           {QStringLiteral("footer"), footers[i]},
                           {QStringLiteral("rows"), rowsOf(i)}};
    return out;
}

QString GeneralPageModel::rowTitle(const QString &row) const
{
    const AppLocalizations t = l10n();
    // The table holds pointers to the message getters, not texts. It can therefore be built once
    // and kept, while each call still reads the title from the current locale's messages.
    static const QHash<QString, QString (AppLocalizations::*)() const> titles{
        {QStringLiteral("autoLaunch"), &AppLocalizations::autoLaunch},
        {QStringLiteral("silentLaunch"), &AppLocalizations::silentLaunch},
        {QStringLiteral("autoRun"), &AppLocalizations::autoRun},
        {QStringLiteral("onDemand"), &AppLocalizations::onDemand},
        {QStringLiteral("minimizeOnExit"), &AppLocalizations::minimizeOnExit},
        {QStringLiteral("userAgent"), &AppLocalizations::userAgent},
        {QStringLiteral("checkCertificate"), &AppLocalizations::checkCertificate},
        {QStringLiteral("port"), &AppLocalizations::port},
        {QStringLiteral("allowLan"), &AppLocalizations::allowLan},
        {QStringLiteral("externalController"), &AppLocalizations::externalController},
        {QStringLiteral("secret"), &AppLocalizations::externalControllerSecret},
        {QStringLiteral("authentication"), &AppLocalizations::authentication},
        {QStringLiteral("account"), &AppLocalizations::account},
        {QStringLiteral("password"), &AppLocalizations::password},
        {QStringLiteral("testUrl"), &AppLocalizations::testUrl},
        {QStringLiteral("unifiedDelay"), &AppLocalizations::unifiedDelay},
        {QStringLiteral("tcpConcurrent"), &AppLocalizations::tcpConcurrent},
        {QStringLiteral("findProcess"), &AppLocalizations::findProcessMode},
        {QStringLiteral("autoCloseConnections"), &AppLocalizations::autoCloseConnections},
        {QStringLiteral("onlyStatisticsProxy"), &AppLocalizations::onlyStatisticsProxy},
        {QStringLiteral("appendSystemDns"), &AppLocalizations::appendSystemDns},
        {QStringLiteral("geoLowMemory"), &AppLocalizations::geodataLoader},
        {QStringLiteral("logLevel"), &AppLocalizations::logLevel},
    };
    // These two labels are the same in every language and have no entry in the table, so they are
    // answered before the lookup.
    if (row == QLatin1String("ipv6"))
        return QStringLiteral("IPv6");
    if (row == QLatin1String("hosts"))
        return QStringLiteral("Hosts");
    const auto found = titles.constFind(row);
    // The iterator yields a member function pointer, which is called on the current messages; a
    // key without an entry gives an empty title.
    return found == titles.cend() ? QString() : (t.*(*found))();
}

namespace {

// The switches by the record they read: none for a row of another record.
std::optional<bool> appToggle(const AppSettingProps &app, const QString &row)
{
    if (row == QLatin1String("autoLaunch")) return app.autoLaunch;
    if (row == QLatin1String("silentLaunch")) return app.silentLaunch;
    if (row == QLatin1String("autoRun")) return app.autoRun;
    if (row == QLatin1String("minimizeOnExit")) return app.minimizeOnExit;
    if (row == QLatin1String("checkCertificate")) return app.checkCertificate;
    // The row key and the field name differ here; setToggle writes the same field.
    if (row == QLatin1String("autoCloseConnections")) return app.closeConnections;
    if (row == QLatin1String("onlyStatisticsProxy")) return app.onlyStatisticsProxy;
    return std::nullopt;
}

// Three of these rows fold an enum into a switch: on means exactly the value compared with, and
// any other value reads as off. setToggle must write that same value for on, or the switch would
// fall back after being set.
std::optional<bool> clashToggle(const PatchClashConfig &patch, const QString &row)
{
    if (row == QLatin1String("unifiedDelay")) return patch.unifiedDelay;
    if (row == QLatin1String("tcpConcurrent")) return patch.tcpConcurrent;
    if (row == QLatin1String("findProcess")) return patch.findProcessMode == FindProcessMode::always;
    if (row == QLatin1String("ipv6")) return patch.ipv6;
    if (row == QLatin1String("geoLowMemory")) return patch.geodataLoader == GeodataLoader::memconservative;
    if (row == QLatin1String("allowLan")) return patch.allowLan;
    if (row == QLatin1String("externalController")) return patch.externalController == ExternalControllerStatus::open;
    return std::nullopt;
}

std::optional<bool> networkToggle(const NetworkProps &network, const QString &row)
{
    if (row == QLatin1String("appendSystemDns")) return network.appendSystemDns;
    if (row == QLatin1String("authentication")) return network.authentication.enable;
    return std::nullopt;
}

} // namespace

// Asks the three records in turn. Each key is known to at most one of them, so the order does not
// affect the answer, and a key that none of them knows reads as off.
bool GeneralPageModel::toggle(const QString &row) const
{
    // The optional separates "off" from "not in this record": a known switch that is off still
    // ends the search here and returns false.
    if (auto on = appToggle(container().read(appSettingProvider), row))
        return *on;
    if (auto on = clashToggle(container().read(patchClashConfigProvider), row))
        return *on;
    return networkToggle(container().read(networkSettingProvider), row).value_or(false);
}

// Returns the one item for a switch row, made on the first request and reused for later ones, so
// repeated calls do not pile up objects.
ConfigItem *GeneralPageModel::toggleRow(const QString &row)
{
    if (ConfigItem *made = _toggleRows.value(row))
        return made;
    std::optional<ConfigSelector<bool>> selector;
    // The default-made records only tell which record the key belongs to; their values are not
    // used. Whether a key is known depends on the key alone, which is why the selector lambdas can
    // dereference the optional without a check.
    if (appToggle(AppSettingProps(), row))
        selector = selectOf(appSettingProvider, [row](const AppSettingProps &app) { return *appToggle(app, row); });
    else if (clashToggle(PatchClashConfig(), row))
        selector = selectOf(patchClashConfigProvider, [row](const PatchClashConfig &patch) { return *clashToggle(patch, row); });
    else if (networkToggle(NetworkProps(), row))
        selector = selectOf(networkSettingProvider, [row](const NetworkProps &network) { return *networkToggle(network, row); });
    // A key that is no switch gives null, and nothing is put in the cache for it.
    if (!selector)
        return nullptr;
    // The item's callbacks hold a guarded pointer. If one runs after the model is gone, the title
    // is empty and the write does nothing, where a plain pointer would reach a destroyed object.
    QPointer<GeneralPageModel> self(this);
    ConfigItem *made = ConfigToggleItem{*selector,
                                        [self, row](const AppLocalizations &) { return self ? self->rowTitle(row) : QString(); },
                                        [self, row](state::ProviderContainer &, bool on) {
                                            if (self)
                                                self->setToggle(row, on);
                                        }}
                           .make(container(), this);
    _toggleRows.insert(row, made);
    return made;
}

// Made on the first call and reused. Its callbacks use the container they are handed and nothing
// of the model, so they need no guarded pointer as in toggleRow.
ConfigItem *GeneralPageModel::logLevelRow()
{
    if (!_logLevelRow) {
        ConfigOptionsItem<LogLevel> row{
            selectOf(patchClashConfigProvider, [](const PatchClashConfig &patch) { return patch.logLevel; }),
            &AppLocalizations::logLevel,
            [](state::ProviderContainer &c, const LogLevel &level) {
                c.notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
                    patch.logLevel = level;
                    return patch;
                });
            },
            {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::silent},
            [](const LogLevel &level) { return fromStd(enumName(level)); }};
        _logLevelRow = row.make(container(), this);
    }
    return _logLevelRow;
}

// Writes a switch to the field that toggle reads it from. The keys and enum values must mirror
// appToggle, clashToggle and networkToggle, or a switch would show something other than what was
// stored. An unknown key changes nothing.
void GeneralPageModel::setToggle(const QString &row, bool on)
{
    // Takes the record by value, lets the given function edit that copy and returns it. The other
    // fields pass through as they were, and each branch below only has to name its own field.
    auto app = [&](auto change) {
        container().notifier(appSettingProvider)->update([&](AppSettingProps props) {
            change(props);
            return props;
        });
    };
    auto clash = [&](auto change) {
        container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
            change(patch);
            return patch;
        });
    };
    if (row == QLatin1String("autoLaunch")) app([&](AppSettingProps &p) { p.autoLaunch = on; });
    else if (row == QLatin1String("silentLaunch")) app([&](AppSettingProps &p) { p.silentLaunch = on; });
    else if (row == QLatin1String("autoRun")) app([&](AppSettingProps &p) { p.autoRun = on; });
    else if (row == QLatin1String("minimizeOnExit")) app([&](AppSettingProps &p) { p.minimizeOnExit = on; });
    else if (row == QLatin1String("checkCertificate")) app([&](AppSettingProps &p) { p.checkCertificate = on; });
    else if (row == QLatin1String("autoCloseConnections")) app([&](AppSettingProps &p) { p.closeConnections = on; });
    else if (row == QLatin1String("onlyStatisticsProxy")) app([&](AppSettingProps &p) { p.onlyStatisticsProxy = on; });
    else if (row == QLatin1String("unifiedDelay")) clash([&](PatchClashConfig &p) { p.unifiedDelay = on; });
    else if (row == QLatin1String("tcpConcurrent")) clash([&](PatchClashConfig &p) { p.tcpConcurrent = on; });
    else if (row == QLatin1String("findProcess"))
        clash([&](PatchClashConfig &p) { p.findProcessMode = on ? FindProcessMode::always : FindProcessMode::off; });
    else if (row == QLatin1String("ipv6")) clash([&](PatchClashConfig &p) { p.ipv6 = on; });
    else if (row == QLatin1String("geoLowMemory"))
        clash([&](PatchClashConfig &p) { p.geodataLoader = on ? GeodataLoader::memconservative : GeodataLoader::standard; });
    else if (row == QLatin1String("allowLan")) clash([&](PatchClashConfig &p) { p.allowLan = on; });
    else if (row == QLatin1String("externalController")) {
        // This branch calls update itself because it must return what ensureControllerSecret makes
        // of the record, which the clash helper cannot do. The new status is set first so that the
        // function sees it.
        container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
            patch.externalController = on ? ExternalControllerStatus::open : ExternalControllerStatus::close;
            return PatchClashConfigExt::ensureControllerSecret(patch);
        });
    } else if (row == QLatin1String("appendSystemDns")) {
        container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
            network.appendSystemDns = on;
            return network;
        });
    } else if (row == QLatin1String("authentication")) {
        container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
            AuthenticationProps authentication = network.authentication;
            authentication.enable = on;
            // Switching on without a username stores a generated name and password together,
            // replacing whatever password was there. With a username present both stay as they
            // are, and switching off keeps them for the next time.
            if (on && authentication.username.empty()) {
                authentication.username = generateRandomSecret(8);
                authentication.password = generateRandomSecret(16);
            }
            network.authentication = authentication;
            return network;
        });
    }
}

QString GeneralPageModel::userAgentSubtitle() const
{
    // No stored user agent shows the translated word for default; a stored text is shown as it is.
    const auto ua = container().read(patchClashConfigProvider).globalUa;
    return ua ? QString::fromStdString(*ua) : l10n().defaultText();
}

QString GeneralPageModel::testUrl() const
{
    return QString::fromStdString(container().read(appSettingProvider).testUrl);
}

// Read from a freshly made record, so it follows that type's default and not the address the user
// has stored.
QString GeneralPageModel::defaultTestUrl() const { return QString::fromStdString(AppSettingProps().testUrl); }

// Returns the message to show, or an empty text when the input is acceptable. Emptiness is tested
// first, so a blank field gets its own message and not the one about a malformed address. The text
// is not trimmed before either test.
QString GeneralPageModel::validateTestUrl(const QString &text) const
{
    const AppLocalizations t = l10n();
    if (text.isEmpty())
        return t.emptyTip(t.testUrl());
    if (!StringExtension::isUrl(text))
        return t.urlTip(t.testUrl());
    return {};
}

// Validates again, so nothing depends on the caller having done it. An empty return means the
// address was stored; otherwise the state is unchanged and the message is returned.
QString GeneralPageModel::submitTestUrl(const QString &text)
{
    const QString error = validateTestUrl(text);
    if (!error.isEmpty())
        return error;
    container().notifier(appSettingProvider)->update([&](AppSettingProps app) {
        app.testUrl = text.toStdString();
        return app;
    });
    return {};
}

QString GeneralPageModel::hostsSubtitle() const
{
    const auto count = container().read(patchClashConfigProvider).hosts.size();
    // An empty map shows the word for none instead of a count of zero.
    return count == 0 ? l10n().none() : l10n().itemsCount(qint64(count));
}

QList<MapInputEntry> GeneralPageModel::hosts() const
{
    QList<MapInputEntry> out;
    for (const auto &[key, value] : container().read(patchClashConfigProvider).hosts)
        out.append({QString::fromStdString(key), QString::fromStdString(value)});
    return out;
}

// Replaces the whole map: a host absent from the list is dropped, and an empty list clears them
// all. Callers must pass the full set, not only the changed pairs.
void GeneralPageModel::setHosts(const QList<MapInputEntry> &hosts)
{
    OrderedMap<std::string, std::string> map;
    for (const auto &[key, value] : hosts)
        map.set(key.toStdString(), value.toStdString());
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.hosts = map;
        return patch;
    });
}

// Each call makes a new editor that starts from a copy of the hosts at that moment; this model
// keeps no pointer to it.
MapEditModel *GeneralPageModel::hostsEditor()
{
    return new MapEditModel(container(), QStringLiteral("Hosts"), hosts());
}

void GeneralPageModel::submitHosts(const QVariant &result)
{
    // An invalid or null result leaves the hosts alone. An empty list is a different case: it is
    // valid, passes this check and clears them.
    if (!result.isValid() || result.isNull())
        return;
    QList<MapInputEntry> pairs;
    // Each element is read as a map with the entries key and value; an absent entry becomes an
    // empty text.
    for (const QVariant &each : result.toList()) {
        const QVariantMap pair = each.toMap();
        pairs.append({pair.value(QStringLiteral("key")).toString(), pair.value(QStringLiteral("value")).toString()});
    }
    setHosts(pairs);
}

QString GeneralPageModel::logLevel() const { return fromStd(enumName(container().read(patchClashConfigProvider).logLevel)); }

// Follows the enum through enumValues, whereas logLevelRow names its options by hand, so a new
// level has to be added there separately.
QStringList GeneralPageModel::logLevels() const
{
    QStringList out;
    for (LogLevel level : enumValues<LogLevel>())
        out << fromStd(enumName(level));
    return out;
}

void GeneralPageModel::setLogLevel(const QString &level)
{
    const auto parsed = enumFromName<LogLevel>(level.toStdString());
    // A name that matches no level is ignored and the stored level stays.
    if (!parsed)
        return;
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.logLevel = *parsed;
        return patch;
    });
}

QString GeneralPageModel::portSubtitle() const
{
    return QString::number(container().read(patchClashConfigProvider).mixedPort);
}

// Gives eight bullets whatever the length, so a row shows that a value is set without revealing
// how long it is. An empty value stays empty, which tells the two cases apart.
QString GeneralPageModel::masked(const QString &value)
{
    return value.isEmpty() ? QString() : QString(8, QChar(0x2022));
}

QString GeneralPageModel::secretSubtitle() const { return masked(secretText()); }
QString GeneralPageModel::passwordSubtitle() const { return masked(passwordText()); }
// The stored text in the clear; for display in the row secretSubtitle gives the masked form.
QString GeneralPageModel::secretText() const
{
    return QString::fromStdString(container().read(patchClashConfigProvider).secret);
}
QString GeneralPageModel::passwordText() const
{
    return QString::fromStdString(container().read(networkSettingProvider).authentication.password);
}
QString GeneralPageModel::account() const
{
    return QString::fromStdString(container().read(networkSettingProvider).authentication.username);
}

// Collects the state of the switches into one map keyed by row. The list repeats the keys known to
// the three lookups and must be kept in step with them: a switch left out here is absent from the
// map even though toggle answers for it.
QVariantMap GeneralPageModel::toggles() const
{
    static const QStringList rows{
        QStringLiteral("autoLaunch"),       QStringLiteral("silentLaunch"),         QStringLiteral("autoRun"),
        QStringLiteral("minimizeOnExit"),   QStringLiteral("checkCertificate"),     QStringLiteral("unifiedDelay"),
        QStringLiteral("tcpConcurrent"),    QStringLiteral("findProcess"),          QStringLiteral("autoCloseConnections"),
        QStringLiteral("onlyStatisticsProxy"), QStringLiteral("ipv6"),              QStringLiteral("appendSystemDns"),
        QStringLiteral("geoLowMemory"),     QStringLiteral("allowLan"),             QStringLiteral("externalController"),
        QStringLiteral("authentication")};
    QVariantMap out;
    for (const QString &row : rows)
        out.insert(row, toggle(row));
    return out;
}

// Applies the same cut, trim and emptiness test as submitSecret, submitAccount and submitPassword,
// but stores nothing. A change to the normalising in one of those has to be made here too, or this
// check and the later submit could disagree about the same text.
QString GeneralPageModel::checkText(const QString &row, const QString &text) const
{
    std::optional<QString> error;
    if (row == QLatin1String("secret"))
        error = emptyRefusal(TextInputLimits::takeCharacters(text, secretMaxLength).trimmed(), l10n().externalControllerSecret(), l10n());
    else if (row == QLatin1String("account"))
        error = emptyRefusal(TextInputLimits::takeCharacters(text, accountMaxLength).trimmed().remove(QLatin1Char(':')), l10n().account(), l10n());
    else if (row == QLatin1String("password"))
        error = emptyRefusal(TextInputLimits::takeCharacters(text, passwordMaxLength).trimmed(), l10n().password(), l10n());
    // An empty result means no objection, which is also the answer for a row that is not checked
    // here.
    return error.value_or(QString());
}

QString GeneralPageModel::submitSecret(const QString &text)
{
    // The limit is applied before the trim, so spaces in front of the text use up part of it.
    const QString normalised = TextInputLimits::takeCharacters(text, secretMaxLength).trimmed();
    if (auto error = emptyRefusal(normalised, l10n().externalControllerSecret(), l10n()))
        return *error;
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.secret = normalised.toStdString();
        return patch;
    });
    return {};
}

QString GeneralPageModel::submitAccount(const QString &text)
{
    // Colons are taken out, so a name stored here can stand before the separator in a
    // name:password pair: a:b is kept as ab. A lone colon leaves nothing and is refused below.
    const QString normalised = TextInputLimits::takeCharacters(text, accountMaxLength).trimmed().remove(QLatin1Char(':'));
    if (auto error = emptyRefusal(normalised, l10n().account(), l10n()))
        return *error;
    container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
        network.authentication.username = normalised.toStdString();
        return network;
    });
    return {};
}

// Unlike the account name, a password keeps its colons. Only the password field is replaced; the
// username and the authentication switch stay as stored.
QString GeneralPageModel::submitPassword(const QString &text)
{
    const QString normalised = TextInputLimits::takeCharacters(text, passwordMaxLength).trimmed();
    if (auto error = emptyRefusal(normalised, l10n().password(), l10n()))
        return *error;
    container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
        network.authentication.password = normalised.toStdString();
        return network;
    });
    return {};
}
