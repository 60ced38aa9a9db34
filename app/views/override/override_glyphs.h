#pragma once
// The glyphs of the override editor, the network page and the advanced
// configuration page, registered by name for GlyphIcon: "plusCircle" (add an
// entry), "minusCircle" (remove one), "networkGlobe" (network) and
// "ruleList" (added rules).

namespace OverrideGlyphs {
// Registers the glyphs once; later calls do nothing.
void registerGlyphs();
} // namespace OverrideGlyphs
