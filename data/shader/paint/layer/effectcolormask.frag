// The colour selection mask. Each texel reads the identification map at its share of
// the tile and rounds it to 8 bits per channel:
// - one of the COLORS_COUNT selected colours: 1;
// - a blend between two colours of the 7 x 7 neighbourhood, its steps uSearchRadius
//   map texels apart (a border texel, see colorMaskBorder): its share k of colour A
//   (its projection onto the line from B to A) selects it by the thresholds of the
//   entries selecting A and B (uPalette: the tile's region colours, packed
//   r | g << 8 | b << 16 in x and sorted by it, the threshold of the entry that
//   selects the colour in y, -1 for none): an entry of threshold t takes the texel when
//   its region's share is at least 1 - t, over a ramp 1/8 wide, the two shares adding
//   up. Blends of colours outside the palette are not selected;
// - anything else: 0.
// Colour channels take (m, m, m, 1), two-component channels (COLOR_MASK_TWO_COMPONENTS)
// (m, 1); the result is blended over the backing.
#include "layerblend.h"

#ifndef COLORS_COUNT
#define COLORS_COUNT 1
#endif
#define COLOR_MASK_PALETTE 256

USE_TEXTURE2D_NOSAMPLER(tInputMap);
vec4 uInputMapTexelSize;
vec2 uOutputSize;
int3 uSelectedColors[COLORS_COUNT];
int uNoColors;
vec4 uPalette[COLOR_MASK_PALETTE];
int uPaletteCount;
int uSearchRadius;

int3 colorMaskAt(int2 t)
{
    int2 top = int2(uInputMapTexelSize.zw) - int2(1, 1);
    vec4 texel = tInputMap.Load(int3(clamp(t, int2(0, 0), top), 0));
    return int3(saturate(texel.rgb) * 255.0 + 0.5);
}

// The palette index of the colour, -1 when it is no region colour.
int colorMaskRegion(int3 c)
{
    int packed = c.x | (c.y << 8) | (c.z << 16);
    int lo = 0, hi = uPaletteCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int value = int(uPalette[mid].x);
        if (value == packed)
            return mid;
        if (value < packed)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

vec3 colorMaskRgb(int index)
{
    int packed = int(uPalette[index].x);
    return vec3(float(packed & 255), float((packed >> 8) & 255), float((packed >> 16) & 255)) / 255.0;
}

// The share of a region's colour selected by its entry's threshold (none: 0).
float colorMaskShare(int index, float share)
{
    float threshold = uPalette[index].y;
    if (threshold < 0.0)
        return 0.0;
    return saturate((share - (1.0 - threshold)) * 8.0 + 0.5);
}

// A texel is a blend when the colours around it reach further than it does on both
// sides: A is the neighbourhood's colour farthest from the texel's, B the one farthest
// from A, and the texel lies on the line from B to A (within 4 steps a channel), short
// of both ends.
float colorMaskBorder(int2 t, int3 c)
{
    // Inside a flat region the nearest ring already matches: most texels stop here.
    bool flat = true;
    for (int ry = -1; ry <= 1; ++ry)
        for (int rx = -1; rx <= 1; ++rx)
            flat = flat && all(colorMaskAt(t + int2(rx, ry) * uSearchRadius) == c);
    if (flat)
        return 0.0;
    // The 48 neighbours of the 7 x 7 block, row by row (the order does not matter: the
    // farthest colours are taken).
    int3 colors[48];
    bool same = true;
    int n = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            colors[n] = colorMaskAt(t + int2(dx, dy) * uSearchRadius);
            same = same && all(colors[n] == c);
            ++n;
        }
    if (same)
        return 0.0;
    int3 a = c;
    int far = -1;
    for (int j = 0; j < 48; ++j) {
        int3 d = colors[j] - c;
        int dd = dot(d, d);
        if (dd > far) {
            far = dd;
            a = colors[j];
        }
    }
    int3 b = c;
    far = -1;
    for (int k = 0; k < 48; ++k) {
        int3 d = colors[k] - a;
        int dd = dot(d, d);
        if (dd > far) {
            far = dd;
            b = colors[k];
        }
    }
    vec3 colorA = vec3(a), colorB = vec3(b), texel = vec3(c);
    vec3 d = colorA - colorB;
    float span = dot(d, d);
    if (span < 1.0)
        return 0.0;
    float share = dot(texel - colorB, d) / span;
    vec3 off = abs(colorB + share * d - texel);
    if (share <= 0.0 || share >= 1.0 || max(off.x, max(off.y, off.z)) > 4.0)
        return 0.0;
    int ia = colorMaskRegion(a), ib = colorMaskRegion(b);
    float m = 0.0;
    if (ia >= 0)
        m += colorMaskShare(ia, share);
    if (ib >= 0)
        m += colorMaskShare(ib, 1.0 - share);
    return saturate(m);
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec2 scale = uInputMapTexelSize.zw / max(uOutputSize, vec2(1.0, 1.0));
    int2 t = int2((vec2(p) + 0.5) * scale);
    int3 c = colorMaskAt(t);
    float m = 0.0;
    if (uNoColors == 0) {
        for (int i = 0; i < COLORS_COUNT; ++i)
            if (all(c == uSelectedColors[i]))
                m = 1.0;
        if (m == 0.0 && uPaletteCount > 0)
            m = colorMaskBorder(t, c);
    }
#ifdef COLOR_MASK_TWO_COMPONENTS
    vec4 content = vec4(m, 1.0, 0.0, 1.0);
#else
    vec4 content = vec4(m, m, m, 1.0);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
