// Which icons are warmed up and when: the groups' icons at once and on every
// change of the group list, the icon sets' covers once the sets are loaded;
// empty URLs are left out and nothing is asked for nothing.
#include "models/resources.h"
#include "providers/app_state.h"
#include "providers/database_providers.h"
#include "widgets/icon/icons_in_use.h"

#include <gtest/gtest.h>

namespace {

Group iconGroup(std::string name, std::string icon)
{
    Group group;
    group.name = std::move(name);
    group.icon = std::move(icon);
    return group;
}

TEST(IconsInUse, GroupIconsAtOnceAndOnChangeThenTheIconSetsCovers)
{
    IconSet withIcons;
    withIcons.id = 1;
    withIcons.icons = {IconSetIcon{"hk", "https://icons.example/hk.png"}, IconSetIcon{"jp", "https://icons.example/jp.png"}};
    IconSet withoutIcons;
    withoutIcons.id = 2;
    state::ProviderContainer container({iconSetsProvider.overrideWithValue({withIcons, withoutIcons})});
    container.notifier(groupsProvider)->setState({iconGroup("Proxy", "https://icons.example/proxy.svg"), iconGroup("Auto", "")});

    std::vector<QStringList> asked;
    auto kept = followIconsInUse(container, [&](QStringList urls) { asked.push_back(std::move(urls)); });
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringList{"https://icons.example/proxy.svg"});
    // The sets' covers: the first icon of each set that has one.
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), QStringList{"https://icons.example/hk.png"}) != asked.end());

    const std::size_t before = asked.size();
    container.notifier(groupsProvider)->setState({iconGroup("Proxy", "https://icons.example/new.png")});
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked.back(), QStringList{"https://icons.example/new.png"});
    // Groups without icons ask for nothing.
    container.notifier(groupsProvider)->setState({iconGroup("Auto", "")});
    EXPECT_EQ(asked.size(), before + 1);
}

} // namespace
