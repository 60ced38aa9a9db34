#include "platform/desktop_settings.h"
#include "platform/error.h"
#include "platform/wait_readable_posix.h"
#include "platform/gsettings_posix.h"
#include "platform/system_theme.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char *kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char *kAnimationsKey = "enable-animations";
constexpr const char *kTextScaleKey = "text-scaling-factor";
constexpr const char *kColorSchemeKey = "color-scheme";

// The value of `key` in one line of the monitor's output ("key: value"), or
// none when the line is about another key.
std::optional<std::string> valueIn(const std::string &line, const char *key)
{
    const std::string prefix = std::string(key) + ": ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return line.substr(prefix.size());
}

// Hands one line of the monitor's output to the report of its setting.
void reportSettingLine(const std::string &line, const DesktopSettingChanges &changes)
{
    if (const auto animations = valueIn(line, kAnimationsKey)) {
        if (changes.animations && (*animations == "false" || *animations == "true"))
            changes.animations(*animations == "false");
    } else if (const auto factor = valueIn(line, kTextScaleKey)) {
        if (changes.textScale)
            changes.textScale(gnomeTextScale(*factor));
    } else if (const auto scheme = valueIn(line, kColorSchemeKey)) {
        if (changes.darkPreference)
            changes.darkPreference(gnomeColorSchemePrefersDark(*scheme));
    }
}

} // namespace

bool systemAnimationsDisabled()
{
    return gsettingsValue(kInterfaceSchema, kAnimationsKey) == std::optional<std::string>("false");
}

bool isAnimationSettingChangeMessage(const void *) { return false; }

bool isTextScaleChangeMessage(const void *) { return false; }

bool isDarkPreferenceChangeMessage(const void *) { return false; }

struct DesktopSettingWatcher::Impl {
    pid_t monitor = -1;
    int output = -1;
    int stop = -1;
    std::thread thread;
};

DesktopSettingWatcher::DesktopSettingWatcher(DesktopSettingChanges changes) : _impl(std::make_unique<Impl>())
{
    // The monitor prints a line at each change of a key of the schema; on a
    // desktop without the schema (or without gsettings) it ends at once. It
    // ends with the thread that made it, too (the app's main thread).
    try {
        const GsettingsProcess monitor = startGsettings({"monitor", kInterfaceSchema}, true, true);
        _impl->monitor = monitor.pid;
        _impl->output = monitor.output;
    } catch (const Error &) {
        return;
    }
    _impl->stop = ::eventfd(0, EFD_CLOEXEC);
    if (_impl->stop < 0)
        return;
    _impl->thread = std::thread([impl = _impl.get(), changes = std::move(changes)] {
        std::string pending;
        char buffer[1024];
        for (;;) {
            if (!waitReadable(impl->output, impl->stop))
                return;
            const ssize_t count = ::read(impl->output, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                reportSettingLine(pending.substr(0, end), changes);
                pending.erase(0, end + 1);
            }
        }
    });
}

DesktopSettingWatcher::~DesktopSettingWatcher()
{
    if (_impl->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(_impl->stop, &one, sizeof one);
        _impl->thread.join();
    }
    if (_impl->monitor > 0) {
        ::kill(_impl->monitor, SIGTERM);
        int status = 0;
        while (::waitpid(_impl->monitor, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (_impl->stop >= 0)
        ::close(_impl->stop);
    if (_impl->output >= 0)
        ::close(_impl->output);
}

} // namespace platform
