#ifndef LAYERBLEND_H
#define LAYERBLEND_H
// Blending a layer's content c over what lies below (the backing b), shared by every
// layer shader. Straight alpha on stored values: perceptual channels blend their
// encoded values. w = opacity x mask x carve factor, k = w x c.a.
//
// Defines: LAYER_BLEND (the mode, 0-16; Pass-Thru, 14, never reaches a shader),
// LAYER_BACKING (the backing is the texture tLayerBacking, else uLayerBackingColor),
// LAYER_MASK (the mask is the first component of tLayerMask, else uLayerMaskValue;
// with SPARSE_LAYER_MASK read through its chunk table, below),
// CARVE (a carve group's child: its band of the group's mask weighs it, below),
// LAYER_VALUE_ALPHA (the output stores two components, value and alpha, below).

#ifndef LAYER_BLEND
#define LAYER_BLEND 4
#endif

#define LAYER_BLEND_STANDARD 0
#define LAYER_BLEND_NORMAL 1
#define LAYER_BLEND_ADD 2
#define LAYER_BLEND_NORMAL_DETAIL 3
#define LAYER_BLEND_REPLACE 4
#define LAYER_BLEND_MULTIPLY 5
#define LAYER_BLEND_OVERLAY 6
#define LAYER_BLEND_SCREEN 7
#define LAYER_BLEND_LIGHTEN 8
#define LAYER_BLEND_DARKEN 9
#define LAYER_BLEND_COLOR_DODGE 10
#define LAYER_BLEND_COLOR_BURN 11
#define LAYER_BLEND_LINEAR_BURN 12
#define LAYER_BLEND_FADE_REPLACE 13
#define LAYER_BLEND_DIRECTION 15
#define LAYER_BLEND_DIRECTION_DETAIL 16

float uLayerOpacity;
float uLayerMaskValue;
vec4 uLayerBackingColor;
#ifdef LAYER_BACKING
USE_TEXTURE2D_NOSAMPLER(tLayerBacking);
#endif
#ifdef RASTER_IN_PLACE
// Rasterising in place: the target is the output's load/store image, which holds the
// backing; the colour target is a stand-in that only gives the draw its size (and a
// depth buffer for mesh composites, tested before the shader runs). Register u1: load/
// store registers start after the one colour target (u1 is the output's first load/
// store attachment).
USE_LOADSTORE_TEXTURE2D(float, uLayerTarget, 1);
#endif
#if defined(LAYER_MASK) && defined(SPARSE_LAYER_MASK)
// The mask kept as chunks: tLayerMask holds one chunk a layer, tLayerSparseMask one 16-bit
// layer index a chunk (65535 where no chunk is kept: the mask is 0 there), its rows last
// chunk row first; chunk rows count from the mask's first row.
USE_TEXTURE2DARRAY_NOSAMPLER(tLayerMask);
USE_TEXTURE2D_NOSAMPLER(tLayerSparseMask);

float layerSparseMaskAt(int2 p)
{
    uint w, h, layers;
    tLayerMask.GetDimensions(w, h, layers);
    uint columns, rows;
    tLayerSparseMask.GetDimensions(columns, rows);
    int2 chunkSize = max(int2((int)w, (int)h), int2(1, 1));
    int2 size = chunkSize * int2((int)columns, (int)rows);
    int2 q = clamp(p, int2(0, 0), size - int2(1, 1));
    int2 chunk = q / chunkSize;
    uint layer = (uint)(tLayerSparseMask.Load(int3(chunk.x, (int)rows - 1 - chunk.y, 0)).x * 65535.0 + 0.5);
    if (layer >= 65535u)
        return 0.0;
    return tLayerMask.Load(int4(q - chunk * chunkSize, (int)layer, 0)).x;
}
#elif defined(LAYER_MASK)
USE_TEXTURE2D_NOSAMPLER(tLayerMask);
#endif
#ifdef CARVE
// The group's mask (first component), the carve ramp's look-up row (the mask value m
// bent by the bias handle of its band, first component) and the child's band (start,
// end, unused).
USE_TEXTURE2D_NOSAMPLER(tLayerCarveMask);
USE_TEXTURE2D_NOSAMPLER(tLayerCarveGradient);
vec3 uLayerCarveRange;
#endif

// One colour component of a separable mode (W3C Compositing and Blending Level 1).
float layerBlendComponent(int mode, float b, float c)
{
    if (mode == LAYER_BLEND_ADD)
        return min(b + c, 1.0);
    if (mode == LAYER_BLEND_MULTIPLY)
        return b * c;
    if (mode == LAYER_BLEND_SCREEN)
        return b + c - b * c;
    if (mode == LAYER_BLEND_OVERLAY)
        return b <= 0.5 ? 2.0 * b * c : (b + (2.0 * c - 1.0)) - b * (2.0 * c - 1.0);
    if (mode == LAYER_BLEND_LIGHTEN)
        return max(b, c);
    if (mode == LAYER_BLEND_DARKEN)
        return min(b, c);
    if (mode == LAYER_BLEND_COLOR_DODGE) {
        if (b == 0.0)
            return 0.0;
        if (c >= 1.0)
            return 1.0;
        return min(1.0, b / (1.0 - c));
    }
    if (mode == LAYER_BLEND_COLOR_BURN) {
        if (b >= 1.0)
            return 1.0;
        if (c <= 0.0)
            return 0.0;
        return 1.0 - min(1.0, (1.0 - b) / c);
    }
    if (mode == LAYER_BLEND_LINEAR_BURN)
        return max(b + c - 1.0, 0.0);
    return c; // Standard
}

vec3 layerDecodeNormal(vec3 v) { return v * 2.0 - 1.0; }
vec3 layerEncodeNormal(vec3 n) { return n * 0.5 + 0.5; }

// Reoriented normal mapping: the detail normal d turned onto the base normal n.
vec3 layerReorientNormal(vec3 n, vec3 d)
{
    vec3 t = n + vec3(0.0, 0.0, 1.0);
    vec3 u = d * vec3(-1.0, -1.0, 1.0);
    return t * dot(t, u) / t.z - u;
}

// A 2D direction d turned by the angle of the base direction b from +y, so that +y
// maps onto b.
vec2 layerRotateDirection(vec2 b, vec2 d)
{
    float len = length(b);
    vec2 r = len > 0.0 ? b / len : vec2(0.0, 1.0); // (sin, cos) of the angle
    return vec2(d.x * r.y + d.y * r.x, d.y * r.y - d.x * r.x);
}

// Two-component textures store (value, alpha); as a colour that is (v, v, v, a). The
// blend works on colours, so the alpha of such a backing or content weighs the
// composite instead of being mixed like a second value (a part-covered layer, or a
// group whose layers leave texels uncovered, would otherwise replace what lies below).
vec4 layerValueAlphaToColor(vec4 v) { return vec4(v.r, v.r, v.r, v.g); }

// Content read from a texture of the given layout (0 one component, 1 value and alpha,
// 2 colour) as a colour.
vec4 layerContentToColor(vec4 v, int layout)
{
    return layout == 1 ? layerValueAlphaToColor(v) : v;
}

#ifdef LAYER_VALUE_ALPHA
vec4 layerStoredToColor(vec4 v) { return layerValueAlphaToColor(v); }
vec4 layerColorToStored(vec4 c) { return vec4(c.r, c.a, 0.0, 1.0); }
#else
vec4 layerStoredToColor(vec4 v) { return v; }
vec4 layerColorToStored(vec4 c) { return c; }
#endif

vec4 layerBlendColor(int mode, vec4 b, vec4 c, float w)
{
    if (mode == LAYER_BLEND_REPLACE)
        return c;
    if (mode == LAYER_BLEND_FADE_REPLACE)
        return b + w * (c - b);
    float k = w * c.a;
    float alpha = b.a + k * (1.0 - b.a);
    if (mode == LAYER_BLEND_NORMAL || mode == LAYER_BLEND_NORMAL_DETAIL) {
        vec3 nb = layerDecodeNormal(b.rgb);
        vec3 nc = layerDecodeNormal(c.rgb);
        if (mode == LAYER_BLEND_NORMAL_DETAIL)
            nc = layerReorientNormal(nb, nc);
        vec3 n = nb + k * (nc - nb);
        float len = length(n);
        n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
        return vec4(layerEncodeNormal(n), alpha);
    }
    if (mode == LAYER_BLEND_DIRECTION || mode == LAYER_BLEND_DIRECTION_DETAIL) {
        vec2 db = b.rg * 2.0 - 1.0;
        vec2 dc = c.rg * 2.0 - 1.0;
        if (mode == LAYER_BLEND_DIRECTION_DETAIL)
            dc = layerRotateDirection(db, dc);
        vec2 d = db + k * (dc - db);
        float len = length(d);
        d = len > 0.0 ? d / len : vec2(0.0, 1.0);
        return vec4(d * 0.5 + 0.5, b.b, alpha);
    }
    vec3 f = vec3(layerBlendComponent(mode, b.r, c.r), layerBlendComponent(mode, b.g, c.g),
                  layerBlendComponent(mode, b.b, c.b));
    return vec4(b.rgb + k * (f - b.rgb), alpha);
}

// The backing b as the output stores it, the content c as a colour; the result as the
// output stores it.
vec4 layerBlend(int mode, vec4 b, vec4 c, float w)
{
    return layerColorToStored(layerBlendColor(mode, layerStoredToColor(b), c, w));
}

// Pixel p of a backing or mask, clamped to it: a 1 x 1 result (a base colour, a solid
// mask) reads as a constant instead of as zeros outside its one texel.
vec4 layerLoadClamped(Texture2D source, int2 p)
{
    uint w, h;
    source.GetDimensions(w, h);
    return source.Load(int3(min(p, int2((int)w - 1, (int)h - 1)), 0));
}

// The backing and the mask weight at pixel p of the target.
vec4 layerBacking(int2 p)
{
#if defined(RASTER_IN_PLACE)
    return uLayerTarget[p];
#elif defined(LAYER_BACKING)
    return layerLoadClamped(tLayerBacking, p);
#else
    return uLayerBackingColor;
#endif
}

#ifdef CARVE
// 0 below the child's band, rising through it, 1 above: stacked bottom child first,
// each child covers the ones below from its band on; a band of no width (the base
// layer's) covers everything.
float layerCarveFactor(int2 p)
{
    float m = saturate(layerLoadClamped(tLayerCarveMask, p).x);
    uint w, h;
    tLayerCarveGradient.GetDimensions(w, h);
    // Texel i of the row holds the ramp at i / (w - 1).
    float bent = tLayerCarveGradient.Load(int3(clamp(int(m * float((int)w - 1) + 0.5), 0, (int)w - 1), 0, 0)).x;
    if (bent >= uLayerCarveRange.y)
        return 1.0;
    if (bent < uLayerCarveRange.x)
        return 0.0;
    return saturate((bent - uLayerCarveRange.x) / max(uLayerCarveRange.y - uLayerCarveRange.x, 1e-6));
}
#endif

float layerWeight(int2 p)
{
#if defined(LAYER_MASK) && defined(SPARSE_LAYER_MASK)
    float w = uLayerOpacity * layerSparseMaskAt(p);
#elif defined(LAYER_MASK)
    float w = uLayerOpacity * layerLoadClamped(tLayerMask, p).x;
#else
    float w = uLayerOpacity * uLayerMaskValue;
#endif
#ifdef CARVE
    w *= layerCarveFactor(p);
#endif
    return w;
}

// Writes the blended value: into the load/store target in place (the colour target
// gets nothing of use), else as the draw's colour.
#ifdef RASTER_IN_PLACE
#define LAYER_STORE(p, v) uLayerTarget[p] = (v); OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0)
#else
#define LAYER_STORE(p, v) OUT_COLOR0 = (v)
#endif

#endif
