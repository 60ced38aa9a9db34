/*
 * Supplies appearance defaults and reads stored appearance settings, translating older keys and
 * values into current ones. Both raw readers also set key to the member name they looked at, even
 * when they return null.
 */
#include "models/theme_props.h"

#include "common/json/salvaging.h"

const std::vector<std::int64_t> &defaultPrimaryColors()
{
    static const std::vector<std::int64_t> colors{0xFF1F5EFF, 0xFFAF52DE, 0xFFFF2D55, 0xFFFF3B30,
                                                  0xFFFF9500, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
    return colors;
}

// The older schemeVariant counts only when colorStyle is not found. There "neutral" becomes
// "soft", and an unknown variant or a non-text gives null.
Json readColorStyle(const Json &object, std::string_view &key)
{
    if (const Json *style = findMember(object, "colorStyle")) {
        key = "colorStyle";
        return *style;
    }
    key = "schemeVariant";
    const Json *variant = findMember(object, "schemeVariant");
    if (!variant || !variant->is_string())
        return nullptr;
    if (*variant == "monochrome")
        return "monochrome";
    if (*variant == "tonalSpot" || *variant == "neutral")
        return "soft";
    return nullptr;
}

Json readLiquidGlass(const Json &object, std::string_view &key)
{
    key = "liquidGlass";
    const Json *glass = findMember(object, "liquidGlass");
    if (!glass)
        return nullptr;
    // The older true becomes "standard" and false "none"; other values pass through unchanged.
    if (glass->is_boolean())
        return glass->get<bool>() ? "standard" : "none";
    return *glass;
}

ThemeProps ThemeProps::safeFromJson(const Json &json)
{
    // Null is caught first because a plain ThemeProps has no primaryColor, while defaultTheme sets
    // one.
    if (json.is_null())
        return defaultTheme();
    return decodeSalvaging("theme settings", json, &ThemeProps::fromJson);
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json &stored)
{
    if (stored == "plain" || stored == "icon")
        return ProxiesIconStyle::plain;
    if (stored == "hidden" || stored == "none")
        return ProxiesIconStyle::hidden;
    // Numbers, null and unknown texts equal none of the names above and end here.
    return ProxiesIconStyle::filled;
}

ProxyCardType proxyCardTypeSafeFromJson(const Json &stored)
{
    if (stored == "loose" || stored == "expand")
        return ProxyCardType::loose;
    if (stored == "compact" || stored == "min")
        return ProxyCardType::compact;
    return ProxyCardType::standard;
}

std::optional<WindowSize> WindowPropsExt::savedSize(const WindowProps &window)
{
    // Both sides must be positive: a saved 800 by 0 counts as no size, so size() gives 440 by 600,
    // not 800 by 600.
    if (window.width > 0 && window.height > 0)
        return WindowSize{window.width, window.height};
    return std::nullopt;
}

WindowSize WindowPropsExt::size(const WindowProps &window)
{
    return savedSize(window).value_or(WindowSize{440, 600});
}
