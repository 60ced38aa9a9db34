#version 440
// The glass program: refracts, blurs, re-colours and tints the captured
// backdrop inside the pane's rounded shape, lights its edge and rim and
// adds the press glow.
//
// n[] holds 209 numbers (index i at n[i / 4][i % 4]):
//   0-1 atlas size, 2-3 minus the pane's origin, 6-13 slot A sampling
//   (offset, scale, clamp rectangle), 14 one device pixel in pane units,
//   15 blur already in the capture, 16-23 slot B, 24 weight of slot B,
//   25-26 pane size, 27 thickness, 28 blur, 29-32 radii (tl, tr, br, bl),
//   33-80 corner curves, 81 refraction, 82 saturation, 83 brightness,
//   84-87 tint, 88 edge light, 89 edge width, 90 edge shade, 91-93 glow
//   origin and strength, 94 tone shift, 95-96 glow radius and softness,
//   97 outline, 98 reach, 99 spread, 100-102 sheen, spread, falloff,
//   103 outline end, 105-168 profile, 169-208 rim (8 turn angles, 8 turn
//   lights, 12 band edges, 12 band lights).
// Both slots lie in one atlas that is already blurred: each is read with
// one filtered tap, kept inside its capture.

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
    float dist = shapeDistance(p, size, normal);
    float pixel = max(num(14), 0.0001);
    float coverage = clamp(0.5 - dist / pixel, 0.0, 1.0);
    if (coverage <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    float depth = max(-dist, 0.0);

    // Refraction: near the edge the backdrop is pulled from further in.
    float thickness = max(num(27), 0.0001);
    float bend = 1.0 - clamp(depth / thickness, 0.0, 1.0);
    vec2 sampleAt = p - normal * num(81) * 0.18 * bend * bend;

    vec4 backdrop = sampleSlot(6, sampleAt);
    float weightB = num(24);
    // (Optional sections are loops: a software rasteriser runs both sides
    // of a branch, but leaves a loop as soon as no pixel needs it.)
    int secondSamples = weightB > 0.0 ? 1 : 0;
    for (int i = 0; i < secondSamples; ++i)
        backdrop = mix(backdrop, sampleSlot(16, sampleAt), weightB);
    // The capture is premultiplied; behind glass over the host it is
    // opaque, inside an offscreen container it may not be, and the glass
    // covers no more than it and its tint do.
    vec3 color = backdrop.a > 0.0 ? backdrop.rgb / backdrop.a : vec3(0.0);

    // Saturation scaled by brightness (Rec. 709 luma).
    float luma = dot(color, vec3(0.2126, 0.7152, 0.0722));
    color = mix(vec3(luma), color, num(82)) * num(83);
    // Tone shift: lighter for light glass, darker for dark glass.
    float tone = num(94);
    color = tone >= 0.0 ? mix(color, vec3(1.0), tone * 0.25) : color * (1.0 + tone * 0.35);
    // Tint.
    vec4 tint = vec4(num(84), num(85), num(86), num(87));
    float cover = tint.a + backdrop.a * (1.0 - tint.a);
    color = cover > 0.0 ? (tint.rgb * tint.a + color * backdrop.a * (1.0 - tint.a)) / cover : vec3(0.0);

    // Sheen: a soft light over the upper part.
    float sheen = num(100) * pow(clamp(1.0 - p.y / max(size.y * max(num(101), 0.0001), 0.0001), 0.0, 1.0),
                                 1.0 / max(num(102), 0.05));
    color += vec3(sheen * 0.5);

    // Edge light: brighter toward the top-left and bottom-right.
    float edgeWidth = max(num(89), 0.0001);
    float edge = 1.0 - clamp(depth / edgeWidth, 0.0, 1.0);
    float diagonal = abs(dot(normal, normalize(vec2(-1.0, -1.0))));
    color += vec3(num(88) * edge * (0.35 + 0.65 * diagonal));
    color *= 1.0 - num(90) * edge;

    // Outline: a dark hairline, from outline at the top to outline end at the bottom.
    float hair = 1.0 - clamp(depth / 0.67, 0.0, 1.0);
    float outline = mix(num(97), num(103), clamp(p.y / size.y, 0.0, 1.0));
    color *= 1.0 - outline * 0.3 * hair;

    // Rim shine: bands of light along the inside of the edge, strongest at
    // the top and bottom centre.
    float profile = 0.0;
    float angle = atan(abs(p.x - size.x * 0.5), abs(p.y - size.y * 0.5));
    int turns = num(177) > 0.0 ? 7 : 0;
    for (int i = 0; i < turns; ++i) {
        float a0 = num(169 + i), a1 = num(170 + i);
        if (angle >= a0 && angle <= a1) {
            float t = a1 > a0 ? (angle - a0) / (a1 - a0) : 0.0;
            profile = mix(num(177 + i), num(178 + i), t);
        }
    }
    float band = 0.0;
    int bands = turns > 0 ? 12 : 0;
    for (int i = 0; i < bands; ++i) {
        if (depth < num(185 + i)) {
            band = num(197 + i);
            break;
        }
    }
    color += vec3(min(profile * band, 1.0));

    // Press glow.
    int glows = num(93) > 0.0 ? 1 : 0;
    for (int i = 0; i < glows; ++i) {
        vec2 glowAt = vec2(num(91), num(92));
        float glowRadius = max(num(95), 0.0001);
        float g = exp(-pow(length(p - glowAt) / glowRadius, 2.0) * (2.0 - num(96)));
        color += vec3(num(93) * g);
    }

    float alpha = coverage * clamp(cover, 0.0, 1.0) * qt_Opacity;
    fragColor = vec4(clamp(color, 0.0, 1.0) * alpha, alpha);
}
