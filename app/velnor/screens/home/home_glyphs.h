#pragma once
// The home screens' glyphs, registered by name for GlyphIcon: "globe" (the
// badge of a node without a country, the servers item), "shieldKeyhole"
// (home), "star" (store), "accountCircle" (account) and "bolt" (the power
// button: outlined while stopped, filled while running).

namespace HomeGlyphs {
// Registers the glyphs once; later calls do nothing.
void registerGlyphs();
} // namespace HomeGlyphs
