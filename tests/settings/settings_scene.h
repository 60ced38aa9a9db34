#pragma once
// The settings pages' scenes in a real window (Xvfb + Mesa OpenGL) with real
// input: the app's container and frame scheduler set for the scene, the
// stored locale followed as the app's root does, and helpers that find
// visible items, click them and settle the animations. With
// VELNOR_SCENE_SHOTS set, `shot` writes the window there.

#include "l10n/messages_all.h"
#include "providers/global_state.h"
#include "scene_harness.h"
#include "settings_fixture.h"
#include "support/manual_frames.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

void qml_register_types_Velnor_Settings();

namespace settings_testing {

template <class T = QQuickItem>
inline T *visibleBelow(QQuickItem *root, const std::function<bool(T *)> &match)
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

inline QQuickItem *namedBelow(QQuickItem *root, const QString &name)
{
    return visibleBelow<QQuickItem>(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

// Whether a visible text item below `root` shows `text`.
inline bool showsText(QQuickItem *root, const QString &text)
{
    return visibleBelow<QQuickItem>(root, [&](QQuickItem *item) {
               const int at = item->metaObject()->indexOfProperty("text");
               return at >= 0 && item->property("text").toString() == text;
           }) != nullptr;
}

class SettingsSceneTest : public SettingsPageTest {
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
        _following = state::keptSubscription(std::move(following));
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
        _scene->click(*item);
        settle();
    }
    // A window of `size` in the wide layout (sheets at the side, pages
    // pushed whole) whose root navigator holds `page` (a type of
    // Velnor.Settings), active and settled.
    void openPage(const QString &page, QSize size)
    {
        _scene = std::make_unique<SceneHarness>(size);
        const QString qml = QStringLiteral("import Velnor.Settings\n"
                                           "ThemeScope { width: %2; height: %3; reduceMotion: true\n"
                                           "  ViewScope { anchors.fill: parent; isMobile: false; viewWidth: %2; viewHeight: %3\n"
                                           "    Navigator { objectName: \"root\"; root: true; anchors.fill: parent\n"
                                           "      %1 { objectName: \"page\" } } } }")
                                .arg(page)
                                .arg(size.width())
                                .arg(size.height());
        ASSERT_TRUE(_scene->load(qml.toUtf8())) << qPrintable(_scene->errors());
        _scene->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_scene->window()));
        settle();
    }
    // Scrolls the lists that hold `item` until it stands in the middle of each.
    void reveal(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (up->metaObject()->indexOfProperty("contentY") < 0 || up->metaObject()->indexOfProperty("flicking") < 0)
                continue;
            const double at = item->mapToItem(up, QPointF(0, 0)).y();
            if (at > 80 && at + item->height() < up->height() - 16)
                continue;
            const double contentY = up->property("contentY").toDouble() + at - (up->height() - item->height()) / 2;
            const double lowest = -up->property("topMargin").toDouble();
            const double highest = up->property("contentHeight").toDouble() + up->property("bottomMargin").toDouble() -
                                   up->height();
            up->setProperty("contentY", std::clamp(contentY, lowest, std::max(lowest, highest)));
        }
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

} // namespace settings_testing
