#pragma once
// The glyphs of the settings forms and editors, registered by name for
// GlyphIcon and bar actions: "entryAdd" (a circle with a plus), "entryRemove"
// (a circle with a minus), "bin" (delete), "selectAll" (a dashed frame with a
// check mark), "resetArrow" (a circular arrow), "batchAdd" (lines of a
// batch) and "singleAdd" (one line). The forms' models register them when
// they are made; FormGlyphIcon does so for a glyph shown on its own.

#include "ui/icons/glyph_icon.h"

#include <QtQml/qqmlregistration.h>

namespace FormGlyphs {
// Registers the glyphs once; later calls do nothing.
void registerGlyphs();
} // namespace FormGlyphs

// A GlyphIcon that may show the forms' glyphs.
class FormGlyphIcon : public GlyphIcon {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit FormGlyphIcon(QQuickItem *parent = nullptr) : GlyphIcon(parent) { FormGlyphs::registerGlyphs(); }
};
