// The colour selection mask. Each texel reads the identification map at its share of
// the tile and rounds it to 8 bits per channel:
// - one of the COLORS_COUNT selected colours: 1;
// - a border texel: with BORDER_TEXELS, the mask the border pass wrote for the texel
//   from the palette's border texels; without (no border texels drawn at this size),
//   a blend between two colours of the 7 x 7 neighbourhood, its steps uSearchRadius
//   map texels apart (see colorMaskBlend): its share k of colour A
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
#ifdef BORDER_TEXELS
// The border pass's mask at each output texel (histogramcolormask.comp,
// MASK_GRADIENT_TEXELS), negative where it left the texel to this pass.
USE_TEXTURE2D_NOSAMPLER(tBorderMask);
#endif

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

#include "colormaskborder.h"

// The mask of a border texel (see colorMaskBlend) by the thresholds of the entries
// selecting its two colours.
float colorMaskBorder(int2 t, int3 c)
{
    int3 a, b;
    float share;
    if (!colorMaskBlend(t, c, uSearchRadius, a, b, share))
        return 0.0;
    int ia = colorMaskRegion(a), ib = colorMaskRegion(b);
    float m = 0.0;
    if (ia >= 0)
        m += colorMaskThresholdShare(uPalette[ia].y, share);
    if (ib >= 0)
        m += colorMaskThresholdShare(uPalette[ib].y, 1.0 - share);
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
#ifdef BORDER_TEXELS
        float border = tBorderMask.Load(int3(p, 0)).r;
        if (m == 0.0 && border >= 0.0)
            m = saturate(border);
#else
        if (m == 0.0 && uPaletteCount > 0)
            m = colorMaskBorder(t, c);
#endif
    }
#ifdef COLOR_MASK_TWO_COMPONENTS
    vec4 content = vec4(m, 1.0, 0.0, 1.0);
#else
    vec4 content = vec4(m, m, m, 1.0);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
