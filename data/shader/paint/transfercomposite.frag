// The composite of a clone dab (CLONE_STAMP_DEST) over the painted tile: each texel the
// destination sticker covers takes the stack (tStack, the tile's texture of what the
// stroke copies) at the model UV the source map holds at the same place of the source
// sticker, read between texels, laid over the texel's state before the dab
// (tTargetBefore) by the brush's falloff over the sticker's disc (full within
// uHardness of its radius, none at its rim) and the dab's opacity. Places the source
// sticker does not cover lay nothing, so the copy never brings in what lies off the
// source's surface. Straight alpha; the mix is of premultiplied colours, so transparent
// texels bring no colour of their own. The project's pixel selection holds the dab to its
// selected texels (uSelectionMode 1: tSelection's first channel laid over the tile; 2:
// the selection lies on other tiles, none of this one takes anything). With
// uStackWrap (a tile that is not on UDIM tiles, which every UV cell lands in) the stack
// is read at the model UV's place in its cell. The two stickers' fold fade-outs
// (tSourceFold, tDestinationFold: one channel over the sticker square, 1 where the dab
// lays fully) scale the coverage, so a dab fades out where either sticker ends inside
// its square instead of stopping hard there.
#ifdef SMUDGE_STROKE_ALPHA
// SMUDGE_STROKE_ALPHA: a smudge dab's share of the stroke alpha: the brush's falloff over
// the sticker's disc (as below) times the dab's flow (uOpacity), in every channel; the
// caller's blend state adds it as s + old (1 - s), so the coverage of a stroke builds up
// towards 1 and never past it.
float uHardness;
float uOpacity;

BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = length((vStickerUV - vec2(0.5, 0.5)) * 2.0);
    float fall = saturate((1.0 - r) / max(1.0 - saturate(uHardness), 1e-4));
    float s = fall * saturate(uOpacity);
    OUT_COLOR0 = vec4(s, s, s, s);
}
#else
USE_TEXTURE2D_NOSAMPLER(tSourceMap);
USE_TEXTURE2D_NOSAMPLER(tStack);
USE_TEXTURE2D_NOSAMPLER(tTargetBefore);
int2 uOutputSize;
vec2 uStackTileOffset;
float uStackWrap;
float uHardness;
float uOpacity;
USE_TEXTURE2D_NOSAMPLER(tSelection);
int uSelectionMode;
USE_TEXTURE2D(tSourceFold);
USE_TEXTURE2D(tDestinationFold);
// The stack and the tile hold a grey channel's value and alpha: mixed as the grey colour
// (v, v, v, a).
int uValueAlpha;

vec4 transferColor(vec4 v) { return uValueAlpha != 0 ? vec4(v.r, v.r, v.r, v.g) : v; }

float selectedAt(int2 texel)
{
    if (uSelectionMode == 0)
        return 1.0;
    if (uSelectionMode != 1)
        return 0.0;
    uint w, h;
    tSelection.GetDimensions(w, h);
    int2 size = int2((int)w, (int)h);
    int2 s = clamp(texel * size / max(uOutputSize, int2(1, 1)), int2(0, 0), size - int2(1, 1));
    return saturate(tSelection.Load(int3(s, 0)).r);
}

#ifdef UDIM_STACK
// UDIM_STACK: the stack is a set of tile textures read by the model UV's tile through the
// UDIM look-up tables (uMaps: global index in the low 30 bits; a slot without a size
// holds no texture), so a source on another tile than the dab is read from its own.
USE_GLOBAL_TEXTURE2D(gStacks, 2);
int4 uMaps[64];
float4 uMapSizes[128];
int2 uShape;
#endif

#ifdef UDIM_STACK
// The slot of UDIM tile `tile` in the look-up tables: its texture's global index and size;
// false where no texture lies.
bool stackSlot(int2 tile, out uint entry, out int2 size)
{
    entry = 0u;
    size = int2(0, 0);
    int columns = max(uShape.y, 1);
    int slot = tile.x + tile.y * columns;
    if (tile.x < 0 || tile.y < 0 || tile.x >= 10 || tile.x >= columns || slot >= 256)
        return false;
    float4 sizes = uMapSizes[slot >> 1];
    float2 extent = (slot & 1) != 0 ? sizes.zw : sizes.xy;
    if (extent.x < 1.0 || extent.y < 1.0)
        return false;
    entry = (uint)uMaps[slot >> 2][slot & 3] & 0x3FFFFFFFu;
    size = int2(extent);
    return true;
}
#endif

// The premultiplied stack at a model UV, between the four texels round it (texel
// centres at (i + 0.5) / size), clamped to the texture; (0, 0, 0, 0) where no texture
// lies. On UDIM tiles a texel beyond the tile's edge is read from the neighbouring tile
// (its edge texel there) when it has a texture, so what lies across a tile's edge mixes
// in as it would within one tile: a smudge's small steps carry paint over the edge.
vec4 stackAt(vec2 uv)
{
#ifdef UDIM_STACK
    int2 tile = int2(floor(uv));
    uint entry;
    int2 size;
    if (!stackSlot(tile, entry, size))
        return vec4(0.0, 0.0, 0.0, 0.0);
    vec2 local = uv - floor(uv);
#else
    uint w, h;
    tStack.GetDimensions(w, h);
    int2 size = int2((int)w, (int)h);
    vec2 local = uStackWrap > 0.5 ? uv - floor(uv) : uv - uStackTileOffset;
#endif
    vec2 x = local * vec2((float)size.x, (float)size.y) - 0.5;
    vec2 f = x - floor(x);
    int2 p = int2(floor(x));
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 4; ++k) {
        int2 o = int2(k & 1, k >> 1);
        int2 q = p + o;
#ifdef UDIM_STACK
        int2 beyond = int2(q.x < 0 ? -1 : (q.x >= size.x ? 1 : 0), q.y < 0 ? -1 : (q.y >= size.y ? 1 : 0));
        uint from = entry;
        int2 fromSize = size;
        uint other;
        int2 otherSize;
        if ((beyond.x != 0 || beyond.y != 0) && stackSlot(tile + beyond, other, otherSize)) {
            // The neighbour's texel at the same place along the edge, at its first or
            // last row or column.
            from = other;
            fromSize = otherSize;
            q = int2(beyond.x < 0 ? otherSize.x - 1 : (beyond.x > 0 ? 0 : q.x * otherSize.x / max(size.x, 1)),
                     beyond.y < 0 ? otherSize.y - 1 : (beyond.y > 0 ? 0 : q.y * otherSize.y / max(size.y, 1)));
        }
        int3 at = int3(clamp(q, int2(0, 0), fromSize - int2(1, 1)), 0);
        vec4 t = transferColor(resourceByIndex(gStacks, from).Load(at));
#else
        int3 at = int3(clamp(q, int2(0, 0), size - int2(1, 1)), 0);
        vec4 t = transferColor(tStack.Load(at));
#endif
        float wx = o.x == 1 ? f.x : 1.0 - f.x;
        float wy = o.y == 1 ? f.y : 1.0 - f.y;
        sum += vec4(t.rgb * t.a, t.a) * (wx * wy);
    }
    return sum;
}

BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = clamp(int2(IN_POSITION.xy), int2(0, 0), uOutputSize - int2(1, 1));
    vec4 stored = tTargetBefore.Load(int3(texel, 0));
    vec4 before = transferColor(stored);
    uint mw, mh;
    tSourceMap.GetDimensions(mw, mh);
    int2 mapSize = int2((int)mw, (int)mh);
    int2 at = clamp(int2(floor(vStickerUV * vec2((float)mapSize.x, (float)mapSize.y))), int2(0, 0), mapSize - int2(1, 1));
    vec4 source = tSourceMap.Load(int3(at, 0));
    float r = length((vStickerUV - vec2(0.5, 0.5)) * 2.0);
    float fall = saturate((1.0 - r) / max(1.0 - saturate(uHardness), 1e-4));
    float fold = saturate(texture2DLod(tSourceFold, vStickerUV, 0.0).r) *
                 saturate(texture2DLod(tDestinationFold, vStickerUV, 0.0).r);
    float k = source.b > 0.5 ? fall * saturate(uOpacity) * selectedAt(texel) * fold : 0.0;
    vec4 taken = stackAt(source.rg);
    float alpha = before.a * (1.0 - k) + taken.a * k;
    vec3 colour = alpha > 0.0 ? (before.rgb * before.a * (1.0 - k) + taken.rgb * k) / alpha : before.rgb;
    if (uValueAlpha != 0)
        OUT_COLOR0 = k > 0.0 ? vec4(colour.r, alpha, 0.0, 1.0) : stored;
    else
        OUT_COLOR0 = vec4(colour, alpha);
}
#endif
