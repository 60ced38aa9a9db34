// The tools page in a real window (Xvfb + Mesa OpenGL) with real input: the
// language row's menu picks Simplified Chinese, which is stored and turns
// every text of the page at once; the fixed "DNS" label stays as it is.
#include "views/tools/tools_page_model.h"

#include "settings_scene.h"
#include "ui/popups/popup_menu.h"

using namespace settings_testing;

namespace {

class ToolsScene : public SettingsSceneTest {};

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
    visibleBelow<PopupMenuRow>(content, [&](PopupMenuRow *row) {
        labels << row->label();
        return false;
    });
    ASSERT_EQ(labels, (QStringList{"Default", "English", "Simplified Chinese"}));
    click(visibleBelow<PopupMenuRow>(content, [](PopupMenuRow *row) { return row->index() == 2; }));
    _scene->step(0.6);
    settle();

    EXPECT_EQ(app().locale, std::optional<std::string>("zh_CN"));
    EXPECT_EQ(currentLocaleName(), std::optional<QString>(QStringLiteral("zh_CN")));
    EXPECT_TRUE(showsText(content, QStringLiteral("高级设置")));
    EXPECT_FALSE(showsText(content, QStringLiteral("Advanced settings")));
    EXPECT_FALSE(showsText(content, QStringLiteral("Language")));
    EXPECT_TRUE(showsText(content, currentAppLocalizations().zhCN()));
    // The advanced page's fixed label does not follow the locale.
    EXPECT_TRUE(AdvancedConfigModel(*container).rows().contains(QStringLiteral("DNS")));
    shot(QStringLiteral("tools_after"));
}

} // namespace
