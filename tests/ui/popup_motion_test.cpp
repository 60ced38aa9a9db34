// Popups over time on a manual frame clock: the route's platter flag, the
// frames it paints while opening and returning, picked actions that wait
// for the route to go, and the menu's levels unfolding and folding.
#include "ui/motion/frame_clock.h"
#include "ui/popups/popup_anchor_press.h"
#include "ui/popups/popup_menu_state.h"
#include "ui/popups/popup_route_motion.h"

#include <gtest/gtest.h>

namespace {

struct PopupRouteFixture {
    ManualFrameClock clock;
    AnimationController animation;
    explicit PopupRouteFixture(bool snapshot)
    {
        animation.setDuration(PopupMotion::forwardMs);
        animation.setReverseDuration(PopupMotion::reverseMs(snapshot));
    }
};

TEST(PopupRouteMotion, ThePlatterGoesOnceTheContentIsInAndReturnsForTheSnapshot)
{
    PopupRouteFixture f(true);
    PopupRouteMotion motion(&f.animation, true);
    f.animation.forward();
    f.clock.advance(0.1);
    EXPECT_TRUE(motion.platter());
    ASSERT_TRUE(motion.paint().frame.has_value());
    EXPECT_TRUE(motion.paint().frame->platter);
    f.clock.advance(0.25); // 350 ms: the content curve is complete
    EXPECT_FALSE(motion.platter());
    f.clock.advance(0.5);
    EXPECT_FALSE(motion.paint().frame.has_value()); // fully open: content untouched

    // Dismissed after opening: returns from the all-ones frame, platter on.
    f.animation.reverse();
    EXPECT_TRUE(motion.platter());
    const auto start = motion.paint();
    EXPECT_TRUE(start.returning);
    EXPECT_EQ(*start.frame, (PopupMorphFrame{1, 1, 1, true, 1}));
    f.clock.advance(0.15);
    const auto half = motion.paint();
    EXPECT_LT(half.frame->grow, 0.5);
    EXPECT_NEAR(half.frame->content, 0, 1e-9); // gone by half way
}

TEST(PopupRouteMotion, ADismissalMidOpeningReturnsFromThatFrame)
{
    PopupRouteFixture f(true);
    PopupRouteMotion motion(&f.animation, true);
    f.animation.forward();
    f.clock.advance(0.15);
    const auto before = motion.paint().frame;
    f.animation.reverse();
    EXPECT_EQ(motion.paint().frame->grow, before->grow);
    EXPECT_EQ(motion.paint().frame->moveX, before->moveX);
    // A sub-level unfolding while the popup opens takes the surface at once.
    PopupRouteFixture g(true);
    PopupRouteMotion other(&g.animation, true);
    g.animation.forward();
    g.clock.advance(0.05);
    other.setUnfolded(true);
    EXPECT_FALSE(other.platter());
}

TEST(PopupRouteMotion, PickedActionsWaitForTheRouteOnlyWithASnapshot)
{
    PopupRouteFixture f(true);
    PopupRouteMotion motion(&f.animation, true);
    int ran = 0;
    motion.runPicked([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    motion.routeRemoved();
    EXPECT_EQ(ran, 1);
    motion.runPicked([&] { ++ran; }); // after removal: at once
    EXPECT_EQ(ran, 2);

    // A context menu: actions at once; closing shrinks and fades, platter kept.
    PopupRouteFixture c(false);
    PopupRouteMotion context(&c.animation, false);
    context.runPicked([&] { ++ran; });
    EXPECT_EQ(ran, 3);
    c.animation.forward();
    c.clock.advance(0.8);
    EXPECT_FALSE(context.platter());
    c.animation.reverse();
    c.clock.advance(0.1);
    EXPECT_FALSE(context.platter());
    const auto paint = context.paint();
    EXPECT_FALSE(paint.returning);
    EXPECT_LT(paint.scale, 1);
    EXPECT_GT(paint.scale, 0.8);
    EXPECT_LT(paint.alpha, 255);
}

std::vector<CommonPopupMenuItem> nestedItems()
{
    CommonPopupMenuItem plain;
    plain.label = "Plain";
    plain.onPressed = [] {};
    CommonPopupMenuItem leaf;
    leaf.label = "Leaf";
    CommonPopupMenuItem more;
    more.label = "More";
    more.items = {leaf, leaf};
    return {plain, more};
}

TEST(PopupMenuState, ALevelUnfoldsFromItsRowAndFoldsBack)
{
    ManualFrameClock clock;
    PopupMenuState menu;
    menu.setItems(nestedItems());
    int unfolds = 0;
    std::optional<int> foldedTo;
    menu.onUnfold = [&] { ++unfolds; };
    menu.onFoldEnded = [&](int row) { foldedTo = row; };
    EXPECT_TRUE(menu.allowsBack()); // one level: the popup closes normally

    menu.push(1, QRectF(8, 52, 180, 44));
    EXPECT_EQ(unfolds, 1);
    EXPECT_EQ(menu.unfold()->value(), 0);
    ASSERT_EQ(menu.levels().size(), 2u);
    EXPECT_EQ(menu.levels()[1].top, 44);
    double peak = 0;
    for (int i = 0; i < 120; ++i) {
        clock.advance(1.0 / 60);
        peak = std::max(peak, menu.unfold()->value());
    }
    EXPECT_GT(peak, 1.0); // bounce 0.15
    EXPECT_EQ(menu.unfold()->value(), 1);
    EXPECT_DOUBLE_EQ(menu.arrowTurns(), 0.25);
    EXPECT_EQ(menu.itemsOpacity(), 1);

    // A back request folds the sub-level instead of closing the popup.
    EXPECT_FALSE(menu.allowsBack());
    EXPECT_TRUE(menu.folding());
    clock.advance(0.1);
    const double mid = menu.unfold()->value();
    EXPECT_LT(mid, 1);
    // The header pressed again during the fold opens it from where it is.
    menu.toggleTop();
    EXPECT_FALSE(menu.folding());
    // It keeps the fold's velocity for a moment: no jump.
    clock.advance(1.0 / 60);
    EXPECT_NEAR(menu.unfold()->value(), mid, 0.1);
    clock.advanceInFrames(2);
    EXPECT_EQ(menu.unfold()->value(), 1);
    EXPECT_EQ(menu.steps().size(), 1u);

    // Folded for good: the level goes and the opening row takes the highlight.
    menu.toggleTop();
    clock.advanceInFrames(2);
    EXPECT_EQ(menu.steps().size(), 0u);
    EXPECT_EQ(foldedTo, 1);
    EXPECT_EQ(menu.unfold()->value(), 1);
    menu.pop(); // nothing to fold
    EXPECT_FALSE(menu.folding());
}

TEST(PopupMenuState, ChangedItemsEndTheChainWithoutAnimation)
{
    ManualFrameClock clock;
    PopupMenuState menu;
    menu.setItems(nestedItems());
    menu.push(1, std::nullopt);
    clock.advanceInFrames(2);
    EXPECT_EQ(menu.levels().size(), 2u);
    EXPECT_EQ(menu.steps()[0].width, 160);
    auto items = nestedItems();
    items.pop_back();
    menu.setItems(items);
    EXPECT_EQ(menu.levels().size(), 1u);
    EXPECT_EQ(menu.steps().size(), 1u); // recorded, but resolves to nothing
}

} // namespace

namespace {

struct AnchorPressFixture {
    bool routeOpen = false;
    int opens = 0, cancels = 0;
    std::vector<QPointF> slides, releases;
    PopupAnchorPress press{{
        [this] { return !routeOpen; },
        [this](QPointF) {
            ++opens;
            routeOpen = true;
        },
        [this](QPointF p) { slides.push_back(p); },
        [this](QPointF p) { releases.push_back(p); },
        [this] { ++cancels; },
    }};
};

using Device = PopupAnchorPress::Device;

TEST(PopupAnchorPress, APressOpensAtOnceAndSlidesIntoTheMenu)
{
    AnchorPressFixture f;
    ASSERT_TRUE(f.press.down(1, {100, 100}, Qt::LeftButton, Device::touch, 0));
    EXPECT_EQ(f.opens, 1);
    f.press.move(1, {110, 110}, 20); // within the 18 slop: no slide yet
    EXPECT_TRUE(f.slides.empty());
    // A second finger while the first is carried is not taken.
    EXPECT_FALSE(f.press.down(2, {50, 50}, Qt::LeftButton, Device::touch, 30));
    f.press.move(1, {100, 130}, 40);
    f.press.move(1, {105, 102}, 50); // once sliding, every move slides
    EXPECT_EQ(f.slides.size(), 2u);
    f.press.up(1, {105, 102}, 60);
    EXPECT_EQ(f.releases, std::vector<QPointF>{QPointF(105, 102)});
    // Presses on the anchor while its popup is open are not claimed.
    EXPECT_FALSE(f.press.down(3, {100, 100}, Qt::LeftButton, Device::touch, 100));

    // Press and release within the slop: the popup stays open, nothing picked.
    AnchorPressFixture g;
    g.press.down(1, {100, 100}, Qt::LeftButton, Device::mouse, 0);
    g.press.up(1, {100.5, 100}, 80);
    EXPECT_EQ(g.opens, 1);
    EXPECT_TRUE(g.releases.empty());
    // With a mouse, more than 1 pixel turns the press into a slide.
    AnchorPressFixture m;
    m.press.down(1, {100, 100}, Qt::LeftButton, Device::mouse, 0);
    m.press.move(1, {101.5, 100}, 10);
    EXPECT_TRUE(m.press.sliding());
    // A cancel after the claim reaches the menu.
    m.press.cancel(1);
    EXPECT_EQ(m.cancels, 1);
    EXPECT_FALSE(m.press.carried().has_value());
}

TEST(PopupAnchorPress, InsideAScrollableAQuickTapOpensAndAnEarlyDragScrolls)
{
    AnchorPressFixture tap;
    tap.press.setDelayMs(PopupAnchorPress::scrollableDelayMs);
    ASSERT_TRUE(tap.press.down(1, {100, 100}, Qt::LeftButton, Device::touch, 0));
    EXPECT_EQ(tap.opens, 0);
    tap.press.up(1, {100, 100}, 60); // up before 100 ms: opens at the up
    EXPECT_EQ(tap.opens, 1);
    EXPECT_TRUE(tap.releases.empty());

    AnchorPressFixture drag;
    drag.press.setDelayMs(PopupAnchorPress::scrollableDelayMs);
    drag.press.down(1, {100, 100}, Qt::LeftButton, Device::touch, 0);
    drag.press.move(1, {100, 130}, 50); // beyond the slop before the claim
    EXPECT_FALSE(drag.press.tracking());
    drag.press.advance(200);
    drag.press.up(1, {100, 130}, 210);
    EXPECT_EQ(drag.opens, 0);

    AnchorPressFixture held;
    held.press.setDelayMs(PopupAnchorPress::scrollableDelayMs);
    held.press.down(1, {100, 100}, Qt::LeftButton, Device::touch, 0);
    held.press.advance(99);
    EXPECT_EQ(held.opens, 0);
    held.press.advance(100);
    EXPECT_EQ(held.opens, 1);

    // Secondary and middle buttons, and a disabled anchor, are left alone.
    AnchorPressFixture other;
    EXPECT_FALSE(other.press.down(1, {0, 0}, Qt::RightButton, Device::mouse, 0));
    EXPECT_FALSE(other.press.down(1, {0, 0}, Qt::MiddleButton, Device::mouse, 0));
    EXPECT_FALSE(other.press.down(1, {0, 0}, Qt::LeftButton | Qt::RightButton, Device::mouse, 0));
    other.routeOpen = true;
    EXPECT_FALSE(other.press.down(1, {0, 0}, Qt::LeftButton, Device::mouse, 0));
    EXPECT_EQ(other.opens, 0);
}

} // namespace
