// The list kit without a window: row positions, header paddings, the sort
// morph's values and handle keys, the entry transitions' bookkeeping and the
// separator's pixel geometry.
#include "ui/lists/animated_entries.h"
#include "ui/lists/item_position.h"
#include "ui/lists/list_row_separator.h"
#include "ui/lists/sortable.h"
#include "ui/motion/frame_clock.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ItemPositionRule, ByIndexAndCount)
{
    struct Case {
        int index, count;
        ItemPosition::Value expected;
    };
    for (const Case &c : {Case{0, 1, ItemPosition::StartAndEnd}, Case{0, 2, ItemPosition::Start},
                          Case{1, 2, ItemPosition::End}, Case{0, 3, ItemPosition::Start},
                          Case{1, 3, ItemPosition::Middle}, Case{2, 3, ItemPosition::End}})
        EXPECT_EQ(ItemPosition::at(c.index, c.count), c.expected) << c.index << " of " << c.count;
    EXPECT_EQ(ItemPosition::text(ItemPosition::StartAndEnd), QStringLiteral("ItemPosition.startAndEnd"));
    EXPECT_EQ(ItemPosition::text(ItemPosition::Middle), QStringLiteral("ItemPosition.middle"));
    EXPECT_TRUE(ItemPosition::roundsTop(ItemPosition::Start));
    EXPECT_FALSE(ItemPosition::roundsBottom(ItemPosition::Start));
    EXPECT_FALSE(ItemPosition::roundsTop(ItemPosition::None));
}

TEST(ListMetricsTest, HeaderAndFooterPaddings)
{
    EXPECT_EQ(ListMetrics::headerPadding(1.0), QMarginsF(16, 24, 16, 8));
    EXPECT_EQ(ListMetrics::headerPadding(2.0), QMarginsF(16, 24, 16, 8)); // never above 1
    EXPECT_EQ(ListMetrics::headerPadding(0.8), QMarginsF(16 * 0.9, 24 * 0.9, 16 * 0.9, 8 * 0.9));
    EXPECT_EQ(ListMetrics::footerPadding(1.0), QMarginsF(16, 8, 16, 0));
    // A caption line of 16 in a 36-high row: d = 10.
    EXPECT_EQ(ListMetrics::effectiveHeaderPadding(QMarginsF(16, 24, 16, 8), 16, 36), QMarginsF(16, 14, 16, 6));
    EXPECT_EQ(ListMetrics::effectiveHeaderPadding(QMarginsF(16, 5, 16, 30), 16, 36), QMarginsF(16, 0, 16, 20));
}

TEST(SortableMorphTest, EnteringSortMode)
{
    using namespace SortableMorph;
    // The trailing is gone after the first 20 %, the slot has the handle's
    // width after 50 %, the handle springs in over the whole run.
    EXPECT_DOUBLE_EQ(trailingScale(0, true), 1);
    EXPECT_NEAR(trailingScale(0.2, true), 0, 1e-9);
    EXPECT_GT(trailingScale(0.1, true), 0);
    EXPECT_NEAR(widthProgress(0.5, true), 1, 1e-9);
    EXPECT_GT(widthProgress(0.25, true), 0.5); // ease-out cubic
    EXPECT_NEAR(handleProgress(0, true), 0, 1e-9);
    EXPECT_NEAR(handleProgress(1, true), 1, 1e-9);
    double peak = 0;
    for (double v = 0; v <= 1; v += 0.01)
        peak = std::max(peak, handleProgress(v, true));
    EXPECT_GT(peak, 1.0); // the spring overshoots before it settles
}

TEST(SortableMorphTest, LeavingSortMode)
{
    using namespace SortableMorph;
    // v falls from 1 to 0 over the run: t = 1 - v.
    EXPECT_NEAR(handleProgress(1, false), 1, 1e-9);
    EXPECT_NEAR(handleProgress(0.55, false), 0, 1e-9); // out after 45 %
    EXPECT_NEAR(widthProgress(0.8, false), 1, 1e-9);   // unchanged before 20 %
    EXPECT_NEAR(widthProgress(0.2, false), 0, 1e-9);   // back after 80 %
    EXPECT_NEAR(trailingScale(0.6, false), 0, 1e-9);   // grows from 40 % on
    EXPECT_NEAR(trailingScale(0, false), 1, 1e-9);
    double peak = 0;
    for (double v = 0.6; v >= 0; v -= 0.01)
        peak = std::max(peak, trailingScale(v, false));
    EXPECT_GT(peak, 1.0); // overshoots slightly
    EXPECT_LT(peak, 1.2);
    // Slot widths: a row without trailing starts from zero width.
    EXPECT_DOUBLE_EQ(slotWidth(0, 48.0, 0.5), 24);
    EXPECT_DOUBLE_EQ(slotWidth(60, std::nullopt, 0.5), 60);
    EXPECT_DOUBLE_EQ(slotWidth(60, 48.0, 1), 48);
}

TEST(SortHandleKeysTest, GrabMoveAndDrop)
{
    using SortHandleKeys::handle;
    // Space or a select key grabs and drops, on key down only; consumed both ways.
    auto o = handle(Qt::Key_Space, true, true, false, 1, 3);
    EXPECT_TRUE(o.consumed && o.grabbed);
    o = handle(Qt::Key_Space, false, true, true, 1, 3);
    EXPECT_TRUE(o.consumed && o.grabbed);
    // Arrows while not grabbed travel on (focus traversal).
    o = handle(Qt::Key_Down, true, false, false, 1, 3);
    EXPECT_FALSE(o.consumed);
    // Grabbed: down and up move, ends consume without a move.
    struct Case {
        int key, index;
        std::optional<int> moveTo;
    };
    for (const Case &c : {Case{Qt::Key_Down, 1, 2}, Case{Qt::Key_Up, 1, 0}, Case{Qt::Key_Down, 2, std::nullopt},
                          Case{Qt::Key_Up, 0, std::nullopt}, Case{Qt::Key_Left, 1, std::nullopt}}) {
        o = handle(c.key, true, false, true, c.index, 3);
        EXPECT_TRUE(o.consumed) << c.key;
        EXPECT_EQ(o.moveTo, c.moveTo) << c.key << " at " << c.index;
        EXPECT_TRUE(o.grabbed);
    }
    o = handle(Qt::Key_Escape, true, false, true, 1, 3);
    EXPECT_TRUE(o.consumed);
    EXPECT_FALSE(o.grabbed);
    EXPECT_FALSE(handle(Qt::Key_A, true, false, true, 1, 3).consumed);
    EXPECT_FALSE(handle(Qt::Key_Down, false, false, true, 1, 3).consumed); // key up
    EXPECT_FALSE(handle(Qt::Key_Down, true, false, true, 1, std::nullopt).moveTo); // no list
}

TEST(KeepLeaving, RemovedEntriesStayWhereTheyStood)
{
    const std::function<QString(const QString &)> key = [](const QString &s) { return s; };
    auto merge = [&](QStringList old, QStringList next) {
        std::vector<QString> o(old.begin(), old.end()), n(next.begin(), next.end());
        const std::vector<QString> r = keepLeaving<QString, QString>(o, n, key);
        return QStringList(r.begin(), r.end());
    };
    EXPECT_EQ(merge({"a", "b", "c"}, {"a", "c"}), QStringList({"a", "b", "c"}));
    EXPECT_EQ(merge({"a", "b", "c"}, {"a"}), QStringList({"a", "b", "c"}));      // at the end
    EXPECT_EQ(merge({"a", "b", "c"}, {"c", "d"}), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(merge({"a", "b"}, {"b", "a"}), QStringList({"b", "a"}));
    EXPECT_EQ(merge({}, {"x"}), QStringList({"x"}));
}

// A section column hidden with what holds it (a page under another page)
// keeps its rows, so its height and the list's scrolled place stay; only a
// row hidden itself leaves it, also one hidden while the column was.
TEST(SectionColumnRows, HiddenWithItsHolderKeepsItsRows)
{
    QQuickItem holder;
    auto *column = new SectionColumn(&holder);
    column->setParentItem(&holder);
    QQuickItem rows[4];
    for (QQuickItem &row : rows)
        row.setParentItem(column);
    rows[3].setVisible(false);
    ASSERT_EQ(column->rowCount(), 3);

    holder.setVisible(false);
    EXPECT_EQ(column->rowCount(), 3);
    EXPECT_EQ(column->positionOf(&rows[2]), ItemPosition::End);
    rows[1].setVisible(false);
    rows[3].setVisible(true);
    EXPECT_EQ(column->rowCount(), 3) << "nothing changes while nothing shows";

    holder.setVisible(true);
    EXPECT_EQ(column->rows(), QList<QQuickItem *>({&rows[0], &rows[2], &rows[3]}));
    rows[0].setVisible(false);
    EXPECT_EQ(column->positionOf(&rows[2]), ItemPosition::Start);
}

struct EntriesFixture : ::testing::Test {
    ManualFrameClock clock;
    QStringList left;
    std::unique_ptr<EntryTransitions<QString>> transitions =
        std::make_unique<EntryTransitions<QString>>([this](const QString &k) { left << k; });
    const std::function<QString(const QString &)> key = [](const QString &s) { return s; };
    std::vector<QString> sync(const std::vector<QString> &old, const std::vector<QString> &next, int ms = 300)
    {
        return transitions->sync<QString>(old, next, key, ms);
    }
};

TEST_F(EntriesFixture, RemovingTheMiddleRowKeepsItsCornersUntilItHasGone)
{
    std::vector<QString> shown = {"a", "b", "c"};
    transitions->place(shown);
    EXPECT_EQ(transitions->animationOf("a"), nullptr); // present at first: no animation
    shown = sync(shown, {"a", "c"});
    EXPECT_EQ(shown, (std::vector<QString>{"a", "b", "c"}));
    transitions->place(shown);
    EXPECT_EQ(transitions->positionOf("a"), ItemPosition::Start);
    EXPECT_EQ(transitions->positionOf("c"), ItemPosition::End);
    EXPECT_EQ(transitions->positionOf("b"), ItemPosition::Middle);
    EXPECT_TRUE(transitions->isLeaving("b"));
    clock.advanceInFrames(0.31);
    EXPECT_TRUE(left.isEmpty()); // told in a later turn
    QCoreApplication::processEvents();
    EXPECT_EQ(left, QStringList({"b"}));
    EXPECT_EQ(transitions->animationOf("b"), nullptr);
    EXPECT_EQ(transitions->disposed(), 1);
}

TEST_F(EntriesFixture, ARowAddedBackTurnsAroundAndIsNeverRemoved)
{
    std::vector<QString> shown = {"a", "b"};
    shown = sync(shown, {"a"});
    clock.advanceInFrames(0.1);
    AnimationController *b = transitions->animationOf("b");
    ASSERT_TRUE(b);
    const double at = b->value();
    EXPECT_LT(at, 1);
    shown = sync(shown, {"a", "b"});
    EXPECT_EQ(transitions->animationOf("b"), b); // the same controller, turned around
    EXPECT_FALSE(transitions->isLeaving("b"));
    clock.advanceInFrames(0.05);
    EXPECT_GT(b->value(), at);
    clock.advanceInFrames(0.4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.isEmpty());
    EXPECT_DOUBLE_EQ(b->value(), 1);
}

TEST_F(EntriesFixture, ZeroDurationLeavesAtOnceAndControllersAreDisposedOnce)
{
    std::vector<QString> shown = {"a", "b", "c"};
    shown = sync(shown, {"a"}, 0);
    clock.advance(0.016);
    EXPECT_EQ(transitions->controllerCount(), 0);
    // Gone before the later turn: the pending steps do nothing.
    transitions.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(EntriesFixture, DisposeWhileLeavingDeletesEachControllerOnce)
{
    std::vector<QString> shown = {"a", "b"};
    shown = sync(shown, {"a"});
    clock.advanceInFrames(0.31); // b has left; its disposal waits for a later turn
    transitions->dispose();
    EXPECT_EQ(transitions->disposed(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(transitions->disposed(), 1);
    EXPECT_TRUE(left.isEmpty());
}

TEST(SeparatorGeometryTest, ThicknessAtRatios)
{
    struct Case {
        double ratio;
        int devicePixels;
    };
    for (const Case &c : {Case{1, 1}, Case{1.25, 1}, Case{1.5, 1}, Case{2, 2}, Case{3, 2}, Case{4, 3}})
        EXPECT_NEAR(SeparatorGeometry::thickness(c.ratio) * c.ratio, c.devicePixels, 1e-9) << c.ratio;
}

TEST(SeparatorGeometryTest, OverhangAndLine)
{
    EXPECT_NEAR(*SeparatorGeometry::pixelOverhang(100.4, 1), 0.4, 1e-9);
    EXPECT_NEAR(*SeparatorGeometry::pixelOverhang(99.9995, 1), -0.0005, 1e-9); // aligned within 0.001
    EXPECT_NEAR(*SeparatorGeometry::pixelOverhang(80.32, 1.25), 0.4, 1e-9);
    EXPECT_FALSE(SeparatorGeometry::pixelOverhang(std::nan(""), 1));
    EXPECT_FALSE(SeparatorGeometry::pixelOverhang(INFINITY, 1));
    // A row whose bottom lies at device y 100.4 ends its line at 100.0.
    const QRectF line = SeparatorGeometry::lineRect(QSizeF(300, 56), 16, 286, 0.4, 1);
    EXPECT_NEAR(line.bottom(), 55.6, 1e-9);
    EXPECT_NEAR(line.height(), 1, 1e-9);
    EXPECT_EQ(line.left(), 16);
    EXPECT_EQ(line.right(), 286);
    const QRectF fine = SeparatorGeometry::lineRect(QSizeF(300, 56), 0, 286, 0.5, 1.25);
    EXPECT_NEAR(fine.bottom(), 56 - 0.4, 1e-9);
    EXPECT_NEAR(fine.height() * 1.25, 1, 1e-9);
}

} // namespace
