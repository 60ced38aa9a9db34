// Popups without a window: placement and the pin, the morph's frames, the
// menu's levels and card, and the row press with its carried press.
#include "ui/popups/popup_menu_model.h"
#include "ui/popups/popup_morph.h"
#include "ui/popups/popup_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Status = AnimationController::Status;

const QSizeF kView(800, 600);
const QMarginsF kSafe(0, 24, 0, 10);

TEST(PopupPlacement, OverAnchorEndAndBelowPointStayInsideTheSafeArea)
{
    struct Case {
        const char *what;
        QRectF anchor;
        PopupPlacement placement;
        std::optional<QRectF> avoid;
        QSizeF child;
        QPointF expected;
    } cases[] = {
        // Right edge lines up with the anchor's, top 8 above it.
        {"over anchor", {500, 200, 40, 40}, PopupPlacement::overAnchorEnd, {}, {200, 300}, {340, 192}},
        // An anchor at the window's right edge: clamped 16 inside.
        {"at right edge", {770, 200, 40, 40}, PopupPlacement::overAnchorEnd, {}, {200, 300}, {584, 192}},
        // Near the top inset: up to the raw inset (24), not the margin (40).
        {"near top", {500, 26, 40, 40}, PopupPlacement::overAnchorEnd, {}, {200, 300}, {340, 24}},
        {"at top", {500, 0, 40, 40}, PopupPlacement::overAnchorEnd, {}, {200, 300}, {340, 24}},
        {"below point", {100, 100, 0, 0}, PopupPlacement::belowPoint, {}, {200, 300}, {100, 100}},
        // Near the bottom it opens above the point when it fits there...
        {"above point", {100, 500, 0, 0}, PopupPlacement::belowPoint, {}, {200, 300}, {100, 200}},
        // ...otherwise it is pushed up to the lowest top (600 - 26 - 500).
        {"pushed up", {100, 450, 0, 0}, PopupPlacement::belowPoint, {}, {200, 500}, {100, 74}},
        {"above avoid", {100, 420, 0, 0}, PopupPlacement::belowPoint, QRectF(80, 400, 100, 50), {200, 300}, {100, 92}},
        {"below avoid", {100, 120, 0, 0}, PopupPlacement::belowPoint, QRectF(80, 100, 100, 50), {200, 300}, {100, 158}},
        {"at point", {100, 250, 0, 0}, PopupPlacement::belowPoint, QRectF(80, 200, 100, 200), {200, 300}, {100, 250}},
        {"left edge", {-30, 100, 0, 0}, PopupPlacement::belowPoint, {}, {200, 300}, {16, 100}},
    };
    for (const Case &c : cases) {
        PopupPin pin;
        const PopupLayout layout{c.anchor, kSafe, c.placement, c.avoid};
        EXPECT_EQ(layout.position(kView, c.child, pin), c.expected) << c.what;
    }
}

TEST(PopupPlacement, ThePinKeepsTheTopRightUntilTheLayoutChanges)
{
    PopupPin pin;
    const PopupLayout layout{{500, 200, 40, 40}, kSafe, PopupPlacement::overAnchorEnd, {}};
    EXPECT_EQ(layout.position(kView, {200, 300}, pin), QPointF(340, 192));
    // A sub-level grows the menu to the left and down from the same corner.
    EXPECT_EQ(layout.position(kView, {260, 380}, pin), QPointF(280, 192));
    // A rebuilt, equal layout still places from the pin.
    const PopupLayout again = layout;
    EXPECT_EQ(again.position(kView, {260, 380}, pin), QPointF(280, 192));
    // A window resize places afresh, and the pin holds the new corner.
    EXPECT_EQ(layout.position({700, 600}, {260, 380}, pin), QPointF(280, 192));
    EXPECT_EQ(pin.heldSize, QSizeF(700, 600));
    // A moved anchor (a later sync of the tracker) places afresh too.
    const PopupLayout moved{{300, 200, 40, 40}, kSafe, PopupPlacement::overAnchorEnd, {}};
    EXPECT_EQ(moved.position({700, 600}, {260, 380}, pin), QPointF(80, 192));
    // A popup larger than the area is constrained to it minus the margins.
    EXPECT_EQ(layout.maxChildSize(kView), QSizeF(768, 534));
    EXPECT_EQ(layout.maxChildSize({20, 20}), QSizeF(0, 0));
}

TEST(PopupMotion, SpringsEndOnTargetAndOvershootOnTheWay)
{
    double peakGrow = 0;
    for (int i = 0; i <= 750; ++i)
        peakGrow = std::max(peakGrow, PopupMotion::grow(i / 750.0));
    EXPECT_GT(peakGrow, 1.01); // bounce 0.3 overshoots
    for (auto curve : {PopupMotion::grow, PopupMotion::moveX, PopupMotion::moveY, PopupMotion::returnGrow,
                       PopupMotion::returnX, PopupMotion::returnY}) {
        EXPECT_DOUBLE_EQ(curve(0), 0);
        EXPECT_NEAR(curve(1), 1, 1e-9);
    }
    // The content comes in over 0.04..0.45 of the opening (337.5 ms).
    EXPECT_EQ(PopupMotion::content(0.04), 0);
    EXPECT_NEAR(PopupMotion::content(0.45), 1, 1e-9);
    EXPECT_FALSE(PopupMotion::frameAt(1, false).has_value());
    EXPECT_EQ(PopupMotion::reverseMs(true), 300);
    EXPECT_EQ(PopupMotion::reverseMs(false), 200);
}

TEST(PopupMotion, PlatterFollowsStatusContentAndUnfold)
{
    struct Case {
        Status status;
        double t;
        bool unfolded, snapshot, current, expected;
    } cases[] = {
        {Status::forward, 0.1, false, true, true, true},
        {Status::forward, 0.1, true, true, true, false},  // a sub-level takes the surface at once
        {Status::forward, 0.5, false, true, true, false}, // the content has come in
        {Status::completed, 1, false, true, false, false},
        {Status::reverse, 0.9, false, true, false, true}, // returning into the snapshot
        {Status::reverse, 0.9, false, false, false, false}, // a context menu keeps its value
        {Status::dismissed, 0, false, true, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopupMotion::platter(c.status, c.t, c.unfolded, c.snapshot, c.current), c.expected)
            << int(c.status) << " " << c.t;
}

TEST(PopupMorph, ShapeTravelsFromTheAnchorToTheBox)
{
    const QSizeF box(200, 300);
    // A round icon button, 40 across, at the card's top right.
    const PopupMorphGeometry round{{152, 8, 40, 40}, box};
    const PopupMorphFrame start{0, 0, 0, true, 0};
    EXPECT_EQ(round.shapeRect(start), QRectF(152, 8, 40, 40));
    EXPECT_DOUBLE_EQ(round.radius(start), 20); // starts as the circle
    const PopupMorphFrame open{1, 1, 1, false, 1};
    EXPECT_EQ(round.shapeRect(open), QRectF(0, 0, 200, 300));
    EXPECT_DOUBLE_EQ(round.radius(open), 24);
    // Overshoot: briefly larger than the box, centred on it.
    const QRectF over = round.shapeRect({1.1, 1, 1, true, 1});
    EXPECT_NEAR(over.width(), 216, 1e-9);
    EXPECT_NEAR(over.height(), 326, 1e-9);
    EXPECT_EQ(over.center(), QPointF(100, 150));
    // Centres move on their own springs: x still at the anchor, y arrived.
    EXPECT_EQ(round.shapeRect({0, 0, 1, true, 0}).center(), QPointF(172, 150));
    // The snapshot keeps its size on the shape's centre.
    EXPECT_EQ(round.snapshotRect(over), QRectF(80, 130, 40, 40));

    // A context menu at a point starts as a point with radius 0.
    const PopupMorphGeometry point{{0, 0, 0, 0}, box};
    EXPECT_EQ(point.shapeRect(start).size(), QSizeF(0, 0));
    EXPECT_EQ(point.radius(start), 0);
    // A strongly negative grow never makes a negative size or radius.
    EXPECT_EQ(round.shapeRect({-1, 0, 0, true, 0}).size(), QSizeF(0, 0));
    EXPECT_EQ(point.radius({-1, 0, 0, true, 0}), 0);
}

TEST(PopupMorph, ContentCoversWhileOpeningAndFitsWhileReturning)
{
    const PopupMorphGeometry g{{0, 0, 40, 40}, {200, 100}};
    const QRectF shape(50, 50, 100, 100);
    const QTransform cover = g.contentTransform(shape, false);
    EXPECT_EQ(cover.map(QPointF(100, 50)), QPointF(100, 100)); // box centre to shape centre
    EXPECT_EQ(cover.m11(), 1.0);                               // max(0.5, 1)
    const QTransform fit = g.contentTransform(shape, true);
    EXPECT_EQ(fit.m11(), 0.5);
    EXPECT_EQ(fit.map(QPointF(0, 0)), QPointF(50, 75));
}

TEST(PopupMorph, DismissalReturnsFromWhereTheSpringsWere)
{
    PopupMorphReverse reverse;
    // Closed after the opening completed: no frame, returns from all ones.
    reverse.statusChanged(Status::reverse, 1, PopupMotion::frameAt(1, false));
    EXPECT_EQ(PopupMorphPaint::returning(reverse.startFrame(), 0), (PopupMorphFrame{1, 1, 1, true, 1}));
    EXPECT_EQ(reverse.progress(0.5), 0.5);

    // Closed mid-opening: the frame at that moment, and the value it left from.
    const auto mid = PopupMotion::frameAt(0.2, true);
    reverse.statusChanged(Status::forward, 0.3, PopupMotion::frameAt(0.3, true)); // ignored
    reverse.statusChanged(Status::reverse, 0.2, mid);
    EXPECT_EQ(reverse.startValue(), 0.2);
    EXPECT_EQ(reverse.progress(0.1), 0.5);
    EXPECT_EQ(reverse.progress(0.3), 0); // clamped
    const PopupMorphFrame back = PopupMorphPaint::returning(reverse.startFrame(), 0);
    EXPECT_EQ(back.grow, mid->grow);
    EXPECT_EQ(back.content, mid->content);
    EXPECT_TRUE(back.platter);
    // At the end every value is back at the anchor and the content is gone by half way.
    const PopupMorphFrame end = PopupMorphPaint::returning(reverse.startFrame(), 1);
    EXPECT_NEAR(end.grow, 0, 1e-9);
    EXPECT_NEAR(end.moveX, 0, 1e-9);
    EXPECT_NEAR(end.moveY, 0, 1e-9);
    EXPECT_EQ(PopupMorphPaint::returning(std::nullopt, 0.5).content, 0);
    EXPECT_EQ(PopupMorphPaint::reverseProgress(0, 0), 1);

    // A context menu shrinks to 0.8 and fades out.
    EXPECT_EQ(PopupMorphPaint::closingScale(0), 1);
    EXPECT_DOUBLE_EQ(PopupMorphPaint::closingScale(1), 0.8);
    EXPECT_EQ(PopupMorphPaint::closingAlpha(0), 255);
    EXPECT_EQ(PopupMorphPaint::closingAlpha(1), 0);
    // The pivot is the anchor's centre kept inside the box.
    EXPECT_EQ((PopupMorphGeometry{{300, -10, 0, 0}, {200, 100}}.closePivot()), QPointF(200, 0));
}

TEST(PopupMorph, ShadowExtentCoversBlurAndOffset)
{
    const QList<BoxShadow> shadows{{0, QPointF(0, 2), 10, 0}, {0, QPointF(3, 4), 30, 0}};
    EXPECT_NEAR(PopupMorphPaint::shadowExtent(shadows), 3 * (30 * 0.57735 + 0.5) + 5, 1e-9);
    EXPECT_EQ(PopupMorphPaint::shadowExtent({}), 0);
    EXPECT_EQ(BoxShadows::sigmaOf(0), 0);
}

CommonPopupMenuItem menuItem(QString label, std::vector<CommonPopupMenuItem> items = {})
{
    CommonPopupMenuItem item;
    item.label = std::move(label);
    item.items = std::move(items);
    return item;
}

TEST(PopupMenuLevels, StepsResolveIntoLevelsWhileTheChainHolds)
{
    const std::vector<CommonPopupMenuItem> root{
        menuItem("a"),
        menuItem("b", {menuItem("b1"), menuItem("b2", {menuItem("b2x")})}),
    };
    // A plain menu: one level, 160 / 160 / 280.
    auto levels = PopupMenuLevels::resolve(root, {});
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].startWidth, 160);
    EXPECT_EQ(levels[0].maxWidth, 280);

    // A sub-level from a narrow row starts at the parent's minimum width,
    // from a wide one at the row's width; its top is 8 above the row, not below 0.
    levels = PopupMenuLevels::resolve(root, {{1, 4, 44, 120}, {1, 60, 44, 300}});
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1].parent, &root[1]);
    EXPECT_EQ(levels[1].top, 0);
    EXPECT_EQ(levels[1].startWidth, 160);
    EXPECT_NEAR(levels[1].minWidth, 179.2, 1e-9);
    EXPECT_EQ(levels[1].maxWidth, 280);
    EXPECT_EQ(levels[2].top, 52);
    EXPECT_EQ(levels[2].startWidth, 300);
    EXPECT_NEAR(levels[2].maxWidth, 336, 1e-9);

    // Steps whose row is gone or has no sub-items end the chain there.
    EXPECT_EQ(PopupMenuLevels::resolve(root, {{5, 0, 0, 160}, {1, 0, 0, 160}}).size(), 1u);
    EXPECT_EQ(PopupMenuLevels::resolve(root, {{0, 0, 0, 160}}).size(), 1u);
    EXPECT_EQ(PopupMenuLevels::resolve(root, {{1, 0, 0, 160}, {0, 0, 0, 160}}).size(), 2u);

    // A row without a layout gives a step of 0, 0, 160.
    const MenuStep none = MenuStep::of(2, std::nullopt);
    EXPECT_EQ(none.top + none.height, 0);
    EXPECT_EQ(none.width, 160);
    EXPECT_EQ(MenuStep::of(1, QRectF(8, 52, 180, 44)).width, 196);

    EXPECT_DOUBLE_EQ(PopupMenuLevels::maxHeight(1), 336);

    // Sub-items make a row enabled without a handler and win over the check.
    CommonPopupMenuItem both = root[1];
    both.checked = true;
    EXPECT_TRUE(both.enabled());
    EXPECT_EQ(both.trailing(), CommonPopupMenuItem::Trailing::chevron);
    CommonPopupMenuItem checkedLeaf = menuItem("c");
    checkedLeaf.checked = true;
    EXPECT_FALSE(checkedLeaf.enabled());
    EXPECT_EQ(checkedLeaf.trailing(), CommonPopupMenuItem::Trailing::check);
}

TEST(PopupMenuLevels, LooksOfOpeningAndCoveredLevels)
{
    const std::vector<CommonPopupMenuItem> root{menuItem("a", {menuItem("a1")}), menuItem("b")};
    const auto levels = PopupMenuLevels::resolve(root, {{0, 4, 44, 120}});
    // The opening level, just pushed: grows from the row band at top 4.
    MenuLevelLook look = MenuLevelLook::of(levels[1], 0, 0);
    ASSERT_TRUE(look.rowBand.has_value());
    EXPECT_EQ(*look.rowBand, std::pair(44.0, 4.0));
    EXPECT_EQ(look.grow, 0);
    EXPECT_EQ(look.shadowStrength, 0);
    EXPECT_EQ(look.minWidth, 160);
    EXPECT_EQ(look.maxWidth, 160);
    // Widths grow over the first 30 %, glass over the first 35 %; overshoot stays in grow.
    look = MenuLevelLook::of(levels[1], 0, 0.15);
    EXPECT_NEAR(look.maxWidth, 220, 1e-9);
    EXPECT_NEAR(look.glassStrength, 0.15 / 0.35, 1e-9);
    look = MenuLevelLook::of(levels[1], 0, 1.05);
    EXPECT_EQ(look.grow, 1.05);
    EXPECT_EQ(look.maxWidth, 280);
    // The root beneath, fully covered: smaller, dimmed, lighter shadows.
    look = MenuLevelLook::of(levels[0], 1, 1, 4);
    EXPECT_DOUBLE_EQ(look.scale, 0.95);
    EXPECT_DOUBLE_EQ(look.dimAlpha, 0.2);
    EXPECT_DOUBLE_EQ(look.shadowStrength, 2.0 / 3);
    EXPECT_EQ(look.pivotY, 4);
    EXPECT_FALSE(look.rowBand.has_value());
    // Deep stacks: dimming stops at 0.4, shadows at 1/6.
    look = MenuLevelLook::of(levels[0], 4, 1);
    EXPECT_DOUBLE_EQ(look.dimAlpha, 0.4);
    EXPECT_DOUBLE_EQ(look.shadowStrength, 1.0 / 6);
    // The root alone is a plain card.
    look = MenuLevelLook::of(levels[0], 0, 1);
    EXPECT_EQ(look.scale, 1);
    EXPECT_EQ(look.dimAlpha, 0);
}

TEST(PopupMenuCard, ShadowsAndVisibleShape)
{
    ColorScheme dark;
    dark.brightness = Brightness::dark;
    const ColorScheme light;
    const auto d = cardShadows(dark, 0.5);
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(qAlpha(d[0].color), qRound(0.075 * 255));
    EXPECT_EQ(qAlpha(d[1].color), qRound(0.06 * 255));
    const auto l = cardShadows(light);
    EXPECT_EQ(qAlpha(l[0].color), qRound(0.05 * 255));
    EXPECT_EQ(l[1].offset, QPointF(0, 4));
    EXPECT_EQ(l[1].blur, 30);

    const MenuCardShape full{{200, 300}, std::nullopt, 1};
    EXPECT_EQ(full.rect(), QRectF(0, 0, 200, 300));
    EXPECT_EQ(full.radius(), 24);
    const MenuCardShape band{{200, 300}, std::pair(40.0, 8.0), 0};
    EXPECT_EQ(band.rect(), QRectF(QPointF(8, 8), QPointF(192, 48)));
    EXPECT_EQ(band.radius(), 16);
    EXPECT_FALSE(band.hits({4, 20}));
    EXPECT_TRUE(band.hits({20, 20}));
    const MenuCardShape empty{{200, 300}, std::pair(0.0, 8.0), 0};
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.hits({100, 8}));
    // A very negative grow clamps the radius at 0 rather than inverting it.
    EXPECT_EQ((MenuCardShape{{200, 300}, std::pair(40.0, 8.0), -3}.radius()), 0);
}

TEST(PopupMenuRows, UnpressUndoesTheElasticScale)
{
    // The box is 200 x 100, drawn swollen 10 % about its centre.
    const QRectF painted(-10, -5, 220, 110);
    EXPECT_EQ(MenuRows::unpress({100, 50}, painted, {200, 100}), QPointF(100, 50));
    EXPECT_EQ(MenuRows::unpress({210, 105}, painted, {200, 100}), QPointF(200, 100));
    EXPECT_EQ(MenuRows::unpress({-10, 50}, painted, {200, 100}), QPointF(0, 50));
    EXPECT_FALSE(MenuRows::unpress({1, 1}, painted, {0, 100}).has_value());
    EXPECT_FALSE(MenuRows::unpress({1, 1}, painted, {200, 0}).has_value());
}

// Three rows 40 high: 0 fires, 1 is disabled, 2 opens a level; the header
// (-1) lies above them.
struct RowPressFixture {
    std::vector<QString> fired;
    int clicks = 0, swells = 0, drags = 0, releases = 0;
    std::optional<int> holding;
    bool platter = false;
    std::vector<MenuRow> rows{
        {-1, [this] { fired.push_back("header"); }, true},
        {0, [this] { fired.push_back("row0"); }, false},
        {1, nullptr, false},
        {2, [this] { fired.push_back("open2"); }, true},
    };
    MenuRowPress press{MenuRowPress::Host{
        [this](QPointF p) -> const MenuRow * {
            const int slot = int(std::floor(p.y() / 40));
            return p.x() >= 0 && p.x() < 200 && slot >= 0 && slot < int(rows.size()) ? &rows[size_t(slot)] : nullptr;
        },
        [this](int i) { holding = i; },
        [this] { holding.reset(); },
        [this] { ++clicks; },
        [this](QPointF) { ++swells; },
        [this](QPointF) { ++drags; },
        [this] { ++releases; },
        [this] { return platter; },
    }};
    static QPointF on(int row) { return {100, 40.0 * (row + 1) + 20}; }
};

TEST(MenuRowPress, TheRowUnderTheReleaseFires)
{
    RowPressFixture f;
    ASSERT_TRUE(f.press.start(RowPressFixture::on(0)));
    EXPECT_EQ(f.press.pressed(), 0);
    f.press.slide(RowPressFixture::on(0) + QPointF(5, 3)); // within the row: no click
    EXPECT_EQ(f.clicks, 0);
    f.press.slide(RowPressFixture::on(2));
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.press.pressed(), 2);
    f.press.slide(RowPressFixture::on(1)); // disabled: the highlight goes, no click
    EXPECT_EQ(f.press.pressed(), std::nullopt);
    EXPECT_EQ(f.clicks, 1);
    f.press.slide(RowPressFixture::on(0));
    f.press.end(RowPressFixture::on(0));
    EXPECT_EQ(f.fired, std::vector<QString>{"row0"});
    EXPECT_EQ(f.press.pressed(), std::nullopt);

    // Released outside every row: nothing fires and the highlight clears.
    EXPECT_FALSE(f.press.start({100, 900}));
    ASSERT_TRUE(f.press.start(RowPressFixture::on(0)));
    f.press.end({300, 60});
    EXPECT_EQ(f.fired.size(), 1u);
    EXPECT_EQ(f.press.pressed(), std::nullopt);

    // A disabled row is not highlighted and fires nothing.
    ASSERT_TRUE(f.press.start(RowPressFixture::on(1)));
    EXPECT_EQ(f.press.pressed(), std::nullopt);
    f.press.end(RowPressFixture::on(1));
    EXPECT_EQ(f.fired.size(), 1u);

    // A cancelled press (a drag that scrolls the level) fires nothing.
    ASSERT_TRUE(f.press.start(RowPressFixture::on(0)));
    f.press.cancel();
    EXPECT_EQ(f.press.pressed(), std::nullopt);
    EXPECT_EQ(f.fired.size(), 1u);
}

TEST(MenuRowPress, HoldingALevelRowOpensItOnce)
{
    RowPressFixture f;
    // An ordinary row starts no hold.
    f.press.start(RowPressFixture::on(0));
    EXPECT_EQ(f.holding, std::nullopt);
    f.press.end(RowPressFixture::on(0));
    EXPECT_EQ(f.fired, std::vector<QString>{"row0"});

    f.press.start(RowPressFixture::on(2));
    ASSERT_EQ(f.holding, 2);
    f.press.holdElapsed(2);
    EXPECT_EQ(f.fired.back(), "open2");
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.press.pressed(), -1); // the new level's header
    EXPECT_TRUE(f.press.holdFired());
    f.press.holdElapsed(2); // a late second firing does nothing
    f.press.end(RowPressFixture::on(2)); // releasing without moving fires nothing
    EXPECT_EQ(f.fired.size(), 2u);

    // Held, then slid onto another row and released: that row fires.
    f.press.start(RowPressFixture::on(2));
    f.press.holdElapsed(2);
    f.press.slide(RowPressFixture::on(0));
    EXPECT_FALSE(f.press.holdFired());
    f.press.end(RowPressFixture::on(0));
    EXPECT_EQ(f.fired.back(), "row0");

    // A timer that fires after the press moved on does nothing.
    f.press.start(RowPressFixture::on(2));
    f.press.slide(RowPressFixture::on(0));
    f.press.holdElapsed(2);
    EXPECT_EQ(f.press.pressed(), 0);
    f.press.cancel();

    // When a fold ends on a pressed header, the opening row takes the highlight.
    f.press.setPressed(-1);
    f.press.foldEnded(2);
    EXPECT_EQ(f.press.pressed(), 2);
}

TEST(MenuRowPress, ACarriedPressSwellsOnlyOnceThePlatterIsOff)
{
    RowPressFixture f;
    f.platter = true;
    f.press.slideCarried(RowPressFixture::on(0));
    EXPECT_EQ(f.swells, 0);
    EXPECT_EQ(f.press.pressed(), 0); // the highlight still moves
    f.platter = false;
    f.press.slideCarried(RowPressFixture::on(0));
    f.press.slideCarried(RowPressFixture::on(2));
    EXPECT_EQ(f.swells, 1);
    EXPECT_EQ(f.drags, 2);
    f.press.releaseCarried(RowPressFixture::on(2));
    EXPECT_EQ(f.releases, 1);
    EXPECT_EQ(f.fired, std::vector<QString>{"open2"});
    // A new carried press swells again; a cancel fires nothing.
    f.press.slideCarried(RowPressFixture::on(0));
    EXPECT_EQ(f.swells, 2);
    f.press.cancelCarried();
    EXPECT_EQ(f.press.pressed(), std::nullopt);
    EXPECT_EQ(f.fired.size(), 1u);
}

} // namespace
