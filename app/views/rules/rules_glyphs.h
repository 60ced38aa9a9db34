#pragma once
// The glyphs of the rules, on-demand and user agents pages, registered by
// name for GlyphIcon and the bar: "listAdd" (plus), "listDelete" (bin),
// "listSelectAll" (corner brackets), "quickActions" (a bolt) and the seven
// preset icons ("bolt_slash", "phone_slash", "lock_slash", "arrow_loop",
// "house", "desktop", "arrow_down_circle").

namespace RulesGlyphs {
// Registers the glyphs once; later calls do nothing.
void registerGlyphs();
} // namespace RulesGlyphs
