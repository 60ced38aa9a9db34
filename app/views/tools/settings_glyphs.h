#pragma once
// The settings pages' glyphs, registered by name for GlyphIcon:
// "speechBubble" (language), "wrench" (advanced configuration) and "gear"
// (general).

namespace SettingsGlyphs {
// Registers the glyphs once; later calls do nothing.
void registerGlyphs();
} // namespace SettingsGlyphs
