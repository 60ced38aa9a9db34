/*
 * Turns the raw forms in which Windows and GNOME keep accent, colour scheme and text scale into
 * plain values, with none for input it does not recognise. systemIsDark asks the platform first
 * and the caller's fallback second.
 */
#include "platform/system_theme.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace platform {

// Swaps red and blue and replaces the stored alpha with 0xFF: 0xFFD47800 becomes 0xFF0078D4.
std::uint32_t argbFromAccentDword(std::uint32_t abgr)
{
    const std::uint32_t red = abgr & 0xFFu;
    const std::uint32_t green = (abgr >> 8) & 0xFFu;
    const std::uint32_t blue = (abgr >> 16) & 0xFFu;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

std::optional<std::uint32_t> argbFromGnomeAccent(const std::string &name)
{
    // The colours of GNOME's accent colour choice.
    static constexpr std::array<std::pair<const char *, std::uint32_t>, 9> colours{{
        {"blue", 0xFF3584E4u},
        {"teal", 0xFF2190A4u},
        {"green", 0xFF3A944Au},
        {"yellow", 0xFFC88800u},
        {"orange", 0xFFED5B00u},
        {"red", 0xFFE62D42u},
        {"pink", 0xFFD56199u},
        {"purple", 0xFF9141ACu},
        {"slate", 0xFF6F8396u},
    }};
    for (const auto &[known, argb] : colours)
        if (name == known)
            return argb;
    return std::nullopt;
}

bool systemIsDark(const std::function<bool()> &fallback)
{
    if (const std::optional<bool> dark = systemPrefersDark())
        return *dark;
    // An empty fallback counts as light.
    return fallback && fallback();
}

std::optional<bool> gnomeColorSchemePrefersDark(const std::string &printed)
{
    std::string name = printed;
    // The length test keeps a lone quote character from being taken for both ends of a pair.
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    if (name == "prefer-dark")
        return true;
    if (name == "prefer-light")
        return false;
    return std::nullopt;
}

std::optional<double> gnomeTextScale(const std::string &printed)
{
    if (printed.empty())
        return std::nullopt;
    char *end = nullptr;
    const double factor = std::strtod(printed.c_str(), &end);
    // The finite test is needed for NaN, which would pass both range comparisons. Text after the
    // number is ignored.
    if (end == printed.c_str() || !std::isfinite(factor) || factor < 0.5 || factor > 3.0)
        return std::nullopt;
    return factor;
}

} // namespace platform
