/*
 * Runs tests against a child process whose answers come from a JSON script and which records the
 * frames it receives in a text file. SetUp writes the script and builds the service and controller
 * without starting the process; startCore() or an action under test does that later. Tests act
 * through the container's notifiers, then check the recorded frames, the database rows or the
 * provider values. The container takes the controller and profiles as overrides when it is built,
 * so useProfiles() builds a new one to change them.
 */
#pragma once
// The stand-in core started by the real CoreService over the real pipe, a
// real SQLite database, a temporary home and a clock the tests step by hand:
// what the tests that drive the core through the app's actions share.

#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/desktop/core_lifecycle.h"
#include "core/desktop/native_bridge.h"
#include "database/resource_daos.h"
#include "database/table_info.h"
#include "providers/actions/core_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/global_state.h"
#include "providers/setup_state.h"
#include "providers/updating_keys.h"

#include "database_fixture.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <map>

namespace state_testing {

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spinUntil;


// How a task that the test does not await ended.
template <class T>
struct Outcome {
    // Becomes true on success and on a caught exception alike, so a test must look at `value` or
    // `error` to tell which happened.
    bool done = false;
    std::optional<T> value;
    std::string error;
};

// The task is taken by value and the outcome by shared pointer, so both live in the coroutine
// frame and the test's copy stays valid whichever side finishes first.
template <class T>
QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (const std::exception &error) {
        outcome->error = error.what();
    }
    // Set last, so that a test which sees `done` can already read the value or the error.
    outcome->done = true;
}

inline Profile customProfile(std::int64_t id, std::string label)
{
    Profile profile;
    profile.id = id;
    profile.label = std::move(label);
    profile.type = ProfileType::custom;
    return profile;
}

// One group with A selected out of A and B. The names in the group's `all` have to match the keys
// of the proxy entries beside it.
inline Json proxiesReport()
{
    return {{"proxies",
             {{"GLOBAL", {{"name", "GLOBAL"}, {"type", "Selector"}, {"all", {"A", "B"}}, {"now", "A"}}},
              {"A", {{"name", "A"}, {"type", "Shadowsocks"}}},
              {"B", {{"name", "B"}, {"type", "Shadowsocks"}}}}},
            {"all", {"GLOBAL"}}};
}

// The core's answers every test starts from.
inline Json baseMethods()
{
    // Each method name maps to a rule object of the shape that answer() takes.
    return {{"getIsInit", {{"result", false}}},
            {"initClash", {{"result", true}}},
            {"setupConfig", {{"result", ""}}},
            {"startListener", {{"result", true}}},
            {"stopListener", {{"result", true}}},
            {"getProxies", {{"result", proxiesReport()}}},
            {"getExternalProviders", {{"result", Json::array()}}},
            {"changeProxy", {{"result", {{"changed", true}}}}},
            {"closeConnections", {{"result", true}}},
            {"resetConnections", {{"result", true}}}};
}

class CoreActionsTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // These folders lie under the fixture's own directory, so the base SetUp has to run first.
        QDir(_dir.path()).mkpath(QStringLiteral("responses"));
        QDir(_dir.path()).mkpath(QStringLiteral("home"));
        QDir(_dir.path()).mkpath(QStringLiteral("tmp"));
        setAppPathFoldersForTesting(path("home"), path("tmp"));
        // The bridge is one instance for the whole process and outlives a test, so only the first
        // test to get here initialises it.
        auto &bridge = NativeBridge::instance();
        if (!bridge.isInitialized())
            runTask(bridge.init());
        _methods = baseMethods();
        writeScript();
        _service = CoreService::create(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"),
                                       path("responses"), crashSink());
        // The loader returns the same bytes for any name, so no real data file is needed.
        _controller = std::make_unique<CoreController>(*_service, [](const QString &) { return QByteArray("geo"); });
        // Global state is shared by all tests in the process; without these two resets a test
        // would start with what the one before it left.
        globalState().firstStartPending = true;
        globalState().lastAppliedDigest.reset();
    }
    void TearDown() override
    {
        // Goes first because the providers hold a raw pointer to the controller, which is
        // destroyed further down. The check covers a SetUp that stopped before a container
        // existed.
        if (container)
            container->dispose();
        globalState().setContainer(nullptr);
        runTask(_service->close(), 10s);
        // The controller was built on a reference to the service, so it goes before the service.
        _controller.reset();
        _service.reset();
        qunsetenv("VELNOR_STAND_IN_SCRIPT");
        setAppPathFoldersForTesting({}, {});
        DatabaseFixture::TearDown();
    }
    // Where the service reports a lost core.
    virtual CoreService::CrashSink crashSink() { return [](const QString &) {}; }
    std::vector<state::Override> overrides() override
    {
        // Values are read at the moment of the call: later changes to `_profiles`, `_currentId` or
        // `_controller` don't reach a container that already exists.
        auto list = DatabaseFixture::overrides();
        list.push_back(coreHandlerProvider.overrideWithValue(_controller.get()));
        list.push_back(profilesProvider.overrideWithValue(_profiles));
        list.push_back(currentProfileIdProvider.overrideWithValue(_currentId));
        list.push_back(initProvider.overrideWithValue(true));
        return list;
    }
    // Builds the container with the profiles given (after SetUp made one without).
    void useProfiles(std::vector<Profile> profiles, std::optional<std::int64_t> current)
    {
        container->dispose();
        _profiles = std::move(profiles);
        _currentId = current;
        // The assignment destroys the old container, so the global pointer must be moved to the
        // new one straight after. Notifiers fetched earlier belong to the old container; fetch
        // them again.
        container = std::make_unique<state::ProviderContainer>(overrides(), clock);
        globalState().setContainer(container.get());
    }

    QString path(const char *name) const { return QDir(_dir.path()).filePath(QString::fromUtf8(name)); }
    void writeScript()
    {
        Json script = {{"record", path("frames.txt").toStdString()}, {"methods", _methods}};
        QFile file(path("core.json"));
        // A failed assertion returns from this function only; the caller carries on, and the
        // environment variable keeps its earlier value.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(script.dump()));
        file.close();
        qputenv("VELNOR_STAND_IN_SCRIPT", path("core.json").toUtf8());
    }
    // Changes one answer; takes effect at the next core start.
    void answer(const std::string &method, Json rule)
    {
        // Replaces the whole rule and doesn't merge, so pass every field the answer needs.
        _methods[method] = std::move(rule);
        writeScript();
    }
    // The frames the core received, in order (pings and events left out).
    std::vector<Json> frames() const
    {
        std::vector<Json> out;
        // Until the record exists the list is simply empty, so tests can poll before the core has
        // started.
        QFile file(path("frames.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Parsing runs with exceptions off, so a piece that isn't valid JSON is skipped. Two
            // lines with a closing newline split into three pieces, the last one empty; polling
            // can also meet a line only half written.
            const Json frame = Json::parse(line.toStdString(), nullptr, false);
            if (frame.is_object() && frame.contains("method") && frame["method"].is_string())
                out.push_back(frame);
        }
        return out;
    }
    // The methods the core received, in order.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> names;
        for (const Json &frame : frames())
            names.push_back(frame["method"].get<std::string>());
        return names;
    }
    // The text argument `key` of each call of `method`, in order.
    std::vector<std::string> argumentsOf(const std::string &method, const std::string &key) const
    {
        // A call whose arguments lack the key still adds an empty string, which keeps positions
        // aligned between lists read for different keys. If the key is present it must hold text,
        // or the JSON library throws.
        std::vector<std::string> values;
        for (const Json &frame : frames())
            if (frame["method"] == method && frame.contains("arguments") && frame["arguments"].is_object())
                values.push_back(frame["arguments"].value(key, ""));
        return values;
    }
    // Keeps order and repeats: with a, b, c, a received and a, c wanted, the result is a, c, a.
    std::vector<std::string> methodsNamed(std::initializer_list<std::string> wanted) const
    {
        std::vector<std::string> out;
        for (const std::string &name : methods())
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
                out.push_back(name);
        return out;
    }
    std::size_t count(const std::string &method) const
    {
        const auto all = methods();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), method));
    }
    // Any outcome other than `applied` fails the test.
    void startCore() { ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied); }
    // Empties the record (the stand-in keeps it open and appends).
    void clearFrames()
    {
        // Totals start again from zero afterwards, for count() and received() too.
        QFile file(path("frames.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // Runs until the method has been received `times` times in all.
    bool received(const std::string &method, std::size_t times = 1)
    {
        // The total includes earlier calls: after one call has been seen, waiting for the next
        // needs `times` = 2. Check the returned value, as the wait ends after ten seconds.
        return spinUntil([&] { return count(method) >= times; }, 10s);
    }

    // The (test URL, proxy name) of each latency test the core received, in order.
    std::vector<std::pair<std::string, std::string>> delayRequests() const
    {
        std::vector<std::pair<std::string, std::string>> requests;
        // Each call reads the record afresh. The names are read second, so if the core appends a
        // frame in between, they can only be the longer list and `names[i]` stays in range.
        const std::vector<std::string> urls = argumentsOf("asyncTestDelay", "test-url");
        const std::vector<std::string> names = argumentsOf("asyncTestDelay", "proxy-name");
        for (std::size_t i = 0; i < urls.size(); ++i)
            requests.emplace_back(urls[i], names[i]);
        return requests;
    }
    std::map<std::string, DelayTestPhase> phases() const
    {
        std::map<std::string, DelayTestPhase> out;
        for (const auto &[key, phase] : container->read(pendingDelayTestsProvider))
            out.emplace(key, phase);
        return out;
    }
    std::size_t phaseCount(DelayTestPhase wanted) const
    {
        std::size_t n = 0;
        for (const auto &[key, phase] : container->read(pendingDelayTestsProvider))
            n += phase == wanted ? 1 : 0;
        return n;
    }
    std::optional<std::int64_t> delayOf(const std::string &url, const std::string &name) const
    {
        // The named copy must outlive the pointers below, which point into it. An unknown URL, an
        // unknown proxy and an entry without a value all give nullopt.
        const DelayMap delays = container->read(delayDataSourceProvider);
        const auto *byProxy = delays.find(url);
        const auto *value = byProxy ? byProxy->find(name) : nullptr;
        return value ? *value : std::nullopt;
    }

    std::size_t resultsFor(const std::string &url) const
    {
        // Counts entries without a value as well, unlike delayOf(), which can't tell them from
        // missing ones.
        const DelayMap delays = container->read(delayDataSourceProvider);
        const auto *byProxy = delays.find(url);
        return byProxy ? byProxy->size() : 0;
    }

    // Writes a row as it stands.
    template <class Companion>
    void putRow(Companion companion)
    {
        // The lambda is a coroutine, so the database and row go in as parameters, which are kept
        // in its frame; captures would live in the temporary closure instead.
        runTask([](Database *db, Companion row) -> QCoro::Task<void> {
            auto put = [row](SqliteConnection &connection) { TableInfoExt::put(connection, row); };
            co_await db->run(std::move(put));
        }(database.get(), std::move(companion)));
        listsEdited();
    }
    // Statements run here bypass the list notifiers, as another writer
    // would: the lists load again from the tables.
    void editRows(const std::string &statement)
    {
        sql(statement);
        listsEdited();
    }
    void listsEdited()
    {
        // Profiles aren't among these, since they come from an override and not from the tables.
        container->invalidate(scriptsProvider);
        container->invalidate(iconSetsProvider);
        container->invalidate(clashProvidersProvider);
    }
    template <class R>
    std::optional<R> row(DbQuery<std::vector<R>> query, std::int64_t id)
    {
        // Reads the table itself and not the list providers, so a test sees what was really
        // stored.
        for (const R &record : runTask(query.get()))
            if (record.id == id)
                return record;
        return std::nullopt;
    }
    std::optional<Script> scriptRow(std::int64_t id) { return row(database->scriptsDao().query(), id); }
    std::optional<IconSet> iconSetRow(std::int64_t id) { return row(database->iconSetsDao().query(), id); }
    std::optional<ClashProvider> providerRow(std::int64_t id) { return row(database->clashProvidersDao().query(), id); }
    bool keyHeld(const std::string &key) { return container->read(updatingKeysProvider).contains(key); }

    std::shared_ptr<SetupAction> setup() { return container->notifier(setupActionProvider); }
    std::shared_ptr<CoreAction> core() { return container->notifier(coreActionProvider); }
    std::shared_ptr<ProxiesAction> proxies() { return container->notifier(proxiesActionProvider); }
    bool running() { return container->read(isStartProvider); }
    QString configText() const
    {
        // A missing file and an empty one both give an empty string.
        QFile file(QDir(path("home")).filePath(QStringLiteral("config.yaml")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    Json _methods;
    std::vector<Profile> _profiles;
    std::optional<std::int64_t> _currentId;
    // Declared before the controller, so that it is also destroyed after it if the members are
    // released by the destructor.
    std::unique_ptr<CoreService> _service;
    std::unique_ptr<CoreController> _controller;
};

} // namespace state_testing
