#version 440
// One box shadow of a rounded superellipse, in the item's coordinates:
// `shape` (left, top, right, bottom) filled with `color` (premultiplied)
// under a Gaussian blur of `corner.z` (sigma) in the blur style `corner.w`
// (0 normal, 1 solid, 2 outer, 3 inner); without a blur the shape itself.
// Each corner is the curve |x / E|^n + |y / E|^n = 1 about a centre E in
// from both edges (E = corner.x, n = corner.y). With an `outline` (its
// right beyond its left) the shadow shows only outside that shape of the
// same corners.
//
// The blur is worked out along the rows: the shape covers one span of each
// row, and a span blurred across is a difference of two normal
// distributions; down the rows the straight middle band is exact too, and
// the corner bands are summed over eight slices each.

layout(location = 0) in vec2 local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 shape;
    vec4 outline;
    vec4 corner;
    vec4 color;
};

// The standard normal distribution function (error below 2e-7).
float phi(float x)
{
    float z = abs(x) * 0.70710678;
    float t = 1.0 / (1.0 + 0.3275911 * z);
    float y = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    float e = 1.0 - y * exp(-z * z);
    return 0.5 + 0.5 * (x < 0.0 ? -e : e);
}

// (x^n + y^n)^(1/n) for x, y >= 0.
float superNorm(vec2 q, float n)
{
    float m = max(q.x, q.y);
    if (m <= 0.0)
        return 0.0;
    vec2 r = q / m;
    return m * pow(pow(r.x, n) + pow(r.y, n), 1.0 / n);
}

// How far `p` lies outside the shape over `box` (negative inside): in a
// corner the curve's own measure, divided by how fast it grows there.
float outside(vec2 p, vec4 box)
{
    float e = corner.x;
    vec2 centre = (box.xy + box.zw) * 0.5;
    vec2 q = abs(p - centre) - ((box.zw - box.xy) * 0.5 - vec2(e));
    if (q.x > 0.0 && q.y > 0.0) {
        float n = corner.y;
        float norm = superNorm(q, n);
        vec2 slope = pow(q / max(norm, 1e-6), vec2(n - 1.0));
        return (norm - e) / max(length(slope), 1e-3);
    }
    return max(q.x, q.y) - e;
}

// The sharp shape's coverage of the pixel at `p` (`pixel` wide).
float covered(vec2 p, vec4 box, float pixel)
{
    return clamp(0.5 - outside(p, box) / pixel, 0.0, 1.0);
}

// Half the width of the shape's span on row `y` (from the middle).
float halfSpan(float y)
{
    float e = corner.x;
    vec2 size = (shape.zw - shape.xy) * 0.5;
    float down = abs(y - (shape.y + shape.w) * 0.5) - (size.y - e);
    if (down <= 0.0 || e <= 0.0)
        return size.x;
    float across = e * pow(max(1.0 - pow(min(down / e, 1.0), corner.y), 0.0), 1.0 / corner.y);
    return size.x - e + across;
}

// The share of a span of half width `w` round `mid` blurred across at `x`.
float spanAt(float x, float mid, float w, float sigma)
{
    return phi((mid + w - x) / sigma) - phi((mid - w - x) / sigma);
}

// A corner band from `lo` to `hi` blurred at `p`, in eight slices.
float cornerBand(vec2 p, float lo, float hi, float sigma)
{
    lo = max(lo, p.y - 4.0 * sigma);
    hi = min(hi, p.y + 4.0 * sigma);
    if (hi <= lo)
        return 0.0;
    float mid = (shape.x + shape.z) * 0.5;
    float step = (hi - lo) / 8.0;
    float sum = 0.0;
    float below = phi((lo - p.y) / sigma);
    for (int i = 0; i < 8; ++i) {
        float top = lo + step * float(i + 1);
        float above = phi((top - p.y) / sigma);
        sum += (above - below) * spanAt(p.x, mid, halfSpan(top - step * 0.5), sigma);
        below = above;
    }
    return sum;
}

float blurred(vec2 p, float sigma)
{
    float e = min(corner.x, (shape.w - shape.y) * 0.5);
    float top = shape.y + e, bottom = shape.w - e;
    float mid = (shape.x + shape.z) * 0.5;
    float straight = spanAt(p.x, mid, (shape.z - shape.x) * 0.5, sigma)
                     * (phi((bottom - p.y) / sigma) - phi((top - p.y) / sigma));
    return straight + cornerBand(p, shape.y, top, sigma) + cornerBand(p, bottom, shape.w, sigma);
}

void main()
{
    float pixel = max(max(fwidth(local.x), fwidth(local.y)), 1e-4);
    float sharp = covered(local, shape, pixel);
    float sigma = corner.z;
    float a = sharp;
    if (sigma > 0.0) {
        float soft = clamp(blurred(local, sigma), 0.0, 1.0);
        int style = int(corner.w + 0.5);
        if (style == 1)
            a = sharp + soft * (1.0 - sharp);
        else if (style == 2)
            a = soft * (1.0 - sharp);
        else if (style == 3)
            a = soft * sharp;
        else
            a = soft;
    }
    if (outline.z > outline.x)
        a *= 1.0 - covered(local, outline, pixel);
    fragColor = color * (a * qt_Opacity);
}
