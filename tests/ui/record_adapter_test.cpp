// The settings record (Config) in a QML scene through its RecordAdapter: QML reads the
// fields, a change of the owner's record notifies only the fields that changed, and a write
// from QML reaches the owner as a whole new record, or changes nothing when the field cannot
// hold the value.
#include "models/config.h"
#include "ui/records/record_adapter.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

Config startingConfig()
{
    return Config{}.copyWith([](Config &c) {
        c.patchClashConfig.mixedPort = 7893;
        c.patchClashConfig.tun.enable = true;
        c.patchClashConfig.hosts.set("router.lan", "192.168.1.1");
        c.themeProps.themeMode = ThemeMode::dark;
        c.excludeSSIDs = {"home"};
    });
}

class RecordAdapterScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        current = startingConfig();
        // The owner, as the state container will be: keeps what QML asks for unless it
        // refuses, and hands the record it keeps back to the adapter.
        adapter = std::make_unique<RecordAdapter>(current, [this](Config next) {
            received.push_back(next);
            if (accepts) {
                current = std::move(next);
                adapter->setRecord(current);
            }
        });
        QQmlComponent component(&engine, QUrl(u"qrc:/qt-project.org/imports/Velnor/Tests/ui/SettingsScene.qml"_s));
        scene.reset(component.createWithInitialProperties({{u"config"_s, QVariant::fromValue<QObject *>(adapter.get())}}));
        ASSERT_TRUE(scene) << component.errorString().toStdString();
    }

    QVariant shown(const char *property) const { return scene->property(property); }

    // Runs a JavaScript statement in the scene, where `config` is the adapter.
    void run(const QString &statement)
    {
        QQmlExpression expression(qmlContext(scene.get()), scene.get(), statement);
        expression.evaluate();
        ASSERT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
    }

    Config current;
    std::vector<Config> received;
    bool accepts = true;
    std::unique_ptr<RecordAdapter> adapter;
    QQmlEngine engine;
    std::unique_ptr<QObject> scene;
};

// One spy per field of an adapter and of its nested adapters, named by path
// ("patchClashConfig.tun.enable").
class FieldSpies {
public:
    explicit FieldSpies(RecordAdapter &adapter) { watch(adapter, {}); }

    // The paths whose change signal fired since the last call.
    std::vector<std::string> fired()
    {
        std::vector<std::string> paths;
        for (auto &[path, spy] : _spies) {
            if (spy->count())
                paths.push_back(path);
            spy->clear();
        }
        return paths;
    }

private:
    void watch(RecordAdapter &adapter, const std::string &prefix)
    {
        const QMetaObject *meta = adapter.metaObject();
        for (const QString &key : adapter.keys()) {
            const std::string path = prefix + key.toStdString();
            const QMetaProperty property = meta->property(meta->indexOfProperty(key.toUtf8().constData()));
            ASSERT_TRUE(property.hasNotifySignal()) << path;
            _spies.emplace_back(path, std::make_unique<QSignalSpy>(&adapter, property.notifySignal()));
            if (auto *nested = qobject_cast<RecordAdapter *>(adapter.value(key).value<QObject *>()))
                watch(*nested, path + ".");
        }
    }

    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> _spies;
};

TEST_F(RecordAdapterScene, QmlReadsTheFieldsOfTheRecordAndOfNestedRecords)
{
    EXPECT_EQ(shown("mixedPort").toInt(), 7893);
    EXPECT_TRUE(shown("tunEnabled").toBool());
    EXPECT_EQ(shown("themeMode").toString(), u"dark"_s);  // enumerations by wire name
    EXPECT_EQ(shown("excludedNetworks").toStringList(), QStringList{u"home"_s});
    EXPECT_TRUE(shown("profileId").isNull());  // an absent optional is null
    EXPECT_EQ(shown("firstHost").toString(), u"router.lan 192.168.1.1"_s);

    EXPECT_THROW(adapter->setRecord(Tun{}), std::logic_error);
    EXPECT_EQ(adapter->record<Config>(), current);
}

TEST_F(RecordAdapterScene, AChangeOfTheRecordNotifiesOnlyTheFieldsThatChanged)
{
    FieldSpies spies(*adapter);

    adapter->setRecord(current.copyWith([](Config &c) { c.patchClashConfig.mixedPort = 7890; }));
    EXPECT_EQ(spies.fired(), std::vector<std::string>{"patchClashConfig.mixedPort"});
    EXPECT_EQ(shown("mixedPort").toInt(), 7890);

    adapter->setRecord(adapter->record<Config>().copyWith([](Config &c) { c.patchClashConfig.tun.enable = false; }));
    EXPECT_EQ(spies.fired(), std::vector<std::string>{"patchClashConfig.tun.enable"});
    EXPECT_FALSE(shown("tunEnabled").toBool());

    adapter->setRecord(adapter->record<Config>().copyWith([](Config &c) {
        c.currentProfileId = 4;
        c.themeProps.themeMode = ThemeMode::light;
    }));
    EXPECT_EQ(spies.fired(), (std::vector<std::string>{"currentProfileId", "themeProps.themeMode"}));
    EXPECT_EQ(shown("profileId").toLongLong(), 4);

    // An equal record, even as a new value, notifies nothing.
    adapter->setRecord(Config(adapter->record<Config>()));
    EXPECT_TRUE(spies.fired().empty());
}

TEST_F(RecordAdapterScene, AWriteFromQmlReachesTheOwnerAsAWholeNewRecord)
{
    struct Case {
        QString statement;
        std::function<void(Config &)> change;
    };
    const Case cases[] = {
        {u"config.patchClashConfig.mixedPort = 7891"_s, [](Config &c) { c.patchClashConfig.mixedPort = 7891; }},
        {u"config.patchClashConfig.tun.enable = false"_s, [](Config &c) { c.patchClashConfig.tun.enable = false; }},
        {u"config.themeProps.themeMode = 'light'"_s, [](Config &c) { c.themeProps.themeMode = ThemeMode::light; }},
        {u"config.themeProps.textScale.scale = 1.25"_s, [](Config &c) { c.themeProps.textScale.scale = 1.25; }},
        {u"config.excludeSSIDs = ['home', 'café 5G']"_s, [](Config &c) { c.excludeSSIDs = {"home", "café 5G"}; }},
        {u"config.currentProfileId = 42"_s, [](Config &c) { c.currentProfileId = 42; }},
        {u"config.currentProfileId = null"_s, [](Config &c) { c.currentProfileId = std::nullopt; }},
        {u"config.patchClashConfig.hosts = [{key: 'b.lan', value: '10.0.0.2'}, {key: 'a.lan', value: '10.0.0.1'}]"_s,
         [](Config &c) {
             c.patchClashConfig.hosts = OrderedMap<std::string, std::string>{{"b.lan", "10.0.0.2"}, {"a.lan", "10.0.0.1"}};
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.statement.toStdString());
        const Config before = current;
        received.clear();
        run(test.statement);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received.front(), before.copyWith(test.change));
    }
    // The owner took each one, so QML shows the last state.
    EXPECT_EQ(shown("mixedPort").toInt(), 7891);
    EXPECT_FALSE(shown("tunEnabled").toBool());
    EXPECT_EQ(shown("firstHost").toString(), u"b.lan 10.0.0.2"_s);
    EXPECT_EQ(adapter->record<Config>(), current);

    // An owner that keeps its record leaves QML showing that record.
    accepts = false;
    received.clear();
    run(u"config.patchClashConfig.mixedPort = 1080"_s);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().patchClashConfig.mixedPort, 1080);
    EXPECT_EQ(shown("mixedPort").toInt(), 7891);
}

TEST_F(RecordAdapterScene, AValueTheFieldCannotHoldChangesNothing)
{
    const QString statements[] = {
        u"config.patchClashConfig.mixedPort = '7890'"_s,       // a text for a number
        u"config.patchClashConfig.mixedPort = 7890.5"_s,       // not a whole number
        u"config.patchClashConfig.mixedPort = 1e30"_s,         // out of range
        u"config.patchClashConfig.tun.enable = 1"_s,           // a number for a flag
        u"config.themeProps.themeMode = 'sepia'"_s,            // no wire name
        u"config.excludeSSIDs = ['home', 5]"_s,                // a list with a number in it
        u"config.patchClashConfig.hosts = [{key: 'a.lan'}]"_s, // an entry without its value
        u"config.patchClashConfig.tun = {enable: false}"_s,    // a nested record as a whole
    };
    for (const QString &statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        run(statement);
        EXPECT_TRUE(received.empty());
    }
    EXPECT_EQ(adapter->record<Config>(), startingConfig());
    EXPECT_EQ(shown("mixedPort").toInt(), 7893);
    EXPECT_TRUE(shown("tunEnabled").toBool());
    EXPECT_EQ(shown("themeMode").toString(), u"dark"_s);
    EXPECT_EQ(shown("excludedNetworks").toStringList(), QStringList{u"home"_s});
}

} // namespace
