// Scenes of the kit's controls: buttons under their themes, groups on
// glass, cards, chips and check boxes, in a real window.
#include "scene_harness.h"

#include "ui/controls/button_themes.h"
#include "ui/controls/group_press.h"
#include "ui/controls/kit_button.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/text/text_items.h"
#include "ui/theme/theme_scope.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ControlsScene, ButtonLabelsTakeTheirWholeText)
{
    SceneHarness scene(QSize(400, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 100
    Row { KitButton { id: b; objectName: "button"; text: "Outlined"; kind: KitButton.Outlined
                      contentItem: ButtonLabel { button: b; glyph: "info" } } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *button = scene.find<KitButton>(QStringLiteral("button"));
    auto *label = scene.find<EmojiText>(QStringLiteral("buttonText"));
    ASSERT_TRUE(button && label);
    EXPECT_FALSE(label->elided());
}

} // namespace
