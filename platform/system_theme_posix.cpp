#include "platform/system_theme.h"
#include "platform/gsettings_posix.h"

#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

constexpr const char *kInterface = "org.gnome.desktop.interface";

} // namespace

std::optional<std::uint32_t> systemAccentColor()
{
    // GNOME 47 and later: a named accent ('blue'); older desktops lack the key.
    const std::optional<std::string> printed = gsettingsValue(kInterface, "accent-color");
    if (!printed || printed->empty() || ((*printed)[0] != '\'' && (*printed)[0] != '"'))
        return std::nullopt;
    std::size_t position = 0;
    return argbFromGnomeAccent(gvariantUnquoted(*printed, position));
}

std::optional<double> systemTextScaleFactor()
{
    // A double such as "1.25"; GNOME's own range is 0.5 to 3.
    const std::optional<std::string> printed = gsettingsValue(kInterface, "text-scaling-factor");
    if (!printed || printed->empty())
        return std::nullopt;
    char *end = nullptr;
    const double factor = std::strtod(printed->c_str(), &end);
    if (end == printed->c_str() || !std::isfinite(factor) || factor < 0.5 || factor > 3.0)
        return std::nullopt;
    return factor;
}

bool isTitleBarThemeMessage(const void *) { return false; }

} // namespace platform
