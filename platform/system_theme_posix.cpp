/*
 * Answers the theme questions from GNOME's interface settings: each function fetches one key's
 * printed text and passes it to the shared conversions, and a key without a value gives none.
 */
#include "platform/system_theme.h"
#include "platform/gsettings_posix.h"

namespace platform {

namespace {

constexpr const char *kInterface = "org.gnome.desktop.interface";

} // namespace

std::optional<std::uint32_t> systemAccentColor()
{
    // GNOME 47 and later: a named accent ('blue'); older desktops lack the key.
    const std::optional<std::string> printed = gsettingsValue(kInterface, "accent-color");
    // The accent is expected as a quoted string, so text that opens with neither quote character
    // is turned away before it is unquoted.
    if (!printed || printed->empty() || ((*printed)[0] != '\'' && (*printed)[0] != '"'))
        return std::nullopt;
    std::size_t position = 0;
    return argbFromGnomeAccent(gvariantUnquoted(*printed, position));
}

std::optional<double> systemTextScaleFactor()
{
    const std::optional<std::string> printed = gsettingsValue(kInterface, "text-scaling-factor");
    return printed ? gnomeTextScale(*printed) : std::nullopt;
}

std::optional<bool> systemPrefersDark()
{
    const std::optional<std::string> printed = gsettingsValue(kInterface, "color-scheme");
    return printed ? gnomeColorSchemePrefersDark(*printed) : std::nullopt;
}

bool isTitleBarThemeMessage(const void *) { return false; }

} // namespace platform
