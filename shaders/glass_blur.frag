#version 440
// One direction of the atlas blur: a Gaussian of `sigma` source pixels
// along `stride` (one source pixel), read from `area` of the source
// (texture coordinates x, y, width, height) and clamped to it, `inset` (half
// a source texel) inside its edges. A sigma of 0 copies. Pairs of
// neighbouring weights are read with one filtered tap each.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 area;
    vec2 stride;
    vec2 inset;
    float sigma;
};

layout(binding = 1) uniform sampler2D source;

vec4 tap(vec2 at, vec2 lo, vec2 hi) { return texture(source, clamp(at, lo, hi)); }

void main()
{
    vec2 lo = area.xy + inset, hi = area.xy + area.zw - inset;
    vec2 at = area.xy + qt_TexCoord0 * area.zw;
    vec4 sum = tap(at, lo, hi);
    float total = 1.0;
    int radius = sigma > 0.0 ? int(min(ceil(sigma * 3.0), 192.0)) : 0;
    float k = -0.5 / max(sigma * sigma, 1e-6);
    for (int i = 1; i <= radius; i += 2) {
        float a = float(i), b = float(i + 1);
        float wa = exp(k * a * a);
        float wb = i + 1 <= radius ? exp(k * b * b) : 0.0;
        float w = wa + wb;
        vec2 offset = stride * (a + wb / w);
        sum += (tap(at + offset, lo, hi) + tap(at - offset, lo, hi)) * w;
        total += 2.0 * w;
    }
    fragColor = sum / total * qt_Opacity;
}
