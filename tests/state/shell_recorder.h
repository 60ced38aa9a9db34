#pragma once
// Recording stand-ins for the desktop services the state reaches (notices
// and dialogs, window, tray, system-proxy queue, boot guard, navigation,
// clipboard, brightness, process end), installed for the life of the object.

#include "providers/shell_services.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace state_testing {

class ShellRecorder {
public:
    // Which services to install; the others stay absent.
    struct Installed {
        bool dialogs = true;
        bool window = false;
        bool tray = false;
        bool systemProxyQueue = false;
        bool bootGuard = false;
        bool navigation = false;
    };

    explicit ShellRecorder(Installed installed);
    ShellRecorder() : ShellRecorder(Installed{}) {}
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder &) = delete;
    ShellRecorder &operator=(const ShellRecorder &) = delete;

    struct Notice {
        std::string text;
        MessageLevel level;
    };
    struct Message {
        std::string text;
        std::optional<std::string> title;
    };

    // What happened, in order: "tray.shutdown", "proxy.close", "window.close", ...
    std::vector<std::string> calls;
    std::vector<Notice> notices;
    std::vector<Message> messages;
    std::vector<std::string> clipboard;
    std::vector<int> endedWith;

    // Steps to script: each gets the name of the call and may throw or wait.
    std::function<QCoro::Task<void>(const std::string &call)> behaviour;
    std::optional<WindowProps> geometry;
    // What the age secret key prompt answers (none: cancelled).
    std::optional<std::string> ageSecretKeyAnswer;
    std::vector<NavigationItem> navigationItems;
    Brightness brightness = Brightness::light;

private:
    class Services;
    Services *_services;
    ShellServices _previous;
};

} // namespace state_testing
