/*
 * Builds three drawings for the settings pages and registers them by name on the first call. Two
 * are fixed path outlines, with text lines added to the speech bubble; the gear's outline is
 * computed point by point.
 */
#include "views/tools/settings_glyphs.h"

#include "ui/icons/glyph_icon.h"

#include <cmath>
#include <memory>

namespace {

using namespace glyph_roles;

Glyph speechBubbleGlyph()
{
    Glyph g;
    g.name = QStringLiteral("speechBubble");
    g.parts = {std::make_shared<GlyphPath>(
                   body, false,
                   QStringLiteral("M6.5 4.5 H17.5 C19.2 4.5 20.5 5.8 20.5 7.5 V14 C20.5 15.7 19.2 17 17.5 17 H11 L6.5 20.5 "
                                  "V17 C4.8 17 3.5 15.7 3.5 14 V7.5 C3.5 5.8 4.8 4.5 6.5 4.5 Z")),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 9.2}, {16, 9.2}}, false),
               std::make_shared<GlyphPolyline>(detail, false, QList<GlyphVertex>{{8, 12.4}, {13.2, 12.4}}, false)};
    return g;
}

Glyph wrenchGlyph()
{
    Glyph g;
    g.name = QStringLiteral("wrench");
    g.parts = {std::make_shared<GlyphPath>(
        body, false,
        QStringLiteral("M14.6 3.6 C16.2 3.1 18 3.4 19.3 4.5 L16.2 7.6 L16.6 9.4 L18.4 9.8 L21.5 6.7 C22.6 8 22.9 9.8 "
                       "22.4 11.4 C21.7 13.6 19.5 15 17.2 14.7 C16.6 14.6 16.2 14.8 15.8 15.2 L9.4 21.6 C8.5 22.5 "
                       "7 22.5 6.1 21.6 L4.4 19.9 C3.5 19 3.5 17.5 4.4 16.6 L10.8 10.2 C11.2 9.8 11.4 9.4 11.3 8.8 "
                       "C11 6.5 12.4 4.3 14.6 3.6 Z"))};
    return g;
}

Glyph gearGlyph()
{
    Glyph g;
    g.name = QStringLiteral("gear");
    // Eight teeth around a ring, with the hub cut out.
    QList<GlyphVertex> outline;
    // Each tooth takes four of the 32 points: two on the outer radius for its top and two on the
    // inner one for the gap beside it.
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        const double step = 2 * M_PI / (teeth * 4);
        // A step is 11.25 degrees, and the half step back puts point 0 at -5.625. Points 1 and 2
        // then form a tooth top from 5.625 to 16.875 degrees, and points 3 and 4 a gap from 28.125
        // to 39.375. Changing the point count per tooth means changing the modulo test below as
        // well.
        const double angle = i * step - step / 2;
        const bool outer = (i % 4) == 1 || (i % 4) == 2;
        const double r = outer ? 9.4 : 7.2;
        outline.append({12 + r * std::cos(angle), 12 + r * std::sin(angle), 0.6});
    }
    g.parts = {std::make_shared<GlyphPolyline>(body, false, outline, true),
               std::make_shared<GlyphCircle>(detail, false, 12, 12, 3)};
    return g;
}

} // namespace

namespace SettingsGlyphs {

void registerGlyphs()
{
    // Static, because the registry receives the addresses of these glyphs.
    static const Glyph speech = speechBubbleGlyph(), wrench = wrenchGlyph(), gear = gearGlyph();
    for (const Glyph *glyph : {&speech, &wrench, &gear})
        if (!GlyphRegistry::find(glyph->name))
            GlyphRegistry::add(glyph->name, glyph);
}

} // namespace SettingsGlyphs
