// Screen readers in the product: every label the kit paints itself (the
// server name on the map home, the rows' titles and subtitles of the general
// settings page) is read, either as static text of its own named by its
// whole text, reached from the window's node, or as part of the name or
// description of the control that holds it (a button reads as one node).
#include "road_harness.h"
#include "road_script.h"

#include "ui/text/text_items.h"

#include <QAccessible>
#include <QHash>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// Every node reachable from `node`, by the object it stands for.
void reachable(QAccessibleInterface *node, QHash<QObject *, QAccessibleInterface *> &seen, int depth = 0)
{
    if (!node || depth > 200)
        return;
    if (QObject *object = node->object())
        seen.insert(object, node);
    for (int i = 0; i < node->childCount(); ++i)
        reachable(node->child(i), seen, depth + 1);
}

// Checks each visible painted label below the window's content; gives how
// many there were.
int expectEveryPaintedLabelRead(road::Product &p)
{
    QHash<QObject *, QAccessibleInterface *> seen;
    reachable(QAccessible::queryAccessibleInterface(&p.window()), seen);
    QList<PaintedText *> labels;
    road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
        auto *label = qobject_cast<PaintedText *>(item);
        if (label && !label->text().trimmed().isEmpty() && label->width() > 0 && label->height() > 0)
            labels << label;
        return false;
    });
    for (PaintedText *label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        if (QAccessibleInterface *own = seen.value(label)) {
            EXPECT_EQ(own->role(), QAccessible::StaticText);
            EXPECT_EQ(own->text(QAccessible::Name), label->text());
            continue;
        }
        // Not a node of its own: then a part of the control that holds it.
        QAccessibleInterface *holder = nullptr;
        for (QQuickItem *up = label->parentItem(); up && !holder; up = up->parentItem())
            holder = seen.value(up);
        if (!holder) {
            ADD_FAILURE() << "no node of the window holds it";
            continue;
        }
        EXPECT_EQ(holder->childCount(), 0) << "a node with children leaves it out";
        const QString said = holder->text(QAccessible::Name) + QLatin1Char('\n') + holder->text(QAccessible::Description);
        EXPECT_TRUE(said.contains(label->text())) << "read as \"" << said.toStdString() << "\"";
    }
    return int(labels.size());
}

} // namespace

TEST(ProductRoad, ReadersRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));
    EXPECT_GT(expectEveryPaintedLabelRead(p), 0) << "the home paints no label";
    p.shot("readers_home");

    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.openGeneralSettings());
    EXPECT_GT(expectEveryPaintedLabelRead(p), 0) << "the settings page paints no label";
    p.shot("readers_general_settings");
}
