/*
 * Gives QML a view of two stored records, the network settings and the patch config, without
 * keeping a copy of either. Getters read the container on each call, and setters pass a changed
 * copy of the whole record through the notifier's update. Settings rows are built around the same
 * setters, so a change from a row and one from a property take one path. Text entry is validated
 * again at submit, whatever the dialog checked before. The TUN override entries come from a child
 * editor model, which both constructors create before anything can ask for the TUN rows.
 */
#include "views/network/network_page_model.h"

#include "enum/enum_support.h"
#include "models/input_parsing.h"
#include "plugins/system/helper_elevation.h"
#include "providers/config.h"
#include "views/override/override_glyphs.h"
#include "views/override/override_spec.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QVariantMap>

namespace {

// The length is passed along because a string_view need not end in a null character.
QString nameOf(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Gives nullopt for a name the enum does not have; the setters below rely on that to ignore
// unknown text.
template <class E>
std::optional<E> enumNamed(const QString &name)
{
    return enumFromName<E>(name.toStdString());
}

} // namespace

namespace {
// Narrows Windows::runas to the two arguments of Launcher by fixing the third.
bool runElevatedShown(const QString &executable, const QString &arguments)
{
    return Windows::runas(executable, arguments, true);
}
} // namespace

NetworkPageModel::NetworkPageModel(QObject *parent) : SettingsViewModel(parent), _launcher(&runElevatedShown)
{
    OverrideGlyphs::registerGlyphs();
    _tunOverrides = new OverrideEditorModel(container(), QStringLiteral("tun"), this);
    _bypassDomainRow = _makeBypassDomainRow();
    _watchAll();
}

// An empty std::function tests false, so leaving out the launcher, or passing an empty one,
// installs the default. A test can pass its own and start no program.
NetworkPageModel::NetworkPageModel(state::ProviderContainer &container, Launcher launcher, QObject *parent)
    : SettingsViewModel(container, parent), _launcher(launcher ? std::move(launcher) : Launcher(&runElevatedShown))
{
    OverrideGlyphs::registerGlyphs();
    _tunOverrides = new OverrideEditorModel(container, QStringLiteral("tun"), this);
    _bypassDomainRow = _makeBypassDomainRow();
    _watchAll();
}

// Rows are made on first request and kept in _rows, so asking for "tun" twice gives the same
// object. A name outside the chain below gives null.
ConfigItem *NetworkPageModel::row(const QString &name)
{
    if (ConfigItem *made = _rows.value(name))
        return made;
    // The row callbacks hold this guard instead of a bare this: it turns null once the page is
    // destroyed, and a late callback then does nothing.
    QPointer<NetworkPageModel> self(this);
    // The outer lambda may capture by reference because it runs only within this call. The inner
    // one is stored in the row and outlives the call, so it copies self and set.
    const auto toggle = [&](auto selector, ConfigTitleOf title, void (NetworkPageModel::*set)(bool)) {
        return ConfigToggleItem{selector, std::move(title),
                                [self, set](state::ProviderContainer &, bool on) {
                                    // QPointer has no ->* operator, so the member pointer needs
                                    // the raw pointer from data().
                                    if (self)
                                        (self.data()->*set)(on);
                                }}
            .make(container(), this);
    };
    ConfigItem *made = nullptr;
    if (name == QLatin1String("systemProxy")) {
        made = toggle(selectOf(networkSettingProvider, [](const NetworkProps &n) { return n.systemProxy; }),
                      &AppLocalizations::systemProxy, &NetworkPageModel::setSystemProxy);
    } else if (name == QLatin1String("bypassPrivateRoute")) {
        made = toggle(selectOf(networkSettingProvider, [](const NetworkProps &n) { return n.bypassPrivateRoute; }),
                      &AppLocalizations::bypassPrivateRoute, &NetworkPageModel::setBypassPrivateRoute);
    } else if (name == QLatin1String("tun")) {
        made = toggle(selectOf(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.tun.enable; }),
                      &AppLocalizations::tun, &NetworkPageModel::setTun);
    } else if (name == QLatin1String("disableKeepAlive")) {
        made = toggle(selectOf(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.disableKeepAlive; }),
                      &AppLocalizations::disableKeepAlive, &NetworkPageModel::setDisableKeepAlive);
    } else if (name == QLatin1String("stack")) {
        std::vector<TunStack> stacks;
        // Taken from the enum, so a value added to TunStack shows up here and in stacks() without
        // further edits.
        for (TunStack each : enumValues<TunStack>())
            stacks.push_back(each);
        made = ConfigOptionsItem<TunStack>{
            selectOf(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.tun.stack; }),
            &AppLocalizations::stackMode,
            [self](state::ProviderContainer &, const TunStack &stack) {
                // The value goes out as its name and setStack parses it back, so enumName and
                // enumFromName must agree for the choice to be written.
                if (self)
                    self->setStack(nameOf(enumName(stack)));
            },
            stacks,
            [](const TunStack &stack) { return nameOf(enumName(stack)); }}
                   .make(container(), this);
    } else if (name == QLatin1String("interfaceNameMode")) {
        // The three modes are listed by hand here and again in interfaceNameModes(); a new mode
        // has to be added to both, and to interfaceNameModeLabel, which would otherwise show it as
        // clear.
        made = ConfigOptionsItem<InterfaceNameMode>{
            selectOf(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.interfaceNameMode; }),
            &AppLocalizations::interfaceNameMode,
            [self](state::ProviderContainer &, const InterfaceNameMode &mode) {
                if (self)
                    self->setInterfaceNameMode(nameOf(enumName(mode)));
            },
            {InterfaceNameMode::clear, InterfaceNameMode::follow, InterfaceNameMode::custom},
            [self](const InterfaceNameMode &mode) {
                return self ? self->interfaceNameModeLabel(nameOf(enumName(mode))) : QString();
            }}
                   .make(container(), this);
    }
    // Null is not stored, so unknown names do not pile up in the hash.
    if (made)
        _rows.insert(name, made);
    return made;
}

// Called once by each constructor, since QML reads this row through a CONSTANT property and would
// not be told of a later one.
ConfigItem *NetworkPageModel::_makeBypassDomainRow()
{
    ConfigListEditItem row{
        selectOf(networkSettingProvider,
                 [](const NetworkProps &network) {
                     QStringList out;
                     for (const std::string &entry : network.bypassDomain)
                         out << QString::fromStdString(entry);
                     return out;
                 }),
        &AppLocalizations::bypassDomain,
        [self = QPointer<NetworkPageModel>(this)](state::ProviderContainer &, const QStringList &list) {
            if (self)
                self->setBypassDomain(list);
        },
        bypassDomainMaxLength,
        {}};
    return row.make(container(), this);
}

// Covers both providers this class reads directly. A getter that reads a further provider needs a
// watch here too, or its bindings would not learn of changes.
void NetworkPageModel::_watchAll()
{
    watch(patchClashConfigProvider);
    watch(networkSettingProvider);
}

bool NetworkPageModel::systemProxy() const { return container().read(networkSettingProvider).systemProxy; }
void NetworkPageModel::setSystemProxy(bool on)
{
    // The record comes in by value and goes back whole, so the other fields keep their current
    // values. The lambda captures on by reference and therefore depends on update running it
    // before the setter returns. The other setters follow the same pattern.
    container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
        network.systemProxy = on;
        return network;
    });
}

QStringList NetworkPageModel::bypassDomain() const
{
    QStringList out;
    for (const std::string &entry : container().read(networkSettingProvider).bypassDomain)
        out << QString::fromStdString(entry);
    return out;
}
// Replaces the whole list in the given order; entries are neither trimmed nor checked for
// duplicates here.
void NetworkPageModel::setBypassDomain(const QStringList &list)
{
    std::vector<std::string> entries;
    for (const QString &entry : list)
        entries.push_back(entry.toStdString());
    container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
        network.bypassDomain = entries;
        return network;
    });
}
QString NetworkPageModel::bypassDomainSubtitle() const
{
    const qsizetype count = bypassDomain().size();
    return count == 0 ? l10n().none() : l10n().itemsCount(count);
}

bool NetworkPageModel::tun() const { return container().read(patchClashConfigProvider).tun.enable; }
void NetworkPageModel::setTun(bool on)
{
    // Only the enable flag inside tun changes; the chosen stack survives switching TUN off and on.
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.tun.enable = on;
        return patch;
    });
}
QString NetworkPageModel::stack() const { return nameOf(enumName(container().read(patchClashConfigProvider).tun.stack)); }
void NetworkPageModel::setStack(const QString &stack)
{
    const auto parsed = enumNamed<TunStack>(stack);
    // Text that names no stack leaves the record untouched and raises no error.
    if (!parsed)
        return;
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.tun.stack = *parsed;
        return patch;
    });
}
QStringList NetworkPageModel::stacks() const
{
    QStringList out;
    for (TunStack each : enumValues<TunStack>())
        out << nameOf(enumName(each));
    return out;
}

QString NetworkPageModel::interfaceNameMode() const
{
    return nameOf(enumName(container().read(patchClashConfigProvider).interfaceNameMode));
}
void NetworkPageModel::setInterfaceNameMode(const QString &mode)
{
    const auto parsed = enumNamed<InterfaceNameMode>(mode);
    if (!parsed)
        return;
    // interfaceName is left alone, so going from custom to follow and back brings the earlier name
    // up again.
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.interfaceNameMode = *parsed;
        return patch;
    });
}
QString NetworkPageModel::interfaceNameModeLabel(const QString &mode) const
{
    const AppLocalizations t = l10n();
    if (mode == QLatin1String("follow"))
        return t.interfaceNameModeFollow();
    if (mode == QLatin1String("custom"))
        return t.interfaceNameModeCustom();
    // Reached for "clear" and also for any text that is not one of the other modes.
    return t.interfaceNameModeClear();
}
QStringList NetworkPageModel::interfaceNameModes() const
{
    return {QStringLiteral("clear"), QStringLiteral("follow"), QStringLiteral("custom")};
}
QString NetworkPageModel::interfaceName() const
{
    return QString::fromStdString(container().read(patchClashConfigProvider).interfaceName);
}
bool NetworkPageModel::showsInterfaceName() const
{
    return container().read(patchClashConfigProvider).interfaceNameMode == InterfaceNameMode::custom;
}
QString NetworkPageModel::validateInterfaceName(const QString &text) const
{
    // A name of blanks only would be stored empty.
    if (text.trimmed().isEmpty())
        return l10n().emptyTip(l10n().interfaceName());
    return {};
}
QString NetworkPageModel::submitInterfaceName(const QString &text)
{
    // The cut comes before the check and the trim, so leading blanks use up the limit: 64 blanks
    // followed by a name are cut to blanks alone and refused as empty.
    const QString limited = TextInputLimits::takeCharacters(text, interfaceNameMaxLength);
    if (const QString error = validateInterfaceName(limited); !error.isEmpty())
        return error;
    // Trimmed only after the check, which already refused blank text, so what is stored is not
    // empty.
    const std::string trimmed = limited.trimmed().toStdString();
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.interfaceName = trimmed;
        return patch;
    });
    return {};
}
QString NetworkPageModel::optionsFooter() const
{
    QStringList lines{l10n().tunDesc()};
    if (showsInterfaceName())
        lines << l10n().interfaceNameDesc();
    return lines.join(QLatin1Char('\n'));
}

bool NetworkPageModel::bypassPrivateRoute() const { return container().read(networkSettingProvider).bypassPrivateRoute; }
void NetworkPageModel::setBypassPrivateRoute(bool on)
{
    container().notifier(networkSettingProvider)->update([&](NetworkProps network) {
        network.bypassPrivateRoute = on;
        return network;
    });
}
bool NetworkPageModel::showsTunAddRow() const { return _tunOverrides->canAdd(); }
QVariantList NetworkPageModel::tunRows() const
{
    QVariantList rows{QVariantMap{{QStringLiteral("key"), QStringLiteral("bypassPrivateRoute")},
                                  {QStringLiteral("kind"), QStringLiteral("bypass")}}};
    // Streaming a list into a QVariantList appends its elements, so the sections are flattened.
    // Sections with 2 and 1 entries give 5 rows while keys are left to add: the bypass row, 3
    // entries and the add row. A section without "entries" adds nothing.
    for (const QVariant &section : _tunOverrides->sections())
        rows << section.toMap().value(QStringLiteral("entries")).toList();
    if (showsTunAddRow())
        rows << QVariantMap{{QStringLiteral("key"), QStringLiteral("addOverrideEntry")}, {QStringLiteral("kind"), QStringLiteral("add")}};
    return rows;
}
QString NetworkPageModel::tunFooter() const
{
    QStringList lines{l10n().bypassPrivateRouteDesc(), l10n().tunOverrideDesc()};
    const QString keys = _tunOverrides->footer();
    // Skipped when empty, as joining an empty line would leave a trailing line break.
    if (!keys.isEmpty())
        lines << keys;
    return lines.join(QLatin1Char('\n'));
}

bool NetworkPageModel::disableKeepAlive() const { return container().read(patchClashConfigProvider).disableKeepAlive; }
void NetworkPageModel::setDisableKeepAlive(bool on)
{
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.disableKeepAlive = on;
        return patch;
    });
}
QString NetworkPageModel::keepAliveIdleSubtitle() const
{
    return l10n().secondsCount(container().read(patchClashConfigProvider).keepAliveIdle);
}
QString NetworkPageModel::keepAliveIntervalSubtitle() const
{
    return l10n().secondsCount(container().read(patchClashConfigProvider).keepAliveInterval);
}
QString NetworkPageModel::keepAliveText(const QString &which) const
{
    const PatchClashConfig patch = container().read(patchClashConfigProvider);
    // Anything other than "idle" is taken as the interval, here and in the other keep-alive
    // methods, so a misspelt name reads or writes the interval.
    return QString::number(which == QLatin1String("idle") ? patch.keepAliveIdle : patch.keepAliveInterval);
}
QString NetworkPageModel::keepAliveResetText(const QString &which) const
{
    // A default-constructed record supplies the reset values, so they follow the struct's own
    // initial values and not what is stored.
    const PatchClashConfig defaults;
    return QString::number(which == QLatin1String("idle") ? defaults.keepAliveIdle : defaults.keepAliveInterval);
}
QString NetworkPageModel::validateKeepAlive(const QString &which, const QString &text) const
{
    const QString label = which == QLatin1String("idle") ? l10n().keepAliveIdle() : l10n().keepAliveIntervalDesc();
    // No error comes back as an empty optional, which orEmpty turns into the "" that QML tests
    // for.
    return orEmpty(OverrideFields::validateNumber(text, label, 0, keepAliveMax, l10n()));
}
QString NetworkPageModel::submitKeepAlive(const QString &which, const QString &text)
{
    const QString error = validateKeepAlive(which, text);
    if (!error.isEmpty())
        return error;
    // Dereferenced without a test because the check above has passed; this holds only while
    // validateNumber refuses whatever parseInteger cannot read.
    const qint64 value = *OverrideFields::parseInteger(text.trimmed());
    const bool idle = which == QLatin1String("idle");
    // The conditional yields a reference to one of the two fields, so the assignment changes that
    // field and leaves the other as it was.
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        (idle ? patch.keepAliveIdle : patch.keepAliveInterval) = value;
        return patch;
    });
    return {};
}

QString NetworkPageModel::loopbackCommand()
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("EnableLoopback.exe"));
    // The quotes keep a folder with blanks in one piece: C:/My App becomes "C:\My
    // App\EnableLoopback.exe", quotes included.
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// Calling an empty std::function would throw, so that case answers false instead.
bool NetworkPageModel::startLoopbackExemption() { return _launcher ? _launcher(loopbackCommand(), QString()) : false; }
