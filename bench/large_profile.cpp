// A large profile end to end: 10,000 proxies and 50,000 rules.
//
// Load and apply: the core's JSON answer for the profile read into the JSON
// tree and built into the running configuration (YAML and digest), against
// reading the same text and writing it out again (the parse and write
// floor). Counters give the profile's YAML size and the peak resident growth
// of one load and apply, also per byte of that text.
//
// Frames: the server list over one group of 10,000 nodes with names as
// subscriptions write them (flags, CJK, rates and tags), and the added rules
// page over 50,000 global rules in the app's database (its reorderable
// list, which makes only the rows around the view), each scrolling 37 px a
// frame (rows come and go on every few frames) against a ListView of the
// same row delegate on short fixed texts. Counters give the resident growth
// of showing the page (after a first showing, which loads fonts and types
// for good) and the time to show it.
#include "config_builder/make_real_profile.h"
#include "config_builder/yaml_writer.h"
#include "database/database.h"
#include "database/rules_dao.h"
#include "l10n/app_localizations.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "platform/data_protection.h"
#include "providers/app_state.h"
#include "providers/database_providers.h"
#include "providers/global_state.h"
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/home/home_types.h"

#include "drive_task.h"
#include "scene_bench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include <malloc.h>

void qml_register_types_Velnor_Settings();

namespace {

constexpr int proxyCount = 10000;
constexpr int ruleCount = 50000;

const char *const flags[] = {"🇯🇵 日本 Tokyo 东京", "🇭🇰 香港 Hong Kong", "🇺🇸 美国 Los Angeles 洛杉矶",
                             "🇸🇬 新加坡 Singapore", "🇩🇪 德国 Frankfurt", "🇰🇷 韩国 Seoul 首尔"};

std::string nodeName(int i)
{
    return std::string(flags[i % 6]) + " IPLC 专线 " + std::to_string(1000 + i) + " | " + std::to_string(1 + i % 3)
           + ".0x | Netflix Disney+ ChatGPT";
}

std::string ruleLine(int i)
{
    static const char *const actions[] = {"DOMAIN-SUFFIX", "DOMAIN", "DOMAIN-KEYWORD"};
    static const char *const targets[] = {"DIRECT", "REJECT", "🚀 节点选择"};
    return std::string(actions[i % 3]) + ",cdn-assets-" + std::to_string(i) + ".static.streaming-service-example.com,"
           + targets[(i / 3) % 3];
}

// The core's answer for the profile: proxies, two groups over all of them and the rules.
Json largeProfile()
{
    Json config = Json::object();
    config["mixed-port"] = 7890;
    config["mode"] = "rule";
    config["dns"] = Json::parse(R"({"enable": true, "enhanced-mode": "fake-ip",
        "nameserver": ["https://doh.example/dns-query", "tls://1.1.1.1:853"]})");
    Json proxies = Json::array();
    Json names = Json::array();
    for (int i = 0; i < proxyCount; ++i) {
        proxies.push_back({{"name", nodeName(i)},
                           {"type", "ss"},
                           {"server", "s" + std::to_string(i) + ".nodes.example.com"},
                           {"port", 8000 + i % 1000},
                           {"cipher", "aes-128-gcm"},
                           {"password", "pw-" + std::to_string(i * 7919)},
                           {"udp", true}});
        names.push_back(nodeName(i));
    }
    config["proxies"] = std::move(proxies);
    Json select = {{"name", "🚀 节点选择"}, {"type", "select"}, {"proxies", names}};
    Json automatic = {{"name", "♻️ 自动选择"}, {"type", "url-test"}, {"proxies", std::move(names)},
                      {"url", "https://www.gstatic.com/generate_204"}, {"interval", 300}};
    config["proxy-groups"] = Json::array({std::move(select), std::move(automatic)});
    Json rules = Json::array();
    for (int i = 0; i < ruleCount; ++i)
        rules.push_back(ruleLine(i));
    rules.push_back("MATCH,🚀 节点选择");
    config["rules"] = std::move(rules);
    return config;
}

const std::string &profileText()
{
    static const std::string text = dumpJson(largeProfile());
    return text;
}

const std::string &profileYaml()
{
    static const std::string text = writeYaml(largeProfile());
    return text;
}

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

// The peak resident growth while `work` runs, sampled every half millisecond.
std::size_t peakGrowth(const std::function<void()> &work)
{
    malloc_trim(0);
    const std::size_t before = residentBytes();
    std::atomic<bool> done{false};
    std::atomic<std::size_t> peak{before};
    std::thread sampler([&] {
        while (!done) {
            const std::size_t now = residentBytes();
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    work();
    done = true;
    sampler.join();
    return peak > before ? peak - before : 0;
}

void loadAndApply()
{
    MakeRealProfileState state;
    state.profilesPath = "/nonexistent/profiles";
    state.profileId = 1;
    state.rawConfig = parseJson(profileText());
    state.keepEmptyDnsOverrides = true;
    state.defaultUA = "VelnorVPN/v1.0.0 bench";
    RealProfile result = makeRealProfile(std::move(state));
    benchmark::DoNotOptimize(result);
}

void parseAndWrite()
{
    std::string text = dumpJson(parseJson(profileText()));
    benchmark::DoNotOptimize(text);
}

void BM_LoadAndApplyPaired(benchmark::State &state)
{
    const double yaml = double(profileYaml().size());
    const double growth = double(peakGrowth(loadAndApply));
    paired::run(state, "BM_LoadAndApplyLargeProfile", "BM_ParseAndWriteFloor", {.work = loadAndApply},
                {.work = parseAndWrite}, {.pairs = 15});
    state.counters["yaml_mb"] = yaml / 1e6;
    state.counters["peak_growth_mb"] = growth / 1e6;
    state.counters["growth_per_yaml_byte"] = growth / yaml;
}
BENCHMARK(BM_LoadAndApplyPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ scenes

// The state the pages stand on: the groups of the profile and its rules in
// the app's database, through the process-wide container.
class PageState {
public:
    PageState()
    {
        platform::setDataProtectionKeyPath(QDir(_dir.path()).filePath(QStringLiteral("key")).toStdString());
        const std::string path = QDir(_dir.path()).filePath(QStringLiteral("app.sqlite")).toStdString();
        {
            std::vector<Rule> rules;
            rules.reserve(ruleCount);
            for (int i = 0; i < ruleCount; ++i)
                rules.push_back(Rule::parse(ruleLine(i), i + 1));
            auto connection = Database::_openConnection(path);
            SqlBatch batch;
            RulesDao::putAllWithBatch(batch, rules, {});
            batch.runOn(*connection);
        }
        _database = std::make_unique<Database>([path]() -> QCoro::Task<QString> { co_return QString::fromStdString(path); });
        container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{databaseProvider.overrideWithValue(_database.get())});
        globalState().setContainer(container.get());
        Group group;
        group.name = "🚀 节点选择";
        group.type = GroupType::Selector;
        group.hidden = false;
        for (int i = 0; i < proxyCount; ++i)
            group.all.push_back(Proxy{.name = nodeName(i), .type = "Shadowsocks"});
        group.now = group.all.front().name;
        container->notifier(groupsProvider)->setState({group});
        _keep = state::keptSubscription(container->listen(globalRulesProvider, [](const auto *, const auto &) {}));
        while (!container->read(globalRulesProvider).hasData())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~PageState()
    {
        _keep.reset();
        globalState().setContainer(nullptr);
        container.reset();
        drive([](Database *database) -> QCoro::Task<int> {
            co_await database->close();
            co_return 0;
        }(_database.get()));
    }
    std::unique_ptr<state::ProviderContainer> container;

private:
    QTemporaryDir _dir;
    std::unique_ptr<Database> _database;
    std::shared_ptr<void> _keep;
};

PageState &pageState()
{
    static PageState *state = new PageState; // outlives the scenes; closed by the process's end
    return *state;
}

const char *const serversQml = R"(
import QtQuick
import Velnor.Ui
import Velnor.Home
ThemeScope { width: 420; height: 760
    ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 760
        VelnorServersView { anchors.fill: parent } } }
)";

// The same rows in the same list and scaffold, on one short fixed name.
const char *const serversReferenceQml = R"(
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Home
ThemeScope { width: 420; height: 760
    ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 760
        CommonScaffold { anchors.fill: parent; title: "Choose server"
            ListView { id: list; objectName: "serverList"; anchors.fill: parent
                readonly property real columnX: Math.max(16, (list.width - 640) / 2)
                readonly property real columnWidth: Math.min(list.width - 32, 640)
                topMargin: list.PageInsets.contentTopPadding + 58
                bottomMargin: list.PageInsets.bottomInset + 24
                spacing: 10; boundsBehavior: Flickable.StopAtBounds
                model: 10000
                delegate: ServerRowTile { x: list.columnX; width: list.columnWidth; name: "Node" } } } } }
)";

const char *const rulesQml = R"(
import QtQuick
import Velnor.Ui
import Velnor.Settings
ThemeScope { width: 420; height: 760
    ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 760
        AddedRulesView { objectName: "page"; anchors.fill: parent } } }
)";

// The same row delegate, each row in its sortable slot, in a ListView of
// 50,000 on one short fixed rule.
const char *const rulesReferenceQml = R"(
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings
ThemeScope { width: 420; height: 760
    ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 760
        CommonScaffold { id: root; objectName: "page"; anchors.fill: parent; title: "Added rules"; searchable: true
            readonly property real rowHeight: Math.max(56, root.ThemeScope.fonts.lineHeight(7) + root.ThemeScope.fonts.lineHeight(9) + 14)
            ListView { id: list; objectName: "rulesList"; anchors.fill: parent
                topMargin: root.PageInsets.contentTopPadding
                bottomMargin: root.PageInsets.bottomInset + 16
                boundsBehavior: Flickable.StopAtBounds
                model: 50000
                delegate: SortableItem { id: slot; required property int index
                    rowIndex: slot.index; x: 16; width: list.width - 32
                    RuleRow { width: slot.width; height: root.rowHeight
                        rule: ({id: "1", action: "DOMAIN", payload: "a.com", target: "DIRECT", colorRole: "success",
                                invalid: false, selected: false}) } } } } } }
)";

struct PageScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *flick = nullptr;
    std::size_t growth = 0;
    double showMs = 0;
    double y = 0, step = 37;

    PageScene(const char *qml, QPoint at, const char *listName)
    {
        pageState();
        malloc_trim(0);
        const std::size_t before = residentBytes();
        QElapsedTimer shown;
        shown.start();
        root.reset(scene_bench::createRoot(engine, qml, "bench_large_profile"));
        window = scene_bench::showInWindow(*root, QSize(420, 760), at);
        for (int i = 0; i < 3; ++i)
            scene_bench::frame(*window);
        showMs = double(shown.nsecsElapsed()) / 1e6;
        // The scrolling list: the visible Flickable that holds the named list (or is it).
        QQuickItem *list = scene_bench::findItem(root.get(), [&](QQuickItem *item) {
            return item->objectName() == QLatin1String(listName) && item->isVisible();
        });
        for (QQuickItem *item = list; item && !flick; item = item->parentItem())
            if (item->inherits("QQuickFlickable"))
                flick = item;
        if (!flick) {
            std::fprintf(stderr, "bench_large_profile: no list %s\n", listName);
            std::exit(1);
        }
        for (int i = 0; i < 3; ++i)
            scene_bench::frame(*window);
        const std::size_t after = residentBytes();
        growth = after > before ? after - before : 0;
    }
    ~PageScene()
    {
        root.reset();
        window.reset();
    }
    void frame()
    {
        const double top = flick->property("originY").toDouble() - flick->property("topMargin").toDouble();
        const double limit = flick->property("originY").toDouble() + flick->property("contentHeight").toDouble()
                             + flick->property("bottomMargin").toDouble() - flick->height();
        if (y + step > limit || y + step < top)
            step = -step;
        y += step;
        flick->setProperty("contentY", y);
        scene_bench::frame(*window);
    }
};

void runScenes(benchmark::State &state, const char *ours, const char *reference, const char *oursQml,
               const char *referenceQml, const char *listName, const char *referenceListName)
{
    // Shown once before: the growth counted is the page's own, not the
    // fonts, glyphs and types that the first showing loads for good.
    { PageScene warm(oursQml, {}, listName); }
    { PageScene warm(referenceQml, QPoint(430, 0), referenceListName); }
    PageScene page(oursQml, {}, listName);
    PageScene floor(referenceQml, QPoint(430, 0), referenceListName);
    paired::run(state, ours, reference, {.work = [&] { page.frame(); }, .beginRound = [&] { page.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
    state.counters["page_growth_mb"] = double(page.growth) / 1e6;
    state.counters["reference_growth_mb"] = double(floor.growth) / 1e6;
    state.counters["show_ms"] = page.showMs;
    state.counters["reference_show_ms"] = floor.showMs;
}

void BM_ServerListFrames(benchmark::State &state)
{
    runScenes(state, "BM_ServerList10000", "BM_ServerListShortTexts", serversQml, serversReferenceQml, "serverList",
              "serverList");
}
BENCHMARK(BM_ServerListFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RuleListFrames(benchmark::State &state)
{
    runScenes(state, "BM_RuleList50000", "BM_RuleListShortTexts", rulesQml, rulesReferenceQml, "rulesList",
              "rulesList");
}
BENCHMARK(BM_RuleListFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    scene_bench::prepare(argc, argv, "bench_large_profile");
    QGuiApplication app(argc, argv);
    UiKit::registerTypes();
    VelnorAccountTypes::registerTypes();
    HomeTypes::registerTypes();
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    void (*volatile keep)() = &qml_register_types_Velnor_Settings;
    (void)keep;
    return paired::main(argc, argv);
}
