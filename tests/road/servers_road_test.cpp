// The server list through the product by keys, in global mode (two groups
// shown, so the group chips show): opened from the home's location picker by
// Space; each row is read by a screen reader as the node's name with what it
// is; the chips are Tab stops with the kit's ring, read as radio buttons
// checked while their group is shown, chosen by Space and by a screen
// reader's press; a row picked by Space moves the mark and reaches the core.
#include "road_harness.h"
#include "road_script.h"

#include "models/config.h"
#include "ui/controls/kit_button.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace serversroad {

bool started = false;

QQuickItem *row(road::Product &p, const QString &node) { return road::serverRow(p, node); }

// The button a row's card is to the keys and to a screen reader.
KitButton *rowButton(road::Product &p, const QString &node)
{
    QQuickItem *found = row(p, node);
    return found ? found->findChild<KitButton *>() : nullptr;
}

bool rowSelected(road::Product &p, const QString &node) { return road::serverRowSelected(p, node); }

// The chip of group `name`, as the button it is.
KitButton *chip(road::Product &p, const QString &name)
{
    QQuickItem *found = road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
        return item->objectName() == "serverGroupChip" && item->property("label").toString() == name;
    });
    return found ? found->findChild<KitButton *>("serverGroupChipButton") : nullptr;
}

QAccessibleInterface *accessibleOf(QObject *object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

QString shownGroup(road::Product &p)
{
    QQuickItem *view = p.named("serversView");
    QObject *model = view ? view->property("model").value<QObject *>() : nullptr;
    return model ? model->property("shownGroup").toString() : QString();
}

} // namespace serversroad

TEST(ProductRoad, ServersRoad)
{
    using namespace serversroad;
    if (started)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    started = true;
    road::Product p(road::backendScript(), road::coreScript());
    Config stored;
    stored.patchClashConfig.mode = Mode::global;
    p.storeConfigBeforeStart(stored);
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;

    // The location picker by Tab and Space: the list of the first group, GLOBAL.
    ASSERT_TRUE(p.waitNamed("mapHomePicker"));
    p.settle(QStringLiteral("the home"));
    ASSERT_TRUE(p.tabTo([&] {
        QQuickItem *picker = p.named("mapHomePicker");
        return picker ? picker->findChild<KitButton *>() : nullptr;
    }));
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitNamed("serversView"));
    ASSERT_TRUE(p.waitFor([&] { return row(p, "Velnor") != nullptr && chip(p, "Velnor") != nullptr; }));
    EXPECT_EQ(shownGroup(p), "GLOBAL");
    p.settle(QStringLiteral("the server list's entrance"));

    // The row of a member that is a group: read by its name, then what it does.
    {
        QAccessibleInterface *node = accessibleOf(rowButton(p, "Velnor"));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), "Velnor");
        EXPECT_EQ(node->text(QAccessible::Description), road::tr("线路组", "Route group"));
    }

    // Tab reaches the "Velnor" chip, which shows the ring and reads as an
    // unchecked radio button; Space shows its group.
    ASSERT_TRUE(p.tabTo([&] { return chip(p, "Velnor"); })) << "Tab never reached the group chip";
    KitButton *velnorChip = chip(p, "Velnor");
    p.settle(QStringLiteral("the chip's focus ring"));
    EXPECT_TRUE(velnorChip->visualFocus());
    EXPECT_EQ(road::ringGaps(p.window(), velnorChip).join(", ").toStdString(), "");
    EXPECT_EQ(road::ringFaintSides(p.window(), velnorChip).join(", ").toStdString(), "");
    {
        QAccessibleInterface *node = accessibleOf(velnorChip);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::RadioButton);
        EXPECT_EQ(node->text(QAccessible::Name), "Velnor");
        EXPECT_FALSE(node->state().checked);
    }
    p.shot("s01_servers_chip_focus");
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return row(p, "JP Tokyo 01") && row(p, "US Dallas 02"); }));
    EXPECT_EQ(shownGroup(p), "Velnor");
    EXPECT_TRUE(accessibleOf(chip(p, "Velnor")) && accessibleOf(chip(p, "Velnor"))->state().checked);
    EXPECT_TRUE(rowSelected(p, "JP Tokyo 01"));
    // The focus stays on the chosen chip, its ring standing out from the fill.
    p.settle(QStringLiteral("the chosen chip"));
    EXPECT_EQ(p.window().activeFocusItem(), chip(p, "Velnor"))
        << (p.window().activeFocusItem() ? p.window().activeFocusItem()->metaObject()->className() : "nothing") << " "
        << (p.window().activeFocusItem() ? p.window().activeFocusItem()->objectName().toStdString() : "")
        << " in " << (p.window().activeFocusItem() && p.window().activeFocusItem()->parentItem() ? p.window().activeFocusItem()->parentItem()->objectName().toStdString() : "");
    if (KitButton *chosen = chip(p, "Velnor")) {
        EXPECT_EQ(road::ringGaps(p.window(), chosen).join(", ").toStdString(), "");
        EXPECT_EQ(road::ringFaintSides(p.window(), chosen).join(", ").toStdString(), "");
    }
    p.shot("s02_servers_chip_chosen");

    // A row by Tab and Space: the mark moves and the core gets the pick.
    {
        QAccessibleInterface *node = accessibleOf(rowButton(p, "US Dallas 02"));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->text(QAccessible::Name), "US Dallas 02");
    }
    ASSERT_TRUE(p.tabTo([&] { return rowButton(p, "US Dallas 02"); }));
    p.key(Qt::Key_Space);
    EXPECT_TRUE(p.waitFor([&] { return rowSelected(p, "US Dallas 02"); }));
    EXPECT_TRUE(p.waitFor(
        [&] {
            for (const Json &request : p.coreRequests("changeProxy")) {
                const Json arguments = request.value("arguments", Json::object());
                if (arguments.value("group-name", std::string()) == "Velnor"
                    && arguments.value("proxy-name", std::string()) == "US Dallas 02")
                    return true;
            }
            return false;
        },
        std::chrono::seconds(5)));

    // The search field keeps the keys while its text narrows the rows.
    {
        QQuickItem *search = p.named("serverSearch");
        QQuickItem *input = search ? search->property("input").value<QQuickItem *>() : nullptr;
        ASSERT_TRUE(input);
        ASSERT_TRUE(p.tabTo([&] { return input; }));
        for (const QChar c : QStringLiteral("tokyo"))
            QTest::keyClick(&p.window(), c.toLatin1());
        ASSERT_TRUE(p.waitFor([&] { return row(p, "JP Tokyo 01") && !row(p, "US Dallas 02"); }));
        EXPECT_EQ(p.window().activeFocusItem(), input) << "typing a search lost the focus";
        QTest::keyClick(&p.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&p.window(), Qt::Key_Backspace);
        ASSERT_TRUE(p.waitFor([&] { return row(p, "US Dallas 02") != nullptr; }));
        EXPECT_EQ(p.window().activeFocusItem(), input);
    }

    // A screen reader's press on the "GLOBAL" chip shows that group again.
    {
        QAccessibleInterface *node = accessibleOf(chip(p, "GLOBAL"));
        ASSERT_TRUE(node && node->actionInterface());
        EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_TRUE(p.waitFor([&] { return shownGroup(p) == "GLOBAL" && row(p, "Velnor") != nullptr; }));

    // The latency test's tooltip, under a resting pointer, stays inside the
    // content, clear of the window's caption buttons, in light and dark.
    auto hoverTest = [&](const QString &shot) {
        QQuickItem *view = p.named("serversView");
        const QString tooltip = view ? view->property("model").value<QObject *>()->property("testTooltip").toString() : QString();
        QQuickItem *button = p.barAction(tooltip);
        ASSERT_TRUE(button) << tooltip.toStdString();
        auto *tip = button->findChild<QQuickItem *>(QStringLiteral("barActionTooltip"));
        ASSERT_TRUE(tip);
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseMove(&p.window(), centre + QPoint(0, 80));
        QCoreApplication::processEvents();
        QTest::mouseMove(&p.window(), centre);
        ASSERT_TRUE(p.waitFor([&] { return tip->isVisible() && tip->opacity() > 0.99; }, std::chrono::seconds(5)));
        const auto sceneBox = [](const QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        QQuickItem *content = p.named("headerContent");
        QQuickItem *captions = p.named("captionButtons");
        ASSERT_TRUE(content && captions);
        EXPECT_TRUE(sceneBox(content).contains(sceneBox(tip)));
        EXPECT_FALSE(sceneBox(tip).intersects(sceneBox(captions))) << "the tooltip covers the caption buttons";
        EXPECT_FALSE(sceneBox(tip).intersects(sceneBox(button))) << "the tooltip covers its button";
        p.shot(shot);
        QTest::mouseMove(&p.window(), centre + QPoint(0, 80));
        EXPECT_TRUE(p.waitFor([&] { return !tip->isVisible(); }, std::chrono::seconds(5)));
    };
    hoverTest(QStringLiteral("s03a_servers_test_tip"));
    p.setSystemDark(true);
    p.shot("s03_servers_dark");
    hoverTest(QStringLiteral("s03b_servers_test_tip_dark"));
}
