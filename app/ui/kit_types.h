#pragma once
// Registers the kit's items with QML under "Velnor.Ui 1.0":
// ThemeScope, SurfaceScope, IconTheme, Surface, GlyphIcon, AnimatedGlyph,
// CaptionIcon, CommonCircleLoading, ElasticPress, ThemeCrossFade, ViewScope,
// RemoteFocusAdapter, MeasureScope, ElevatedSurfaceTheme, ElasticButton,
// EmojiText, TooltipText, TooltipLabel, ProxyDecoratorProvider,
// CommonProxyDecorator, Navigator, LiquidGlassScope, LiquidGlassHost,
// LiquidGlass, and the uncreatable ThemeColors / attached types.
// Also loads the fonts the app ships (AppFonts::load). Call once before
// loading QML (the runner and the test harness do).

namespace UiKit {
void registerTypes();
}
