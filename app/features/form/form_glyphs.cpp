/*
 * Builds the form glyphs as lists of shapes and enters them in GlyphRegistry by name. Builders
 * with a body shape lay detail strokes over it through formStroke, while those made of free lines
 * use formLine. Each builder returns its glyph by value, and registerGlyphs keeps the results
 * alive for the registry.
 */
#include "features/form/form_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <memory>

namespace {

using namespace glyph_roles;

// A stroke in the detail role, for marks that lie on a body shape.
std::shared_ptr<GlyphShape> formStroke(QList<GlyphVertex> vertices, bool closed = false)
{
    return std::make_shared<GlyphPolyline>(detail, false, std::move(vertices), closed);
}

// A stroke that stands on its own (drawn in the glyph's colour even when the body is filled).
std::shared_ptr<GlyphShape> formLine(QList<GlyphVertex> vertices)
{
    return std::make_shared<GlyphPolyline>(line, false, std::move(vertices), false);
}

Glyph entryAddGlyph()
{
    Glyph g;
    g.name = QStringLiteral("entryAdd");
    // The two strokes each run from 8 to 16 and cross at (12, 12), the middle of the circle.
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 8.8), formStroke({{12, 8}, {12, 16}}), formStroke({{8, 12}, {16, 12}})};
    return g;
}

Glyph entryRemoveGlyph()
{
    Glyph g;
    g.name = QStringLiteral("entryRemove");
    // Uses the same circle and horizontal stroke as entryAdd, so a change to one needs the same
    // change in the other to keep them a matching pair.
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 8.8), formStroke({{8, 12}, {16, 12}})};
    return g;
}

Glyph binGlyph()
{
    Glyph g;
    g.name = QStringLiteral("bin");
    // The lid stroke runs along the body's top edge at y 7.5 and overhangs it by 1.5 on each side:
    // 4.5 to 19.5 against 6 to 18. The handle stands on the lid, and the last two strokes are the
    // ribs.
    g.parts = {std::make_shared<GlyphPath>(body, false, QStringLiteral("M6 7.5 H18 L17 19 C16.9 20 16.1 20.6 15.1 20.6 H8.9 "
                                                                        "C7.9 20.6 7.1 20 7 19 Z")),
               formStroke({{4.5, 7.5}, {19.5, 7.5}}), formStroke({{9.5, 7.5}, {9.8, 4.6}, {14.2, 4.6}, {14.5, 7.5}}),
               formStroke({{10.2, 11}, {10.4, 17}}), formStroke({{13.8, 11}, {13.6, 17}})};
    return g;
}

// The frame spans 4 to 20 on both axes. Corner arms and middle dashes are 3 long, which leaves
// gaps of 3.5, as from 7 to 10.5 along the top. The last line is the check mark.
Glyph selectAllGlyph()
{
    Glyph g;
    g.name = QStringLiteral("selectAll");
    // The frame's dashes: the corners and the middle of each side.
    g.parts = {formLine({{4, 7}, {4, 4}, {7, 4}}),     formLine({{17, 4}, {20, 4}, {20, 7}}),   formLine({{20, 17}, {20, 20}, {17, 20}}),
               formLine({{7, 20}, {4, 20}, {4, 17}}),  formLine({{10.5, 4}, {13.5, 4}}),        formLine({{10.5, 20}, {13.5, 20}}),
               formLine({{4, 10.5}, {4, 13.5}}),       formLine({{20, 10.5}, {20, 13.5}}),
               formLine({{8.2, 12.2}, {11, 15, 0.8}, {15.8, 9.4}})};
    return g;
}

Glyph resetArrowGlyph()
{
    Glyph g;
    g.name = QStringLiteral("resetArrow");
    g.parts = {std::make_shared<GlyphArc>(line, false, 12, 12.5, 7.5, 3.7, 4.9), formLine({{4.2, 5.6}, {4.8, 10.4}, {9.4, 9.4}})};
    return g;
}

Glyph batchAddGlyph()
{
    Glyph g;
    g.name = QStringLiteral("batchAdd");
    // The third line stops at 11 instead of 15 to leave room for the plus, which spans 14 to 22
    // and is centred on (18, 17).
    g.parts = {formLine({{4, 6.5}, {15, 6.5}}), formLine({{4, 11.5}, {15, 11.5}}), formLine({{4, 16.5}, {11, 16.5}}),
               formLine({{18, 13}, {18, 21}}),
               formLine({{14, 17}, {22, 17}})};
    return g;
}

Glyph singleAddGlyph()
{
    Glyph g;
    g.name = QStringLiteral("singleAdd");
    g.parts = {std::make_shared<GlyphBox>(body, false, 3.5, 8, 20.5, 16, 3), formStroke({{7, 12}, {13, 12}})};
    return g;
}

} // namespace

namespace FormGlyphs {

void registerGlyphs()
{
    // Static because the registry is given the addresses of these glyphs; ordinary locals would
    // leave it with dangling pointers after the return.
    static const Glyph add = entryAddGlyph(), remove = entryRemoveGlyph(), bin = binGlyph(), all = selectAllGlyph(),
                       reset = resetArrowGlyph(), batch = batchAddGlyph(), single = singleAddGlyph();
    // A name that is already registered keeps its glyph, so every form item may call this from its
    // constructor.
    for (const Glyph *glyph : {&add, &remove, &bin, &all, &reset, &batch, &single})
        if (!GlyphRegistry::find(glyph->name))
            GlyphRegistry::add(glyph->name, glyph);
}

} // namespace FormGlyphs
