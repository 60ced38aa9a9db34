/*
 * Decides which proxy groups are shown, which node counts as current, and how a node's name,
 * country and delay are presented. Two providers feed the live configuration into the pure
 * functions: the first filters the groups, the second takes the first shown group and follows its
 * selection to a node. Country detection works on the node name alone, through a flag emoji or the
 * alias table, and the badge colour is derived from its result.
 */
#include "velnor/screens/home/server_groups.h"

#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/proxy_state.h"
#include "velnor/l10n/velnor_tr.h"

#include <QRegularExpression>

namespace {

// Bounds the walk through nested groups, so groups that select each other cannot loop forever.
constexpr int kWalkSteps = 4;

const QRegularExpression &infoNodePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("剩余流量|套餐到期|到期时间|过期时间|距离下次重置|官网|expire"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &flagPattern()
{
    // Two regional indicator symbols in a row form one flag emoji.
    static const QRegularExpression pattern(QStringLiteral("[\\x{1F1E6}-\\x{1F1FF}]{2}"));
    return pattern;
}

const QRegularExpression &asciiCodePattern()
{
    // Finds capital runs of two or three letters with no letter on either side: "JP01" gives "JP",
    // while "IPLC" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z])([A-Z]{2,3})(?![A-Za-z])"));
    return pattern;
}

struct CountryAliases {
    const char *code;
    std::vector<QString> aliases;
};

// Row order matters: countryCodeOf returns the first row that matches, not the country named
// first.
const std::vector<CountryAliases> &aliasTable()
{
    using namespace Qt::Literals::StringLiterals;
    static const std::vector<CountryAliases> table = {
        {"HK", {u"香港"_s, u"Hong Kong"_s, u"HK"_s}},
        {"TW", {u"台湾"_s, u"台灣"_s, u"Taiwan"_s, u"TW"_s}},
        {"JP", {u"日本"_s, u"Japan"_s, u"JP"_s, u"东京"_s, u"大阪"_s}},
        {"SG", {u"新加坡"_s, u"狮城"_s, u"Singapore"_s, u"SG"_s}},
        {"US", {u"美国"_s, u"美國"_s, u"United States"_s, u"USA"_s, u"US"_s, u"洛杉矶"_s, u"硅谷"_s}},
        {"KR", {u"韩国"_s, u"韓國"_s, u"Korea"_s, u"KR"_s, u"首尔"_s}},
        {"GB", {u"英国"_s, u"United Kingdom"_s, u"UK"_s, u"伦敦"_s}},
        {"DE", {u"德国"_s, u"Germany"_s, u"DE"_s}},
        {"FR", {u"法国"_s, u"France"_s}},
        {"NL", {u"荷兰"_s, u"Netherlands"_s}},
        {"CA", {u"加拿大"_s, u"Canada"_s}},
        {"AU", {u"澳大利亚"_s, u"澳洲"_s, u"Australia"_s}},
        {"RU", {u"俄罗斯"_s, u"Russia"_s}},
        {"IN", {u"印度"_s, u"India"_s}},
        {"TR", {u"土耳其"_s, u"Turkey"_s}},
        {"MY", {u"马来西亚"_s, u"Malaysia"_s}},
        {"TH", {u"泰国"_s, u"Thailand"_s}},
        {"VN", {u"越南"_s, u"Vietnam"_s}},
        {"PH", {u"菲律宾"_s, u"Philippines"_s}},
        {"AR", {u"阿根廷"_s, u"Argentina"_s}},
        {"BR", {u"巴西"_s, u"Brazil"_s}},
    };
    return table;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// The pointer refers into the given vector, so it is valid only while that vector lives unchanged;
// null means no such name.
const Group *groupNamed(const std::vector<Group> &groups, const std::string &name)
{
    for (const Group &group : groups)
        if (group.name == name)
            return &group;
    return nullptr;
}

} // namespace

namespace ServerGroups {

std::vector<Group> shownGroups(const std::vector<Group> &groups, bool globalMode)
{
    std::vector<Group> shown;
    // GLOBAL goes first because velnorCurrentNodeProvider reads the front group. It is added
    // without the type and content checks below, and the loop skips it so that it does not appear
    // twice.
    if (globalMode)
        if (const Group *global = groupNamed(groups, "GLOBAL"))
            shown.push_back(*global);
    for (const Group &group : groups)
        if (group.type == GroupType::Selector && group.name != "GLOBAL" && !group.all.empty())
            shown.push_back(group);
    return shown;
}

bool isInfoNode(const QString &name)
{
    return infoNodePattern().match(name).hasMatch();
}

// Follows selections through nested groups: if "Auto" is selected and its now is "HK 01", which is
// no group, the result is "HK 01". If the step limit is reached, the name found so far is
// returned.
std::optional<std::string> currentNode(const std::vector<Group> &shown, const std::vector<Group> &allGroups,
                                       const std::optional<std::string> &selectedOfFirst)
{
    if (shown.empty() || !selectedOfFirst)
        return std::nullopt;
    std::string candidate = *selectedOfFirst;
    if (candidate.empty())
        return candidate;
    for (int step = 0; step < kWalkSteps; ++step) {
        const Group *group = groupNamed(allGroups, candidate);
        if (!group || !group->now || group->now->empty())
            break;
        // An entry that only carries plan information is no server, so the walk stops at the name
        // of the group that selected it.
        if (isInfoNode(QString::fromStdString(*group->now)))
            break;
        candidate = *group->now;
    }
    return candidate;
}

} // namespace ServerGroups

// A name such as "🇯🇵 Tokyo 01" becomes "Tokyo 01"; a name that is only a flag becomes empty.
QString displayNodeName(const QString &name)
{
    QString text = name;
    text.remove(flagPattern());
    return text.trimmed();
}

// A flag wins over any text in the name. Without one, the aliases are tried, and no match gives
// nullopt.
std::optional<QString> countryCodeOf(const QString &name)
{
    const QRegularExpressionMatch flag = flagPattern().match(name);
    if (flag.hasMatch()) {
        const QList<uint> points = flag.captured(0).toUcs4();
        QString code;
        // Regional indicators start at 127462 for A, so subtracting 127397 gives 65, the code of
        // "A"; the flag 🇯🇵 yields "JP".
        for (const uint point : points)
            code.append(QChar(char16_t(point - 127397)));
        return code;
    }
    QStringList runs;
    for (auto it = asciiCodePattern().globalMatch(name); it.hasNext();)
        runs.append(it.next().captured(1));
    for (const CountryAliases &entry : aliasTable()) {
        for (const QString &alias : entry.aliases) {
            if (!isAscii(alias)) {
                if (name.contains(alias))
                    return QString::fromLatin1(entry.code);
            } else if (runs.contains(alias) || (alias.size() > 3 && name.contains(alias))) {
                return QString::fromLatin1(entry.code);
            }
        }
    }
    return std::nullopt;
}

namespace CountryBadges {

// The same code gives the same index from 0 to 6: "DE" is 68 + 69 = 137, and 137 % 7 = 4.
// Different codes can share one, as "HK" and "JP" both give 0.
int paletteIndex(const QString &code)
{
    int sum = 0;
    for (const QChar c : code)
        sum += c.unicode();
    return sum % 7;
}

QColor colorOf(const std::optional<QString> &name, const QColor &primary)
{
    const auto code = name ? countryCodeOf(*name) : std::nullopt;
    return code ? QColor::fromRgba(palette[paletteIndex(*code)]) : primary;
}

} // namespace CountryBadges

QColor delayColor(std::optional<int> delay, const QColor &muted, const QColor &error)
{
    // Missing, zero and negative delays are muted, so a timeout does not get the error colour. The
    // limits are exclusive: 299 is in the first band, 300 in the second, and 800 gets the error
    // colour.
    if (!delay || *delay <= 0)
        return muted;
    if (*delay < 300)
        return QColor::fromRgba(0xFF34C759);
    if (*delay < 800)
        return QColor::fromRgba(0xFFF8C645);
    return error;
}

QString delayText(std::optional<int> delay)
{
    // Zero is shown as nothing, while a negative value means a timeout.
    if (!delay || *delay == 0)
        return {};
    if (*delay < 0)
        return velnor::tr(QStringLiteral("超时"), QStringLiteral("Timeout"));
    return QString::number(*delay) + QStringLiteral(" ms");
}

const state::Provider<std::vector<Group>> velnorGroupsProvider(
    "velnorGroupsProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const std::vector<Group> groups = ref.watch(currentGroupsStateProvider).value;
        // Only whether the mode is global matters here; all other modes are treated alike.
        const bool global = ref.watch(patchClashConfigProvider,
                                      [](const PatchClashConfig &config) { return config.mode == Mode::global; });
        return ServerGroups::shownGroups(groups, global);
    });

const state::Provider<std::optional<std::string>> velnorCurrentNodeProvider(
    "velnorCurrentNodeProvider", state::Lifetime::autoDispose, [](state::Ref &ref) -> std::optional<std::string> {
        const std::vector<Group> shown = ref.watch(velnorGroupsProvider);
        if (shown.empty())
            return std::nullopt;
        // The walk needs the unfiltered groups, since a selected group may be of a type that is
        // not shown.
        const std::vector<Group> all = ref.watch(groupsProvider);
        const std::optional<std::string> selected = ref.watch(selectedProxyNameProvider(shown.front().name));
        return ServerGroups::currentNode(shown, all, selected);
    });
