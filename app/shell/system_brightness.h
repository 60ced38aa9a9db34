#pragma once
// The platform's brightness as the app takes it: the system's own light or
// dark setting (Windows' apps mode, GNOME's colour scheme) where it has one,
// and elsewhere the lightness of the toolkit's window colour (Qt's palette).

#include "enum/enums.h"

// Light or dark, read now.
Brightness systemBrightness();
