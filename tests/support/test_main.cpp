// Entry point of every app test program: a Qt application object around
// GoogleTest. Areas that draw define VELNOR_TEST_GUI_APP (in their test.cmake).
#include <gmock/gmock.h>

#ifdef VELNOR_TEST_GUI_APP
#include <QGuiApplication>
#include "graphics_driver_pin.h"
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QTemporaryDir>

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#ifdef VELNOR_TEST_GUI_APP
    // Any test of a drawing area may open a window: keep Mesa's driver loaded
    // so the leak check can tell its one-time allocations from ours.
    pinGraphicsDriver();
#endif
    TestApplication app(argc, argv);
    // The app's home folder lies under the roaming application-data folder:
    // point that at a scratch folder so no test touches the user's own files.
    QTemporaryDir roaming;
    qputenv("XDG_CONFIG_HOME", roaming.path().toUtf8());
    return RUN_ALL_TESTS();
}
