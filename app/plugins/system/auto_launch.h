#pragma once
// Start with the user's sign-in, kept in step with the app setting: the entry
// "Velnor VPN" that runs the program's resolved path, quoted on Windows
// (platform/auto_launch.h).

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AutoLaunch {
public:
    // Whether the entry runs this program and the user has not switched it off.
    QCoro::Task<bool> isEnable();
    // Writes (and approves) or removes the entry; true when done.
    QCoro::Task<bool> enable();
    QCoro::Task<bool> disable();
    // Enables or disables only when the entry differs from `wanted` (an entry
    // of the older unquoted form is written again when wanted); the change
    // itself is not awaited (its failure is logged). A failure of the state
    // query reaches the caller.
    QCoro::Task<void> updateStatus(bool wanted);

    // The command of the entry; the running program's resolved path by default.
    std::function<QString()> executablePath;

private:
    std::string command() const;
};

AutoLaunch &autoLaunch();
