/*
 * Keeps the start-up entry as a desktop file whose path entryPath derives from the name for all
 * three operations. Enabling writes a temporary file and renames it over the entry, so a reader
 * never meets a half-written one. The state query compares against the same Exec text that
 * enabling writes.
 */
#include "platform/auto_launch.h"
#include "platform/atomic_rename.h"
#include "platform/desktop_entry.h"
#include "platform/error.h"
#include "platform/known_folders.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform {

namespace {
std::filesystem::path entryPath(const std::string &name)
{
    // The name becomes part of a file name, so a slash would put the entry in another folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw Error("name start-up entry", EINVAL, "not a file name: " + name);
    return roamingAppDataDir() / "autostart" / (name + ".desktop");
}

} // namespace

void enableAutoLaunch(const std::string &name, const std::string &program)
{
    const auto path = entryPath(name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        throw Error("create autostart folder", ec.value(), ec.message());
    // In the same folder, so the rename stays within one file system; the process id keeps two
    // processes from sharing a temporary file.
    const auto temporary = path.parent_path() / ("." + name + "." + std::to_string(getpid()) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << desktopExecValue(program) << "\n";
        // Closing flushes the buffer, so a write error such as a full disk shows in the test
        // below.
        out.close();
        if (!out)
            throw Error("write start-up entry", EIO, temporary.string());
    }
    renameReplacing(temporary, path);
}

void disableAutoLaunch(const std::string &name)
{
    const auto path = entryPath(name);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec)
        throw Error("delete start-up entry", ec.value(), ec.message());
}

AutoLaunchState autoLaunchState(const std::string &name, const std::string &program)
{
    std::ifstream in(entryPath(name), std::ios::binary);
    if (!in)
        return AutoLaunchState::off;
    bool runsProgram = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return AutoLaunchState::off; // switched off by the user
        // The last Exec line decides, and reading goes on because a later line may still switch
        // the entry off.
        if (line.rfind("Exec=", 0) == 0)
            runsProgram = line.substr(5) == desktopExecValue(program);
    }
    return runsProgram ? AutoLaunchState::on : AutoLaunchState::off;
}

} // namespace platform
