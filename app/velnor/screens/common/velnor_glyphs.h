#pragma once
// The account page's menu glyphs, registered by name for GlyphIcon:
// "orderList" (my orders: a sheet with bulleted lines) and "link" (referrals:
// two interlocked chain links).

namespace VelnorGlyphs {
// Registers the glyphs once; later calls do nothing.
void registerGlyphs();
} // namespace VelnorGlyphs
