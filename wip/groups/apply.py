import re
root='/work/wt/groups/'
def edit(p, old, new, count=1):
    s=open(root+p).read()
    assert old in s, (p, old[:40])
    s=s.replace(old,new,count)
    open(root+p,'w').write(s)

edit('app/models/group_states.h', '#include "models/record.h"\n', '#include "enum/enums.h"\n#include "models/core_call_records.h"\n#include "models/record.h"\n')
edit('app/models/group_states.h', 'namespace DelayStateExt {', '''// The input of the background building of the group views: the core's
// proxies report and what the sorting needs.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    SelectedMap selectedMap;
    std::string defaultTestUrl;

    VELNOR_RECORD(ComputeGroupsState, VELNOR_FIELD(proxiesData), VELNOR_FIELD(sortType), VELNOR_FIELD(delayMap),
                  VELNOR_FIELD(selectedMap), VELNOR_FIELD(defaultTestUrl));
};

namespace DelayStateExt {''')
edit('app/views/group_views.h', '#include <string>\n', '#include <qcoro/qcorotask.h>\n\n#include <string>\n')
edit('app/views/group_views.h', '// Step 1-3 of the building', '''// The groups of the report, each with its members sorted as the state asks,
// built on a background worker: the state is moved there, the groups back.
QCoro::Task<std::vector<Group>> toGroupsTask(ComputeGroupsState state);

// The same on the calling thread.
std::vector<Group> buildGroups(const ComputeGroupsState &state);

// Step 1-3 of the building''')
edit('app/views/group_views.cpp', '#include "common/string_ext.h"\n', '#include "common/string_ext.h"\n\n#include <QtConcurrent/QtConcurrentRun>\n#include <qcoro/qcorofuture.h>\n\n#include <memory>\n')
s=open(root+'app/views/group_views.cpp').read()
s+='''
std::vector<Group> buildGroups(const ComputeGroupsState &state)
{
    return computeSort(state.defaultTestUrl, state.delayMap,
                       readReportedGroups(state.proxiesData.proxies, state.proxiesData.all), state.selectedMap,
                       state.sortType);
}

namespace {

using GroupsResult = std::shared_ptr<std::vector<Group>>;

QCoro::Task<std::vector<Group>> awaitGroups(QFuture<GroupsResult> building)
{
    GroupsResult groups = co_await building;
    co_return std::move(*groups);
}

} // namespace

// Not a coroutine itself: GCC 12 mishandles coroutine parameters moved into a
// lambda's captures. The result travels back behind a pointer so that it is
// moved, not copied, out of the future.
QCoro::Task<std::vector<Group>> toGroupsTask(ComputeGroupsState state)
{
    return awaitGroups(QtConcurrent::run([state = std::move(state)] {
        return std::make_shared<std::vector<Group>>(buildGroups(state));
    }));
}
'''
open(root+'app/views/group_views.cpp','w').write(s)

edit('tests/groups/group_views_test.cpp', 'TEST(GroupViews, DelayOrderClassesAndTies)', '''TEST(GroupViews, BuildsOnAWorkerAndSortsTheReport)
{
    const Json report = readGroupsFixture("proxies_report.json");
    ComputeGroupsState state{.proxiesData = ProxiesData::fromJson(report),
                             .sortType = ProxiesSortType::name,
                             .defaultTestUrl = "https://probe.example/default"};
    const std::vector<Group> expected = buildGroups(state);
    const std::vector<Group> groups = testing_support::runTask(toGroupsTask(state));
    EXPECT_EQ(groups, expected);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(memberNames(groups[2]), (std::vector<std::string>{"Auto", "Backup", "DIRECT", "Z\\xC3\\xBCrich"}));

    state.proxiesData.proxies = Json::object();
    EXPECT_TRUE(testing_support::runTask(toGroupsTask(state)).empty());
}

TEST(GroupViews, DelayOrderClassesAndTies)''')

import shutil
shutil.copy('/tmp/groups_next/bench_group_views.cpp', root+'bench/group_views.cpp')
