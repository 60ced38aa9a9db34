/*
 * Keeps a flat list of rows in step with several watched providers: the groups, the shown group's
 * selection, the test URL and the measured delays. Changes of groups, selection, search text or
 * chosen chip go through refresh(), which rebuilds the rows when the listing differs and otherwise
 * patches them in place. Delay changes take a separate path, updateDelays(), which touches only
 * rows whose value moved. User actions don't edit the rows directly: a pick goes to the proxy
 * actions, and its mark comes back through the selection subscription.
 */
#include "velnor/screens/servers/servers_view_model.h"

#include "common/print.h"
#include "common/text/string_ext.h"
#include "groups/group_views.h"
#include "common/scheduling/scheduled_task.h"
#include "providers/actions/proxies_action.h"
#include "providers/app_state.h"
#include "providers/proxy_state.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/screens/home/server_groups.h"

#include <QPointer>

#include <limits>

using velnor::tr;

namespace ServerListRules {

// A chosen name that no longer exists falls back to the first group: with groups A and B and the
// choice C, A is shown. The result points into the given vector, so it must not be kept after that
// vector changes.
const Group *shownGroup(const std::vector<Group> &groups, const std::optional<std::string> &chosen)
{
    if (chosen)
        for (const Group &group : groups)
            if (group.name == *chosen)
                return &group;
    return groups.empty() ? nullptr : &groups.front();
}

std::vector<std::string> listedMembers(const Group &group, const QString &query)
{
    // Both sides are lowered, so the query " hk " matches "HK 01". A blank query filters nothing
    // by name.
    const QString needle = query.trimmed().toLower();
    std::vector<std::string> names;
    for (const Proxy &member : group.all) {
        const QString name = QString::fromStdString(member.name);
        if (ServerGroups::isInfoNode(name))
            continue;
        if (!needle.isEmpty() && !name.toLower().contains(needle))
            continue;
        // The original spelling is returned, since rows use the name as the key for selection,
        // group type and delay lookups.
        names.push_back(member.name);
    }
    return names;
}

QString groupSubtitle(GroupType type)
{
    // There is no default label, so compilers that check enum switches can point out a newly added
    // type; the return below still covers any value that leaves the switch.
    switch (type) {
    case GroupType::URLTest:
    case GroupType::LoadBalance:
        return tr(QStringLiteral("自动选择最优线路"), QStringLiteral("Picks the fastest route"));
    case GroupType::Fallback:
        return tr(QStringLiteral("线路故障时自动切换"), QStringLiteral("Switches over when a route fails"));
    case GroupType::Selector:
    case GroupType::Relay:
        break;
    }
    return tr(QStringLiteral("线路组"), QStringLiteral("Route group"));
}

QString noServersText()
{
    return tr(QStringLiteral("暂无节点，请先登录并同步订阅"),
              QStringLiteral("No servers yet. Log in and sync your subscription first"));
}

QString noMatchText()
{
    return tr(QStringLiteral("没有匹配的节点"), QStringLiteral("No matching servers"));
}

} // namespace ServerListRules

namespace {

// A latency as the colour and text helpers take it (an int; clamped).
std::optional<int> serverListDelay(const std::optional<std::int64_t> &delay)
{
    if (!delay)
        return std::nullopt;
    constexpr std::int64_t top = std::numeric_limits<int>::max();
    // Every negative value becomes -1 and large ones stop at the int maximum: -5 gives -1, and
    // 3000000000 gives 2147483647. Clamping comes before the cast, which would otherwise change an
    // oversized value.
    return int(std::max<std::int64_t>(-1, std::min(*delay, top)));
}

} // namespace

// ---------------------------------------------------------------- rows

int VelnorServerRows::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant VelnorServerRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= _rows.size())
        return {};
    const Row &row = _rows[std::size_t(index.row())];
    switch (role) {
    case NameRole:
        return QString::fromStdString(row.name);
    case SelectedRole:
        return row.selected;
    case IsGroupRole:
        return row.groupType.has_value();
    case SubtitleRole:
        return row.groupType ? ServerListRules::groupSubtitle(*row.groupType) : QString();
    case DelayRole:
        // A missing result is an invalid QVariant, which keeps it distinct from a stored 0.
        return row.delay ? QVariant(qint64(*row.delay)) : QVariant();
    case DelayTextRole:
        return delayText(serverListDelay(row.delay));
    default:
        return {};
    }
}

QHash<int, QByteArray> VelnorServerRows::roleNames() const
{
    // QML delegates bind to these strings, so renaming one here requires the same change in the
    // delegates.
    return {{NameRole, "nodeName"},         {SelectedRole, "nodeSelected"}, {IsGroupRole, "nodeIsGroup"},
            {SubtitleRole, "nodeSubtitle"}, {DelayRole, "nodeDelay"},       {DelayTextRole, "nodeDelayText"}};
}

void VelnorServerRows::reset(std::vector<Row> rows)
{
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

// The name is stored but not compared or reported, so callers must pass a row with the name
// already at that index. A change of selection alone reports just SelectedRole.
void VelnorServerRows::update(std::size_t index, const Row &row)
{
    if (index >= _rows.size())
        return;
    Row &current = _rows[index];
    QList<int> roles;
    if (current.selected != row.selected)
        roles << SelectedRole;
    if (current.groupType != row.groupType)
        roles << IsGroupRole << SubtitleRole;
    if (current.delay != row.delay)
        roles << DelayRole << DelayTextRole;
    // Stored before the signal, because views read data() again while handling dataChanged.
    current = row;
    if (!roles.isEmpty())
        Q_EMIT dataChanged(this->index(int(index)), this->index(int(index)), roles);
}

void VelnorServerRows::textsChanged()
{
    // An empty list has no last row to give as the end of the range.
    if (!_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), {SubtitleRole, DelayTextRole});
}

// ---------------------------------------------------------------- page

VelnorServersModel::VelnorServersModel(QObject *parent) : VelnorServersModel(VelnorScreenEnv::app(), parent) {}

VelnorServersModel::VelnorServersModel(VelnorScreenEnv env, QObject *parent) : QObject(parent), _env(std::move(env))
{
    listen();
}

VelnorServersModel::~VelnorServersModel()
{
    // The callbacks capture this, so the subscriptions are let go while the members they use still
    // exist.
    _delaySubscriptions.clear();
    _selectionSubscription.reset();
    _subscriptions.clear();
}

void VelnorServersModel::listen()
{
    state::ProviderContainer &container = _env.requireContainer();
    _subscriptions.push_back(state::keptSubscription(container.listen(
        velnorGroupsProvider,
        [this](const std::vector<Group> *, const std::vector<Group> &groups) {
            // The names are taken before and after the replacement, so new group data under
            // unchanged names redraws the rows without announcing new chips.
            const QStringList before = groupNames();
            _groups = groups;
            if (groupNames() != before)
                Q_EMIT groupNamesChanged();
            refresh();
        },
        true)));
    // The language changed (the messages' locale is already the new one).
    _subscriptions.push_back(state::keptSubscription(container.listen(
        loadedLocaleProvider, [this](const std::optional<LocaleValue> *, const std::optional<LocaleValue> &) {
            _rows.textsChanged();
            Q_EMIT changed();
        })));
    using GroupTypes = std::map<std::string, GroupType>;
    // Reduces the groups to a map from name to type, which rowOf() uses to tell whether a member
    // is itself a group. With duplicate names, emplace keeps the first type.
    _subscriptions.push_back(state::keptSubscription(container.listen(
        groupsProvider,
        [](const std::vector<Group> &groups) {
            GroupTypes types;
            for (const Group &group : groups)
                types.emplace(group.name, group.type);
            return types;
        },
        [this](const GroupTypes *, const GroupTypes &types) {
            _groupTypes = types;
            refresh();
        },
        true)));
    // A member that is a group shows the latency of the node it leads to.
    _subscriptions.push_back(state::keptSubscription(container.listen(
        groupsProvider, [this](const std::vector<Group> *, const std::vector<Group> &) { updateDelays(); })));
}

// Looked up on each call instead of cached, because replacing _groups would leave a stored pointer
// dangling.
const Group *VelnorServersModel::shown() const
{
    return ServerListRules::shownGroup(_groups, _chosenGroup);
}

QString VelnorServersModel::title() const
{
    return velnor::tr(QStringLiteral("选择节点"), QStringLiteral("Choose server"));
}

QString VelnorServersModel::testTooltip() const
{
    return velnor::tr(QStringLiteral("测试延迟"), QStringLiteral("Test latency"));
}

QString VelnorServersModel::searchHint() const
{
    return velnor::tr(QStringLiteral("搜索节点"), QStringLiteral("Search servers"));
}

QStringList VelnorServersModel::groupNames() const
{
    QStringList names;
    for (const Group &group : _groups)
        names << QString::fromStdString(group.name);
    return names;
}

QString VelnorServersModel::shownGroupName() const
{
    const Group *group = shown();
    return group ? QString::fromStdString(group->name) : QString();
}

QString VelnorServersModel::emptyText() const
{
    // Without a group the list is empty too, so this case is tested first; otherwise the search
    // text would be blamed.
    if (!shown())
        return ServerListRules::noServersText();
    return _rows.rows().empty() ? ServerListRules::noMatchText() : QString();
}

// Leaves delay unset: a rebuild fills it through followDelays(), while an in-place update has to
// carry the old value over.
VelnorServerRows::Row VelnorServersModel::rowOf(const std::string &name) const
{
    VelnorServerRows::Row row;
    row.name = name;
    row.selected = _selected && *_selected == name;
    if (auto found = _groupTypes.find(name); found != _groupTypes.end())
        row.groupType = found->second;
    return row;
}

void VelnorServersModel::refresh()
{
    const Group *group = shown();
    // Runs before any row is built, because rowOf() marks the row that matches _selected.
    followSelection();
    std::vector<std::string> names = group ? ServerListRules::listedMembers(*group, _query) : std::vector<std::string>();
    const std::string groupName = group ? group->name : std::string();
    const std::optional<std::string> testUrl = group ? group->testUrl : std::nullopt;
    // Group and test URL count as well as the names: two groups with identical members can still
    // need different delays. If all three match, only marks and types can differ, and the rows are
    // patched without a model reset.
    if (names != _listedNames || groupName != _listedGroup || testUrl != _listedTestUrl) {
        _listedNames = std::move(names);
        _listedGroup = groupName;
        _listedTestUrl = testUrl;
        std::vector<VelnorServerRows::Row> rows;
        rows.reserve(_listedNames.size());
        for (const std::string &name : _listedNames)
            rows.push_back(rowOf(name));
        // The old watches go before the new rows arrive, and followDelays() only appends, so
        // skipping this would pile up watches with each rebuild.
        _delaySubscriptions.clear();
        _rows.reset(std::move(rows));
        followDelays();
    } else {
        for (std::size_t i = 0; i < _rows.rows().size(); ++i) {
            VelnorServerRows::Row row = rowOf(_rows.rows()[i].name);
            // rowOf() returns no delay, so without this line each refresh would blank the
            // latencies.
            row.delay = _rows.rows()[i].delay;
            _rows.update(i, row);
        }
    }
    Q_EMIT changed();
}

// The shown group's choice, followed for as long as that group is shown.
void VelnorServersModel::followSelection()
{
    const Group *group = shown();
    const std::string name = group ? group->name : std::string();
    // refresh() calls this each time; the subscription is renewed only when the group name
    // differs.
    if (_selectionSubscription && name == _selectionGroup)
        return;
    _selectionSubscription.reset();
    _selectionGroup = name;
    // Forgets the previous group's choice, so that it can't mark a row of the new group.
    _selected.reset();
    if (!group)
        return;
    _selectionSubscription = state::keptSubscription(_env.requireContainer().listen(
        selectedProxyNameProvider(name),
        [this](const std::optional<std::string> *previous, const std::optional<std::string> &selected) {
            _selected = selected;
            // A call without a previous value comes while refresh() is still running and about to
            // build the rows, so calling it again would only nest. Later changes need the refresh.
            if (previous)
                refresh();
        },
        true));
}

// Each row's latency under the group's test URL as results come: the
// latency of the node the member leads to (itself, or through groups to
// their chosen node) under the last passed group's test URL, else the
// shown group's, else the app's.
void VelnorServersModel::followDelays()
{
    state::ProviderContainer &container = _env.requireContainer();
    // Holds updateDelays() back while the watches below are set up, since their initial calls
    // would each run a full pass over the rows. One pass follows once all three are in place.
    _delaysFollowed = false;
    _delaySubscriptions.push_back(state::keptSubscription(container.listen(
        realTestUrlProvider(_listedTestUrl),
        [this](const std::string *, const std::string &url) {
            _defaultTestUrl = url;
            updateDelays();
        },
        true)));
    _delaySubscriptions.push_back(state::keptSubscription(
        container.listen(selectedMapProvider, [this](const SelectedMap *, const SelectedMap &) { updateDelays(); }, true)));
    _delaySubscriptions.push_back(state::keptSubscription(
        container.listen(delayDataSourceProvider, [this](const DelayMap *, const DelayMap &) { updateDelays(); }, true)));
    _delaysFollowed = true;
    updateDelays();
}

void VelnorServersModel::updateDelays()
{
    if (!_delaysFollowed || _rows.rows().empty())
        return;
    state::ProviderContainer &container = _env.requireContainer();
    const SelectedMap selectedMap = container.read(selectedMapProvider);
    container.read(groupsProvider, [&](const std::vector<Group> &groups) {
        // Built once per pass and shared by all rows, instead of searching the groups again for
        // each one.
        const GroupIndex index(groups);
        container.read(delayDataSourceProvider, [&](const DelayMap &delays) {
            for (std::size_t i = 0; i < _rows.rows().size(); ++i) {
                // A row named "Auto" may lead to "HK 01"; the delay is then looked up under "HK
                // 01", with the test URL found on the way, or the default one if there was none.
                const SelectedProxyState resolved =
                    computeRealSelectedProxyState(_rows.rows()[i].name, index, selectedMap);
                const std::string url = StringNullExt::takeFirstValid(resolved.testUrl, {_defaultTestUrl});
                // Stays empty when the URL or the proxy has no entry, which also clears a delay
                // that has since been removed.
                std::optional<std::int64_t> delay;
                if (const auto *byProxy = delays.find(url))
                    if (const auto *value = byProxy->find(resolved.proxyName))
                        delay = *value;
                if (delay == _rows.rows()[i].delay)
                    continue;
                VelnorServerRows::Row row = _rows.rows()[i];
                row.delay = delay;
                _rows.update(i, row);
            }
            return 0;
        });
        return 0;
    });
}

void VelnorServersModel::setQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Typing a trailing space after "hk" leaves the trimmed query as it was, so nothing is
    // redrawn.
    if (trimmed == _query)
        return;
    _query = trimmed;
    refresh();
}

void VelnorServersModel::chooseGroup(const QString &name)
{
    // The name is kept even if no group has it now; shownGroup() then shows the first group until
    // one with that name appears.
    _chosenGroup = name.toStdString();
    refresh();
}

void VelnorServersModel::pick(const QString &name)
{
    const Group *group = shown();
    if (!group)
        return;
    // _selected isn't set here; the mark follows when the watched selection changes.
    _env.requireContainer().notifier(proxiesActionProvider)->changeProxyDebounce(group->name, name.toStdString());
}

void VelnorServersModel::testAll()
{
    const Group *group = shown();
    if (_testing || !group)
        return;
    // Set before the task is scheduled, so a second press is ignored at once.
    _testing = true;
    Q_EMIT changed();
    auto action = _env.requireContainer().notifier(proxiesActionProvider);
    // The test can outlive the page, so the task holds a guarded pointer and checks it before
    // resetting the flag.
    QPointer<VelnorServersModel> self(this);
    runAndReport("velnorServersTest",
                 makeScheduledTask([action, members = group->all, testUrl = group->testUrl, self]() {
                     // The inner lambda captures nothing and takes its data as parameters: a
                     // coroutine keeps its parameters in its own frame, whereas captures would die
                     // with the temporary lambda at the first suspension.
                     return [](std::shared_ptr<ProxiesAction> action, std::vector<Proxy> members,
                               std::optional<std::string> testUrl,
                               QPointer<VelnorServersModel> self) -> QCoro::Task<void> {
                         try {
                             co_await action->delayTest(std::move(members), std::move(testUrl));
                         } catch (const std::exception &error) {
                             // A failed test is logged and not rethrown, so control still reaches
                             // the reset of _testing below.
                             CommonPrint::log(std::string("server list: latency test failed: ") + error.what());
                         }
                         if (self) {
                             self->_testing = false;
                             Q_EMIT self->changed();
                         }
                     }(action, members, testUrl, self);
                 }));
}
