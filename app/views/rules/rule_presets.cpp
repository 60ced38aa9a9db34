/*
 * Turns ticked presets into routing rules. Each preset maps to fixed configuration lines, a label
 * and an icon name; the sheet model keeps the ticked set, publishes the presets to QML and, on
 * confirm, parses the lines of the ticked ones and passes the rules to its callback. The list from
 * all() sets the order for display, for the index given to toggle() and for the resulting rules,
 * so these three stay in step. By default the callback puts the rules into the global rules
 * notifier.
 */
#include "views/rules/rule_presets.h"

#include "views/rules/rules_glyphs.h"

#include "providers/database_providers.h"
#include "providers/global_state.h"

#include <QVariantMap>

// A preset missing from this list is neither shown nor turned into rules, even if it has lines, a
// label and an icon. Moving an entry changes both its place in the sheet and the order of the
// rules.
const std::vector<RulePreset> &RulePresetExt::all()
{
    static const std::vector<RulePreset> presets{RulePreset::blockQuic,     RulePreset::blockStun,
                                                 RulePreset::blockDot,      RulePreset::blockLoopback,
                                                 RulePreset::lanDirect,     RulePreset::systemServicesDirect,
                                                 RulePreset::bittorrentDirect};
    return presets;
}

// The lists are static because a reference is returned; each is built once and shared by later
// calls.
const QStringList &RulePresetExt::lines(RulePreset preset)
{
    // QUIC runs over UDP, usually to port 443. Both conditions must hold, so TCP on 443 is
    // untouched and browsers can fall back to it.
    static const QStringList blockQuic{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP")};
    static const QStringList blockStun{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP")};
    // Port 853 is DNS over TLS. With no NETWORK condition the line matches the port for TCP and
    // UDP alike.
    static const QStringList blockDot{QStringLiteral("DST-PORT,853,REJECT")};
    static const QStringList blockLoopback{
        QStringLiteral("IP-CIDR,127.0.0.0/8,REJECT,no-resolve"), QStringLiteral("IP-CIDR,0.0.0.0/32,REJECT,no-resolve"),
        QStringLiteral("IP-CIDR6,::1/128,REJECT,no-resolve"), QStringLiteral("IP-CIDR6,::/128,REJECT,no-resolve"),
        QStringLiteral("AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT")};
    // The first line matches by domain name and the second by address, so local hosts are covered
    // either way.
    static const QStringList lanDirect{QStringLiteral("GEOSITE,private,DIRECT"),
                                       QStringLiteral("GEOIP,LAN,DIRECT,no-resolve")};
    static const QStringList systemServicesDirect{QStringLiteral("GEOSITE,apple,DIRECT"),
                                                  QStringLiteral("GEOSITE,microsoft,DIRECT")};
    // The process pattern ignores case and is anchored at both ends: "transmission-daemon" and
    // "qBittorrent.exe" match, "myaria2c" does not.
    static const QStringList bittorrentDirect{
        QStringLiteral("GEOSITE,category-public-tracker,DIRECT"), QStringLiteral("GEOSITE,category-pt,DIRECT"),
        QStringLiteral("PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$,DIRECT")};
    switch (preset) {
    case RulePreset::blockQuic: return blockQuic;
    case RulePreset::blockStun: return blockStun;
    case RulePreset::blockDot: return blockDot;
    case RulePreset::blockLoopback: return blockLoopback;
    case RulePreset::lanDirect: return lanDirect;
    case RulePreset::systemServicesDirect: return systemServicesDirect;
    case RulePreset::bittorrentDirect: return bittorrentDirect;
    }
    return blockQuic;
}

QString RulePresetExt::label(RulePreset preset, const AppLocalizations &l10n)
{
    switch (preset) {
    case RulePreset::blockQuic: return l10n.rulePresetBlockQuic();
    case RulePreset::blockStun: return l10n.rulePresetBlockStun();
    case RulePreset::blockDot: return l10n.rulePresetBlockDot();
    case RulePreset::blockLoopback: return l10n.rulePresetBlockLoopback();
    case RulePreset::lanDirect: return l10n.rulePresetLanDirect();
    case RulePreset::systemServicesDirect: return l10n.rulePresetSystemServicesDirect();
    case RulePreset::bittorrentDirect: return l10n.rulePresetBittorrentDirect();
    }
    return {};
}

// These names must equal the ones RulesGlyphs registers, as the icon is looked up by name.
QString RulePresetExt::icon(RulePreset preset)
{
    switch (preset) {
    case RulePreset::blockQuic: return QStringLiteral("bolt_slash");
    case RulePreset::blockStun: return QStringLiteral("phone_slash");
    case RulePreset::blockDot: return QStringLiteral("lock_slash");
    case RulePreset::blockLoopback: return QStringLiteral("arrow_loop");
    case RulePreset::lanDirect: return QStringLiteral("house");
    case RulePreset::systemServicesDirect: return QStringLiteral("desktop");
    case RulePreset::bittorrentDirect: return QStringLiteral("arrow_down_circle");
    }
    return {};
}

std::vector<Rule> RulePresetExt::rulesOf(const std::set<RulePreset> &chosen)
{
    std::vector<Rule> rules;
    // Walking all() instead of the set ties the result to the display order. Ticking lanDirect and
    // then blockQuic gives three rules: the QUIC line first, then the two LAN lines.
    for (RulePreset preset : all()) {
        if (!chosen.contains(preset))
            continue;
        for (const QString &line : lines(preset))
            rules.push_back(Rule::parse(line.toStdString()));
    }
    return rules;
}

RulePresetSheetModel::RulePresetSheetModel(QObject *parent) : SettingsViewModel(parent)
{
    RulesGlyphs::registerGlyphs();
    // The callback captures the container's address, not this model, so the container has to live
    // as long as the callback may be called.
    state::ProviderContainer *owner = &container();
    _onConfirm = [owner](const std::vector<Rule> &rules) { owner->notifier(globalRulesProvider)->putAll(rules); };
}

RulePresetSheetModel::RulePresetSheetModel(state::ProviderContainer &container, OnConfirm onConfirm, QObject *parent)
    : SettingsViewModel(container, parent), _onConfirm(std::move(onConfirm))
{
    RulesGlyphs::registerGlyphs();
}

QVariantList RulePresetSheetModel::presets() const
{
    QVariantList out;
    const AppLocalizations t = l10n();
    for (RulePreset preset : RulePresetExt::all())
        out << QVariantMap{{QStringLiteral("label"), RulePresetExt::label(preset, t)},
                           {QStringLiteral("icon"), RulePresetExt::icon(preset)},
                           {QStringLiteral("lines"), RulePresetExt::lines(preset)},
                           {QStringLiteral("selected"), _chosen.contains(preset)}};
    return out;
}

void RulePresetSheetModel::toggle(int index)
{
    const auto &presets = RulePresetExt::all();
    if (index < 0 || std::size_t(index) >= presets.size())
        return;
    const RulePreset preset = presets[std::size_t(index)];
    // erase returns how many elements it removed; zero means the preset was not ticked, so it is
    // ticked now.
    if (!_chosen.erase(preset))
        _chosen.insert(preset);
    Q_EMIT changed();
}

void RulePresetSheetModel::confirm()
{
    if (_chosen.empty())
        return;
    // The ticks are left as they are, so a second confirm parses the lines again and hands over
    // another set of rules.
    const std::vector<Rule> rules = RulePresetExt::rulesOf(_chosen);
    if (_onConfirm)
        _onConfirm(rules);
}
