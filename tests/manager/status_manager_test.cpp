#include "manager/status/status_manager_state.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct StatusFixture : ::testing::Test {
    ManualClock clock;
    bool mobile = false;
    StatusManagerState status{clock, [this] { return mobile; }};

    // The visible notices' texts, newest first.
    std::vector<std::string> visible() const
    {
        std::vector<std::string> out;
        for (const auto &entry : status.entries())
            if (entry.visible)
                out.push_back(entry.message.text);
        return out;
    }
    std::vector<std::string> waiting() const
    {
        std::vector<std::string> out;
        for (const auto &message : status.waiting())
            out.push_back(message.text);
        return out;
    }
    std::string idOf(const std::string &text) const
    {
        for (const auto &entry : status.entries())
            if (entry.message.text == text)
                return entry.message.id;
        return {};
    }
    void send(int from, int to, MessageLevel level = MessageLevel::info)
    {
        for (int i = from; i <= to; ++i)
            status.message(std::string("m").append(std::to_string(i)), std::nullopt, level);
    }
};

MessageActionState action()
{
    return MessageActionState{"Undo", [] {}};
}

} // namespace

TEST_F(StatusFixture, VisibleLimitsQueueAndTrimming)
{
    send(1, 10);
    EXPECT_EQ(visible(), (std::vector<std::string>{"m4", "m3", "m2", "m1"}));
    EXPECT_EQ(waiting().size(), 6u);
    // All shown at 3 s: the next four come up at once, newest on top.
    clock.advance(3s);
    EXPECT_EQ(visible(), (std::vector<std::string>{"m8", "m7", "m6", "m5"}));
    EXPECT_EQ(waiting(), (std::vector<std::string>{"m9", "m10"}));

    StatusManagerState compact(clock, [] { return true; });
    for (int i = 1; i <= 10; ++i)
        compact.message(std::string("c").append(std::to_string(i)));
    int shown = 0;
    for (const auto &entry : compact.entries())
        shown += entry.visible;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(compact.waiting().size(), 8u);
}

TEST_F(StatusFixture, FourteenAtOnceDropTheFifthAndSixth)
{
    send(1, 14);
    EXPECT_EQ(visible(), (std::vector<std::string>{"m4", "m3", "m2", "m1"}));
    EXPECT_EQ(waiting(), (std::vector<std::string>{"m7", "m8", "m9", "m10", "m11", "m12", "m13", "m14"}));

    // When every waiting message is an error, the oldest goes.
    StatusManagerState errors(clock, [] { return true; });
    for (int i = 1; i <= 11; ++i)
        errors.message(std::string("e").append(std::to_string(i)), std::nullopt, MessageLevel::error);
    ASSERT_EQ(errors.waiting().size(), 8u);
    EXPECT_EQ(errors.waiting().front().text, "e4");
}

TEST_F(StatusFixture, RepeatsMergeByTextAndLevel)
{
    status.message("same");
    const std::string id = idOf("same");
    clock.advance(2s);
    status.message("same");
    EXPECT_EQ(status.entries().size(), 1u);
    EXPECT_EQ(idOf("same"), id); // keeps its place and id
    clock.advance(2s);           // 4 s after the first: the restarted timer still runs
    EXPECT_EQ(visible(), std::vector<std::string>{"same"});
    clock.advance(1s);
    EXPECT_TRUE(visible().empty());

    // The new message replaces the old one's level duration and action.
    status.message("undo me", std::nullopt, MessageLevel::success);
    status.message("undo me", action(), MessageLevel::success);
    ASSERT_EQ(visible(), std::vector<std::string>{"undo me"});
    EXPECT_EQ(status.entries().front().message.duration, 6s);
    EXPECT_TRUE(status.entries().front().message.actionState.has_value());

    // Same text, other level: two notices. Same text while waiting: one waiting.
    status.message("undo me", std::nullopt, MessageLevel::warning);
    EXPECT_EQ(visible().size(), 2u);
    send(1, 2);
    status.message("late");
    status.message("late");
    EXPECT_EQ(waiting(), std::vector<std::string>{"late"});
}

TEST_F(StatusFixture, AnErrorPushesOutTheOldestNonError)
{
    status.message("first", std::nullopt, MessageLevel::warning);
    send(2, 4);
    status.message("broken", std::nullopt, MessageLevel::error);
    EXPECT_EQ(visible(), (std::vector<std::string>{"broken", "m4", "m3", "m2"}));
    // The pushed-out notice stays in the list, hidden, until its exit ends.
    ASSERT_EQ(status.entries().size(), 5u);
    EXPECT_FALSE(status.entries().back().visible);
    EXPECT_FALSE(status.entries().back().swiped);
    EXPECT_FALSE(status.hasTimer(status.entries().back().message.id));
    status.removeMessage(status.entries().back().message.id);
    EXPECT_EQ(status.entries().size(), 4u);

    // Four errors visible: a new error waits.
    StatusManagerState errors(clock, [] { return false; });
    for (int i = 1; i <= 5; ++i)
        errors.message("e" + std::to_string(i), std::nullopt, MessageLevel::error);
    EXPECT_EQ(errors.waiting().size(), 1u);
}

TEST_F(StatusFixture, DurationsByLevelAndAction)
{
    struct Case {
        MessageLevel level;
        bool withAction;
        std::chrono::seconds shown;
    };
    const Case cases[] = {
        {MessageLevel::info, false, 3s},    {MessageLevel::success, false, 3s},
        {MessageLevel::warning, false, 5s}, {MessageLevel::error, false, 6s},
        {MessageLevel::info, true, 6s},     {MessageLevel::warning, true, 6s},
        {MessageLevel::error, true, 6s},
    };
    for (const Case &c : cases) {
        StatusManagerState one(clock, [] { return false; });
        one.message("x", c.withAction ? std::optional(action()) : std::nullopt, c.level);
        clock.advance(c.shown - 1ms);
        EXPECT_TRUE(one.entries().front().visible) << enumText(c.level) << " " << c.withAction;
        clock.advance(1ms);
        EXPECT_FALSE(one.entries().front().visible) << enumText(c.level) << " " << c.withAction;
    }
}

TEST_F(StatusFixture, DraggingPausesEveryTimerAndReleaseRestartsThemInFull)
{
    send(1, 5);
    clock.advance(2s);
    status.setDragging(idOf("m1"), true);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10s);
    EXPECT_EQ(visible().size(), 4u);
    status.message("while dragging");
    EXPECT_EQ(waiting(), (std::vector<std::string>{"m5", "while dragging"}));

    // Another notice's drag end changes nothing; the dragged one's resumes all.
    status.setDragging(idOf("m2"), false);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    status.setDragging(idOf("m1"), false);
    clock.advance(3s - 1ms);
    EXPECT_EQ(visible().size(), 4u);
    clock.advance(1ms);
    EXPECT_EQ(visible(), (std::vector<std::string>{"while dragging", "m5"}));
}

TEST_F(StatusFixture, CancellingHidesAsSwipedResumesAndMovesTheQueue)
{
    send(1, 5);
    status.setDragging(idOf("m2"), true);
    status.cancelMessage(idOf("m2"), true);
    EXPECT_TRUE(status.draggedId().empty());
    for (const auto &entry : status.entries()) {
        if (entry.message.text == "m2") {
            EXPECT_FALSE(entry.visible);
            EXPECT_TRUE(entry.swiped);
        }
    }
    EXPECT_EQ(visible(), (std::vector<std::string>{"m5", "m4", "m3", "m1"}));
    EXPECT_EQ(clock.pendingTimers(), 4u);

    // A waiting message cancelled by id leaves the queue unseen.
    send(6, 6);
    const std::string waitingId = status.waiting().front().id;
    status.cancelMessage(waitingId);
    EXPECT_TRUE(status.waiting().empty());
}

TEST_F(StatusFixture, WithdrawnNoticesGoByTextAndLevel)
{
    send(1, 4, MessageLevel::error);
    send(5, 5, MessageLevel::error);
    status.message("m2", std::nullopt, MessageLevel::success);
    // Another level of the same text stays; the visible one goes and lets the
    // waiting error up; a withdrawn waiting message is never shown.
    status.withdraw("m1", MessageLevel::info);
    status.withdraw("m1", MessageLevel::error);
    EXPECT_EQ(visible(), (std::vector<std::string>{"m5", "m4", "m3", "m2"}));
    EXPECT_EQ(waiting(), (std::vector<std::string>{"m2"}));
    status.withdraw("m2", MessageLevel::success);
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(visible().size(), 4u);
}

TEST_F(StatusFixture, EmptyTextShowsAndLogsNothing)
{
    testing_support::LogCapture log;
    status.message("");
    EXPECT_TRUE(status.entries().empty());
    EXPECT_TRUE(log.lines().empty());
    status.message("Copied");
    EXPECT_EQ(log.linesContaining("message: Copied").size(), 1u);
}

TEST(MessageCard, ReleaseSnapsBackOrDismisses)
{
    struct Case {
        double offset, velocity, width;
        bool dismiss;
        double target;
    };
    const Case cases[] = {
        {34, 0, 100, false, 0},      // 0.34 of the width
        {35, 0, 100, true, 100},     // 0.35: out to the full width
        {-35, 0, 100, true, -100},   // to the left
        {10, 700, 100, true, 100},   // a fling in the offset's direction
        {10, -900, 100, false, 0},   // a flick back toward the centre is no fling
        {0, 900, 100, false, 0},     // no offset, no fling
        {150, 0, 100, true, 150},    // beyond the width: from where it is
        {80, 2000, 0, false, 0},     // no width recorded
    };
    for (const Case &c : cases) {
        const MessageCardRelease release = messageCardRelease(c.offset, c.velocity, c.width);
        EXPECT_EQ(release.dismiss, c.dismiss) << c.offset << " " << c.velocity;
        EXPECT_DOUBLE_EQ(release.targetOffset, c.target) << c.offset << " " << c.velocity;
        EXPECT_EQ(release.durationMs, c.dismiss ? 200 : 300);
    }
    EXPECT_DOUBLE_EQ(messageCardDragOpacity(-25, 100), 0.75);
    EXPECT_DOUBLE_EQ(messageCardDragOpacity(300, 100), 0);
}
