// A settings row in a real window: a click on the kit's toggle row reaches
// the settings notifier through the row, and a writer that throws leaves the
// switch showing the stored value.
#include "../ui/scene_harness.h"

#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "widgets/config_item/config_item.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ConfigItemScene, ClickingTheToggleRowWritesThroughTheNotifier)
{
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    state::ProviderContainer container;
    // The writer holds fail and writes by reference, so the test can make it throw later without
    // building a new row.
    bool fail = false;
    int writes = 0;
    QObject owner;
    ConfigItem *row = ConfigToggleItem{
        selectOf(appSettingProvider, [](const AppSettingProps &p) { return p.autoLaunch; }),
        [](const AppLocalizations &l) { return l.autoLaunch(); },
        [&](state::ProviderContainer &c, const bool &on) {
            // Counted before the throw, so a failed attempt counts as well.
            ++writes;
            if (fail)
                throw std::runtime_error("store locked");
            c.notifier(appSettingProvider)->update([&](AppSettingProps p) { p.autoLaunch = on; return p; });
        }}
        .make(container, &owner);

    SceneHarness scene(QSize(360, 120));
    QQuickItem *root = scene.load(R"(
Item {
    id: root
    width: 360; height: 120
    property var row: null
    ListItem {
        objectName: "toggleRow"
        width: parent.width
        form: ListItem.Toggle
        title: root.row ? root.row.title : ""
        value: root.row ? root.row.value : false
        onChanged: v => root.row.change(v)
    }
}
)");
    ASSERT_TRUE(root) << scene.errors().toStdString();
    // The scene loads with row still null, which its bindings allow for. From here on title and
    // value follow the row, and a click goes to its change().
    root->setProperty("row", QVariant::fromValue<QObject *>(row));
    auto *item = scene.find<QQuickItem>(QStringLiteral("toggleRow"));
    ASSERT_TRUE(item);
    scene.grab();
    // Taken after a frame has been drawn, so that the click lands on the item as it is laid out.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(container.read(appSettingProvider).autoLaunch);
    EXPECT_EQ(item->property("value").toBool(), true);

    fail = true;
    scene.step(0.5);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre);
    // The second click asks for off and reaches the writer, which throws before it updates the
    // store. Both the store and the switch must therefore still say on; a switch left at off would
    // contradict the stored value.
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(container.read(appSettingProvider).autoLaunch);
    EXPECT_EQ(item->property("value").toBool(), true);
}

} // namespace
