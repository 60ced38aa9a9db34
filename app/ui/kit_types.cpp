#include "ui/kit_types.h"

#include "ui/motion/animation_controller.h"
#include "ui/motion/circle_loading.h"
#include "ui/theme/context_metrics.h"
#include "ui/lists/drag_lift.h"
#include "ui/motion/elastic_press.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/text/app_fonts.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/icons/glyph_icon.h"
#include "ui/navigation/navigator.h"
#include "ui/surfaces/surface_item.h"
#include "ui/text/text_items.h"
#include "ui/theme/theme_cross_fade.h"
#include "ui/theme/theme_scope.h"
#include "ui/view_scope.h"

#include <QtQml/qqml.h>

namespace UiKit {

void registerTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    AppFonts::load();
    const char *uri = "Velnor.Ui";
    qmlRegisterType<ThemeScope>(uri, 1, 0, "ThemeScope");
    qmlRegisterType<SurfaceScope>(uri, 1, 0, "SurfaceScope");
    qmlRegisterType<IconTheme>(uri, 1, 0, "IconTheme");
    qmlRegisterType<Surface>(uri, 1, 0, "Surface");
    qmlRegisterType<GlyphIcon>(uri, 1, 0, "GlyphIcon");
    qmlRegisterType<AnimatedGlyph>(uri, 1, 0, "AnimatedGlyph");
    qmlRegisterType<CaptionIcon>(uri, 1, 0, "CaptionIcon");
    qmlRegisterType<CommonCircleLoading>(uri, 1, 0, "CommonCircleLoading");
    qmlRegisterType<ElasticPress>(uri, 1, 0, "ElasticPress");
    qmlRegisterType<ThemeCrossFade>(uri, 1, 0, "ThemeCrossFade");
    qmlRegisterType<ViewScope>(uri, 1, 0, "ViewScope");
    qmlRegisterType<RemoteFocusAdapter>(uri, 1, 0, "RemoteFocusAdapter");
    qmlRegisterType<MeasureScope>(uri, 1, 0, "MeasureScope");
    qmlRegisterType<ElevatedSurfaceTheme>(uri, 1, 0, "ElevatedSurfaceTheme");
    qmlRegisterType<ElasticButton>(uri, 1, 0, "ElasticButton");
    qmlRegisterType<EmojiText>(uri, 1, 0, "EmojiText");
    qmlRegisterType<TooltipText>(uri, 1, 0, "TooltipText");
    qmlRegisterType<TooltipLabel>(uri, 1, 0, "TooltipLabel");
    qmlRegisterType<ProxyDecoratorProvider>(uri, 1, 0, "ProxyDecoratorProvider");
    qmlRegisterType<CommonProxyDecorator>(uri, 1, 0, "CommonProxyDecorator");
    qmlRegisterType<Navigator>(uri, 1, 0, "Navigator");
    qmlRegisterType<LiquidGlassScope>(uri, 1, 0, "LiquidGlassScope");
    qmlRegisterType<LiquidGlassHost>(uri, 1, 0, "LiquidGlassHost");
    qmlRegisterType<LiquidGlass>(uri, 1, 0, "LiquidGlass");
    qmlRegisterType<LiquidGlassFade>(uri, 1, 0, "LiquidGlassFade");
    qmlRegisterType<GlassButtons>(uri, 1, 0, "GlassButtons");
    qmlRegisterUncreatableType<ThemeColors>(uri, 1, 0, "ThemeColors", QStringLiteral("read from ThemeScope.colors"));
    qmlRegisterUncreatableType<ThemeScopeAttached>(uri, 1, 0, "ThemeScopeAttached", QStringLiteral("attached"));
    qmlRegisterUncreatableType<SurfaceScopeAttached>(uri, 1, 0, "SurfaceScopeAttached", QStringLiteral("attached"));
    qmlRegisterUncreatableType<ViewScopeAttached>(uri, 1, 0, "ViewScopeAttached", QStringLiteral("attached"));
}

} // namespace UiKit
