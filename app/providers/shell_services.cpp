#include "providers/shell_services.h"

#include <cstdio>
#include <cstdlib>

ShellServices &shellServices()
{
    static ShellServices services = [] {
        ShellServices made;
        made.endProcess = [](int code) {
            std::fflush(nullptr);
            std::_Exit(code);
        };
        return made;
    }();
    return services;
}

namespace {
std::uint64_t errorNotices = 0;
} // namespace

void showNotifier(const std::string &text, MessageLevel level)
{
    if (DialogsService *dialogs = shellServices().dialogs) {
        if (level == MessageLevel::error)
            ++errorNotices;
        dialogs->showNotifier(text, level);
    }
}

std::uint64_t errorNoticesShown() { return errorNotices; }
