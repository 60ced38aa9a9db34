// Entry point of every app test program: a Qt application object around
// GoogleTest. Areas that draw define VELNOR_TEST_GUI_APP (in their test.cmake).
#include <gmock/gmock.h>

#ifdef VELNOR_TEST_GUI_APP
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
