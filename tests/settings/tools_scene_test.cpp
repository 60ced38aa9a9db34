// The tools page in a real window (Xvfb + Mesa OpenGL) with real input: the
// language row's menu picks Simplified Chinese, which is stored and turns
// every text of the page at once; the fixed "DNS" label stays as it is.
#include "views/tools/tools_page_model.h"

#include "l10n/messages_all.h"
#include "providers/global_state.h"
#include "scene_harness.h"
#include "settings_fixture.h"
#include "support/manual_frames.h"
#include "ui/popups/popup_menu.h"

#include <QTest>

void qml_register_types_Velnor_Settings();

using namespace settings_testing;

namespace {

template <class T = QQuickItem>
T *visibleBelow(QQuickItem *root, const std::function<bool(T *)> &match)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (auto *typed = qobject_cast<T *>(child); typed && child->isVisible() && match(typed))
            return typed;
        if (T *found = visibleBelow<T>(child, match))
            return found;
    }
    return nullptr;
}

QQuickItem *namedBelow(QQuickItem *root, const QString &name)
{
    return visibleBelow<QQuickItem>(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

// Whether a visible text item below `root` shows `text`.
bool showsText(QQuickItem *root, const QString &text)
{
    return visibleBelow<QQuickItem>(root, [&](QQuickItem *item) {
               const int at = item->metaObject()->indexOfProperty("text");
               return at >= 0 && item->property("text").toString() == text;
           }) != nullptr;
}

class ToolsScene : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        // Keeps the settings pages' QML types in the program.
        void (*volatile keep)() = &qml_register_types_Velnor_Settings;
        (void)keep;
        globalState().setContainer(container.get());
        _previousFrames = setFrameScheduler(&_frames);
        // The app's root makes the stored locale the messages' locale.
        auto following = container->listen(
            appSettingProvider, [](const AppSettingProps &props) { return props.locale; },
            [](const std::optional<std::string> *, const std::optional<std::string> &text) {
                applyAppLocale(text ? std::optional(QString::fromStdString(*text)) : std::nullopt);
            });
        _following = std::make_shared<decltype(following)>(std::move(following));
    }
    void TearDown() override
    {
        _scene.reset();
        _frames.drawFrame();
        setFrameScheduler(_previousFrames);
        _following.reset();
        globalState().setContainer(nullptr);
        AppLocalizations::load(LocaleValue(QStringLiteral("en")));
        SettingsPageTest::TearDown();
    }
    void settle()
    {
        _scene->grab();
        _frames.drawFrame();
        _scene->step(0.6);
        _scene->grab();
    }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELNOR_SCENE_SHOTS");
        if (!dir.isEmpty())
            _scene->grab().save(dir + "/" + name + ".png");
    }

    testing_support::ManualFrames _frames;
    FrameScheduler *_previousFrames = nullptr;
    std::shared_ptr<void> _following;
    std::unique_ptr<SceneHarness> _scene;
};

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
