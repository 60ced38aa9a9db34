#version 440
// The glass without its program: the captured backdrop inside the pane's
// rounded shape, slot B mixed over slot A by its weight and re-coloured by
// the style's saturation scaled by its brightness (Rec. 709 luma); the
// frost is drawn over it separately. It reads the glass program's numbers
// (see liquid_glass.frag): 0-1 atlas size, 2-3 minus the pane's origin,
// 6-13 slot A, 14 one device pixel, 16-23 slot B, 24 its weight, 25-26 pane
// size, 29-32 radii, 82 saturation, 83 brightness.

layout(location = 0) in vec2 itemPosition;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 n[53];
};

layout(binding = 1) uniform sampler2D atlas;

float num(int i) { return n[i >> 2][i & 3]; }

// Signed distance to the pane's shape (negative inside), pane coordinates,
// and the outward normal there. The shape is the kit's rounded
// superellipse, the one the frost, the rim and the shadows follow: each
// corner a superellipse of exponent 3.6 reaching 1.28 x its radius along
// the edges, turning into a circle where that would pass the middle of the
// shorter side. Inside a corner the distance is measured in the corner's
// own norm, close enough to the true one for the edge's coverage.
float shapeDistance(vec2 p, vec2 size, out vec2 normal)
{
    vec2 halfSize = size * 0.5;
    vec2 q = p - halfSize;
    float shorter = min(halfSize.x, halfSize.y);
    float r = q.x < 0.0 ? (q.y < 0.0 ? num(29) : num(32)) : (q.y < 0.0 ? num(30) : num(31));
    r = clamp(r, 0.0, shorter);
    float extent = r * 1.28;
    float exponent = 3.6;
    if (extent >= shorter) {
        float k = clamp((extent - shorter) / (r * 0.28 + 1e-9), 0.0, 1.0);
        extent = shorter;
        exponent = 3.6 - 1.6 * k;
    }
    vec2 d = abs(q) - (halfSize - vec2(extent));
    normal = d.x > d.y ? vec2(sign(q.x), 0.0) : vec2(0.0, sign(q.y));
    if (extent > 0.0 && d.x > 0.0 && d.y > 0.0) {
        vec2 u = d / extent;
        float norm = pow(pow(u.x, exponent) + pow(u.y, exponent), 1.0 / exponent);
        normal = normalize(vec2(pow(u.x, exponent - 1.0), pow(u.y, exponent - 1.0))) * sign(q);
        return (norm - 1.0) * extent;
    }
    if (d.x > 0.0 && d.y > 0.0)
        return length(d);
    return max(d.x, d.y) - extent;
}

vec4 sampleSlot(int base, vec2 p)
{
    vec2 size = vec2(num(0), num(1));
    vec2 offset = vec2(num(base), num(base + 1));
    vec2 scale = vec2(num(base + 2), num(base + 3));
    vec4 clampRect = vec4(num(base + 4), num(base + 5), num(base + 6), num(base + 7));
    vec2 px = clamp((p - offset) / scale, clampRect.xy, clampRect.zw);
    return texture(atlas, px / size);
}

void main()
{
    vec2 size = vec2(num(25), num(26));
    vec2 p = itemPosition + vec2(num(2), num(3));
    vec2 normal;
    float coverage = clamp(0.5 - shapeDistance(p, size, normal) / max(num(14), 0.0001), 0.0, 1.0);
    vec4 color = sampleSlot(6, p);
    float weightB = num(24);
    int secondSamples = weightB > 0.0 ? 1 : 0;
    for (int i = 0; i < secondSamples; ++i)
        color = mix(color, sampleSlot(16, p), weightB);
    float luma = dot(color.rgb, vec3(0.2126, 0.7152, 0.0722));
    color.rgb = clamp(mix(vec3(luma), color.rgb, num(82)) * num(83), vec3(0.0), vec3(color.a));
    fragColor = color * coverage * qt_Opacity;
}
