// The server list page of the gallery stands on fixed state: proxy groups as
// the core would report them (names with flags, CJK text and a long name, an
// information entry, a url-test group as a member), the current profile's
// choice and latency results of every kind. Nothing reaches a core. Test
// tooling.
#include "gallery_servers_fixture.h"

#include "l10n/messages_all.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/state/container.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <memory>

namespace {

const char *const galleryTestUrl = "https://probe.example.com/generate_204";

Group galleryGroup(std::string name, std::vector<std::string> members, GroupType type = GroupType::Selector)
{
    Group group;
    group.name = std::move(name);
    group.type = type;
    group.hidden = false;
    group.testUrl = galleryTestUrl;
    for (const std::string &member : members)
        group.all.push_back(Proxy{.name = member, .type = "Shadowsocks"});
    group.now = group.all.front().name;
    return group;
}

} // namespace

bool isServersGalleryPage(const QString &page)
{
    return page == QLatin1String("servers");
}

void installServersGalleryFixture(const QString &locale)
{
    if (!locale.isEmpty())
        setCurrentLocaleName(locale);
    const std::string tokyo = "🇯🇵 东京 Tokyo 01";
    const std::string osaka = "🇯🇵 大阪 Osaka 02";
    const std::string hongKong = "🇭🇰 香港 HK 03 IPLC";
    const std::string singapore = "🇸🇬 新加坡 Singapore 04";
    const std::string losAngeles = "🇺🇸 美国 洛杉矶 Los Angeles 05 premium route with a long name";
    const std::string taiwan = "台湾 Taiwan 06";
    const std::vector<Group> groups = {
        galleryGroup("🚀 节点选择 Proxy",
                     {"Auto", tokyo, osaka, hongKong, "剩余流量：12.5 GB", singapore, losAngeles, taiwan, "Fallback"}),
        galleryGroup("🎬 Streaming 流媒体", {hongKong, singapore}),
        galleryGroup("Auto", {hongKong, tokyo}, GroupType::URLTest),
        galleryGroup("Fallback", {singapore, tokyo}, GroupType::Fallback),
    };
    Profile profile;
    profile.id = 1;
    profile.label = "Velnor VPN";
    profile.type = ProfileType::url;
    profile.selectedMap.set(groups.front().name, osaka);

    OrderedMap<std::string, std::optional<std::int64_t>> delays;
    delays.set(tokyo, 86);
    delays.set(osaka, 312);
    delays.set(hongKong, 45);
    delays.set(singapore, -1);
    delays.set(losAngeles, 920);
    DelayMap byUrl;
    byUrl.set(galleryTestUrl, delays);

    static std::unique_ptr<state::ProviderContainer> container;
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        groupsProvider.overrideWithValue(groups),
        profilesProvider.overrideWithValue(std::vector<Profile>{profile}),
        currentProfileIdProvider.overrideWithValue(std::optional<std::int64_t>(1)),
        delayDataSourceProvider.overrideWithValue(byUrl),
    });
    VelnorScreenEnv::app().container = container.get();
}
