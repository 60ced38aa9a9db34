#version 440
// One direction of the atlas blur: a Gaussian of `sigma` source pixels
// along `stride` (one source pixel), centred on the point of `area` of the
// source (texture coordinates x, y, width, height) that the fragment stands
// for, and clamped to that area, `inset` (half a source texel) inside its
// edges. A sigma of 0 copies. A negative sigma -d takes the source down by
// d along x and y (`stride` one texel each way): the 2d x 2d texels around
// the point weighed by a tent d texels wide each way, so that what lies
// between two points is shared by both by its distance to each and keeps
// its place. The glass takes its captures down to atlas pixels that way.
// The point may lie anywhere between texel
// centres: the weights are those of the texel centres' distances to it,
// and each pair of neighbouring texels is read with one filtered tap
// placed between their centres, so that no texel is skipped.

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
    if (sigma == 0.0 || sigma == -1.0) {
        fragColor = tap(at, lo, hi) * qt_Opacity;
        return;
    }
    if (sigma < 0.0) {
        // The point lies on a texel's centre for an odd d, between two for
        // an even one: the texel centres closer to it than d.
        int d = int(min(-sigma, 8.0));
        float phase = (d % 2 == 0) ? 0.5 : 0.0;
        vec4 sum = vec4(0.0);
        float total = 0.0;
        for (int y = -d; y < d; ++y) {
            float oy = float(y) + phase;
            float wy = max(1.0 - abs(oy) / float(d), 0.0);
            for (int x = -d; x < d; ++x) {
                float ox = float(x) + phase;
                float w = wy * max(1.0 - abs(ox) / float(d), 0.0);
                sum += tap(at + stride * vec2(ox, oy), lo, hi) * w;
                total += w;
            }
        }
        fragColor = sum / total * qt_Opacity;
        return;
    }
    // Along the stride in texels, texel centres at whole numbers.
    vec2 axis = stride / dot(stride, stride);
    float along = dot(at, axis);
    vec2 across = at - stride * along;
    float t = along - 0.5;
    float c = floor(t);
    int radius = int(min(ceil(sigma * 3.0), 192.0));
    float k = -0.5 / (sigma * sigma);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -radius; i <= radius; i += 2) {
        float a = c + float(i) - t, b = a + 1.0;
        float wa = exp(k * a * a), wb = exp(k * b * b);
        float w = wa + wb;
        sum += tap(across + stride * (t + a + wb / w + 0.5), lo, hi) * w;
        total += w;
    }
    fragColor = sum / total * qt_Opacity;
}
