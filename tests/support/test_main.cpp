// Entry point of every app test program: a Qt application object around
// GoogleTest. Areas that draw define VELNOR_TEST_GUI_APP (in their test.cmake).
#include <gmock/gmock.h>

#if defined(VELNOR_TEST_GUI_APP) || defined(VELNOR_TEST_WIDGETS_APP)
#include "ui/text/kit_localizations.h"
#endif

#ifdef VELNOR_TEST_WIDGETS_APP
#include <QApplication>
#include "graphics_driver_pin.h"
using TestApplication = QApplication;
#elif defined(VELNOR_TEST_GUI_APP)
#include <QGuiApplication>
#include "graphics_driver_pin.h"
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QTemporaryDir>

#ifdef __linux__
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
int threadCount()
{
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}
#endif

// The leak check at exit stops every thread of the process to scan it; a
// thread still on its way out (the application's pools, the graphics
// driver's workers) at that moment can bring the check itself down. Wait
// until the thread count has held still for a moment, two seconds at most.
void letEndingThreadsFinish()
{
#ifdef __linux__
    int last = threadCount();
    int steady = 0;
    for (int waited = 0; waited < 2000 && last > 1 && steady < 10; waited += 5) {
        usleep(5000);
        const int now = threadCount();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
#endif
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#if defined(VELNOR_TEST_GUI_APP) || defined(VELNOR_TEST_WIDGETS_APP)
    // Any test of a drawing area may open a window: keep Mesa's driver loaded
    // so the leak check can tell its one-time allocations from ours.
    pinGraphicsDriver();
#endif
    int result = 0;
    {
        TestApplication app(argc, argv);
        // The app's home folder lies under the roaming application-data folder:
        // point that at a scratch folder so no test touches the user's own files.
        QTemporaryDir roaming;
        qputenv("XDG_CONFIG_HOME", roaming.path().toUtf8());
        // So does the app's cache (downloaded icons), which tests empty.
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // The single-instance link socket lies in the user's runtime folder:
        // one of its own (owner-only, as QTemporaryDir makes it) keeps test
        // programs running side by side, and the user's own app, apart.
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
#if defined(VELNOR_TEST_GUI_APP) || defined(VELNOR_TEST_WIDGETS_APP)
        // The kit's texts, as the application root registers them for the
        // scenes that no root holds.
        UiLocalizations::install(std::make_shared<AppUiLocalizations>(AppLocalizations()));
#endif
        result = RUN_ALL_TESTS();
    }
    letEndingThreadsFinish();
    return result;
}
