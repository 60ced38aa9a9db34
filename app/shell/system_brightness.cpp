/*
 * Turns the platform's answer into a Brightness, handing it a palette check in which lightness 127
 * is dark and 128 is light.
 */
#include "shell/system_brightness.h"

#include "platform/system_theme.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

Brightness systemBrightness()
{
    const bool dark = platform::systemIsDark([] {
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    });
    return dark ? Brightness::dark : Brightness::light;
}
