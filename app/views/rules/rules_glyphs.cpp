/*
 * Builds the line drawings used by the rules, presets and user agents pages and registers them by
 * name. Small helpers wrap strokes, path outlines and finished glyphs, one function lists all the
 * drawings, and registerGlyphs() builds that list on its first call. Models call it in their
 * constructors, so the names are known before a page asks for an icon.
 */
#include "views/rules/rules_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace glyph_roles;
using RulesGlyphPart = std::shared_ptr<const GlyphShape>;

// An open stroke through the given points: the last argument leaves the ends unjoined, whereas the
// gear outline in the settings glyphs passes true to close its ring.
RulesGlyphPart rulesLine(QList<GlyphVertex> vertices)
{
    return std::make_shared<GlyphPolyline>(line, false, std::move(vertices), false);
}

// The data uses SVG path syntax, with absolute coordinates in capitals and Z closing the outline.
RulesGlyphPart rulesBody(const QString &data)
{
    return std::make_shared<GlyphPath>(body, false, data);
}

Glyph rulesGlyph(const QString &name, QList<RulesGlyphPart> parts)
{
    Glyph g;
    g.name = name;
    g.parts = std::move(parts);
    return g;
}

// The slash that crosses out a preset's subject.
RulesGlyphPart rulesSlash() { return rulesLine({{4, 4}, {20, 20}}); }

std::vector<Glyph> makeRulesGlyphs()
{
    // Shared by "quickActions" and "bolt_slash", so the two bolts keep the same shape.
    const QString bolt = QStringLiteral("M13.2 2.8 L5.6 13.2 H11.4 L10.6 21.2 L18.4 10.6 H12.6 Z");
    // Coordinates lie on a 24 by 24 grid centred on (12, 12), with y growing downwards. Parts that
    // touch depend on each other's numbers: the lock's shackle is a half circle of radius 4 around
    // x = 12, so its legs stand at 8 and 16. The loop starts 0.5 radians past the top and sweeps a
    // full turn less 1.0, leaving a gap at the top whose left end, near (8.6, 5.9), carries the
    // arrowhead. Move such parts together.
    return {
        rulesGlyph(QStringLiteral("listAdd"), {rulesLine({{12, 5}, {12, 19}}), rulesLine({{5, 12}, {19, 12}})}),
        rulesGlyph(QStringLiteral("listDelete"),
                   {rulesLine({{4.5, 6.5}, {19.5, 6.5}}), rulesLine({{9.5, 6.5}, {9.5, 4.5, 0.8}, {14.5, 4.5, 0.8}, {14.5, 6.5}}),
                    rulesBody(QStringLiteral("M6.5 6.5 L7.4 18.6 C7.5 19.7 8.3 20.5 9.4 20.5 H14.6 C15.7 20.5 16.5 19.7 "
                                             "16.6 18.6 L17.5 6.5")),
                    rulesLine({{10.3, 10}, {10.3, 17}}), rulesLine({{13.7, 10}, {13.7, 17}})}),
        rulesGlyph(QStringLiteral("listSelectAll"),
                   {rulesLine({{4, 9}, {4, 4, 1}, {9, 4}}), rulesLine({{15, 4}, {20, 4, 1}, {20, 9}}),
                    rulesLine({{20, 15}, {20, 20, 1}, {15, 20}}), rulesLine({{9, 20}, {4, 20, 1}, {4, 15}}),
                    rulesLine({{8.5, 12.2}, {11, 14.7, 0.5}, {15.8, 9.5}})}),
        rulesGlyph(QStringLiteral("quickActions"), {rulesBody(bolt)}),
        rulesGlyph(QStringLiteral("bolt_slash"), {rulesBody(bolt), rulesSlash()}),
        rulesGlyph(QStringLiteral("phone_slash"),
                   {rulesBody(QStringLiteral("M6.2 3.8 L9 3.6 L10.6 8 L8.6 9.6 C9.6 11.8 11.6 13.9 14.1 15.3 L15.8 13.4 "
                                             "L20.2 15 L20 17.8 C19.9 19.2 18.7 20.3 17.3 20.2 C10 19.6 4.3 13.9 3.8 6.6 "
                                             "C3.7 5.2 4.8 4 6.2 3.8 Z")),
                    rulesSlash()}),
        rulesGlyph(QStringLiteral("lock_slash"),
                   {std::make_shared<GlyphBox>(body, false, 5, 10.5, 19, 20.5, 2.5),
                    rulesLine({{8, 10.5}, {8, 7.5}}), std::make_shared<GlyphArc>(line, false, 12, 7.5, 4, M_PI, M_PI),
                    rulesLine({{16, 7.5}, {16, 10.5}}), rulesSlash()}),
        rulesGlyph(QStringLiteral("arrow_loop"),
                   {std::make_shared<GlyphArc>(line, false, 12, 12, 7, -M_PI / 2 + 0.5, 2 * M_PI - 1.0),
                    rulesLine({{6.4, 3.4}, {9.2, 5.8}, {6.6, 8.6}})}),
        rulesGlyph(QStringLiteral("house"),
                   {rulesBody(QStringLiteral("M4.5 10.5 L12 4 L19.5 10.5 V18.5 C19.5 19.6 18.6 20.5 17.5 20.5 H6.5 "
                                             "C5.4 20.5 4.5 19.6 4.5 18.5 Z")),
                    rulesLine({{10, 20.5}, {10, 15}, {14, 15}, {14, 20.5}})}),
        rulesGlyph(QStringLiteral("desktop"),
                   {std::make_shared<GlyphBox>(body, false, 3.5, 4.5, 20.5, 15.5, 2),
                    rulesLine({{12, 15.5}, {12, 19.5}}), rulesLine({{8, 19.5}, {16, 19.5}})}),
        rulesGlyph(QStringLiteral("arrow_down_circle"),
                   {std::make_shared<GlyphCircle>(body, false, 12, 12, 8.5), rulesLine({{12, 7.5}, {12, 16}}),
                    rulesLine({{8.5, 12.8}, {12, 16.3, 0.5}, {15.5, 12.8}})}),
    };
}

} // namespace

namespace RulesGlyphs {

void registerGlyphs()
{
    // The registry is given the address of each glyph, so the vector is static and must not change
    // after it is built; growing it could move the glyphs.
    static const std::vector<Glyph> glyphs = makeRulesGlyphs();
    for (const Glyph &glyph : glyphs)
        if (!GlyphRegistry::find(glyph.name))
            GlyphRegistry::add(glyph.name, &glyph);
}

} // namespace RulesGlyphs
