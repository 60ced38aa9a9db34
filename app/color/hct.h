#pragma once
// The HCT colour space (CAM16 hue and chroma, L* tone) and tonal palettes:
// the arithmetic the app's colour schemes are derived from. Colours are
// 32-bit ARGB values in sRGB (color/argb.h).

#include "color/argb.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ColorMath {
double linearized(int channel);     // 0..255 -> 0..100
int delinearized(double component); // 0..100 -> 0..255 (rounded, clamped)
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(std::uint32_t argb);
std::uint32_t argbFromLstar(double lstar);
std::array<double, 3> labFromArgb(std::uint32_t argb);
double sanitizeDegrees(double degrees);
} // namespace ColorMath

// CAM16 appearance of a colour under the standard viewing conditions
// (D65, background L* 50, average surround).
struct Cam16 {
    double hue = 0, chroma = 0, j = 0, q = 0, m = 0, s = 0;
    double jstar = 0, astar = 0, bstar = 0;

    static Cam16 fromArgb(std::uint32_t argb);
    static Cam16 fromJch(double j, double c, double h);
    double distance(const Cam16 &other) const;
};

// A colour in HCT: hue 0..360, chroma >= 0, tone 0..100.
class Hct {
public:
    Hct() = default;
    static Hct fromArgb(std::uint32_t argb);
    // The colour of that hue and tone with the chroma closest to `chroma`
    // that sRGB can show.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    double tone() const { return _tone; }
    std::uint32_t toArgb() const { return _argb; }

private:
    double _hue = 0, _chroma = 0, _tone = 0;
    std::uint32_t _argb = 0xFF000000;
};

// One hue and chroma at any tone; tones are computed once and kept.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    static TonalPalette fromArgb(std::uint32_t argb);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    std::uint32_t tone(double tone) const;
    Hct hct(double tone) const { return Hct::fromArgb(this->tone(tone)); }

private:
    double _hue = 0, _chroma = 0;
    mutable std::map<double, std::uint32_t> _cache;
};

namespace Contrast {
double ratioOfTones(double toneA, double toneB);
double lighter(double tone, double ratio);  // -1 when impossible
double darker(double tone, double ratio);   // -1 when impossible
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);
} // namespace Contrast

namespace DislikeAnalyzer {
bool isDisliked(const Hct &hct);
Hct fixIfDisliked(const Hct &hct);
} // namespace DislikeAnalyzer

// Analogous colours by perceived temperature (used by the Content variant).
std::vector<Hct> analogousColors(const Hct &input, int count, int divisions);
