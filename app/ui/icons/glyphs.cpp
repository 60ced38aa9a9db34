/*
 * Defines the built-in glyphs as lists of parts on the 24-unit grid. Each accessor builds its
 * glyph on the first call in a function-local static, so the reference and its address stay valid
 * for the rest of the program; GlyphIcon relies on that, since it keeps the pointer and uses it in
 * its texture key. Lookup by name walks the list from all(), so a new glyph must be added there to
 * be found.
 */
#include "ui/icons/glyphs.h"

#include <numbers>

namespace {

using Part = std::shared_ptr<const GlyphShape>;
using namespace glyph_roles;

// Vertices written as {x, y} have radius 0 and make a sharp corner; a third number rounds it.
// `closed` joins the last vertex to the first.
Part polyline(GlyphRole role, QList<GlyphVertex> v, bool closed = false, bool filled = false)
{
    return std::make_shared<GlyphPolyline>(role, filled, std::move(v), closed);
}
Part circle(GlyphRole role, double x, double y, double r, bool filled = false)
{
    return std::make_shared<GlyphCircle>(role, filled, x, y, r);
}

// The name given here is the one byName() compares, so it has to be unique among the built-in
// glyphs.
Glyph make(QString name, QList<Part> parts, bool mirror = false)
{
    Glyph g;
    g.parts = std::move(parts);
    g.mirrorInRtl = mirror;
    g.name = std::move(name);
    return g;
}

} // namespace

namespace Glyphs {

const Glyph &info()
{
    // The dot is a filled detail, so it is a solid disc even while the surrounding circle is only
    // an outline.
    static const Glyph g = make(QStringLiteral("info"), {
        circle(body, 12, 12, 9),
        circle(detail, 12, 7.9, 1.25, true),
        polyline(detail, {{12, 11}, {12, 16.5}}),
    });
    return g;
}

const Glyph &warning()
{
    static const Glyph g = make(QStringLiteral("warning"), {
        polyline(body, {{12, 3, 2.5}, {21.5, 20, 2.5}, {2.5, 20, 2.5}}, true),
        polyline(detail, {{12, 9.5}, {12, 13.5}}),
        circle(detail, 12, 16.8, 1.2, true),
    });
    return g;
}

const Glyph &success()
{
    static const Glyph g = make(QStringLiteral("success"), {
        circle(body, 12, 12, 9),
        polyline(detail, {{8, 12.2}, {11, 15, 0.8}, {16.2, 9.2}}),
    });
    return g;
}

const Glyph &close()
{
    // Made of line parts alone: without a body there is no area for the fill to grow into.
    static const Glyph g = make(QStringLiteral("close"), {
        polyline(line, {{6, 6}, {18, 18}}),
        polyline(line, {{18, 6}, {6, 18}}),
    });
    return g;
}

const Glyph &home()
{
    // The door is left open at the bottom, its ends resting on the house's lower edge at y = 20.5.
    static const Glyph g = make(QStringLiteral("home"), {
        polyline(body, {{3.5, 10.5, 1.5}, {12, 3.5, 2}, {20.5, 10.5, 1.5}, {20.5, 20.5, 2}, {3.5, 20.5, 2}}, true),
        polyline(detail, {{9.5, 20.5}, {9.5, 15, 2}, {14.5, 15, 2}, {14.5, 20.5}}),
    });
    return g;
}

const Glyph &server()
{
    // Two boxes of 17 x 7 with a gap of 2 between them; each lamp sits at its box's mid-height, (4
    // + 11) / 2 = 7.5 and (13 + 20) / 2 = 16.5.
    static const Glyph g = make(QStringLiteral("server"), {
        std::make_shared<GlyphBox>(body, false, 3.5, 4, 20.5, 11, 3),
        std::make_shared<GlyphBox>(body, false, 3.5, 13, 20.5, 20, 3),
        circle(detail, 7.5, 7.5, 1.1, true),
        circle(detail, 7.5, 16.5, 1.1, true),
    });
    return g;
}

const Glyph &shield()
{
    static const Glyph g = make(QStringLiteral("shield"), {
        std::make_shared<GlyphPath>(body, false, QStringLiteral("M12 2.8 L19.5 5.8 V11.5 C19.5 16.2 16.4 19.6 12 21.2 C7.6 19.6 4.5 16.2 4.5 11.5 V5.8 Z")),
        polyline(detail, {{8.8, 12}, {11.2, 14.4, 0.6}, {15.4, 9.8}}),
    });
    return g;
}

const Glyph &heart()
{
    static const Glyph g = make(QStringLiteral("heart"), {
        std::make_shared<GlyphPath>(body, false, QStringLiteral("M12 20.5 C6 16.5 3 13.2 3 9.3 A4.8 4.8 0 0 1 12 7 A4.8 4.8 0 0 1 21 9.3 C21 13.2 18 16.5 12 20.5 Z")),
    });
    return g;
}

const Glyph &arrowForward()
{
    // The final `true` sets mirrorInRtl; this is the only built-in glyph that flips in
    // right-to-left text.
    static const Glyph g = make(QStringLiteral("arrowForward"), {
        std::make_shared<GlyphLink>(line, false, QPointF(0.2, 12), QPointF(23.8, 12)),
        polyline(line, {{13, 5.5}, {19.5, 12, 1}, {13, 18.5}}),
    }, true);
    return g;
}

const Glyph &selectionCheck()
{
    static const Glyph g = make(QStringLiteral("selectionCheck"), {
        polyline(line, {{4.8, 12.5}, {9.6, 17.3}, {19.4, 6.7}}),
    });
    return g;
}

const Glyph &eye()
{
    static const Glyph g = make(QStringLiteral("eye"), {
        std::make_shared<GlyphPath>(body, false, QStringLiteral("M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z")),
        circle(detail, 12, 12, 2.8),
    });
    return g;
}

const Glyph &eyeOff()
{
    // Two pieces of the eye() outline, reusing its radii and corner points, leave gaps where the
    // slash crosses. The arc starts at 45 degrees and sweeps half a turn clockwise, from lower
    // right to upper left, so both its ends lie on the slash's line y = x. A change to the outline
    // in eye() needs the same change here.
    static const Glyph g = make(QStringLiteral("eyeOff"), {
        std::make_shared<GlyphPath>(line, false, QStringLiteral("M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 19.71 14.62")),
        std::make_shared<GlyphPath>(line, false, QStringLiteral("M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 7.08 7.08")),
        std::make_shared<GlyphArc>(line, false, 12, 12, 2.8, std::numbers::pi / 4, std::numbers::pi),
        polyline(line, {{4, 4}, {20, 20}}),
    });
    return g;
}

const Glyph &startupWarning()
{
    static const Glyph g = make(QStringLiteral("startupWarning"), {
        polyline(body, {{12, 1.6, 3}, {21.9, 20.3, 2.5}, {2.1, 20.3, 2.5}}, true),
        polyline(detail, {{12, 9}, {12, 12.1}}),
        circle(detail, 12, 16.2, 1.4, true),
    });
    return g;
}

const Glyph &copy()
{
    // The back sheet is an open line showing only its left and top edges, as the front sheet
    // covers the rest.
    static const Glyph g = make(QStringLiteral("copy"), {
        polyline(body, {{8.5, 7.5, 2.5}, {20.5, 7.5, 2.5}, {20.5, 21, 2.5}, {8.5, 21, 2.5}}, true),
        polyline(line, {{4, 16.5}, {4, 3, 2.5}, {16, 3}}),
    });
    return g;
}

const Glyph &messageSuccess()
{
    static const Glyph g = make(QStringLiteral("messageSuccess"), {
        circle(body, 12, 12, 8.8),
        polyline(detail, {{7.59, 12.3}, {10.49, 15.2}, {16.41, 8.79}}),
    });
    return g;
}

const Glyph &messageError()
{
    static const Glyph g = make(QStringLiteral("messageError"), {
        circle(body, 12, 12, 8.8),
        polyline(detail, {{12, 7.3}, {12, 12.2}}),
        circle(detail, 12, 16.5, 1.4, true),
    });
    return g;
}

// The first call constructs every glyph listed. The list is new on each call, but its pointers
// refer to the same statics.
QList<const Glyph *> all()
{
    return {&info(),   &warning(), &success(), &close(),     &home(),          &server(),
            &shield(), &heart(),   &arrowForward(), &selectionCheck(), &eye(), &eyeOff(),
            &startupWarning(), &copy(), &messageSuccess(), &messageError()};
}

// The match is exact and case-sensitive; an empty name matches nothing.
const Glyph *byName(const QString &name)
{
    for (const Glyph *g : all()) {
        if (g->name == name)
            return g;
    }
    return nullptr;
}

} // namespace Glyphs
