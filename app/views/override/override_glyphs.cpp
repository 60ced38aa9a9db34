/*
 * Builds the four line icons from simple shapes and enters them in the shared glyph registry by
 * name. Each builder returns a Glyph by value; registerGlyphs() keeps those values and hands the
 * registry pointers to them.
 */
#include "views/override/override_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <memory>

namespace {

using namespace glyph_roles;

Glyph plusCircleGlyph()
{
    Glyph g;
    g.name = QStringLiteral("plusCircle");
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 9),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 12}, {16, 12}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{12, 8}, {12, 16}}, false)};
    return g;
}

// Uses the same circle and horizontal stroke as the plus glyph, so the two line up when shown
// together.
Glyph minusCircleGlyph()
{
    Glyph g;
    g.name = QStringLiteral("minusCircle");
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 9),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 12}, {16, 12}}, false)};
    return g;
}

Glyph networkGlobeGlyph()
{
    Glyph g;
    g.name = QStringLiteral("networkGlobe");
    // The oval spans the circle's full height, 3 to 21. The horizontals stop just inside the
    // circle: at y 9, 3 from the centre, its half width is about 8.49, so the edge lies near 3.5
    // and 20.5.
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 9),
               std::make_shared<GlyphOval>(detail, false, 8.2, 3, 15.8, 21),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{3.6, 9}, {20.4, 9}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{3.6, 15}, {20.4, 15}}, false)};
    return g;
}

Glyph ruleListGlyph()
{
    Glyph g;
    g.name = QStringLiteral("ruleList");
    g.parts = {std::make_shared<GlyphBox>(body, false, 4, 3.5, 20, 20.5, 3),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 8.5}, {16, 8.5}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 12}, {16, 12}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 15.5}, {13, 15.5}}, false)};
    return g;
}

} // namespace

namespace OverrideGlyphs {

void registerGlyphs()
{
    // Static because the registry receives pointers: the glyphs must outlive this call. They are
    // built once, on the first call.
    static const Glyph plus = plusCircleGlyph(), minus = minusCircleGlyph(), globe = networkGlobeGlyph(),
                       rules = ruleListGlyph();
    // A name already in the registry is left alone, which makes repeated calls harmless.
    for (const Glyph *glyph : {&plus, &minus, &globe, &rules})
        if (!GlyphRegistry::find(glyph->name))
            GlyphRegistry::add(glyph->name, glyph);
}

} // namespace OverrideGlyphs
