#pragma once
// Appearance settings: the theme ("themeProps"), the proxy-list style
// ("proxiesStyleProps") and the saved window geometry
// ("velnorCompactWindowGeometry") of the settings record.

#include "enum/enums.h"
#include "models/record.h"

struct TextScale {
    bool enable = false;
    double scale = 1.0;

    VELNOR_RECORD(TextScale, VELNOR_FIELD(enable), VELNOR_FIELD(scale));

    static TextScale fromJson(const Json &json) { return records::readRecord<TextScale>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

const std::vector<std::int64_t> &defaultPrimaryColors();
// The primary colour of the default settings (opaque ARGB).
inline constexpr std::int64_t defaultPrimaryColor = 0xFF1F5EFF;

// Raw values of "colorStyle" (or the older "schemeVariant") and of
// "liquidGlass" (whose older form is a boolean); null when absent.
Json readColorStyle(const Json &object, std::string_view &key);
Json readLiquidGlass(const Json &object, std::string_view &key);

struct ThemeProps {
    std::optional<std::int64_t> primaryColor;
    std::vector<std::int64_t> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::system;
    ColorStyle colorStyle = ColorStyle::vivid;
    bool pureBlack = false;
    bool sidebarBlur = true;
    LiquidGlassMode liquidGlass = LiquidGlassMode::none;
    TextScale textScale;
    std::optional<std::string> fontFamily;

    VELNOR_RECORD(ThemeProps,
                  VELNOR_FIELD(primaryColor),
                  VELNOR_FIELD(primaryColors),
                  VELNOR_FIELD(themeMode),
                  VELNOR_FIELD(colorStyle).from(&readColorStyle),
                  VELNOR_FIELD(pureBlack),
                  VELNOR_FIELD(sidebarBlur),
                  VELNOR_FIELD(liquidGlass).from(&readLiquidGlass),
                  VELNOR_FIELD(textScale),
                  VELNOR_FIELD(fontFamily, "systemFontFamily"));

    // The theme of the default settings: every default, primary colour 0xFF1F5EFF.
    static ThemeProps defaultTheme()
    {
        ThemeProps theme;
        theme.primaryColor = defaultPrimaryColor;
        return theme;
    }

    // Strict reader.
    static ThemeProps fromJson(const Json &json) { return records::readRecord<ThemeProps>(json); }
    // Salvaging reader (label "theme settings"); null gives defaultTheme().
    static ThemeProps safeFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};

// Lenient readers of the proxy-list style: older names and any other value
// never fail.
ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json &stored);
ProxyCardType proxyCardTypeSafeFromJson(const Json &stored);

struct ProxiesStyleProps {
    ProxiesType type = ProxiesType::list;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
    ProxyCardType cardType = ProxyCardType::standard;
    bool hideTimeoutProxies = false;

    VELNOR_RECORD(ProxiesStyleProps,
                  VELNOR_FIELD(type),
                  VELNOR_FIELD(sortType),
                  VELNOR_FIELD(layout),
                  VELNOR_FIELD(iconStyle).readWith(&proxiesIconStyleSafeFromJson),
                  VELNOR_FIELD(cardType).readWith(&proxyCardTypeSafeFromJson),
                  VELNOR_FIELD(hideTimeoutProxies));

    // Strict reader (except the two lenient fields); null gives the defaults.
    static ProxiesStyleProps fromJson(const Json &json)
    {
        return json.is_null() ? ProxiesStyleProps() : records::readRecord<ProxiesStyleProps>(json);
    }
    Json toJson() const { return records::writeRecord(*this); }
};

struct WindowSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowSize &, const WindowSize &) = default;
};

struct WindowProps {
    double width = 0;
    double height = 0;
    std::optional<double> top;
    std::optional<double> left;
    std::optional<double> scale;

    VELNOR_RECORD(WindowProps,
                  VELNOR_FIELD(width),
                  VELNOR_FIELD(height),
                  VELNOR_FIELD(top),
                  VELNOR_FIELD(left),
                  VELNOR_FIELD(scale));

    // Strict reader; null gives a window of 0 by 0 without position or scale.
    static WindowProps fromJson(const Json &json)
    {
        return json.is_null() ? WindowProps() : records::readRecord<WindowProps>(json);
    }
    Json toJson() const { return records::writeRecord(*this); }
};

namespace WindowPropsExt {
// Width by height when both are greater than 0.
std::optional<WindowSize> savedSize(const WindowProps &window);
// The saved size, or 440 by 600.
WindowSize size(const WindowProps &window);
} // namespace WindowPropsExt
