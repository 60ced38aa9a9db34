#include "plugins/system/auto_launch.h"

#include "common/print.h"
#include "platform/auto_launch.h"
#include "platform/known_folders.h"

namespace {
constexpr const char *kEntryName = "Velnor VPN";
}

std::string AutoLaunch::command() const
{
    return executablePath ? executablePath().toStdString() : platform::executablePath().string();
}

QCoro::Task<bool> AutoLaunch::isEnable()
{
    co_return platform::autoLaunchState(kEntryName, command()) != platform::AutoLaunchState::off;
}

QCoro::Task<bool> AutoLaunch::enable()
{
    platform::enableAutoLaunch(kEntryName, command());
    co_return true;
}

QCoro::Task<bool> AutoLaunch::disable()
{
    platform::disableAutoLaunch(kEntryName);
    co_return true;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted)
{
    // An entry of the older, unquoted form counts as enabled, so that turning
    // the setting off removes it, and is written again in the quoted form.
    const platform::AutoLaunchState state = platform::autoLaunchState(kEntryName, command());
    if (wanted ? state == platform::AutoLaunchState::on : state == platform::AutoLaunchState::off)
        co_return;
    // The change is made on the spot; its failure stays here.
    try {
        if (wanted)
            platform::enableAutoLaunch(kEntryName, command());
        else
            platform::disableAutoLaunch(kEntryName);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("auto launch update failed: ") + error.what());
    }
}

AutoLaunch &autoLaunch()
{
    static AutoLaunch instance;
    return instance;
}
