// Items of the kit beyond surfaces and glyphs: raised-layer theme, press
// bounds, emoji and tooltip text, the drag lift and the nested pop.
#include "scene_harness.h"

#include "ui/lists/drag_lift.h"
#include "ui/motion/elastic_press.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/navigation/navigator.h"
#include "ui/surfaces/surface_item.h"
#include "ui/text/measure.h"
#include "ui/text/text_items.h"
#include "ui/theme/context_metrics.h"
#include "ui/theme/theme_extensions.h"
#include "ui/text/app_fonts.h"

#include "support/support.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>


namespace {

// Both Surfaces have level 0 and sit side by side, so the pixels at x 50 and x 150 compare the
// same level outside and inside the raised layer. One scope is taken through dark, pure black and
// light in turn. Each setting change needs a new grab, because a QImage keeps the pixels of the
// moment it was taken.
TEST(KitItems, ElevatedSurfaceThemeRaisesDarkSurfacesOnly)
{
    SceneHarness scene(QSize(200, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { objectName: "theme"; width: 200; height: 100; seedColor: "#2196F3"; dark: true
    Surface { objectName: "outer"; x: 0; y: 0; width: 100; height: 100; level: 0 }
    ElevatedSurfaceTheme { objectName: "raised"; x: 100; width: 100; height: 100
        Surface { objectName: "inner"; anchors.fill: parent; level: 0 } }
})")) << qPrintable(scene.errors());
    auto *theme = scene.find<ThemeScope>(QStringLiteral("theme"));
    auto *inner = scene.find<Surface>(QStringLiteral("inner"));
    auto *outer = scene.find<Surface>(QStringLiteral("outer"));
    ASSERT_TRUE(theme && inner && outer);
    EXPECT_TRUE(ElevatedSurfaceTheme::isIn(inner));
    EXPECT_FALSE(ElevatedSurfaceTheme::isIn(outer));

    // The expected colours come from the same seed and brightness as the QML above: 0xFF2196F3 is
    // "#2196F3" with full alpha. This stays the ordinary dark scheme for the whole test, also once
    // the scope is switched to pure black.
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    QImage frame = scene.grab();
    // A sheet's page sits on the card colour of the page below it.
    EXPECT_LE(colorDistance(frame.pixel(150, 50), SurfaceLevels::colorOf(SurfaceLevel::card, dark)), 3);
    // Outside the raised layer, level 0 is the page colour. The inner surface above has the same
    // level but is drawn one step up, as a card.
    EXPECT_LE(colorDistance(frame.pixel(50, 50), SurfaceLevels::colorOf(SurfaceLevel::page, dark)), 1);

    // Pure black: raised layers keep the grey dark scheme over the black page.
    theme->setPureBlack(true);
    frame = scene.grab();
    // Black is compared exactly, while the seeded colours are allowed a small distance.
    EXPECT_EQ(frame.pixel(50, 50), 0xFF000000u);
    // Under pure black the raised surface drops from the card colour to the page colour of the
    // ordinary dark scheme, so it still stands out from the black beside it.
    EXPECT_LE(colorDistance(frame.pixel(150, 50), SurfaceLevels::colorOf(SurfaceLevel::page, dark)), 1);

    // Light: the raised layer looks like the rest.
    theme->setPureBlack(false);
    // Pure black is switched off first, so that brightness is the only difference from the first
    // state.
    theme->setDark(false);
    frame = scene.grab();
    // The two halves are compared with each other, not with a computed colour: in light mode it
    // only matters that they match.
    EXPECT_EQ(frame.pixel(150, 50), frame.pixel(50, 50));
}

// The order of calls is what is tested here: settings, first read, then another setting. The first
// half uses a bare ThemeScope without a window, the second half one built by QML with a child
// bound to it.
TEST(KitItems, ThemeSchemeFollowsSettingsGivenBeforeAndAfterTheFirstRead)
{
    // The scheme is derived when first read: settings given before then are in it.
    ThemeScope scope;
    // Counting starts before the first setter, so an announcement made ahead of the first read
    // would show up in the total.
    int announced = 0;
    QObject::connect(&scope, &ThemeScope::schemeChanged, [&] { ++announced; });
    scope.setSeedColor(QColor(0xFF, 0x57, 0x22));
    scope.setDark(true);
    // This read derives the scheme and has to stay ahead of setDark(false). Without it the next
    // change would still count as a setting given before the first read.
    EXPECT_EQ(scope.scheme(), seededColorScheme(Brightness::dark, 0xFFFF5722));
    // Once read, every change is published and announced.
    scope.setDark(false);
    // Exactly one: setDark(false) announced itself, while the seed colour and dark mode set before
    // the read did not.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(scope.scheme(), seededColorScheme(Brightness::light, 0xFFFF5722));
    // The colour object handed to bindings must follow the change too, not just the scheme.
    EXPECT_EQ(scope.colors()->primary(), QColor::fromRgba(seededColorScheme(Brightness::light, 0xFFFF5722).get(ColorRole::primary)));

    // Children bound while the scope is being made see its given settings,
    // and so does a binding made after the scope is complete.
    SceneHarness scene(QSize(100, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { objectName: "theme"; width: 100; height: 100; dark: true; seedColor: "#FF5722"; colorStyle: 1
    Item { objectName: "reader"; property color page: ThemeScope.colors.page }
})")) << qPrintable(scene.errors());
    auto *theme = scene.find<ThemeScope>(QStringLiteral("theme"));
    auto *reader = scene.find<QQuickItem>(QStringLiteral("reader"));
    ASSERT_TRUE(theme && reader);
    // ColorStyle(1) mirrors "colorStyle: 1" in the QML. The seed, brightness and style must all be
    // in the scheme; leaving out one of them would give the child a different page colour.
    const ColorScheme given = seededColorScheme(Brightness::dark, 0xFFFF5722, ColorStyle(1));
    EXPECT_EQ(theme->scheme(), given);
    // The child's binding may run while the scope is still receiving its properties. What counts
    // is that it ends on the complete scheme and does not keep a colour from a half-configured
    // scope.
    EXPECT_EQ(reader->property("page").value<QColor>(), QColor::fromRgba(SurfaceLevels::colorOf(SurfaceLevel::page, given)));
    theme->setDark(false);
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFFFF5722, ColorStyle(1));
    // The property is read straight after setDark, with no frame or step between, so the binding
    // has to be updated within the setter call.
    EXPECT_EQ(reader->property("page").value<QColor>(), QColor::fromRgba(SurfaceLevels::colorOf(SurfaceLevel::page, light)));
}

// The row lies two levels below the button, so the press has to be found through the item between
// them. The bounds come back in the row's own coordinates, which coincide with the button's
// because both start at its top left corner.
TEST(KitItems, PaintBoundsFollowEnclosingPresses)
{
    SceneHarness scene(QSize(200, 120));
    ASSERT_TRUE(scene.load(R"(
Item { width: 200; height: 120
    ElasticButton { objectName: "press"; x: 50; y: 40; width: 100; height: 40
        Item { anchors.fill: parent
            Item { objectName: "row"; x: 0; y: 0; width: 100; height: 20 } } }
    Item { objectName: "free"; x: 10; y: 10; width: 30; height: 30 }
})")) << qPrintable(scene.errors());
    auto *press = scene.find<ElasticPress>(QStringLiteral("press"));
    auto *row = scene.find<QQuickItem>(QStringLiteral("row"));
    auto *free = scene.find<QQuickItem>(QStringLiteral("free"));
    ASSERT_TRUE(press && row && free);
    EXPECT_TRUE(press->pressEnabled());
    EXPECT_FALSE(press->pullBeyondEdges());
    // The numbers below rest on this value: 16 extra pixels on a width of 100 give a factor of
    // 1.16.
    EXPECT_EQ(press->swell(), 16);

    EXPECT_EQ(ElasticPress::paintBoundsOf(row), QRectF(0, 0, 100, 20));
    // press() is given a scene position, hence the mapping. The point is the button's exact
    // centre, and the bounds expected below are a pure swell about it with no shift to a side.
    press->press(press->mapToScene(QPointF(50, 20)));
    scene.step(3.0); // held: the lift settles at 1
    // An assertion, because the bounds below are only right at full lift.
    ASSERT_DOUBLE_EQ(press->lift(), 1.0);
    // Swollen by 16 / 100 about the surface's centre (50, 20).
    const QRectF drawn = ElasticPress::paintBoundsOf(row);
    // Half the width grows from 50 to 58, so the left edge moves to -8. In the same way the top
    // moves from 0 to 20 - 23.2 = -3.2.
    EXPECT_NEAR(drawn.left(), 50 - 50 * 1.16, 1e-3);
    EXPECT_NEAR(drawn.top(), 20 - 20 * 1.16, 1e-3);
    EXPECT_NEAR(drawn.width(), 116, 1e-3);
    // The row's bottom edge lies on the centre line at y 20 and therefore stays put: -3.2 + 23.2 =
    // 20.
    EXPECT_NEAR(drawn.height(), 20 * 1.16, 1e-3);
    // The plain mapping keeps working: unpressed coordinates are unchanged.
    EXPECT_EQ(ElasticPress::paintBoundsOf(free), QRectF(0, 0, 30, 30));
}

TEST(KitItems, EmojiTextOfSeveralLinesKeepsItsLineBreaks)
{
    SceneHarness scene(QSize(300, 120));
    ASSERT_TRUE(scene.load(R"(
Item { width: 300; height: 120
    EmojiText { objectName: "text"; width: 280; maxLines: 4; font.pixelSize: 15 } })"))
        << qPrintable(scene.errors());
    auto *text = scene.find<EmojiText>(QStringLiteral("text"));
    ASSERT_TRUE(text);
    text->setText(QStringLiteral("First sentence."));
    const double one = text->implicitHeight();
    text->setText(QStringLiteral("First sentence.\nSecond sentence."));
    // The factor is below 2 because a second line need not add exactly the height of a lone one.
    // With a single line of 20 pixels, two lines would have to exceed 36.
    EXPECT_GT(text->implicitHeight(), one * 1.8);
    // Two lines are within the maxLines of 4, so nothing may be cut.
    EXPECT_FALSE(text->elided());
}

// QML assigns properties in an order of its own while it creates the item. The finished layout
// must equal one built by calling the setters one after another.
TEST(KitItems, EmojiTextMadeByQmlIsLaidOutWithAllItsProperties)
{
    SceneHarness scene(QSize(300, 60));
    // The long text is joined with "+", which makes it a binding expression instead of a plain
    // literal. It covers text that arrives by another route than the short one.
    ASSERT_TRUE(scene.load(R"(
Item { width: 300; height: 60
    EmojiText { objectName: "short"; text: "Node 1"; font.pixelSize: 15 }
    EmojiText { objectName: "long"; width: 60; text: "A node name far too long " + "for sixty pixels"; font.pixelSize: 15 } })"))
        << qPrintable(scene.errors());
    auto *made = scene.find<EmojiText>(QStringLiteral("short"));
    auto *narrow = scene.find<EmojiText>(QStringLiteral("long"));
    ASSERT_TRUE(made && narrow);
    // The same text made in C++, property by property.
    EmojiText same;
    // The font is copied from the QML item, so that a difference in size can only come from how
    // the text was laid out.
    QFont font = made->font();
    same.setFont(font);
    same.setText(QStringLiteral("Node 1"));
    EXPECT_GT(made->implicitWidth(), 0);
    EXPECT_EQ(made->implicitWidth(), same.implicitWidth());
    EXPECT_EQ(made->implicitHeight(), same.implicitHeight());
    EXPECT_FALSE(made->elided());
    EXPECT_TRUE(narrow->elided());
    // The implicit width remains that of the uncut text even when the item is narrower. Callers
    // can therefore use it to find out how much room the text wants.
    EXPECT_GT(narrow->implicitWidth(), 60);
}

TEST(KitItems, EmojiTextUsesTheEmojiFamilyForEmojiRunsAndElides)
{
    SceneHarness scene(QSize(300, 60));
    ASSERT_TRUE(scene.load(R"(
Item { width: 300; height: 60
    EmojiText { objectName: "text"; width: 280; height: 30; font.pixelSize: 15 } })"))
        << qPrintable(scene.errors());
    auto *text = scene.find<EmojiText>(QStringLiteral("text"));
    ASSERT_TRUE(text);
    // Ranges count UTF-16 units, as QString does, and each of these emoji code points takes two.
    // The first range is start 3, length 2; the second is start 10, length 4, since the thumb and
    // its skin tone belong together.
    const QString s = QStringLiteral("go \U0001F600 and \U0001F44D\U0001F3FD now");
    text->setText(s);
    const auto ranges = text->familyRanges();
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(s.mid(ranges[0].start, ranges[0].length), QStringLiteral("\U0001F600"));
    EXPECT_EQ(s.mid(ranges[1].start, ranges[1].length), QStringLiteral("\U0001F44D\U0001F3FD"));
    for (const auto &r : ranges)
        EXPECT_EQ(r.family, QStringLiteral("Twemoji"));
    EXPECT_FALSE(text->elided());
    // The default of one line matters for the next step: with more lines allowed, the narrow text
    // could wrap instead of being cut.
    EXPECT_TRUE(text->maxLines() == 1);

    text->setWidth(40);
    EXPECT_TRUE(text->elided());
    QImage frame = scene.grab();
    // Elided text must still be drawn. The scan takes a red value below 128 as ink, which relies
    // on dark text over a light background, and stops at the first hit.
    bool inked = false;
    for (int x = 0; x < 40 && !inked; ++x)
        for (int y = 0; y < 30 && !inked; ++y)
            inked = qRed(frame.pixel(x, y)) < 128;
    EXPECT_TRUE(inked);
}

// Each sequence is checked in two independent ways: shaped by a QTextLayout, where the glyphs can
// be counted, and drawn by EmojiText, where the pixels are measured.
TEST(KitItems, EmojiSequencesDrawAsOneColouredGlyphEach)
{
    // Flags, skin-tone modifiers, joined (ZWJ) sequences and a keycap, with
    // and without the emoji presentation selector. The family is one glyph
    // that the shipped font draws in greys by design; the others are colourful.
    struct Sequence {
        QString text;
        // When false, the saturation check is skipped; the glyph count and the ink width are still
        // checked.
        bool colourful;
    };
    // The number of entries must equal the Repeater's model of 7 in the QML below. When adding a
    // sequence, raise the model and widen the scene: seven cells of 56 with gaps of 24, from x 8,
    // already reach x 544 of 560.
    const QList<Sequence> sequences = {
        {QStringLiteral("\U0001F1EF\U0001F1F5"), true},                              // Japan
        {QStringLiteral("\U0001F44D\U0001F3FD"), true},                              // thumbs up, medium skin
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), false},       // family
        {QStringLiteral("\U0001F469\U0001F3FE\u200D\U0001F4BB"), true},              // technologist, skin tone
        {QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308"), true},                  // rainbow flag
        {QStringLiteral("\u2764\uFE0F\u200D\U0001F525"), true},                      // heart on fire
        {QStringLiteral("1\uFE0F\u20E3"), true},                                     // keycap one
    };
    SceneHarness scene(QSize(560, 60));
    ASSERT_TRUE(scene.load(R"(
Item { width: 560; height: 60
    Rectangle { anchors.fill: parent; color: "white" }
    Row { objectName: "row"; x: 8; y: 8; spacing: 24
        Repeater { objectName: "cells"; model: 7
            EmojiText { width: 56; height: 44; font.pixelSize: 32; color: "black" } } } })"))
        << qPrintable(scene.errors());
    // Without the emoji font loaded, everything below would be measuring some fallback font.
    ASSERT_FALSE(AppFonts::loadedFamilyFor(AppFonts::emojiFamily()).isEmpty());
    auto *row = scene.find<QQuickItem>(QStringLiteral("row"));
    ASSERT_TRUE(row);
    QList<QQuickItem *> cells;
    // The Repeater is itself a child item of the Row, so the cast is needed to leave it out and
    // keep only the cells.
    for (QQuickItem *child : row->childItems()) {
        if (qobject_cast<EmojiText *>(child))
            cells << child;
    }
    ASSERT_EQ(cells.size(), sequences.size());
    for (int i = 0; i < cells.size(); ++i)
        cells[i]->setProperty("text", sequences[i].text);
    const QImage frame = scene.grab();
    // Saved for looking at by eye. The result of save() is not checked, so failing to write the
    // picture does not fail the test.
    frame.save(QStringLiteral(VELNOR_BINARY_DIR "/emoji_sequences.png"));

    QFont emoji(AppFonts::emojiFamily());
    emoji.setPixelSize(32);
    for (int i = 0; i < sequences.size(); ++i) {
        SCOPED_TRACE(sequences[i].text.toStdString());
        EXPECT_FALSE(qobject_cast<EmojiText *>(cells[i])->elided());
        // Shaped in the emoji font into one glyph.
        QTextLayout layout(emojiShapingText(sequences[i].text), emoji);
        // Glyph runs exist only for lines that have been laid out, so a line must be created
        // between beginLayout and endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        // A run holds glyphs of one font. Adding up all runs catches a sequence that falls apart
        // into several glyphs, and the family check catches a part taken from another font.
        for (const QGlyphRun &run : layout.glyphRuns()) {
            glyphs += int(run.glyphIndexes().size());
            EXPECT_EQ(run.rawFont().familyName().toLower(), AppFonts::loadedFamilyFor(AppFonts::emojiFamily()).toLower());
        }
        EXPECT_EQ(glyphs, 1);
        // On screen: coloured ink no wider than one glyph.
        const QRect cell = cells[i]->mapRectToScene(cells[i]->boundingRect()).toAlignedRect();
        // The edges start out swapped, so a cell without ink fails the minimum width below: for a
        // cell 56 pixels wide, right - left + 1 stays at -54.
        int coloured = 0, left = cell.right(), right = cell.left();
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = QColor::fromRgb(frame.pixel(x, y));
                // Nearly white pixels are the backdrop or the faintest edge smoothing and do not
                // count as ink.
                if (c.lightness() > 245)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                // Greys have no saturation, so black or grey ink widens the measured extent
                // without adding to this count.
                coloured += c.hslSaturation() > 80;
            }
        }
        EXPECT_GE(right - left + 1, 20); // drawn at all
        EXPECT_LE(right - left + 1, 44); // one glyph of a 32-pixel font, not two side by side
        if (sequences[i].colourful) {
            EXPECT_GT(coloured, 100);
        }
    }
}

// The same label is tested at two widths. At 380 its text fits the two lines, and at 60 it does
// not, which alone decides whether showTooltip() has an effect.
TEST(KitItems, TooltipTextArmsItsTooltipOnlyWhenTheTextOverflows)
{
    SceneHarness scene(QSize(400, 200));
    ASSERT_TRUE(scene.load(R"(
Item { width: 400; height: 200
    TooltipLabel { objectName: "label"; y: 120; width: 380; font.pixelSize: 14
        text: "A profile name that is long enough to need more room than two lines give it here" } })"))
        << qPrintable(scene.errors());
    auto *label = scene.find<TooltipText>(QStringLiteral("label"));
    ASSERT_TRUE(label);
    scene.grab(); // polish
    EXPECT_EQ(label->maxLines(), 2);
    EXPECT_FALSE(label->overflowing());
    label->showTooltip();
    EXPECT_FALSE(label->tooltipShown()); // fits: no tooltip at all

    label->setWidth(60);
    // The grab is needed again after the width change, so that the overflow is worked out for the
    // new width before it is read.
    scene.grab();
    EXPECT_TRUE(label->overflowing());
    EXPECT_TRUE(label->elided());
    label->showTooltip();
    ASSERT_TRUE(label->tooltipShown());
    // Above the text, holding the whole string.
    const QRectF bubble = label->bubble()->mapRectToScene(label->bubble()->boundingRect());
    EXPECT_LT(bubble.bottom(), label->mapToScene(QPointF(0, 0)).y());
    const auto texts = label->bubble()->findChildren<PaintedText *>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text(), label->text());
    label->hideTooltip();
    EXPECT_FALSE(label->tooltipShown());
}

TEST(KitItems, ATextWithoutItsTooltipTakesNoPointerInputAndADisabledCardKeepsIt)
{
    // A list row's title without a tooltip is the first text: hover and
    // presses go to the row under it. The second is the cut title of a
    // form row in a disabled card: it still shows the whole text.
    SceneHarness scene(QSize(400, 200));
    ASSERT_TRUE(scene.load(R"(
Item { width: 400; height: 200
    TooltipLabel { objectName: "plain"; y: 120; width: 60; font.pixelSize: 14; tooltip: false
        text: "A profile name that is long enough to need more room than two lines give it here" }
    Item { x: 200; width: 200; height: 200; enabled: false
        TooltipLabel { objectName: "inCard"; y: 120; width: 60; font.pixelSize: 14
            text: "A profile name that is long enough to need more room than two lines give it here" } } })"))
        << qPrintable(scene.errors());
    auto *plain = scene.find<TooltipText>(QStringLiteral("plain"));
    auto *inCard = scene.find<TooltipText>(QStringLiteral("inCard"));
    ASSERT_TRUE(plain && inCard);
    scene.grab();
    ASSERT_TRUE(plain->overflowing() && inCard->overflowing());
    // The pointer first goes to (150, 20), outside both labels, so that the second move really
    // enters the label. The grab then lets the scene act on the hover.
    auto hover = [&](TooltipText *label) {
        QTest::mouseMove(&scene.window(), QPoint(150, 20));
        QTest::mouseMove(&scene.window(), label->mapToScene(QPointF(30, 10)).toPoint());
        scene.grab();
    };
    hover(plain);
    EXPECT_FALSE(plain->tooltipShown());
    EXPECT_EQ(plain->acceptedMouseButtons(), Qt::NoButton);
    // Even a direct call is refused when the tooltip is off, although the text does overflow, as
    // asserted above.
    plain->showTooltip();
    EXPECT_FALSE(plain->tooltipShown());

    hover(inCard);
    // The label inherits the disabled state from the card around it, yet hovering must still open
    // its bubble.
    EXPECT_TRUE(inCard->tooltipShown());
    // Its tooltip turned off while it shows: the bubble goes.
    inCard->setTooltip(false);
    EXPECT_FALSE(inCard->tooltipShown());
}

TEST(KitItems, TooltipTextThatFitsAsDrawnArmsNoTooltipAtAnyTextScaleOrWithEmoji)
{
    // The font comes already scaled; the measure must not scale it again.
    // Emoji runs are measured in the emoji family they are drawn in.
    struct Case {
        // Used twice below, for the font size and for the Measure of the scope, as in an app with
        // enlarged text.
        double scale;
        QString text;
        bool emoji;
    };
    const QList<Case> cases = {
        {1.5, QStringLiteral("Mixed port"), false},
        {1.0, QStringLiteral("\U0001F1EF\U0001F1F5\U0001F1EF\U0001F1F5\U0001F44D\U0001F3FD\U0001F600 Tokyo"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SceneHarness scene(QSize(400, 100));
        ASSERT_TRUE(scene.load(R"(
MeasureScope { objectName: "scope"; width: 400; height: 100
    TooltipText { objectName: "label"; y: 40 } })"))
            << qPrintable(scene.errors());
        auto *scope = scene.find<MeasureScope>(QStringLiteral("scope"));
        auto *label = scene.find<TooltipText>(QStringLiteral("label"));
        ASSERT_TRUE(scope && label);
        scope->setMeasure(std::make_shared<Measure>(TextTheme{}, c.scale));
        QFont font(QStringLiteral("Noto Sans"));
        // At scale 1.5 this gives 21 pixels. A measure that applied the scale again would reckon
        // with 31.5 and report an overflow for text that fits.
        font.setPixelSize(int(14 * c.scale));
        label->setFont(font);
        label->setEmojiRuns(c.emoji);
        label->setText(c.text);
        // One pixel more than the text asks for, so that rounding cannot cut it.
        label->setWidth(label->implicitWidth() + 1);
        scene.grab(); // polish
        EXPECT_FALSE(label->elided());
        EXPECT_FALSE(label->overflowing());
        // The implicit width still describes the full text, so half of it is certain to be too
        // narrow. What is drawn, elided(), and what arms the tooltip, overflowing(), must change
        // together.
        label->setWidth(label->implicitWidth() / 2);
        scene.grab();
        EXPECT_TRUE(label->elided());
        EXPECT_TRUE(label->overflowing());
    }
}

TEST(KitItems, DraggedCopyGrowsAndPublishesItsLift)
{
    SceneHarness scene(QSize(200, 100));
    ASSERT_TRUE(scene.load(R"(
Item { width: 200; height: 100
    CommonProxyDecorator { objectName: "lift"; width: 100; height: 40
        Item { objectName: "dragged" } }
    Item { Item { objectName: "still" } }
})")) << qPrintable(scene.errors());
    auto *lift = scene.find<CommonProxyDecorator>(QStringLiteral("lift"));
    auto *dragged = scene.find<QQuickItem>(QStringLiteral("dragged"));
    auto *still = scene.find<QQuickItem>(QStringLiteral("still"));
    ASSERT_TRUE(lift && dragged && still);
    lift->setAnimationValue(0.5);
    // The scale is 1 + 0.02 times the eased value, so one half gives 1.01.
    EXPECT_NEAR(lift->scale(), 1.01, 1e-9); // ease-in-out at one half is one half
    lift->setAnimationValue(1.0);
    EXPECT_DOUBLE_EQ(lift->scale(), 1.02);
    EXPECT_NEAR(lift->mapRectToScene(lift->boundingRect()).width(), 102, 1e-4);
    ProxyDecoratorProvider *provider = ProxyDecoratorProvider::of(dragged);
    // The decorator is itself the provider, and of() finds it from an item inside it. That is how
    // a dragged row can learn that it is being lifted, and how far.
    ASSERT_EQ(provider, lift);
    EXPECT_TRUE(provider->dragged());
    EXPECT_DOUBLE_EQ(provider->progress(), 1.0);
    EXPECT_EQ(ProxyDecoratorProvider::of(still), nullptr);
}

// safeNestedPop starts from any item and looks for the navigator around it. Its return value tells
// whether a page was popped.
TEST(KitItems, SafeNestedPopPopsTheNearestNavigatorButNeverItsRoot)
{
    SceneHarness scene(QSize(200, 100));
    ASSERT_TRUE(scene.load(R"(
Item { width: 200; height: 100
    Navigator { objectName: "nav"; anchors.fill: parent
        Item { objectName: "root"; Item { objectName: "inRoot" } } }
})")) << qPrintable(scene.errors());
    auto *nav = scene.find<Navigator>(QStringLiteral("nav"));
    auto *inRoot = scene.find<QQuickItem>(QStringLiteral("inRoot"));
    ASSERT_TRUE(nav && inRoot);
    // The root page counts towards the depth, so 1 means there is nothing left to pop.
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(safeNestedPop(inRoot, 1));
    EXPECT_EQ(nav->depth(), 1);

    auto *page = new QQuickItem;
    auto *button = new QQuickItem(page);
    nav->push(page);
    EXPECT_EQ(nav->depth(), 2);
    // push() sizes the page to the navigator; the test never sets a size itself.
    EXPECT_EQ(page->size(), nav->size());
    EXPECT_FALSE(scene.find<QQuickItem>(QStringLiteral("root"))->isVisible());
    QVariantList results;
    // Connected before the pop, and collecting into a list, so that a second signal for the same
    // pop would be noticed.
    QObject::connect(nav, &Navigator::popped, nav, [&](QQuickItem *, const QVariant &result) { results << result; });
    // The call starts at a child of the pushed page, as a button's handler would. Neither page nor
    // button is used after this point, since the pop takes the page off the navigator.
    EXPECT_TRUE(safeNestedPop(button, QStringLiteral("done")));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].toString(), QStringLiteral("done"));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(scene.find<QQuickItem>(QStringLiteral("root"))->isVisible());
    QQuickItem loose;
    EXPECT_FALSE(safeNestedPop(&loose, {})); // no navigator: nothing happens
}

} // namespace
