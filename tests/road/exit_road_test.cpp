// The end of a run through the product: a returning user with a plan is on
// the home; the window header's caption buttons are buttons to assistive
// technology, named by their tooltips, and the pin's press action pins and
// unpins the window. Then the desktop session ends and asks the window to end
// the program. The boot guard that start-up asked is the one the exit sequence
// reports to, the window closes and the process is ended with 0 (recorded
// here instead) after the exit's steps.
#include "road_harness.h"
#include "road_script.h"

#include "providers/shell_services.h"
#include "startup/boot_guard.h"

#include <QAccessible>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exitroad {

// The button node of the window's accessibility tree that stands for `target`.
QAccessibleInterface *buttonFor(QAccessibleInterface *node, const QObject *target, int depth = 0)
{
    if (!node || !target || depth > 80)
        return nullptr;
    if (node->role() == QAccessible::Button && node->object() == target && !node->state().invisible)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *found = buttonFor(node->child(i), target, depth + 1))
            return found;
    return nullptr;
}

// The product's boot guard, its exit step noted on the way.
class NotedGuard final : public BootGuardService {
public:
    NotedGuard(BootGuardService &guard, std::vector<std::string> &notes) : _guard(guard), _notes(notes) {}
    QCoro::Task<void> exitStep() override
    {
        _notes.push_back("boot guard exit");
        co_await _guard.exitStep();
    }

private:
    BootGuardService &_guard;
    std::vector<std::string> &_notes;
};

} // namespace exitroad

TEST(ProductRoad, ExitRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;

    // The caption buttons, as a screen reader meets them.
    QAccessibleInterface *windowNode = QAccessible::queryAccessibleInterface(&p.window());
    const std::vector<std::pair<const char *, QString>> captions{
        {"pinButton", road::tr("窗口置顶", "Pin window")},
        {"minimizeButton", road::tr("最小化", "Minimize")},
        {"maximizeButton", road::tr("最大化", "Maximize")},
        {"closeButton", road::tr("关闭", "Close")},
    };
    for (const auto &[name, tooltip] : captions) {
        QAccessibleInterface *button = exitroad::buttonFor(windowNode, p.named(QString::fromLatin1(name)));
        ASSERT_TRUE(button) << name << " is no button in the accessibility tree";
        EXPECT_EQ(button->text(QAccessible::Name), tooltip) << name;
        ASSERT_TRUE(button->actionInterface()) << name;
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) << name;
    }
    // Its press action pins the window, and again unpins it.
    QAccessibleInterface *pin = exitroad::buttonFor(windowNode, p.named(QStringLiteral("pinButton")));
    pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(p.waitFor([&] { return p.window().flags().testFlag(Qt::WindowStaysOnTopHint); }))
        << "the pin's press action pinned nothing";
    ASSERT_TRUE(p.waitFor([&] { return pin->text(QAccessible::Name) == road::tr("取消置顶", "Unpin window"); }));
    pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(p.waitFor([&] { return !p.window().flags().testFlag(Qt::WindowStaysOnTopHint); }));

    ShellServices &services = shellServices();
    ASSERT_EQ(services.bootGuard, &bootGuard()) << "start-up registers its boot guard";

    std::vector<std::string> notes;
    exitroad::NotedGuard guard(*services.bootGuard, notes);
    struct Restore {
        ShellServices &services;
        ~Restore()
        {
            services.bootGuard = &bootGuard();
            services.endProcess = nullptr;
        }
    } restore{services};
    services.bootGuard = &guard;
    services.endProcess = [&](int code) { notes.push_back("end " + std::to_string(code)); };
    p.requestTerminate();

    ASSERT_TRUE(p.waitFor([&] { return !notes.empty() && notes.back() == "end 0"; }));
    EXPECT_EQ(notes, (std::vector<std::string>{"boot guard exit", "end 0"}));
    EXPECT_FALSE(p.window().isVisible());
}
