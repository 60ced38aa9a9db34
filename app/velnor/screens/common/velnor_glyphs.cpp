/*
 * Builds three menu glyphs from small shape lists and puts them in the registry that icons look up
 * by name. Each builder returns a finished Glyph whose parts carry a body or detail role.
 * registerGlyphs keeps the results in static storage and hands over their addresses.
 */
#include "velnor/screens/common/velnor_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <memory>

namespace {

using namespace glyph_roles;

Glyph orderListGlyph()
{
    Glyph g;
    g.name = QStringLiteral("orderList");
    g.parts = {std::make_shared<GlyphBox>(body, false, 4, 3.5, 20, 20.5, 3),
               std::make_shared<GlyphCircle>(detail, true, 8.2, 8.5, 1.1),
               std::make_shared<GlyphCircle>(detail, true, 8.2, 12, 1.1),
               std::make_shared<GlyphCircle>(detail, true, 8.2, 15.5, 1.1),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{11, 8.5}, {16.5, 8.5}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{11, 12}, {16.5, 12}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{11, 15.5}, {14.5, 15.5}}, false)};
    return g;
}

// The second path is the first turned by half a circle about (12, 12): the start 10.6 13.4 becomes
// 24 - 10.6 and 24 - 13.4, so 13.4 10.6. Edit both together to keep the links symmetric.
Glyph linkGlyph()
{
    Glyph g;
    g.name = QStringLiteral("link");
    // Two rounded links at 45 degrees, each open where it hooks into the other.
    g.parts = {std::make_shared<GlyphPath>(
                   body, false,
                   QStringLiteral("M10.6 13.4 C9.4 12.2 9.4 10.3 10.6 9.1 L13.4 6.3 C14.6 5.1 16.5 5.1 17.7 6.3 "
                                  "C18.9 7.5 18.9 9.4 17.7 10.6 L16.4 11.9")),
               std::make_shared<GlyphPath>(
                   body, false,
                   QStringLiteral("M13.4 10.6 C14.6 11.8 14.6 13.7 13.4 14.9 L10.6 17.7 C9.4 18.9 7.5 18.9 6.3 17.7 "
                                  "C5.1 16.5 5.1 14.6 6.3 13.4 L7.6 12.1"))};
    return g;
}

Glyph plusGlyph()
{
    Glyph g;
    g.name = QStringLiteral("plus");
    g.parts = {std::make_shared<GlyphPolyline>(body, false, QList<GlyphVertex>{{12, 5}, {12, 19}}, false),
               std::make_shared<GlyphPolyline>(body, false, QList<GlyphVertex>{{5, 12}, {19, 12}}, false)};
    return g;
}

} // namespace

namespace VelnorGlyphs {

void registerGlyphs()
{
    // Static, because the registry is given pointers to these objects, which must stay valid after
    // the call returns.
    static const Glyph orders = orderListGlyph(), link = linkGlyph(), plus = plusGlyph();
    for (const Glyph *glyph : {&orders, &link, &plus})
        if (!GlyphRegistry::find(glyph->name))
            GlyphRegistry::add(glyph->name, glyph);
}

} // namespace VelnorGlyphs
