#pragma once
// The glyphs of list rows, registered by name for GlyphIcon when the
// program starts: "listChevron" (forward, mirrors in right-to-left text),
// "listUpDown" (the options value), "sortHandle" (three equal lines),
// "sortMode" (three shortening lines) and "editPencil" (DetailButton).

#include "ui/icons/glyph.h"

namespace ListGlyphs {
const Glyph &chevron();
const Glyph &upDown();
const Glyph &sortHandle();
const Glyph &sortMode();
const Glyph &editPencil();
// Registers the glyphs above (later calls do nothing).
void registerAll();
} // namespace ListGlyphs
