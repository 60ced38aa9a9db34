/*
 * Builds the home screens' glyphs as lists of outlined and filled shapes and registers them by
 * name. Builders with mixed shapes stand alone, while lineGlyph serves those made of open lines
 * only. registerGlyphs creates them all once in static storage and offers each to the registry,
 * leaving a name that is already taken as it is.
 */
#include "velnor/screens/home/home_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <memory>

namespace {

using namespace glyph_roles;

Glyph globeGlyph()
{
    Glyph g;
    g.name = QStringLiteral("globe");
    // The oval spans 3.4 to 20.6 in height, the same as the circle (12 - 8.6 and 12 + 8.6), so the
    // two meet at the poles.
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 8.6),
               std::make_shared<GlyphOval>(detail, false, 8.4, 3.4, 15.6, 20.6),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{3.6, 12}, {20.4, 12}}, false)};
    return g;
}

Glyph shieldKeyholeGlyph()
{
    Glyph g;
    g.name = QStringLiteral("shieldKeyhole");
    // Left and right halves mirror about x = 12, as 19.5 and 4.5 do. The keyhole's line starts at
    // 12, inside the circle that ends at 10.4 + 1.9 = 12.3, so no gap shows between them.
    g.parts = {std::make_shared<GlyphPath>(
                   body, false,
                   QStringLiteral("M12 2.8 L19.5 5.8 V11.5 C19.5 16.2 16.4 19.6 12 21.2 C7.6 19.6 4.5 16.2 4.5 11.5 V5.8 Z")),
               std::make_shared<GlyphCircle>(detail, true, 12, 10.4, 1.9),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{12, 12}, {12, 15.2}}, false)};
    return g;
}

Glyph starGlyph()
{
    Glyph g;
    g.name = QStringLiteral("star");
    // Ten points alternate between tip and notch, with 0.8 on the tips and 0.4 on the notches.
    // Opposite points add up to 24 in x, such as 20.6 and 3.4, which keeps the star upright and
    // even.
    g.parts = {std::make_shared<GlyphPolyline>(body, false,
                                               QList<GlyphVertex>{{12, 3.2, 0.8},
                                                                  {14.6, 8.9, 0.4},
                                                                  {20.6, 9.4, 0.8},
                                                                  {16.1, 13.4, 0.4},
                                                                  {17.4, 19.6, 0.8},
                                                                  {12, 16.4, 0.4},
                                                                  {6.6, 19.6, 0.8},
                                                                  {7.9, 13.4, 0.4},
                                                                  {3.4, 9.4, 0.8},
                                                                  {9.4, 8.9, 0.4}},
                                               true)};
    return g;
}

Glyph accountCircleGlyph()
{
    Glyph g;
    g.name = QStringLiteral("accountCircle");
    g.parts = {std::make_shared<GlyphCircle>(body, false, 12, 12, 8.8),
               std::make_shared<GlyphCircle>(detail, false, 12, 9.6, 3),
               std::make_shared<GlyphArc>(detail, false, 12, 20.6, 6.2, 3.6, 2.2)};
    return g;
}

Glyph boltGlyph()
{
    Glyph g;
    g.name = QStringLiteral("bolt");
    g.parts = {std::make_shared<GlyphPath>(body, false,
                                           QStringLiteral("M13.4 2.6 L5.6 13.4 H11.2 L10.4 21.4 L18.4 10.4 H12.8 Z"))};
    return g;
}

// Each inner list becomes its own open polyline in the body role, so separate strokes such as a
// shaft and its head need separate lists.
Glyph lineGlyph(const QString &name, QList<QList<GlyphVertex>> lines)
{
    Glyph g;
    g.name = name;
    for (const QList<GlyphVertex> &line : lines)
        g.parts.push_back(std::make_shared<GlyphPolyline>(body, false, line, false));
    return g;
}

Glyph gaugeGlyph()
{
    Glyph g;
    g.name = QStringLiteral("gauge");
    // The arc's large and clockwise flags take it from lower left over the top to lower right,
    // leaving the gap at the bottom. Its centre lies near (12, 13.8), so the needle and hub at
    // (12, 14) sit almost on it.
    g.parts = {std::make_shared<GlyphPath>(body, false, QStringLiteral("M4.2 17.4 A8.6 8.6 0 1 1 19.8 17.4")),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{12, 14}, {15.6, 9.4}}, false),
               std::make_shared<GlyphCircle>(detail, true, 12, 14, 1.4)};
    return g;
}

} // namespace

namespace HomeGlyphs {

void registerGlyphs()
{
    // The registry receives pointers to these, so they must be static. A further glyph has to be
    // named both here and in the loop's list.
    static const Glyph globe = globeGlyph(), shield = shieldKeyholeGlyph(), star = starGlyph(),
                       account = accountCircleGlyph(), bolt = boltGlyph(), gauge = gaugeGlyph(),
                       arrowDown = lineGlyph(QStringLiteral("arrowDown"), {{{12, 4.5}, {12, 19.5}}, {{6, 13.5}, {12, 19.5, 0.4}, {18, 13.5}}}),
                       arrowUp = lineGlyph(QStringLiteral("arrowUp"), {{{12, 19.5}, {12, 4.5}}, {{6, 10.5}, {12, 4.5, 0.4}, {18, 10.5}}}),
                       unfold = lineGlyph(QStringLiteral("unfold"), {{{7.5, 9.5}, {12, 5, 0.4}, {16.5, 9.5}}, {{7.5, 14.5}, {12, 19, 0.4}, {16.5, 14.5}}});
    for (const Glyph *glyph : {&globe, &shield, &star, &account, &bolt, &gauge, &arrowDown, &arrowUp, &unfold})
        if (!GlyphRegistry::find(glyph->name))
            GlyphRegistry::add(glyph->name, glyph);
}

} // namespace HomeGlyphs
