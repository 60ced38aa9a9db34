/*
 * Holds the process-wide service table, preset with an endProcess that flushes stdio before
 * leaving, and sends notices through its dialogs entry.
 */
#include "providers/shell_services.h"

#include <cstdio>
#include <cstdlib>

ShellServices &shellServices()
{
    static ShellServices services = [] {
        ShellServices made;
        made.endProcess = [](int code) {
            // _Exit may skip this flush and lose buffered output.
            std::fflush(nullptr);
            std::_Exit(code);
        };
        return made;
    }();
    return services;
}

void showNotifier(const std::string &text, MessageLevel level)
{
    if (DialogsService *dialogs = shellServices().dialogs)
        dialogs->showNotifier(text, level);
}
