#pragma once
// Colours as plain 32-bit ARGB values (alpha in the top byte, then red, green
// and blue: the layout of Qt's QRgb, so the UI passes them on unchanged), and
// their channels.

#include <cstdint>

namespace Argb {
constexpr int alpha(std::uint32_t argb) { return static_cast<int>(argb >> 24); }
constexpr int red(std::uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFFu); }
constexpr int green(std::uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFFu); }
constexpr int blue(std::uint32_t argb) { return static_cast<int>(argb & 0xFFu); }
// Each channel 0..255 (only its low byte counts).
constexpr std::uint32_t of(int red, int green, int blue, int alpha = 255)
{
    return ((static_cast<std::uint32_t>(alpha) & 0xFFu) << 24) | ((static_cast<std::uint32_t>(red) & 0xFFu) << 16) |
           ((static_cast<std::uint32_t>(green) & 0xFFu) << 8) | (static_cast<std::uint32_t>(blue) & 0xFFu);
}
} // namespace Argb
