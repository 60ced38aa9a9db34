/*
 * Turns 32-bit sRGB colours into hue, chroma and tone and back, and builds tonal palettes,
 * contrast tones and analogous colours on that. Going in, ARGB becomes linear RGB, then XYZ, then
 * CAM16 hue and chroma, with the tone taken from luminance alone. Going back, the tone fixes the
 * luminance, one search finds the J that gives it, and a second search lowers the chroma if sRGB
 * cannot show the result. The colour found is rounded to 8 bits and read in again, so an Hct
 * reports what is displayed, not what was asked for. The viewing conditions are computed once and
 * shared by both directions.
 */
#include "color/hct.h"

#include "common/scheduling/run_on_worker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
// XYZ of the reference white, scaled so that Y is 100. Linear RGB uses the same 0..100 scale, so
// the matrices below need no extra factor.
constexpr double kWhite[3] = {95.047, 100.0, 108.883};

// The rows give X, Y and Z. The middle row sums to 1, so a grey with all channels at v has
// luminance v; the chroma search relies on this when it starts from {y, y, y}.
constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// Inverse of kSrgbToXyz. The two must change together, or a colour no longer survives the way
// there and back.
constexpr double kXyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585114669417},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};

// Cube root with a straight line near zero. The pieces meet at t = 216/24389: the cube root is
// 6/29 and the line gives (8 + 16) / 116, the same value.
double labF(double t)
{
    const double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

// Inverse of labF. The branch tests the cube, not ft, because the cube is what compares with the
// limit e on the luminance side.
double labInvf(double ft)
{
    const double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double signum(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

// What the model needs to know about the surroundings; nothing here depends on the colour being
// converted.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    double rgbD[3];
};

// Built on the first call and read-only afterwards. C++ lets one thread initialise a local static
// while others wait, which matters because analogousColors solves on several threads at once.
const ViewingConditions &defaultConditions()
{
    static const ViewingConditions vc = [] {
        ViewingConditions v{};
        const double adaptingLuminance = 200.0 / kPi * ColorMath::yFromLstar(50.0) / 100.0;
        const double surround = 2.0, backgroundLstar = 50.0;
        const double x = kWhite[0], y = kWhite[1], zz = kWhite[2];
        const double rW = x * 0.401288 + y * 0.650173 + zz * -0.051461;
        const double gW = x * -0.250268 + y * 1.204414 + zz * 0.045854;
        const double bW = x * -0.002079 + y * 0.048952 + zz * 0.953127;
        // With surround 2 this gives f = 1.0, so c takes the first branch: 0.59 + 0.10 * 1 = 0.69.
        // The second branch covers f below 0.9.
        const double f = 0.8 + surround / 10.0;
        const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        v.nc = f;
        v.c = c;
        // A blend between full adaptation to the white (d = 1 gives 100 / rW) and none (d = 0
        // gives 1). The factor is applied in Cam16::fromArgb and divided out again in
        // linearRgbOfJch.
        v.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
        v.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
        v.rgbD[2] = d * (100.0 / bW) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k, k4F = 1.0 - k4;
        v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        v.fLRoot = std::pow(v.fl, 0.25);
        v.n = ColorMath::yFromLstar(backgroundLstar) / kWhite[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        double rgbA[3];
        const double w[3] = {rW, gW, bW};
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(v.fl * v.rgbD[i] * w[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * af / (af + 27.13);
        }
        // The achromatic response of the white itself, by the same sum as p2 * nbb in
        // Cam16::fromArgb. J is measured against it, which is what puts white at J = 100.
        v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
        return v;
    }();
    return vc;
}

// The parts of the CAM16 inverse that depend on the hue alone (and the
// viewing conditions): the solvers below try many J and chroma at one hue.
struct HueTerms {
    double eHue, hSin, hCos, chromaScale;

    explicit HueTerms(double hue)
    {
        const ViewingConditions &vc = defaultConditions();
        const double hRad = hue * kPi / 180.0;
        eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        hSin = std::sin(hRad);
        hCos = std::cos(hRad);
        // Depends on the viewing conditions only, so it is computed for the first hue and reused
        // for later ones.
        static const double scale = std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
        chromaScale = scale;
    }
};

// Linear sRGB (0..100 per channel, not clipped) of a CAM16 J/C/h triple.
std::array<double, 3> linearRgbOfJch(double j, double chroma, const HueTerms &terms)
{
    const ViewingConditions &vc = defaultConditions();
    // J = 0 is the lower end of the J search and would divide by zero here. An alpha of 0 makes t,
    // gamma, a and b zero as well, which leaves a grey.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    // Undoes alpha = t^0.9 * chromaScale from Cam16::fromArgb; the lines up to the matrix undo its
    // other steps, last one first.
    const double t = std::pow(alpha / terms.chromaScale, 1.0 / 0.9);
    const double eHue = terms.eHue;
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = terms.hSin, hCos = terms.hCos;
    // In the forward direction t depends on a and b twice, through their length and through u.
    // With the hue fixed both are multiples of one gamma, so the equation can be solved for it
    // directly.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    // Recovers the three compressed responses from p2, a and b. For a grey they are equal: p2 is
    // then 3.05 times the response, and 3.05 * 460 = 1403.
    const double rgbA[3] = {
        (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
        (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0,
    };
    double f[3];
    for (int i = 0; i < 3; ++i) {
        // Inverts A = 400 * af / (af + 27.13). A response beyond 400 has no inverse and makes the
        // quotient negative; max turns that into 0, since pow of a negative base would give NaN.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        // The sign is carried separately from the power. Colours outside sRGB can have negative
        // responses, and the searches need to see them unclipped.
        const double cc = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        f[i] = cc / vc.rgbD[i];
    }
    const double x = 1.86206786 * f[0] - 1.01125463 * f[1] + 0.14918677 * f[2];
    const double y = 0.38752654 * f[0] + 0.62144744 * f[1] - 0.00897398 * f[2];
    const double z = -0.01584150 * f[0] - 0.03412294 * f[1] + 1.04996444 * f[2];
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i)
        rgb[i] = kXyzToSrgb[i][0] * x + kXyzToSrgb[i][1] * y + kXyzToSrgb[i][2] * z;
    return rgb;
}

double yOfLinearRgb(const std::array<double, 3> &rgb)
{
    return kSrgbToXyz[1][0] * rgb[0] + kSrgbToXyz[1][1] * rgb[1] + kSrgbToXyz[1][2] * rgb[2];
}

// Clipping happens in delinearized, so channels that inGamut let through slightly below 0 or above
// 100 end up at 0 or 255.
std::uint32_t argbOfLinearRgb(const std::array<double, 3> &rgb)
{
    return Argb::of(ColorMath::delinearized(rgb[0]), ColorMath::delinearized(rgb[1]), ColorMath::delinearized(rgb[2]));
}

// Luminance rises with J at one hue and chroma wherever chroma / sqrt(J / 100)
// stays below this (it starts to wobble from about 96, near J = 0).
constexpr double kMonotoneColorfulness = 90.0;

// Luminance of the colour at J (the same arithmetic the search below compares).
double yOfJch(double j, double chroma, const HueTerms &hue) { return yOfLinearRgb(linearRgbOfJch(j, chroma, hue)); }

// J at which the colour of (chroma, hue) has luminance y; linear RGB there.
//
// The answer is the midpoint a 40-step bisection of J reaches. Luminance rises
// with J, so each step's choice only depends on which side of the crossing its
// midpoint lies: a few false-position steps first narrow the crossing down to
// [below, above], and the bisection then works out only the midpoints that
// fall inside that bracket. The bisection is replayed step for step, so the
// answer is the same midpoint to the last bit.
std::array<double, 3> linearRgbAtY(const HueTerms &hue, double chroma, double y)
{
    double low = 0.0, high = 100.0;
    // J rises with luminance; J may exceed 100 for very light saturated colours.
    double yHigh = yOfJch(high, chroma, hue);
    // The upper end grows 100, 150, 225, 337.5, 506.25 and then stops, even if the luminance is
    // still too low.
    while (yHigh < y && high < 400.0) {
        high *= 1.5;
        yHigh = yOfJch(high, chroma, hue);
    }
    // If the narrowing below is skipped, these stay at the two ends, no midpoint lies beyond them,
    // and the bisection works out all forty.
    double below = low, above = high;
    // Both conditions are needed for a sign change: y > 0 makes yBelow strictly negative and yHigh
    // >= y keeps yAbove at zero or more, so the division in the loop has a positive divisor.
    if (yHigh >= y && y > 0.0) {
        // Illinois false position on [below, above]: yBelow < y <= yAbove.
        double yBelow = 0.0 - y, yAbove = yHigh - y;
        int side = 0;
        // About thirty halvings of the full interval. The forty-step bisection then has roughly
        // ten midpoints left inside the bracket.
        const double width = high * 0x1p-30;
        for (int i = 0; i < 24 && above - below > width; ++i) {
            double guess = (below * yAbove - above * yBelow) / (yAbove - yBelow);
            // Rounding can put the guess on an end of the bracket, which would stop it from
            // shrinking. The negated test also catches NaN; both cases fall back to halving.
            if (!(guess > below && guess < above))
                guess = (below + above) / 2.0;
            const double g = yOfJch(guess, chroma, hue) - y;
            if (g < 0.0) {
                below = guess;
                yBelow = g;
                // The same end moved twice running, so the value stored for the other end is
                // halved to pull the next guess towards it. Otherwise one end could creep along
                // while the bracket stays wide. Only the stored value changes, not the bracket.
                if (side == -1)
                    yAbove /= 2.0;
                side = -1;
            } else {
                above = guess;
                yAbove = g;
                if (side == 1)
                    yBelow /= 2.0;
                side = 1;
            }
        }
    }
    // Below this J the colourfulness per unit of lightness is so large that
    // luminance wobbles instead of rising: midpoints there are always worked
    // out, and the bracket only stands for J above it.
    const double monotoneFrom = 100.0 * (chroma / kMonotoneColorfulness) * (chroma / kMonotoneColorfulness);
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2.0;
        // The first shortcut needs mid itself above monotoneFrom. In the second, mid is at least
        // above, so testing above is enough to put both in the rising part.
        bool under;
        if (mid > monotoneFrom && mid <= below)
            under = true;
        else if (mid >= above && above > monotoneFrom)
            under = false;
        else
            under = yOfJch(mid, chroma, hue) < y;
        if (under)
            low = mid;
        else
            high = mid;
    }
    return linearRgbOfJch((low + high) / 2.0, chroma, hue);
}

bool inGamut(const std::array<double, 3> &rgb)
{
    // Allowance for rounding in the solvers; without it a colour on the edge of sRGB could be
    // turned away. gamutExcess has to use the same value, so that its sign agrees with this test.
    constexpr double eps = 1e-4;
    return std::all_of(rgb.begin(), rgb.end(), [](double v) { return v >= -eps && v <= 100.0 + eps; });
}

// Luminance (tone 97.5) up to which the chroma limit is bracketed.
const double kBracketedChromaBelowY = ColorMath::yFromLstar(97.5);

// How far the colour lies outside sRGB: positive outside, zero or less inside.
double gamutExcess(const std::array<double, 3> &rgb)
{
    constexpr double eps = 1e-4;
    // The largest overshoot of the three channels decides. For {-2, 50, 60} the red channel gives
    // 2 - 0.0001 = 1.9999, while the others stay negative.
    double excess = -std::numeric_limits<double>::infinity();
    for (double v : rgb)
        excess = std::max({excess, -eps - v, v - 100.0 - eps});
    return excess;
}

// Linear RGB of the largest chroma up to `chroma` at this hue and luminance
// that sRGB can show; `outsideRgb` is the colour at `chroma`, which lies outside.
//
// The answer is where a 24-step bisection of the chroma ends. sRGB holds the
// chromas from 0 up to a limit, so as for J above, false position first
// brackets the limit and the bisection works out only the midpoints inside
// the bracket; the colour is that of the last midpoint inside sRGB. Next to
// white (tone 98.8 and up) the chromas sRGB holds are no longer one run from
// 0, so there every midpoint is worked out.
std::array<double, 3> mostChromaticAtY(const HueTerms &hue, double chroma, double y, const std::array<double, 3> &outsideRgb)
{
    // Chroma 0 is the grey {y, y, y}, whose colour is known without solving. That makes it the
    // first inside end, with `chroma` as the outside one.
    double inside = 0.0, outside = chroma;
    double excessInside = gamutExcess({y, y, y}), excessOutside = gamutExcess(outsideRgb);
    std::array<double, 3> insideRgb{y, y, y};
    if (y < kBracketedChromaBelowY && excessInside <= 0.0 && excessOutside > 0.0) {
        int side = 0;
        // About twenty halvings, against the 24 of the bisection, so few midpoints are left to
        // solve. Each one saved is a whole J search.
        const double width = chroma * 0x1p-20;
        for (int i = 0; i < 16 && outside - inside > width; ++i) {
            double guess = (inside * excessOutside - outside * excessInside) / (excessOutside - excessInside);
            if (!(guess > inside && guess < outside))
                guess = (inside + outside) / 2.0;
            const std::array<double, 3> candidate = linearRgbAtY(hue, guess, y);
            const double excess = gamutExcess(candidate);
            if (inGamut(candidate)) {
                inside = guess;
                // Keeps the stored value strictly negative, as the other branch keeps its own
                // strictly positive. The divisor in the guess then cannot become zero when a
                // colour sits exactly on the limit.
                excessInside = std::min(excess, -1e-12);
                insideRgb = candidate;
                if (side == -1)
                    excessOutside /= 2.0;
                side = -1;
            } else {
                outside = guess;
                excessOutside = std::max(excess, 1e-12);
                if (side == 1)
                    excessInside /= 2.0;
                side = 1;
            }
        }
    } else {
        outside = inside; // no bracket: every midpoint is worked out
    }
    double low = 0.0, high = chroma;
    // True while best holds the colour that belongs to low. Midpoints settled by the bracket alone
    // move low without a colour, so they clear it.
    bool found = false;
    std::array<double, 3> best{y, y, y};
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2.0;
        // The test outside > inside asks whether there is a bracket at all; the else branch above
        // made the two equal to switch both shortcuts off.
        if (outside > inside && mid <= inside) {
            low = mid;
            found = false; // its colour is worked out at the end
        } else if (outside > inside && mid >= outside) {
            high = mid;
        } else {
            const std::array<double, 3> candidate = linearRgbAtY(hue, mid, y);
            if (inGamut(candidate)) {
                low = mid;
                best = candidate;
                found = true;
            } else {
                high = mid;
            }
        }
    }
    // low still at 0 means that no midpoint fitted, and best remains the grey. Otherwise the
    // missing colour is taken from the bracket search if low is exactly its inside end, or solved
    // once here.
    if (low > 0.0 && !found)
        best = low == inside ? insideRgb : linearRgbAtY(hue, low, y);
    return best;
}

} // namespace

namespace ColorMath {

// The sRGB curve with its linear foot. Channel 10 (0.0392) is still on the line and gives about
// 0.30; channel 11 (0.0431) already uses the power.
double linearized(int channel)
{
    const double normalized = channel / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Inverse of linearized, rounded to the nearest channel value: 50 gives 0.7354 * 255 = 187.5,
// hence 188. Negative input takes the linear branch, so pow does not see it, and is clamped to 0.
int delinearized(double component)
{
    const double normalized = component / 100.0;
    double v;
    if (normalized <= 0.0031308)
        v = normalized * 12.92;
    else
        v = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

// L* 50 gives (66 / 116)^3 = 0.184, a luminance of about 18.4.
double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(std::uint32_t argb)
{
    const std::array<double, 3> rgb{linearized(Argb::red(argb)), linearized(Argb::green(argb)), linearized(Argb::blue(argb))};
    return lstarFromY(yOfLinearRgb(rgb));
}

// A grey, since the three channels are equal. Tones below 0 or above 100 come out as black or
// white through the clamp in delinearized.
std::uint32_t argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return Argb::of(c, c, c);
}

std::array<double, 3> labFromArgb(std::uint32_t argb)
{
    const double rgb[3] = {linearized(Argb::red(argb)), linearized(Argb::green(argb)), linearized(Argb::blue(argb))};
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = kSrgbToXyz[i][0] * rgb[0] + kSrgbToXyz[i][1] * rgb[1] + kSrgbToXyz[i][2] * rgb[2];
    // Dividing by the white makes the three values equal for a grey, up to rounding, so a and b
    // vanish and only L* remains.
    const double fx = labF(xyz[0] / kWhite[0]), fy = labF(xyz[1] / kWhite[1]), fz = labF(xyz[2] / kWhite[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// fmod keeps the sign of its argument, hence the correction: -30 stays -30 and becomes 330.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

} // namespace ColorMath

// The forward model: XYZ to cone responses, adaptation to the white, compression, then hue,
// lightness and chroma. linearRgbOfJch is its inverse, so constants changed here must change there
// too.
Cam16 Cam16::fromArgb(std::uint32_t argb)
{
    const ViewingConditions &vc = defaultConditions();
    using ColorMath::linearized;
    const double red = linearized(Argb::red(argb)), green = linearized(Argb::green(argb)), blue = linearized(Argb::blue(argb));
    const double x = 0.41233895 * red + 0.35762064 * green + 0.18051042 * blue;
    const double y = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    const double z = 0.01932141 * red + 0.11916382 * green + 0.95034478 * blue;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double d[3] = {vc.rgbD[0] * rC, vc.rgbD[1] * gC, vc.rgbD[2] * bC};
    double A[3];
    for (int i = 0; i < 3; ++i) {
        // The power is taken of the magnitude and the sign put back afterwards, because pow with a
        // negative base and exponent 0.42 is NaN.
        const double af = std::pow(vc.fl * std::abs(d[i]) / 100.0, 0.42);
        A[i] = signum(d[i]) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * A[0] + -12.0 * A[1] + A[2]) / 11.0;
    const double b = (A[0] + A[1] - 2.0 * A[2]) / 9.0;
    const double u = (20.0 * A[0] + 20.0 * A[1] + 21.0 * A[2]) / 20.0;
    const double p2 = (40.0 * A[0] + 20.0 * A[1] + A[2]) / 20.0;
    const double hue = ColorMath::sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double hueRadians = hue * kPi / 180.0;
    const double ac = p2 * vc.nbb;
    Cam16 cam;
    cam.hue = hue;
    cam.j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    cam.q = 4.0 / vc.c * std::sqrt(cam.j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    // The cosine repeats after 360 degrees, so HueTerms gets the same eHue from the plain hue.
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // Chroma is alpha scaled by lightness. linearRgbOfJch divides by the same root to get alpha
    // back.
    cam.chroma = alpha * std::sqrt(cam.j / 100.0);
    cam.m = cam.chroma * vc.fLRoot;
    cam.s = 50.0 * std::sqrt((alpha * vc.c) / (vc.aw + 4.0));
    // The starred values are coordinates for distance(). Lightness is bent but keeps its ends: J =
    // 100 stays 100, while J = 50 becomes 85 / 1.35 = 63.
    cam.jstar = (1.0 + 100.0 * 0.007) * cam.j / (1.0 + 0.007 * cam.j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * cam.m);
    cam.astar = mstar * std::cos(hueRadians);
    cam.bstar = mstar * std::sin(hueRadians);
    return cam;
}

// Fills in the remaining attributes without going through RGB, so the triple need not be a colour
// sRGB can show. The hue is stored as given, not wrapped to 0..360.
Cam16 Cam16::fromJch(double j, double c, double h)
{
    const ViewingConditions &vc = defaultConditions();
    Cam16 cam;
    cam.j = j;
    cam.chroma = c;
    cam.hue = h;
    cam.q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    cam.m = c * vc.fLRoot;
    const double alpha = j == 0 ? 0 : c / std::sqrt(j / 100.0);
    cam.s = 50.0 * std::sqrt((alpha * vc.c) / (vc.aw + 4.0));
    const double hueRadians = h * kPi / 180.0;
    cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * cam.m);
    cam.astar = mstar * std::cos(hueRadians);
    cam.bstar = mstar * std::sin(hueRadians);
    return cam;
}

// Straight-line distance in the starred coordinates, then compressed so that large differences
// count for less: 10 becomes 1.41 * 10^0.63 = 6.0.
double Cam16::distance(const Cam16 &other) const
{
    const double dJ = jstar - other.jstar, dA = astar - other.astar, dB = bstar - other.bstar;
    return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
}

Hct Hct::fromArgb(std::uint32_t argb)
{
    // Alpha plays no part in HCT. The stored colour is opaque whatever came in.
    argb |= 0xFF000000u;
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct h;
    h._hue = cam.hue;
    h._chroma = cam.chroma;
    h._tone = ColorMath::lstarFromArgb(argb);
    h._argb = argb;
    return h;
}

Hct Hct::from(double hue, double chroma, double tone)
{
    hue = ColorMath::sanitizeDegrees(hue);
    // These are greys, black or white, so the solvers are skipped. The requested hue is not kept:
    // fromArgb measures whatever hue the rounded grey has.
    if (chroma < 1e-4 || tone <= 1e-4 || tone >= 100.0 - 1e-4)
        return fromArgb(ColorMath::argbFromLstar(tone));
    const double y = ColorMath::yFromLstar(tone);
    const HueTerms terms(hue);
    // The full chroma is tried first. Only if that lies outside sRGB is the chroma reduced, at the
    // same hue and luminance, so the tone is what the request keeps.
    std::array<double, 3> rgb = linearRgbAtY(terms, chroma, y);
    if (!inGamut(rgb))
        rgb = mostChromaticAtY(terms, chroma, y, rgb);
    return fromArgb(argbOfLinearRgb(rgb));
}

// Only hue and chroma are taken over; the tone of the colour is dropped, so the palette need not
// contain exactly that colour.
TonalPalette TonalPalette::fromArgb(std::uint32_t argb)
{
    const Hct h = Hct::fromArgb(argb);
    return TonalPalette(h.hue(), h.chroma());
}

// Writes the cache although it is const, and takes no lock, so one palette must not be used from
// two threads at a time. Keys are compared as exact doubles: tones that differ in the last bit get
// separate entries.
std::uint32_t TonalPalette::tone(double tone) const
{
    const auto it = _cache.find(tone);
    if (it != _cache.end())
        return it->second;
    const std::uint32_t argb = Hct::from(_hue, _chroma, tone).toArgb();
    _cache.emplace(tone, argb);
    return argb;
}

namespace Contrast {

namespace {
// The 5 stands for ambient light and keeps the divisor positive. White on black gives 105 / 5 =
// 21, the highest ratio for luminances in 0..100.
double ratioOfYs(double y1, double y2)
{
    const double lighterY = std::max(y1, y2), darkerY = std::min(y1, y2);
    return (lighterY + 5.0) / (darkerY + 5.0);
}
} // namespace

double ratioOfTones(double toneA, double toneB)
{
    toneA = std::clamp(toneA, 0.0, 100.0);
    toneB = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(ColorMath::yFromLstar(toneA), ColorMath::yFromLstar(toneB));
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = ColorMath::yFromLstar(tone);
    // Solves the ratio formula for the lighter luminance. Tone 50 with ratio 3 gives 3 * 23.4 - 5
    // = 65.3, which is tone 84.6, and 85.0 is returned.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04)
        return -1.0;
    // The 0.4 goes a little past the exact answer to leave room for rounding to 8 bits. The range
    // check comes after it, so an exact answer above 99.6 also counts as impossible.
    const double value = ColorMath::lstarFromY(lightY) + 0.4;
    if (value < 0 || value > 100)
        return -1.0;
    return value;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = ColorMath::yFromLstar(tone);
    // The mirror image of lighter(). Tone 50 with ratio 4.5 gives 23.4 / 4.5 - 5 = 0.2, tone 1.8,
    // and 1.4 is returned; ratio 5 makes the luminance negative, which ends in -1.
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04)
        return -1.0;
    const double value = ColorMath::lstarFromY(darkY) - 0.4;
    if (value < 0 || value > 100)
        return -1.0;
    return value;
}

// Falls back to white when the ratio cannot be had, so the result is a usable tone but may miss
// the ratio. darkerUnsafe does the same with black.
double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace Contrast

namespace DislikeAnalyzer {

bool isDisliked(const Hct &hct)
{
    // The limits apply to rounded values: hue 89.5 counts as 90 and is in, while chroma 16.4
    // counts as 16 and is out.
    const long hue = std::lround(hct.hue());
    const bool huePasses = hue >= 90 && hue <= 111;
    const bool chromaPasses = std::lround(hct.chroma()) > 16;
    const bool tonePasses = std::lround(hct.tone()) < 65;
    return huePasses && chromaPasses && tonePasses;
}

Hct fixIfDisliked(const Hct &hct)
{
    // Hue and chroma are asked for again at tone 70, which is above the tone limit of isDisliked.
    if (isDisliked(hct))
        return Hct::from(hct.hue(), hct.chroma(), 70.0);
    return hct;
}

} // namespace DislikeAnalyzer

namespace {

double rawTemperature(const Hct &color)
{
    const std::array<double, 3> lab = ColorMath::labFromArgb(color.toArgb());
    const double hue = ColorMath::sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / kPi);
    const double chroma = std::hypot(lab[1], lab[2]);
    // Warmest at Lab hue 50 and coldest opposite, at 230, with chroma widening the swing. A grey
    // has chroma 0 and lands at -0.5.
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(ColorMath::sanitizeDegrees(hue - 50.0) * kPi / 180.0);
}

int sanitizeDegreesInt(int degrees)
{
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

// Walks once round the hue circle and splits the total change in temperature into `divisions`
// equal steps, so neighbours differ by a similar amount of warmth rather than of hue. The result
// holds `count` colours with the input itself in the middle. divisions must be positive.
std::vector<Hct> analogousColors(const Hct &input, int count, int divisions)
{
    // The colour at every whole hue: 361 independent solves, most of a
    // scheme's build, split over worker threads.
    std::vector<Hct> byHue(361);
    std::vector<double> temps(361);
    // Captures the vectors by reference. They have their full size beforehand and the parts write
    // separate index ranges, so no lock is needed.
    auto solve = [&byHue, &temps, chroma = input.chroma(), tone = input.tone()](int from, int to) {
        for (int hue = from; hue < to; ++hue) {
            byHue[hue] = Hct::from(hue, chroma, tone);
            temps[hue] = rawTemperature(byHue[hue]);
        }
    };
    // The ranges are 0..89, 90..179, 180..269 and 270..360. The calling thread solves the first
    // one itself.
    constexpr int kParts = 4;
    std::vector<QFuture<void>> parts;
    for (int part = 1; part < kParts; ++part)
        parts.push_back(startOnWorker([&solve, part] { solve(361 * part / kParts, 361 * (part + 1) / kParts); }));
    solve(0, 361 / kParts);
    // Needed before temps is read, and also because the workers hold references to locals of this
    // function.
    for (QFuture<void> &running : parts)
        running.waitForFinished();
    double coldest = rawTemperature(input), warmest = coldest;
    for (double t : temps) {
        coldest = std::min(coldest, t);
        warmest = std::max(warmest, t);
    }
    const double range = warmest - coldest;
    // If all temperatures are equal there is nothing to scale by; 0.5 avoids dividing zero by
    // zero.
    auto relative = [&](int hueIndex) { return range == 0.0 ? 0.5 : (temps[hueIndex] - coldest) / range; };

    // A hue such as 359.7 rounds to 360, which is a valid index because byHue has 361 entries.
    const int startHue = static_cast<int>(std::lround(input.hue())) % 361;
    std::vector<Hct> all{byHue[startHue]};
    double lastTemp = relative(startHue);
    double absoluteTotal = 0.0;
    // Rises and falls both add to the total, so it measures the path travelled and not the net
    // change.
    for (int i = 0; i < 360; ++i) {
        const int hue = sanitizeDegreesInt(startHue + i);
        const double temp = relative(hue);
        absoluteTotal += std::abs(temp - lastTemp);
        lastTemp = temp;
    }
    int hueAddend = 1;
    const double tempStep = absoluteTotal / divisions;
    double totalDelta = 0.0;
    lastTemp = relative(startHue);
    while (std::ssize(all) < divisions) {
        const int hue = sanitizeDegreesInt(startHue + hueAddend);
        const double temp = relative(hue);
        totalDelta += std::abs(temp - lastTemp);
        double desired = std::ssize(all) * tempStep;
        bool satisfied = totalDelta >= desired;
        int indexAddend = 1;
        // A steep stretch can cover several steps at one hue, which is then added more than once.
        // indexAddend raises the bar for repeats: after the first push of a second entry, three
        // steps must be covered.
        while (satisfied && std::ssize(all) < divisions) {
            all.push_back(byHue[hue]);
            desired = (std::ssize(all) + indexAddend) * tempStep;
            satisfied = totalDelta >= desired;
            ++indexAddend;
        }
        lastTemp = temp;
        ++hueAddend;
        // After a full circle, rounding may leave the last steps unreached. Filling up with the
        // current hue guarantees `divisions` entries and ends the loop.
        if (hueAddend > 360) {
            while (std::ssize(all) < divisions)
                all.push_back(byHue[hue]);
            break;
        }
    }
    std::vector<Hct> answers{input};
    // An even count puts the extra colour on the clockwise side: 6 gives 2 before the input and 3
    // after it.
    const int ccw = static_cast<int>(std::floor((count - 1) / 2.0));
    for (int i = 1; i <= ccw; ++i) {
        int index = -i;
        // Counts back from the end of the circle: with 6 divisions, -1 becomes 5. A count larger
        // than the circle wraps round and repeats colours.
        while (index < 0)
            index += std::ssize(all);
        index %= std::ssize(all);
        answers.insert(answers.begin(), all[index]);
    }
    const int cw = count - ccw - 1;
    for (int i = 1; i <= cw; ++i)
        answers.push_back(all[i % std::ssize(all)]);
    return answers;
}
