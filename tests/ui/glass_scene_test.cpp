// Glass panes drawn by the glass program over a known backdrop (Xvfb +
// Mesa OpenGL): blur, tint and refraction inside, nothing outside, the rim
// along the edge, shadows below, snapshots without panes, captures shared
// and re-made only when their inputs change.
#include "scene_harness.h"

#include "ui/controls/kit_button.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/glass/liquid_glass_program.h"

#include "common/print.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// Top half: vertical stripes, 6 black then 6 white; bottom half: black on
// the left, white on the right.
QRgb backdropAt(int x, int y)
{
    if (y < 120)
        return (x / 6) % 2 ? 0xFFFFFFFF : 0xFF000000;
    return x < 160 ? 0xFF000000 : 0xFFFFFFFF;
}

const char *kScene = R"(
Item { width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Item { id: page; anchors.fill: parent
            Rectangle { anchors.fill: parent; color: "black" }
            Repeater { model: 27
                Rectangle { x: index * 12 + 6; width: 6; height: 120; color: "white" } }
            Rectangle { x: 160; y: 120; width: 160; height: 120; color: "white" }
            Rectangle { objectName: "spot"; x: 140; y: 20; width: 20; height: 20; color: "red"; visible: false } }
        LiquidGlass { objectName: "bent"; x: 40; y: 10; width: 240; height: 40; radius: 12 }
        LiquidGlass { objectName: "flat"; x: 40; y: 65; width: 240; height: 40; radius: 12 }
        LiquidGlass { objectName: "rimmed"; preset: "menu"; x: 20; y: 150; width: 120; height: 40; radius: 12 }
        LiquidGlass { objectName: "shaded"; preset: "menu"; shadowPreset: "menu"; x: 180; y: 150; width: 120; height: 40 }
    }
})";

int luma(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

TEST(GlassScene, PanesRefractBlurAndTintTheBackdropWithRimAndShadows)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(kScene)) << qPrintable(scene.errors());
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *bent = scene.find<LiquidGlass>(QStringLiteral("bent"));
    auto *flat = scene.find<LiquidGlass>(QStringLiteral("flat"));
    auto *rimmed = scene.find<LiquidGlass>(QStringLiteral("rimmed"));
    auto *shaded = scene.find<LiquidGlass>(QStringLiteral("shaded"));
    ASSERT_TRUE(host && bent && flat && rimmed && shaded);
    LiquidGlassStyle noBend = bent->effectiveStyle();
    noBend.refraction = 0;
    flat->setStyle(noBend);
    rimmed->setRimValue(LiquidGlassRim{0, 0, 0, 1.0});

    // The program arrives asynchronously; waiting panes show their capture
    // under the frost (or the frost alone until a capture is there) and
    // repaint once it is there.
    QImage frame = scene.grab();
    if (GlassProgram::state() != GlassProgram::State::loaded) {
        EXPECT_TRUE(bent->mode() == LiquidGlass::Mode::captureFrost || bent->mode() == LiquidGlass::Mode::frost);
        EXPECT_GT(GlassProgram::waitingCount(), 0);
    }
    ASSERT_TRUE(testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::loaded; }));
    frame = scene.grab();
    ASSERT_EQ(bent->mode(), LiquidGlass::Mode::program);
    ASSERT_EQ(shaded->mode(), LiquidGlass::Mode::program);
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/program.png"));

    // Outside every pane (and its shadows) the backdrop is untouched.
    for (QPoint p : {QPoint(10, 30), QPoint(300, 58), QPoint(10, 230), QPoint(170, 232)})
        EXPECT_EQ(frame.pixel(p), backdropAt(p.x(), p.y())) << p.x() << "," << p.y();

    // Inside: the stripes are blurred and lightened by the light tint.
    int lo = 255, hi = 0, sum = 0;
    for (int x = 120; x < 200; ++x) {
        const int l = luma(frame.pixel(x, 30));
        lo = std::min(lo, l);
        hi = std::max(hi, l);
        sum += l;
    }
    EXPECT_LT(hi - lo, 120);
    EXPECT_GT(sum / 80, 160);

    // Refraction: away from the edges both panes agree; near the side edge
    // the bent pane samples the stripes further in.
    EXPECT_LE(std::abs(luma(frame.pixel(150, 30)) - luma(frame.pixel(150, 85))), 3);
    int bentDiff = 0;
    for (int x = 43; x < 50; ++x)
        bentDiff = std::max(bentDiff, std::abs(luma(frame.pixel(x, 30)) - luma(frame.pixel(x, 85))));
    EXPECT_GT(bentDiff, 15);

    // The pane over the white quadrant samples white (the capture is not flipped).
    EXPECT_GT(luma(frame.pixel(240, 170)), 240);

    // Rim: the shine lights the top centre, not the side centre.
    const int inner = luma(frame.pixel(80, 170));
    EXPECT_GT(luma(frame.pixel(80, 150)), inner + 60);
    EXPECT_LT(luma(frame.pixel(20, 170)), inner + 15);

    // Shadows: below the pane (offset down), less above, none far away.
    const int below = luma(frame.pixel(240, 193)), above = luma(frame.pixel(240, 147));
    EXPECT_LT(below, 250);
    EXPECT_GT(above, below);

    // Four panes apart: one level, one atlas.
    EXPECT_EQ(host->levelCount(), 1);
    for (auto *pane : {bent, flat, rimmed, shaded})
        EXPECT_EQ(host->assignmentOf(pane)->level, 0);
}

TEST(GlassScene, SnapshotsWithoutPanesAndCapturesOnlyOnChange)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(kScene)) << qPrintable(scene.errors());
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *bent = scene.find<LiquidGlass>(QStringLiteral("bent"));
    ASSERT_TRUE(host && bent);
    scene.grab();
    ASSERT_TRUE(testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::loaded; }));
    QImage frame = scene.grab();
    ASSERT_EQ(bent->mode(), LiquidGlass::Mode::program);
    ASSERT_NE(frame.pixel(150, 30), backdropAt(150, 30));

    const QImage bare = LiquidGlass::withoutPanes([&] { return scene.grab(); });
    for (QPoint p : {QPoint(150, 30), QPoint(60, 85), QPoint(80, 170), QPoint(240, 170)})
        EXPECT_EQ(bare.pixel(p), backdropAt(p.x(), p.y())) << p.x() << "," << p.y();
    frame = scene.grab();
    EXPECT_EQ(bent->mode(), LiquidGlass::Mode::program);
    EXPECT_NE(frame.pixel(150, 30), backdropAt(150, 30));

    // Unchanged inputs: nothing is handed to the program again and the
    // atlas is neither laid out nor drawn again.
    const int uploads = bent->blockUploads();
    int layouts = host->atlasLayouts(), draws = host->atlasDraws();
    scene.grab();
    scene.grab();
    EXPECT_EQ(bent->blockUploads(), uploads);
    EXPECT_EQ(host->atlasLayouts(), layouts);
    EXPECT_EQ(host->atlasDraws(), draws);
    // Something new behind a pane: the same atlas is drawn again.
    auto *spot = scene.find<QQuickItem>(QStringLiteral("spot"));
    ASSERT_TRUE(spot);
    spot->setVisible(true);
    frame = scene.grab();
    EXPECT_GT(host->atlasDraws(), draws);
    EXPECT_EQ(host->atlasLayouts(), layouts);
    EXPECT_GT(qRed(frame.pixel(150, 30)) - qGreen(frame.pixel(150, 30)), 30);
    spot->setVisible(false);
    scene.grab();
    // A pane moved across the capture grid: its capture is laid out anew
    // and moves with it, so the pane's own numbers stay.
    bent->setX(bent->x() + 3);
    scene.grab();
    EXPECT_EQ(host->atlasLayouts(), layouts + 1);
    EXPECT_EQ(bent->blockUploads(), uploads);
    EXPECT_EQ(bent->lastBlock()[25], 240);

    // A pane that leaves the host shows nothing; disabling the host turns
    // the panes to frost on the next frame.
    bent->setX(400);
    scene.grab();
    EXPECT_EQ(bent->mode(), LiquidGlass::Mode::hidden);
    bent->setX(40);
    host->setGlassEnabled(false);
    frame = scene.grab();
    EXPECT_EQ(bent->mode(), LiquidGlass::Mode::frost);
    // The frost over a black stripe: the tint 0.2 more opaque.
    ASSERT_EQ(backdropAt(144, 30), 0xFF000000u);
    EXPECT_NEAR(qRed(frame.pixel(144, 30)), int(0xFD * std::min(1.0, 0x8A / 255.0 + 0.2)), 4);
}

TEST(GlassScene, APaneOverAnotherSeesItsGlassInItsBackdrop)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
Item { width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Rectangle { id: page; anchors.fill: parent; color: "black" }
        LiquidGlass { objectName: "lower"; x: 20; y: 30; width: 160; height: 120; radius: 8 }
        LiquidGlass { objectName: "upper"; x: 130; y: 90; width: 160; height: 120; radius: 8 }
    }
})")) << qPrintable(scene.errors());
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *lower = scene.find<LiquidGlass>(QStringLiteral("lower"));
    auto *upper = scene.find<LiquidGlass>(QStringLiteral("upper"));
    ASSERT_TRUE(host && lower && upper);
    // Clear glass that adds nothing of its own; the lower pane is tinted red.
    LiquidGlassStyle clear;
    clear.refraction = 0;
    clear.saturation = 1;
    clear.edgeLight = 0;
    LiquidGlassStyle red = clear;
    red.tint = 0xFFFF0000;
    lower->setStyle(red);
    upper->setStyle(clear);
    scene.grab();
    ASSERT_TRUE(testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::loaded; }));
    const QImage frame = scene.grab();
    ASSERT_EQ(upper->mode(), LiquidGlass::Mode::program);
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/glass_over_glass.png"));

    EXPECT_EQ(host->levelCount(), 2);
    EXPECT_EQ(host->assignmentOf(lower)->level, 0);
    EXPECT_EQ(host->assignmentOf(upper)->level, 1);
    // The lower pane is red; the upper one shows it where it lies over it
    // and the black page elsewhere.
    EXPECT_GT(qRed(frame.pixel(60, 60)), 200);
    EXPECT_GT(qRed(frame.pixel(155, 120)), 180);
    EXPECT_LT(qGreen(frame.pixel(155, 120)), 60);
    EXPECT_LT(qRed(frame.pixel(260, 190)), 40);

    // The upper pane moves away: both share level 0 again.
    upper->setX(200);
    upper->setY(170);
    upper->setHeight(50);
    upper->setWidth(100);
    scene.grab();
    EXPECT_EQ(host->levelCount(), 1);
    EXPECT_EQ(host->assignmentOf(upper)->level, 0);
}

// A page with stripes and, on the page itself, a pane with content of its
// own (a black square in its middle), as an app bar's button or a docked
// search field sits on its page.
const char *kPaneOnPage = R"(
Item { width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Rectangle { objectName: "page"; anchors.fill: parent; color: "black"
            Repeater { model: 27
                Rectangle { x: index * 12 + 6; width: 6; height: 240; color: "white" } }
            Rectangle { x: 0; y: 120; width: 160; height: 120; color: "black" }
            LiquidGlass { objectName: "docked"; x: 40; y: 20; width: 240; height: 80; radius: 16
                Rectangle { objectName: "label"; x: 110; y: 30; width: 20; height: 20; color: "black" } }
            LiquidGlass { objectName: "low"; x: 20; y: 150; width: 280; height: 60; radius: 16 }
        }
    }
})";

TEST(GlassScene, APaneOnItsPageShowsThePageBlurredButNotItsOwnContent)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(kPaneOnPage)) << qPrintable(scene.errors());
    auto *docked = scene.find<LiquidGlass>(QStringLiteral("docked"));
    auto *low = scene.find<LiquidGlass>(QStringLiteral("low"));
    auto *label = scene.find<QQuickItem>(QStringLiteral("label"));
    ASSERT_TRUE(docked && low && label);
    docked->setStyle(clearGlassStyle(6));
    low->setStyle(clearGlassStyle(6));
    ASSERT_TRUE(waitForGlassProgram(scene));
    const double dpr = scene.window().effectiveDevicePixelRatio();
    const QImage frame = scene.grab();
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/pane_on_page.png"));
    ASSERT_EQ(docked->mode(), LiquidGlass::Mode::program);
    EXPECT_TRUE(docked->contentLayered());
    auto at = [&](double x, double y) { return luma(frame.pixel(int(x * dpr), int(y * dpr))); };

    // The page's stripes, blurred to grey, away from the pane's content.
    int lo = 255, hi = 0;
    for (int x = 60; x < 140; ++x) {
        lo = std::min(lo, at(x, 35));
        hi = std::max(hi, at(x, 35));
    }
    EXPECT_GT(lo, 80);
    EXPECT_LT(hi, 175);
    // The content shows over the glass, and its square is not blurred into
    // the glass beside it: there the glass is the same grey as elsewhere.
    EXPECT_LT(at(160, 60), 10);
    const int beside = at(146, 60), away = at(72, 60);
    EXPECT_LE(std::abs(beside - away), 12);
    // Over the page's black corner the lower pane is darker than over stripes.
    EXPECT_LT(at(60, 180) + 60, at(240, 180));
}

TEST(GlassScene, TheHostFollowsItsScopeAtOnce)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
LiquidGlassScope { objectName: "scope"; width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "black"
            Repeater { model: 27
                Rectangle { x: index * 12 + 6; width: 6; height: 240; color: "white" } } }
        LiquidGlass { objectName: "pill"; preset: "pill"; x: 40; y: 60; width: 240; height: 60 }
    }
})")) << qPrintable(scene.errors());
    auto *scope = scene.find<LiquidGlassScope>(QStringLiteral("scope"));
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *pill = scene.find<LiquidGlass>(QStringLiteral("pill"));
    ASSERT_TRUE(scope && host && pill);
    ASSERT_TRUE(waitForGlassProgram(scene));
    const QImage ultra = scene.grab();
    ASSERT_EQ(pill->mode(), LiquidGlass::Mode::program);
    EXPECT_GT(host->assignmentOf(pill)->style.secondaryMix, 0);

    // Quality: standard captures one sample, on the next frame, with nothing else moving.
    scope->setQualityIndex(0);
    const QImage standard = scene.grab();
    ASSERT_EQ(pill->mode(), LiquidGlass::Mode::program);
    EXPECT_EQ(host->assignmentOf(pill)->style.secondaryMix, 0);
    const double dpr = scene.window().effectiveDevicePixelRatio();
    int changed = 0;
    for (int x = 60; x < 260; ++x)
        changed += colorDistance(ultra.pixel(int(x * dpr), int(90 * dpr)), standard.pixel(int(x * dpr), int(90 * dpr))) > 8;
    EXPECT_GT(changed, 50);

    // Glass off: the frost on the next frame; on again: the glass.
    scope->setGlassEnabled(false);
    scene.grab();
    EXPECT_FALSE(host->isCapturing());
    EXPECT_EQ(pill->mode(), LiquidGlass::Mode::frost);
    EXPECT_EQ(host->levelCount(), 0);
    scope->setGlassEnabled(true);
    scene.grab();
    EXPECT_EQ(pill->mode(), LiquidGlass::Mode::program);
}

TEST(GlassScene, WithoutTheProgramPanesShowTheirCaptureUnderTheFrost)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(kPaneOnPage)) << qPrintable(scene.errors());
    auto *low = scene.find<LiquidGlass>(QStringLiteral("low"));
    ASSERT_TRUE(low);
    low->setStyle(clearGlassStyle(6));
    GlassProgram::resetForTesting();
    GlassProgram::setSourceForTesting(QStringLiteral(":/shaders/missing.vert.qsb"),
                                      QStringLiteral(":/shaders/missing.frag.qsb"));
    auto previous = CommonPrint::setSink([](std::string_view) {});
    scene.grab();
    ASSERT_TRUE(testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::failed; }));
    const QImage frame = scene.grab();
    CommonPrint::setSink(previous);
    GlassProgram::resetForTesting();
    const double dpr = scene.window().effectiveDevicePixelRatio();
    EXPECT_EQ(low->mode(), LiquidGlass::Mode::captureFrost);
    // The capture, not a plain frost: dark over the black corner, grey over
    // the stripes, and the stripes blurred.
    auto at = [&](double x, double y) { return luma(frame.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_LT(at(60, 180), 40);
    EXPECT_GT(at(240, 180), 80);
    int lo = 255, hi = 0;
    for (int x = 200; x < 280; ++x) {
        lo = std::min(lo, at(x, 180));
        hi = std::max(hi, at(x, 180));
    }
    EXPECT_LT(hi - lo, 100);
}

} // namespace

namespace {

TEST(GlassScene, AFailedProgramLoadIsReportedOnceAndPanesKeepTheirCapture)
{
    // A missing asset, and one that is there but is no shader package.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString junk = dir.filePath(QStringLiteral("liquid_glass.frag.qsb"));
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("void main() { gl_FragColor = vec4(1.0); }\n");
    }
    const QString missing = QStringLiteral(":/shaders/missing.frag.qsb");
    for (const QString &fragment : {missing, junk}) {
        SCOPED_TRACE(fragment.toStdString());
        SceneHarness scene;
        ASSERT_TRUE(scene.load(kScene)) << qPrintable(scene.errors());
        auto *bent = scene.find<LiquidGlass>(QStringLiteral("bent"));
        ASSERT_TRUE(bent);
        GlassProgram::resetForTesting();
        GlassProgram::setSourceForTesting(fragment == missing ? QStringLiteral(":/shaders/missing.vert.qsb") : junk,
                                          fragment);
        QStringList logged;
        auto previous = CommonPrint::setSink([&](std::string_view line) { logged << QString::fromUtf8(line.data(), qsizetype(line.size())); });
        const int loads = GlassProgram::loadsStarted();
        scene.grab();
        EXPECT_TRUE(testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::failed; }));
        scene.grab();
        scene.grab();
        CommonPrint::setSink(previous);
        EXPECT_EQ(GlassProgram::loadsStarted(), loads + 1); // never retried
        EXPECT_EQ(GlassProgram::waitingCount(), 0);
        EXPECT_EQ(bent->mode(), LiquidGlass::Mode::captureFrost);
        EXPECT_EQ(logged.filter(QStringLiteral("Glass program failed to load")).size(), 1);
        GlassProgram::resetForTesting(); // back to the real program for later tests
    }
}

} // namespace

// What the kit lays over its glass (a button's icon, a group's buttons, a
// dialog's text) is the pane's own content: drawn over the glass, never
// blurred into the glass around it.
TEST(GlassScene, TheKitsGlassKeepsWhatItCarriesOutOfItsBackdrop)
{
    SceneHarness scene(QSize(420, 320));
    ASSERT_TRUE(scene.load(R"(
Item { width: 420; height: 320
    LiquidGlassHost { anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "black"
            Repeater { model: 35
                Rectangle { x: index * 12 + 6; width: 6; height: 320; color: "white" } } }
        TonalButtonTheme { x: 20; y: 10; width: 60; height: 60; useGlass: true; size: TonalButtonTheme.Bar
            KitButton { objectName: "iconButton"; kind: KitButton.Icon
                contentItem: Rectangle { objectName: "icon"; implicitWidth: 16; implicitHeight: 16; color: "black" } } }
        TonalButtonTheme { x: 120; y: 10; width: 200; height: 60; useGlass: true; size: TonalButtonTheme.Bar
            TonalButtonGroup { objectName: "group"
                KitButton { kind: KitButton.Icon
                    contentItem: Rectangle { objectName: "groupIcon"; implicitWidth: 16; implicitHeight: 16; color: "black" } }
                KitButton { kind: KitButton.Icon
                    contentItem: Rectangle { implicitWidth: 16; implicitHeight: 16; color: "black" } } } }
        CommonDialog { objectName: "dialog"; x: 36; y: 90; glass: true
            Rectangle { objectName: "mark"; width: 24; height: 24; color: "black" } }
    }
})")) << qPrintable(scene.errors());
    auto *button = scene.find<KitButton>(QStringLiteral("iconButton"));
    auto *group = scene.find<QQuickItem>(QStringLiteral("group"));
    auto *dialog = scene.find<QQuickItem>(QStringLiteral("dialog"));
    auto *mark = scene.find<QQuickItem>(QStringLiteral("mark"));
    ASSERT_TRUE(button && group && dialog && mark);
    auto *groupPane = group->findChild<LiquidGlass *>(QStringLiteral("groupPane"));
    auto *alertPane = dialog->findChild<LiquidGlass *>();
    ASSERT_TRUE(button->glassPane() && groupPane && alertPane);
    alertPane->setStyle(clearGlassStyle(6));
    ASSERT_TRUE(waitForGlassProgram(scene));
    scene.grab();
    const QImage frame = scene.grab();
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/kit_glass_content.png"));

    const struct {
        LiquidGlass *pane;
        const char *content;
    } carriers[] = {{button->glassPane(), "icon"}, {groupPane, "groupIcon"}, {alertPane, "mark"}};
    for (const auto &c : carriers) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(c.pane->mode(), LiquidGlass::Mode::program);
        EXPECT_TRUE(c.pane->contentItem()->isAncestorOf(scene.find<QQuickItem>(QString::fromLatin1(c.content))));
        EXPECT_TRUE(c.pane->contentLayered());
    }

    // Around the dialog's black mark the glass is the stripes' grey, as far from it.
    const double dpr = scene.window().effectiveDevicePixelRatio();
    const QRectF markRect = mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height()));
    auto at = [&](double x, double y) { return luma(frame.pixel(int(x * dpr), int(y * dpr))); };
    const QPointF c = markRect.center();
    EXPECT_LT(at(c.x(), c.y()), 10);
    const int away = at(c.x() + 200, c.y());
    EXPECT_GT(away, 80);
    const int beside = std::min({at(markRect.left() - 6, c.y()), at(markRect.right() + 6, c.y()),
                                 at(c.x(), markRect.top() - 6), at(c.x(), markRect.bottom() + 6)});
    EXPECT_LE(std::abs(beside - away), 12) << beside << " beside the mark, " << away << " away from it";
}


// The glass is drawn inside the same shape as its frost, rim and shadows:
// the kit's rounded superellipse, which reaches further into a corner than
// a circle of the same radius does. Both the program and the fallback that
// stands in for it while there is none fill it.
TEST(GlassScene, TheGlassFillsThePanesOwnCornerShape)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
Item { width: 320; height: 240
    LiquidGlassHost { anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "red" }
        LiquidGlass { objectName: "pane"; x: 40; y: 40; width: 200; height: 120; radius: 40 } }
})")) << qPrintable(scene.errors());
    auto *pane = scene.find<LiquidGlass>(QStringLiteral("pane"));
    ASSERT_TRUE(pane);
    // Glass that turns the red backdrop grey: (54, 54, 54).
    LiquidGlassStyle grey = clearGlassStyle(0);
    grey.saturation = 0;
    pane->setStyle(grey);
    // Along the corner's diagonal the shape's edge lies about 9 px in from
    // each side (a circle's would lie 11.7 px in).
    QImage shape(200, 120, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.fillPath(glassShape(QRectF(0, 0, 200, 120), AppRadius::all(40)), Qt::black);
    }
    ASSERT_EQ(qAlpha(shape.pixel(10, 10)), 255);
    ASSERT_EQ(qAlpha(shape.pixel(7, 7)), 0);

    auto check = [&](LiquidGlass::Mode mode) {
        SCOPED_TRACE(int(mode));
        const QImage frame = scene.grab();
        if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
            frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/corner_%1.png").arg(int(mode)));
        ASSERT_EQ(pane->mode(), mode);
        const double dpr = scene.window().effectiveDevicePixelRatio();
        auto at = [&](double x, double y) { return frame.pixel(int((40 + x) * dpr), int((40 + y) * dpr)); };
        EXPECT_LE(colorDistance(at(10.5, 10.5), 0xFF363636), 24) << "inside the shape, by the corner";
        EXPECT_LE(colorDistance(at(60, 60), 0xFF363636), 24);
        EXPECT_LE(colorDistance(at(7, 7), 0xFFFF0000), 24) << "outside it";
    };
    ASSERT_TRUE(waitForGlassProgram(scene));
    scene.grab();
    check(LiquidGlass::Mode::program);

    GlassProgram::resetForTesting();
    GlassProgram::setSourceForTesting(QStringLiteral(":/shaders/missing.vert.qsb"),
                                      QStringLiteral(":/shaders/missing.frag.qsb"));
    auto previous = CommonPrint::setSink([](std::string_view) {});
    pane->update();
    scene.grab();
    ASSERT_TRUE(testing_support::spinUntil([] { return GlassProgram::state() == GlassProgram::State::failed; }));
    check(LiquidGlass::Mode::captureFrost);
    CommonPrint::setSink(previous);
    GlassProgram::resetForTesting();
}

namespace {

// Two panes of different blurs (two bands of one atlas) over stripes, a
// spot that can light up behind the first, and a square far from both.
const char *kBands = R"(
Item { width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "black"
            Repeater { model: 27
                Rectangle { x: index * 12 + 6; width: 6; height: 240; color: "white" } }
            Rectangle { objectName: "spot"; x: 60; y: 20; width: 20; height: 20; color: "red"; visible: false }
            Rectangle { objectName: "far"; x: 300; y: 80; width: 10; height: 10; color: "green" } }
        LiquidGlass { objectName: "sharp"; x: 20; y: 10; width: 120; height: 40; radius: 12 }
        LiquidGlass { objectName: "soft"; x: 180; y: 190; width: 120; height: 40; radius: 12 }
    }
})";

} // namespace

// The atlas is drawn again only where something changed behind a capture:
// a change away from every capture draws nothing, and one behind a single
// band blurs that band again while the other is copied from the previous
// atlas, unchanged.
TEST(GlassScene, OnlyTheBandBehindWhichSomethingChangedIsBlurredAgain)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(kBands)) << qPrintable(scene.errors());
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *sharp = scene.find<LiquidGlass>(QStringLiteral("sharp"));
    auto *soft = scene.find<LiquidGlass>(QStringLiteral("soft"));
    auto *spot = scene.find<QQuickItem>(QStringLiteral("spot"));
    auto *far = scene.find<QQuickItem>(QStringLiteral("far"));
    ASSERT_TRUE(host && sharp && soft && spot && far);
    sharp->setStyle(clearGlassStyle(0.4));
    soft->setStyle(clearGlassStyle(6));
    ASSERT_TRUE(waitForGlassProgram(scene));
    scene.grab();
    const QImage before = scene.grab();
    ASSERT_EQ(soft->mode(), LiquidGlass::Mode::program);
    ASSERT_EQ(host->levelCount(), 1);
    const double dpr = scene.window().effectiveDevicePixelRatio();
    auto at = [&](const QImage &frame, double x, double y) { return frame.pixel(int(x * dpr), int(y * dpr)); };

    // Far from both captures: nothing of the atlas is drawn.
    const int draws = host->atlasDraws(), blurs = host->bandBlurs();
    far->setProperty("color", QColor(Qt::blue));
    scene.grab();
    EXPECT_EQ(host->atlasDraws(), draws);
    EXPECT_EQ(host->bandBlurs(), blurs);

    // Behind the first pane only: its band is blurred again, the other copied.
    const int copies = host->bandCopies();
    spot->setVisible(true);
    const QImage lit = scene.grab();
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        lit.save(QString::fromLocal8Bit(shot) + QStringLiteral("/unchanged_band.png"));
    EXPECT_GT(host->atlasDraws(), draws);
    EXPECT_EQ(host->bandBlurs(), blurs + 1);
    EXPECT_EQ(host->bandCopies(), copies + 1);
    EXPECT_GT(qRed(at(lit, 70, 30)) - qGreen(at(lit, 70, 30)), 100);
    // The copied band shows what it showed.
    for (double x = 190; x < 290; x += 7)
        EXPECT_LE(colorDistance(at(lit, x, 210), at(before, x, 210)), 3) << x;
}

namespace {

// Stripes; three panes, each half transparent in its own way: inside a
// container drawn offscreen (a layer) over a red square, inside a plain
// half-transparent item, and inside a glass fade.
const char *kContainers = R"(
Item { width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "black"
            Repeater { model: 27
                Rectangle { x: index * 12 + 6; width: 6; height: 240; color: "white" } } }
        Item { objectName: "layered"; x: 20; y: 10; width: 280; height: 70; opacity: 0.5; layer.enabled: true
            Rectangle { x: 0; y: 0; width: 140; height: 70; color: "red" }
            LiquidGlass { objectName: "inLayer"; x: 10; y: 10; width: 260; height: 50; radius: 12 } }
        Item { objectName: "faded"; x: 20; y: 90; width: 280; height: 60; opacity: 0.5
            LiquidGlass { objectName: "inOpacity"; x: 10; y: 5; width: 260; height: 50; radius: 12 } }
        LiquidGlassFade { x: 20; y: 170; width: 280; height: 60; value: 0.5
            LiquidGlass { objectName: "inFade"; x: 10; y: 5; width: 260; height: 50; radius: 12 } }
    }
})";

} // namespace

// A pane inside a container drawn offscreen (a layer) is captured against
// that container's content only: its glass holds what lies below it there
// and nothing of the page behind the container; a plain half-transparent
// item and a glass fade draw no layer, so their panes capture against the
// host and blend over the whole backdrop.
TEST(GlassScene, APaneInAHalfTransparentContainerCapturesAgainstTheLayerItIsDrawnInto)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(kContainers)) << qPrintable(scene.errors());
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *layered = scene.find<QQuickItem>(QStringLiteral("layered"));
    auto *inLayer = scene.find<LiquidGlass>(QStringLiteral("inLayer"));
    auto *inOpacity = scene.find<LiquidGlass>(QStringLiteral("inOpacity"));
    auto *inFade = scene.find<LiquidGlass>(QStringLiteral("inFade"));
    ASSERT_TRUE(host && layered && inLayer && inOpacity && inFade);
    for (LiquidGlass *pane : {inLayer, inOpacity, inFade})
        pane->setStyle(clearGlassStyle(6));
    ASSERT_TRUE(waitForGlassProgram(scene));
    scene.grab();
    const QImage frame = scene.grab();
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/half_transparent_containers.png"));
    for (LiquidGlass *pane : {inLayer, inOpacity, inFade}) {
        ASSERT_EQ(pane->mode(), LiquidGlass::Mode::program);
        ASSERT_TRUE(host->assignmentOf(pane));
    }
    EXPECT_EQ(host->assignmentOf(inLayer)->root, layered);
    EXPECT_EQ(host->assignmentOf(inOpacity)->root, host);
    EXPECT_EQ(host->assignmentOf(inFade)->root, host);

    const double dpr = scene.window().effectiveDevicePixelRatio();
    auto at = [&](double x, double y) { return frame.pixel(int(x * dpr), int(y * dpr)); };
    auto stripe = [](double x) { return (int(x) / 6) % 2 ? 255 : 0; };
    // Where the layer holds nothing, its pane's glass holds nothing either:
    // the stripes show sharp through the half-transparent layer.
    for (double x = 200; x < 280; x += 1) {
        if (int(x) % 6 == 0 || int(x) % 6 == 5)
            continue; // stripe edges
        EXPECT_NEAR(qGreen(at(x, 45)), stripe(x), 8) << x;
    }
    // Over the red square its glass is that red alone, no stripes in it:
    // the layer (half the final colour) is what the final colour has over
    // the sharp stripes.
    for (double x = 50; x < 140; x += 1) {
        const QRgb c = at(x, 45);
        const double layerRed = 2 * qRed(c) - stripe(x), layerGreen = 2 * qGreen(c) - stripe(x);
        EXPECT_GT(layerRed, 200) << x;
        EXPECT_LT(std::abs(layerGreen), 30) << x;
    }
    // The plain half-transparent pane and the faded one show the stripes
    // blurred to grey, half over the sharp stripes.
    for (double y : {120.0, 200.0}) {
        int lo = 255, hi = 0;
        for (double x = 60; x < 260; x += 1) {
            const int glass = 2 * qGreen(at(x, y)) - stripe(x);
            lo = std::min(lo, glass);
            hi = std::max(hi, glass);
        }
        EXPECT_GT(lo, 40) << y;
        EXPECT_LT(hi, 215) << y;
    }
}

// What is painted after a pane (a later sibling of one of its ancestors)
// stays out of its backdrop, while the window still draws it over the
// glass; a pane painted after that, lying over it, shows it in its own.
TEST(GlassScene, ContentPaintedAfterAPaneStaysOutOfItsBackdrop)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
Item { width: 320; height: 240
    LiquidGlassHost { objectName: "host"; anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "white" }
        Item { anchors.fill: parent
            LiquidGlass { objectName: "pane"; x: 40; y: 60; width: 240; height: 120; radius: 12 } }
        Rectangle { objectName: "later"; x: 150; y: 100; width: 20; height: 40; color: "blue" }
        LiquidGlass { objectName: "over"; x: 160; y: 90; width: 100; height: 60; radius: 12 } }
})")) << qPrintable(scene.errors());
    auto *host = scene.find<LiquidGlassHost>(QStringLiteral("host"));
    auto *pane = scene.find<LiquidGlass>(QStringLiteral("pane"));
    auto *over = scene.find<LiquidGlass>(QStringLiteral("over"));
    ASSERT_TRUE(host && pane && over);
    pane->setStyle(clearGlassStyle(6));
    over->setStyle(clearGlassStyle(6));
    ASSERT_TRUE(waitForGlassProgram(scene));
    scene.grab();
    const QImage frame = scene.grab();
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/painted_after_pane.png"));
    ASSERT_EQ(pane->mode(), LiquidGlass::Mode::program);
    ASSERT_EQ(over->mode(), LiquidGlass::Mode::program);
    ASSERT_TRUE(host->assignmentOf(pane) && host->assignmentOf(over));
    EXPECT_EQ(host->assignmentOf(over)->level, host->assignmentOf(pane)->level + 1);
    const double dpr = scene.window().effectiveDevicePixelRatio();
    auto at = [&](double x, double y) { return frame.pixel(int(x * dpr), int(y * dpr)); };
    auto blueness = [&](double x, double y) { return qBlue(at(x, y)) - qRed(at(x, y)); };
    // The first pane's glass beside the later rectangle is the white page.
    for (double x : {144.0, 146.0, 148.0})
        EXPECT_LT(colorDistance(at(x, 120), 0xFFFFFFFF), 8) << x;
    EXPECT_LT(colorDistance(at(60, 80), 0xFFFFFFFF), 8);
    // The window draws the rectangle itself over that glass.
    EXPECT_GT(blueness(155, 120), 200);
    // The pane painted after it holds it, blurred, beside where it lies.
    EXPECT_GT(blueness(174, 120), 20);
}
