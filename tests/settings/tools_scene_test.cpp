// The tools page in a real window (Xvfb + Mesa OpenGL) with real input: the
// language row's menu picks Simplified Chinese, which is stored and turns
// every text of the page at once; the fixed "DNS" label stays as it is. The
// page, built again, comes back at the scroll position it was left at.
#include "views/common/scroll_positions.h"
#include "views/tools/tools_page_model.h"

#include "settings_scene.h"
#include "ui/popups/popup_menu.h"

using namespace settings_testing;

namespace {

class ToolsScene : public SettingsSceneTest {};

// Follows one choice from the menu to the texts: the click stores the locale, the listener set up
// by the fixture passes it to the messages, and the page already showing must change without being
// built again.
TEST_F(ToolsScene, ChoosingSimplifiedChineseStoresItAndSwitchesThePageAtOnce)
{
    _scene = std::make_unique<SceneHarness>(QSize(420, 420));
    ASSERT_TRUE(_scene->load("import Velnor.Settings\n"
                             "ThemeScope { width: 420; height: 420; reduceMotion: true\n"
                             "  ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 420\n"
                             "    Navigator { objectName: \"root\"; root: true; anchors.fill: parent\n"
                             "      ToolsView { objectName: \"tools\" } } } }"))
        << qPrintable(_scene->errors());
    _scene->window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_scene->window()));
    settle();
    QQuickItem *content = _scene->window().contentItem();
    EXPECT_TRUE(showsText(content, QStringLiteral("Advanced settings")));
    EXPECT_TRUE(showsText(content, QStringLiteral("Language")));
    EXPECT_TRUE(showsText(content, QStringLiteral("Default")));
    shot(QStringLiteral("tools_before"));

    click(namedBelow(content, QStringLiteral("optionsButton")));
    QStringList labels;
    // The match always answers false, so the search never stops early and walks the whole tree,
    // collecting each visible row's label in order. The labels are still English here, which the
    // later checks depend on.
    visibleBelow<PopupMenuRow>(content, [&](PopupMenuRow *row) {
        labels << row->label();
        return false;
    });
    ASSERT_EQ(labels, (QStringList{"Default", "English", "Simplified Chinese"}));
    // The index counts from 0, so 2 is the third label, "Simplified Chinese".
    click(visibleBelow<PopupMenuRow>(content, [](PopupMenuRow *row) { return row->index() == 2; }));
    _scene->step(0.6);
    settle();

    // The first check covers the stored setting, the second the locale that the fixture's listener
    // made of it; a broken listener would fail only the second and the texts below.
    EXPECT_EQ(app().locale, std::optional<std::string>("zh_CN"));
    EXPECT_EQ(currentLocaleName(), std::optional<QString>(QStringLiteral("zh_CN")));
    EXPECT_TRUE(showsText(content, QStringLiteral("高级设置")));
    EXPECT_FALSE(showsText(content, QStringLiteral("Advanced settings")));
    EXPECT_FALSE(showsText(content, QStringLiteral("Language")));
    // The expected name is read from the messages now loaded, so the row must show the chosen
    // language in that language's own wording.
    EXPECT_TRUE(showsText(content, currentAppLocalizations().zhCN()));
    // The advanced page's fixed label does not follow the locale.
    EXPECT_TRUE(AdvancedConfigModel(*container).rows().contains(QStringLiteral("DNS")));
    shot(QStringLiteral("tools_after"));
}

// A Loader holds the page, so it can be destroyed and built again while the window and the
// navigator stay.
TEST_F(ToolsScene, ThePageBuiltAgainComesBackAtItsScrollPosition)
{
    // The positions sit in one shared instance, so one kept by an earlier test would spoil the
    // check that a first page starts at the top.
    ScrollPositions::instance()->clear();
    _scene = std::make_unique<SceneHarness>(QSize(420, 200));
    ASSERT_TRUE(_scene->load("import Velnor.Settings\n"
                             "ThemeScope { width: 420; height: 200; reduceMotion: true\n"
                             "  ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 200\n"
                             "    Navigator { objectName: \"root\"; root: true; anchors.fill: parent\n"
                             "      Loader { objectName: \"loader\"; anchors.fill: parent\n"
                             "        sourceComponent: Component { ToolsView {} } } } } }"))
        << qPrintable(_scene->errors());
    settle();
    QQuickItem *content = _scene->window().contentItem();
    // The page's list: the Flickable with a content height.
    const auto list = [&] {
        // Looks the list up anew on each call, because the rebuilt page has another Flickable.
        // Asking for a content height passes over empty ones.
        return visibleBelow<QQuickItem>(content, [](QQuickItem *item) {
            return item->inherits("QQuickFlickable") && item->property("contentHeight").toDouble() > 0;
        });
    };
    const auto number = [](QQuickItem *item, const char *name) { return item->property(name).toDouble(); };
    QQuickItem *first = list();
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(number(first, "contentY"), -number(first, "topMargin")) << "a first page starts at the top";
    // The greatest contentY the list can rest at: a content of 300 with a bottom margin of 16 in a
    // height of 200 gives 116.
    const double bottom = number(first, "contentHeight") + number(first, "bottomMargin") - first->height();
    ASSERT_GT(bottom, 20) << "the page scrolls at this height";
    // Stays within the end of the list: with a bottom of 25 the page scrolls to 25, not 40.
    const double contentY = std::min(40.0, bottom);
    first->setProperty("contentY", contentY);
    settle();
    // The kept position is counted from the start of the top margin, not from contentY 0: contentY
    // 40 under a top margin of 16 is kept as 56.
    const double kept = contentY + number(first, "topMargin");
    EXPECT_DOUBLE_EQ(ScrollPositions::instance()->position(QStringLiteral("tools"), -1), kept);

    QQuickItem *loader = namedBelow(content, QStringLiteral("loader"));
    ASSERT_TRUE(loader);
    // Switching the Loader off destroys the page, so `first` may only be compared as an address
    // from here on, not read.
    loader->setProperty("active", false);
    settle();
    EXPECT_DOUBLE_EQ(ScrollPositions::instance()->position(QStringLiteral("tools"), -1), kept)
        << "the page leaving keeps nothing of its own";
    loader->setProperty("active", true);
    settle();
    QQuickItem *again = list();
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_DOUBLE_EQ(number(again, "contentY"), contentY);
    EXPECT_DOUBLE_EQ(ScrollPositions::instance()->position(QStringLiteral("tools"), -1), kept);
}

} // namespace
