// The bottom sheet's model without a window: stops and the top limit for
// short, tall and filling content with and without a keyboard, drags that
// move the presentation below the lowest stop, release projection and ties,
// the launch rule and the spring, settling on hand-stepped frames, the open
// flag held back during layout; the page form inside sheets, the side
// sheet's width and the form sheet's card box.
#include "support/manual_frames.h"
#include "ui/motion/animation_controller.h"
#include "ui/motion/frame_clock.h"
#include "ui/sheets/sheet_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A model on a presentation at rest at 1, with the close requests it made.
struct SheetRig {
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    ManualFrameClock clock;
    AnimationController presentation;
    std::vector<double> closes;
    SheetModel model{&presentation, [this](double v) { closes.push_back(v); }};
    double natural = inf; // the content's own height

    SheetRig(double viewHeight, double keyboard, double content, bool measure = true)
    {
        presentation.setValue(1);
        natural = content;
        layout(viewHeight, keyboard);
        if (!measure)
            return;
        // The content's own height, as the first drag's measuring pass finds it.
        model.measured(std::min(natural, model.tallestRoom()), model.tallestRoom());
        layout(viewHeight, keyboard);
    }
    ~SheetRig() { setFrameScheduler(previous); }

    // One layout pass as the sheet's viewport runs it.
    void layout(double viewHeight, double keyboard)
    {
        const double limit = model.beginLayout(viewHeight, keyboard);
        if (auto room = model.takeMeasureRoom())
            model.measured(std::min(natural, *room), *room);
        model.setContentHeight(std::min(natural, limit));
        if (model.releaseLimit())
            model.setContentHeight(std::min(natural, model.layoutLimit()));
        model.fitContent();
        model.endLayout();
    }
    void layout() { layout(model.viewHeight(), model.keyboard()); }
};

TEST(SheetGeometry, StopsFollowTheContentAndRideAboveTheKeyboard)
{
    struct Case {
        double view, keyboard, content, top, low, high;
    };
    const Case cases[] = {
        {800, 0, 300, 720, 450, 450},   // short content: both stops at 0.5625 of the view
        {800, 0, 600, 720, 450, 600},   // the upper stop at the content's own height
        {800, 0, inf, 720, 450, 720},   // filling content
        {800, 300, inf, 786, 450, 486}, // the keyboard: the upper stop is cut by the top limit
        {100, 0, inf, 86, 56.25, 86},   // a tiny view keeps 14 px above the sheet
    };
    for (const Case &c : cases) {
        SheetRig rig(c.view, c.keyboard, c.content);
        SCOPED_TRACE(testing::Message() << c.view << " " << c.keyboard << " " << c.content);
        EXPECT_NEAR(rig.model.top(), c.top, 1e-9);
        EXPECT_NEAR(rig.model.stops()[0], c.low, 1e-9);
        EXPECT_NEAR(rig.model.stops()[1], c.high, 1e-9);
        // The sheet never reaches below the keyboard's top.
        EXPECT_GE(rig.model.stops()[0], 0);
    }
    // Short content lets the keyboard cover its empty space first.
    SheetRig shortRig(800, 100, 300);
    EXPECT_LT(shortRig.model.stops()[0], 450);
    EXPECT_GT(shortRig.model.stops()[0] + 100, 450);
}

TEST(SheetGeometry, ADragOnFillingContentMeasuresItOnceBeforeMoving)
{
    // The content's height is not known yet: it fills its limit.
    SheetRig rig(800, 0, 600, false);
    EXPECT_EQ(rig.model.stops()[1], 720);
    rig.model.dragBy(10);
    EXPECT_TRUE(rig.model.hasMeasureRoom());
    rig.layout();
    EXPECT_FALSE(rig.model.hasMeasureRoom());
    EXPECT_EQ(rig.model.stops()[1], 600);
    rig.model.dragBy(10);
    EXPECT_FALSE(rig.model.hasMeasureRoom()); // measured once
}

TEST(SheetDrag, APullBelowTheLowestStopMovesThePresentationAndTheOverhang)
{
    // Lowest stop 400: 0.5625 of a view of 711.1 px.
    SheetRig rig(6400.0 / 9.0, 0, inf);
    ASSERT_NEAR(rig.model.minHeight(), 400, 1e-9);
    EXPECT_EQ(rig.model.dragBy(-100), -100);
    EXPECT_NEAR(rig.presentation.value(), 0.75, 1e-12);
    EXPECT_NEAR(rig.model.overhang(), 100, 1e-9);
    EXPECT_EQ(rig.model.height(), 400);
    // Up again: the presentation comes back first, then the sheet grows.
    EXPECT_EQ(rig.model.dragBy(150), 150);
    EXPECT_NEAR(rig.presentation.value(), 1, 1e-12);
    EXPECT_NEAR(rig.model.overhang(), 0, 1e-9);
    EXPECT_NEAR(rig.model.height(), 450, 1e-9);
    // Past the highest stop the rest is left over.
    EXPECT_NEAR(rig.model.dragBy(1000), 640 - 450, 1e-9);
    EXPECT_TRUE(rig.model.isOpen());
}

TEST(SheetDrag, ReleaseProjectsTheFlickAndPicksTheNearestRestingPlace)
{
    // Stops 450 and 720 in an 800 px view. Outcome: -1 closed, else the stop.
    struct Case {
        double pull;     // presentation pulled down by this many px (0: none)
        double raise;    // height above the lowest stop
        double velocity; // px/s, positive grows
        int outcome;
    };
    const Case cases[] = {
        {0, 0, -2400, -1},   // a flick down from the lowest stop closes
        {0, 0, -300, 0},     // a slow finger settles back
        {225, 0, 0, -1},     // exactly between closed and the lowest stop: closed wins
        {0, 135, 0, 0},      // exactly between the stops: the lower one
        {0, 135, 1000, 1},   // a flick up opens
        {100, 0, 0, 0},      // pulled a little: comes back at the lowest stop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pull << " " << c.raise << " " << c.velocity);
        SheetRig rig(800, 0, inf);
        rig.model.dragBy(0); // the finger is down
        if (c.pull > 0)
            rig.model.dragBy(-c.pull);
        if (c.raise > 0)
            rig.model.dragBy(c.raise);
        rig.model.dragEnd(c.velocity);
        const auto &activity = rig.model.activity();
        if (c.outcome < 0) {
            ASSERT_EQ(rig.closes.size(), 1u);
            EXPECT_NEAR(rig.closes[0], c.velocity / 450, 1e-12);
            continue;
        }
        EXPECT_TRUE(rig.closes.empty());
        int index = -1;
        if (auto *r = std::get_if<SheetModel::Resting>(&activity))
            index = r->index;
        if (auto *s = std::get_if<SheetModel::Settling>(&activity))
            index = s->index;
        EXPECT_EQ(index, c.outcome);
        if (c.pull > 0) {
            EXPECT_EQ(rig.presentation.status(), AnimationController::Status::forward); // springs back to 1
        }
    }
}

TEST(SheetDrag, SettlesOnFramesRestsAtOnceNearAStopAndFreezesWhileClosing)
{
    SheetRig rig(800, 0, inf);
    // Within 0.5 px and under 10 px/s of the stop: rests without a ticker.
    rig.model.dragBy(0.3);
    rig.model.dragEnd(5);
    EXPECT_TRUE(std::holds_alternative<SheetModel::Resting>(rig.model.activity()));
    EXPECT_FALSE(rig.model.ticking());
    EXPECT_FALSE(rig.model.settling());

    rig.model.dragBy(100);
    rig.model.dragEnd(3000);
    EXPECT_TRUE(rig.model.settling());
    EXPECT_TRUE(rig.model.isOpen()); // heading for the highest stop
    double last = rig.model.height();
    rig.clock.advance(1.0 / 60);
    EXPECT_GT(rig.model.height(), last);
    rig.clock.advanceInFrames(1.5);
    EXPECT_FALSE(rig.model.settling());
    EXPECT_EQ(rig.model.height(), 720);
    EXPECT_TRUE(rig.model.open());

    // A wheel steps down a stop and never closes.
    rig.model.settleTowards(-1);
    rig.clock.advanceInFrames(1.5);
    EXPECT_EQ(rig.model.height(), 450);
    rig.model.settleTowards(-1);
    EXPECT_FALSE(rig.model.settling());
    EXPECT_TRUE(rig.closes.empty());

    // Closing: drags are swallowed and a drag end freezes the height.
    rig.model.settleTowards(1);
    rig.clock.advance(0.05);
    rig.presentation.animateWith(SheetMotion::presentation(1, 0, 0));
    rig.model.stop();
    const double frozen = rig.model.height();
    EXPECT_EQ(rig.model.dragBy(-50), -50);
    rig.model.dragEnd(-4000);
    rig.clock.advance(0.05);
    EXPECT_EQ(rig.model.height(), frozen);
    EXPECT_TRUE(rig.closes.empty());
}

TEST(SheetDrag, OpenChangesDuringLayoutArriveAfterTheFrame)
{
    SheetRig rig(800, 0, 600);
    EXPECT_FALSE(rig.model.open());
    // The content shrinks: both stops meet, so the resting sheet is now open.
    rig.natural = 400;
    rig.model.beginLayout(800, 0);
    rig.model.setContentHeight(400);
    rig.model.fitContent();
    rig.model.endLayout();
    EXPECT_TRUE(rig.model.isOpen());
    EXPECT_FALSE(rig.model.open());
    rig.frames.drawFrame();
    EXPECT_TRUE(rig.model.open());
}

TEST(SheetMotion, LaunchRuleAndSpring)
{
    constexpr double w = SheetMotion::omega;
    struct Case {
        bool bounded;
        double distance, velocity, damping, launch;
    };
    const Case cases[] = {
        {true, 100, -500, 1, 0},                        // pointing away: from rest
        {true, 0, 500, 1, 0},                           //
        {true, 100, 0.15 * w * 100, 0.9, 0.15 * w * 100}, // slow: damping between 1 and 0.8
        {true, 100, 5 * w * 100, 0.8, 0.75 * w * 100},  // fast: capped
        {false, -1, -0.5 * w, 1, -0.5 * w},             // presentation: critically damped
        {false, -1, -3 * w, 1, -w},                     // no faster than it may go without overshoot
    };
    for (const Case &c : cases) {
        const auto l = SheetMotion::launch(c.bounded, c.distance, c.velocity);
        EXPECT_NEAR(l.damping, c.damping, 1e-12) << c.distance << " " << c.velocity;
        EXPECT_NEAR(l.velocity, c.launch, 1e-9) << c.distance << " " << c.velocity;
    }
    // Both closed forms satisfy x'' = -w^2 x - 2 zeta w x'.
    for (double zeta : {1.0, 0.8}) {
        const SheetSpring spring(0, zeta, 120, -900, {0.5, 10});
        const double t = 0.05, h = 1e-5;
        const double a = (spring.dx(t + h) - spring.dx(t - h)) / (2 * h);
        EXPECT_NEAR(a, -w * w * spring.offset(t) - 2 * zeta * w * spring.dx(t), 1e-2) << zeta;
        EXPECT_NEAR((spring.offset(t + h) - spring.offset(t - h)) / (2 * h), spring.dx(t), 1e-4);
        EXPECT_EQ(spring.x(0), 120);
        EXPECT_TRUE(spring.isDone(3));
        EXPECT_EQ(spring.x(3), 0);
    }
    EXPECT_EQ(SheetMotion::ramp(5, 0), 5);
    EXPECT_EQ(SheetMotion::ramp(-5, 0), 0);
    EXPECT_EQ(SheetMotion::ramp(0, 10), 2.5);
}

TEST(SheetPages, FormAndCloseControlPerPresentation)
{
    using T = SheetType;
    struct Case {
        std::optional<T> type;
        bool actions, confirmation, primary, search;
        SheetForm form;
    };
    const Case cases[] = {
        {std::nullopt, true, true, true, true, {false, false, false, std::nullopt}},
        {T::page, false, false, false, false, {false, false, false, std::nullopt}},
        {T::sideSheet, false, false, false, false, {false, false, false, SheetPop{true, true, false}}},
        {T::sideSheet, true, false, false, false, {false, false, false, SheetPop{true, false, false}}},
        {T::sideSheet, false, false, true, true, {false, false, false, SheetPop{true, true, false}}},
        {T::bottomSheet, true, false, true, true, {true, true, true, SheetPop{true, true, false}}},
        {T::formSheet, false, true, false, false, {true, false, false, SheetPop{true, false, true}}},
        {T::formSheet, false, true, false, true, {true, false, true, SheetPop{true, true, false}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SheetForm::of(c.type, c.actions, c.confirmation, c.primary, c.search), c.form)
            << (c.type ? int(*c.type) : -1) << c.actions << c.confirmation << c.primary << c.search;
    }
    EXPECT_EQ(sheetTypeText(SheetType::formSheet), QStringLiteral("SheetType.formSheet"));
}

TEST(SheetPages, SideSheetWidthAndFormSheetBox)
{
    for (auto [view, width] : {std::pair{800.0, 360.0}, {1000.0, 400.0}, {2000.0, 560.0}})
        EXPECT_EQ(SideSheetLayout::widthFor(view), width);
    EXPECT_EQ(SideSheetLayout::panelRect({1000, 700}, 400, 0.5), QRectF(800, 0, 400, 700));
    EXPECT_EQ(SideSheetLayout::panelRect({300, 700}, 360, 1), QRectF(0, 0, 300, 700)); // narrower than 360
    EXPECT_EQ(SideSheetLayout::panelRect({1000, 700}, 400, 0).left(), 1000);

    EXPECT_EQ(FormSheetLayout::cardRect({1280, 800}, 0, inf), QRectF(420, 40, 440, 720));
    EXPECT_EQ(FormSheetLayout::cardRect({1280, 800}, 0, 300), QRectF(420, 250, 440, 300));
    EXPECT_EQ(FormSheetLayout::cardRect({500, 800}, 0, 300).width(), 420);
    // A keyboard of 300: the card is centred in the space above it.
    EXPECT_EQ(FormSheetLayout::cardRect({1280, 800}, 300, 300), QRectF(420, 100, 440, 300));
    EXPECT_EQ(FormSheetLayout::cardRect({1280, 800}, 300, inf).height(), 420);
}

} // namespace
