#include "common/app_info.h"
#include "ui/text/app_fonts.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QString::fromUtf8(AppInfo::productName));
    QGuiApplication::setOrganizationName(QString::fromUtf8(AppInfo::companyName));
    AppFonts::load();

    QQuickWindow window;
    window.setTitle(QString::fromUtf8(AppInfo::productName));
    window.resize(680, 580);
    window.show();
    return app.exec();
}
