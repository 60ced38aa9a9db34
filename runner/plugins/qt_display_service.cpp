/*
 * Converts Qt's screen and cursor data into the window code's own display types, reading Qt afresh
 * on each call and keeping nothing.
 */
#include "runner/plugins/qt_display_service.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

namespace {

DisplayInfo fromScreen(const QScreen &screen)
{
    // The origin is in desktop coordinates: an available area at (1920, 0) gives visiblePosition
    // {1920, 0}, so centring must add it to the offset.
    const QRect available = screen.availableGeometry();
    DisplayInfo display;
    display.size = WindowSize{double(screen.size().width()), double(screen.size().height())};
    display.visiblePosition = WindowPosition{double(available.x()), double(available.y())};
    display.visibleSize = WindowSize{double(available.width()), double(available.height())};
    display.scaleFactor = screen.devicePixelRatio();
    return display;
}

} // namespace

DisplayInfo QtDisplayService::primaryDisplay()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw std::runtime_error("no display");
    return fromScreen(*screen);
}

std::vector<DisplayInfo> QtDisplayService::allDisplays()
{
    std::vector<DisplayInfo> displays;
    // With no screens the result is an empty list, whereas primaryDisplay() throws.
    for (const QScreen *screen : QGuiApplication::screens())
        displays.push_back(fromScreen(*screen));
    return displays;
}

WindowPosition QtDisplayService::cursorScreenPoint()
{
    const QPoint point = QCursor::pos();
    return {double(point.x()), double(point.y())};
}
