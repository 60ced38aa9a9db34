// The end of a run through the product: a returning user with a plan is on
// the home when the desktop session ends and asks the window to end the
// program. The boot guard that start-up asked is the one the exit sequence
// reports to, the window closes and the process is ended with 0 (recorded
// here instead) after the exit's steps.
#include "road_harness.h"
#include "road_script.h"

#include "providers/shell_services.h"
#include "startup/boot_guard.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exitroad {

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
