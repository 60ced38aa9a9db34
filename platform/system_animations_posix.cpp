/*
 * Reads GNOME's animation key once on request, or follows it through a running gsettings monitor.
 * The watcher's constructor starts the monitor and a thread that cuts its output into lines and
 * hands each recognised value to the callback. The destructor wakes that thread through an
 * eventfd, joins it, and only then ends the monitor and closes the descriptors the thread was
 * using.
 */
#include "platform/system_animations.h"
#include "platform/error.h"
#include "platform/wait_readable_posix.h"
#include "platform/gsettings_posix.h"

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

constexpr const char *kAnimationsSchema = "org.gnome.desktop.interface";
constexpr const char *kAnimationsKey = "enable-animations";

// "enable-animations: false", one line of the monitor's output: the
// setting's new value; none for anything else.
std::optional<bool> animationsDisabledIn(const std::string &line)
{
    const std::string prefix = std::string(kAnimationsKey) + ": ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string value = line.substr(prefix.size());
    // The key says whether animations are on, the result whether they are off, so the two are
    // opposites: "enable-animations: false" gives true.
    if (value == "false")
        return true;
    if (value == "true")
        return false;
    return std::nullopt;
}

} // namespace

bool systemAnimationsDisabled()
{
    // A missing value compares unequal to "false", so a desktop without the key counts as one that
    // allows animations.
    return gsettingsValue(kAnimationsSchema, kAnimationsKey) == std::optional<std::string>("false");
}

bool isAnimationSettingChangeMessage(const void *) { return false; }

struct AnimationSettingWatcher::Impl {
    pid_t monitor = -1;
    int output = -1;
    int stop = -1;
    std::thread thread;
};

AnimationSettingWatcher::AnimationSettingWatcher(std::function<void(bool)> changed) : _impl(std::make_unique<Impl>())
{
    // The monitor prints a line at each change of the key; on a desktop
    // without the key (or without gsettings) it ends at once. It ends with
    // the thread that made it, too (the app's main thread).
    try {
        const GsettingsProcess monitor = startGsettings({"monitor", kAnimationsSchema, kAnimationsKey}, true, true);
        _impl->monitor = monitor.pid;
        _impl->output = monitor.output;
    } catch (const Error &) {
        // No thread was started and the fields keep their -1, which the destructor takes as
        // nothing to undo.
        return;
    }
    _impl->stop = ::eventfd(0, EFD_CLOEXEC);
    if (_impl->stop < 0)
        return;
    _impl->thread = std::thread([impl = _impl.get(), changed = std::move(changed)] {
        std::string pending;
        char buffer[1024];
        for (;;) {
            // Waiting on both descriptors lets the destructor end the thread even while the
            // monitor prints nothing.
            if (!waitReadable(impl->output, impl->stop))
                return;
            const ssize_t count = ::read(impl->output, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            // A read may end in the middle of a line or bring several, so the unfinished rest
            // stays in pending until its newline arrives.
            pending.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::optional<bool> disabled = animationsDisabledIn(pending.substr(0, end));
                pending.erase(0, end + 1);
                if (disabled)
                    changed(*disabled);
            }
        }
    });
}

AnimationSettingWatcher::~AnimationSettingWatcher()
{
    if (_impl->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(_impl->stop, &one, sizeof one);
        // Waits for a callback that is still running, so the callback must not destroy the watcher
        // itself.
        _impl->thread.join();
    }
    // The check matters: kill with -1 would signal every process the user may signal. The wait
    // afterwards keeps the ended monitor from staying behind as a zombie.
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
