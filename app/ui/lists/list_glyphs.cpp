/*
 * Builds a handful of line-drawn glyphs and hands them to GlyphRegistry by name at application
 * start. Each accessor keeps its glyph in a function-local static, so it is built on the first
 * call and later calls return the same object. The registry is given the addresses of these
 * statics, which is why the accessors return references and the glyphs must not become
 * temporaries.
 */
#include "ui/lists/list_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <QCoreApplication>

namespace {

using ListGlyphPart = std::shared_ptr<const GlyphShape>;
using namespace glyph_roles;

ListGlyphPart listPolyline(QList<GlyphVertex> v)
{
    return std::make_shared<GlyphPolyline>(line, false, std::move(v), false);
}

Glyph makeListGlyph(QString name, QList<ListGlyphPart> parts, bool mirror = false)
{
    Glyph g;
    g.parts = std::move(parts);
    g.mirrorInRtl = mirror;
    g.name = std::move(name);
    return g;
}

QList<ListGlyphPart> threeLines(double second, double third)
{
    return {listPolyline({{4, 7}, {20, 7}}), listPolyline({{4, 12}, {second, 12}}), listPolyline({{4, 17}, {third, 17}})};
}

} // namespace

namespace ListGlyphs {

const Glyph &chevron()
{
    static const Glyph g = makeListGlyph(QStringLiteral("listChevron"),
                                         {listPolyline({{8.75, 5.5}, {15.25, 12, 1}, {8.75, 18.5}})}, true);
    return g;
}

const Glyph &upDown()
{
    static const Glyph g = makeListGlyph(QStringLiteral("listUpDown"),
                                         {listPolyline({{7.5, 9.5}, {12, 5, 1}, {16.5, 9.5}}),
                                          listPolyline({{7.5, 14.5}, {12, 19, 1}, {16.5, 14.5}})});
    return g;
}

const Glyph &sortHandle()
{
    static const Glyph g = makeListGlyph(QStringLiteral("sortHandle"), threeLines(20, 20));
    return g;
}

const Glyph &sortMode()
{
    static const Glyph g = makeListGlyph(QStringLiteral("sortMode"), threeLines(15, 10));
    return g;
}

const Glyph &editPencil()
{
    static const Glyph g = makeListGlyph(
        QStringLiteral("editPencil"),
        {std::make_shared<GlyphPath>(line, false,
                                     QStringLiteral("M4.5 19.5 L5.3 15.6 L15.6 5.3 A1.9 1.9 0 0 1 18.3 5.3 L18.7 5.7 "
                                                    "A1.9 1.9 0 0 1 18.7 8.4 L8.4 18.7 Z")),
         listPolyline({{13.8, 7.1}, {16.9, 10.2}})});
    return g;
}

// Runs from the startup hook below and again from each ListRowSeparator constructor; the flag
// keeps a glyph from being added twice.
void registerAll()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const Glyph *g : {&chevron(), &upDown(), &sortHandle(), &sortMode(), &editPencil()})
        GlyphRegistry::add(g->name, g);
}

} // namespace ListGlyphs

namespace {
void registerListGlyphsAtStart() { ListGlyphs::registerAll(); }
} // namespace
Q_COREAPP_STARTUP_FUNCTION(registerListGlyphsAtStart)
