#pragma once
// A few of the app's glyphs that the kit itself uses (status icons, the
// gallery). Screens define their own glyphs next to their code.

#include "ui/icons/glyph.h"

namespace Glyphs {
const Glyph &info();
const Glyph &warning();
const Glyph &success();
const Glyph &close();         // also the close control of chips
const Glyph &home();
const Glyph &server();
const Glyph &shield();
const Glyph &heart();
const Glyph &arrowForward(); // mirrors in right-to-left text
const Glyph &selectionCheck(); // the check mark of selected rows
const Glyph &startupWarning(); // the badge of the start-up error screen
const Glyph &copy();
const Glyph &messageSuccess(); // the status notices' levels (warning: startupWarning)
const Glyph &messageError();
const Glyph &eye();            // show a secret text
const Glyph &eyeOff();         // hide it again
// All of the above, for the gallery and the benchmark.
QList<const Glyph *> all();
// By name ("info", "warning", ...); nullptr when unknown.
const Glyph *byName(const QString &name);
} // namespace Glyphs
