// The composite of a clone or smudge dab (CLONE_STAMP_DEST, SMUDGE_DEST: the same
// composite, a program a tool) over the painted tile: each texel the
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
// its square instead of stopping hard there. The source sticker may be the wider one
// (uSourceScale: the destination's size over the source's), so a read at the brush's rim
// still finds the surface round its place; the stack's texels beside an island's edge are
// read as the surface there on the far side of the seam (tSourceJacobian, stackAt) where
// SRC_BORDERS says that a UV seam runs through the source sticker. USE_PIXEL_MASK: the
// selection holds the dab (without it every texel is selected). SEAMLESS: a smudge's
// stack texel beside an island (a skirt texel of the tile's G-buffer) is read as the
// island texel its skirt record names (skirtSource). DEST_BORDERS (the destination
// sticker lies on more than one island or tile): its islands are drawn one by one, the
// dab's own last (the layouts). CURRENT_LAYER (a smudge taking the painted layer alone):
// what is taken replaces what lay there, transparency too (transferlayersource.h).
USE_TEXTURE2D_NOSAMPLER(tSourceMap);
USE_TEXTURE2D_NOSAMPLER(tSourceJacobian);
#ifdef CLONE_STAMP_DEST
// The clone's source texture, texel for texel with the source map: how far the source
// pass reached each place of the source sticker (0 off it), which the copy is laid by.
USE_TEXTURE2D_NOSAMPLER(tSourceTexture);
#endif
#ifdef DEST_MAP
// The destination paint buffers (transferdestmap.frag), texel for texel with the tile:
// the sticker place at each texel and its d place / d model UV.
USE_TEXTURE2D_NOSAMPLER(tDestMap);
USE_TEXTURE2D_NOSAMPLER(tDestDirection);
#endif
#ifdef NEED_UVUP
// The source map of a stroke of directions is 16-bit normalised: its model UVs are places
// within uUVBox (min u, min v, size u, size v) and its tile info a 1024th
// (transferpainttoolsrc.frag).
vec4 uUVBox;
#endif

// The source map's texel: model UV (red, green), coverage (blue), tile info (alpha).
vec4 sourceMapAt(int2 at)
{
    vec4 t = tSourceMap.Load(int3(at, 0));
#ifdef NEED_UVUP
    t = vec4(uUVBox.xy + t.rg * uUVBox.zw, t.b, t.a * 1024.0);
#endif
    return t;
}
USE_TEXTURE2D_NOSAMPLER(tStack);
USE_TEXTURE2D_NOSAMPLER(tTargetBefore);
int2 uOutputSize;
vec2 uStackTileOffset;
float uStackWrap;
float uSourceScale;
// A smudge dab's sticker is laid out about its own u axis; uUAxisAngle (radians) is that
// axis's turn in the sticker the paint is taken from, so a place of this dab reads the
// taken sticker at the same place on the surface, not turned with the stroke.
float uUAxisAngle;
float uHardness;
float uOpacity;
USE_TEXTURE2D(tSourceFold);
USE_TEXTURE2D(tDestinationFold);
// The stack and the tile hold a grey channel's value and alpha: mixed as the grey colour
// (v, v, v, a).
int uValueAlpha;

vec4 transferColor(vec4 v) { return uValueAlpha != 0 ? vec4(v.r, v.r, v.r, v.g) : v; }

#ifdef USE_PIXEL_MASK
USE_TEXTURE2D_NOSAMPLER(tSelection);
int uSelectionMode;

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
#else
float selectedAt(int2 texel) { return 1.0; }
#endif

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
// With a texture set per material (uSourceSets) the model UV does not tell the source's
// set: the source map keeps the set tile index of each place in alpha (+ 0.1, 0 for
// none), and the stack is read from that set's texture; -1 reads by the UV's tile.
int uSourceSets;
static int sSourceSet = -1;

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

#if defined(SMUDGE_DEST) && defined(SEAMLESS)
// The texture-space G-buffers' skirt data of every tile (SmudgeTool::
// BindlessGBufferSkirtData), by compact tile index v x columns + u: the global indices of
// the tile's skirt index map (island texel i as i + 1, skirt texel j as -(j + 1)) and of
// its skirt records (32 bytes each; the second word the island texel it copies, x low,
// y high), and the map's size (0: the tile has none). uSkirtData is 0 when no tables are
// bound, 1 for the smudge's own tables, 2 for the linked meshes' bindless G-buffer (the
// same slots at its level 0: skirt textures, skirt buffer 1, sizes, rows and columns),
// which a project painting at full size keeps; uSkirtTile is the tile a single stack
// texture holds.
USE_GLOBAL_TEXTURE2D(gSkirtIndexMaps, 3);
USE_GLOBAL_RAWBUFFER(gSkirtPixels, 4);
int uSkirtIndexMaps[256];
int uSkirtPixels[256];
int uSkirtSizes[512];
int2 uSkirtGrid;
int uGBufferSkirtTextures[256];
int uGBufferSkirtBuffers1[256];
int uGBufferSizes[512];
int2 uGBufferGrid;
int uSkirtData;
int2 uSkirtTile;

// Slot l's skirt index map and records (global indices) and the map's size, from the
// tables uSkirtData names.
void skirtSlot(int l, out uint indexMap, out uint records, out int2 size)
{
    if (uSkirtData == 2) {
        indexMap = (uint)uGBufferSkirtTextures[l];
        records = (uint)uGBufferSkirtBuffers1[l];
        size = int2(uGBufferSizes[2 * l], uGBufferSizes[2 * l + 1]);
    } else {
        indexMap = (uint)uSkirtIndexMaps[l];
        records = (uint)uSkirtPixels[l];
        size = int2(uSkirtSizes[2 * l], uSkirtSizes[2 * l + 1]);
    }
}

// Texel q of a stack texture of `size` texels on tile `tile`, or, where the tile's skirt
// holds it (beside a UV island, where no surface is painted), the island texel its skirt
// record names: a dab takes up the island's paint there, never the unpainted texels.
int2 skirtSource(int2 tile, int2 q, int2 size)
{
    int columns = uSkirtData == 2 ? uGBufferGrid.y : uSkirtGrid.y;
    int l = tile.y * columns + tile.x;
    if (uSkirtData == 0 || columns <= 0 || tile.x < 0 || tile.y < 0 || tile.x >= 10 || l < 0 || l >= 256)
        return q;
    uint indexMap, records;
    int2 skirtSize;
    skirtSlot(l, indexMap, records, skirtSize);
    if (skirtSize.x < 1 || skirtSize.y < 1 || size.x < 1 || size.y < 1)
        return q;
    int2 c = clamp(q, int2(0, 0), size - int2(1, 1));
    int2 at = clamp(((2 * c + 1) * skirtSize) / (2 * size), int2(0, 0), skirtSize - int2(1, 1));
    float index = resourceByIndex(gSkirtIndexMaps, indexMap).Load(int3(at, 0)).r;
    if (!(index < -0.5))
        return q;
    uint record = (uint)(-index + 0.5) - 1u;
    uint s = resourceByIndex(gSkirtPixels, records).Load(record * 8u + 1u);
    int2 island = int2((int)(s & 65535u), (int)(s >> 16));
    return clamp(((2 * island + 1) * size) / (2 * skirtSize), int2(0, 0), size - int2(1, 1));
}
#endif

// The stack's texture under a model UV, as the reads below take it: its tile (UDIM) or
// where its texel grid starts in model UVs, its size and the model UV in its texels.
struct StackGrid {
#ifdef UDIM_STACK
    int2 tile;
    uint entry;
#endif
    int2 size;
    vec2 origin;
    vec2 texels;
};

bool stackGrid(vec2 uv, out StackGrid g)
{
#ifdef UDIM_STACK
    g.tile = sSourceSet >= 0 ? int2(sSourceSet % 10, sSourceSet / 10) : int2(floor(uv));
    if (!stackSlot(g.tile, g.entry, g.size))
        return false;
    vec2 local = uv - floor(uv);
#else
    uint w, h;
    tStack.GetDimensions(w, h);
    g.size = int2((int)w, (int)h);
    vec2 local = uStackWrap > 0.5 ? uv - floor(uv) : uv - uStackTileOffset;
#endif
    g.origin = uv - local;
    g.texels = vec2((float)g.size.x, (float)g.size.y);
    return true;
}

// Texel q of the grid, straight alpha, clamped to the texture. On UDIM tiles a texel
// beyond the tile's edge is read from the neighbouring tile (its edge texel there) when
// it has a texture, so what lies across a tile's edge mixes in as it would within one
// tile: a smudge's small steps carry paint over the edge.
vec4 stackTexel(StackGrid g, int2 q)
{
#ifdef UDIM_STACK
    int2 beyond = int2(q.x < 0 ? -1 : (q.x >= g.size.x ? 1 : 0), q.y < 0 ? -1 : (q.y >= g.size.y ? 1 : 0));
    uint from = g.entry;
    int2 fromSize = g.size;
    int2 fromTile = g.tile;
    uint other;
    int2 otherSize;
    // (Sets of other materials are no neighbours: their texels lie on other surfaces.)
    if (sSourceSet < 0 && (beyond.x != 0 || beyond.y != 0) && stackSlot(g.tile + beyond, other, otherSize)) {
        // The neighbour's texel at the same place along the edge, at its first or last
        // row or column.
        from = other;
        fromSize = otherSize;
        fromTile = g.tile + beyond;
        q = int2(beyond.x < 0 ? otherSize.x - 1 : (beyond.x > 0 ? 0 : q.x * otherSize.x / max(g.size.x, 1)),
                 beyond.y < 0 ? otherSize.y - 1 : (beyond.y > 0 ? 0 : q.y * otherSize.y / max(g.size.y, 1)));
    }
    q = clamp(q, int2(0, 0), fromSize - int2(1, 1));
#if defined(SMUDGE_DEST) && defined(SEAMLESS)
    q = skirtSource(fromTile, q, fromSize);
#endif
    return transferColor(resourceByIndex(gStacks, from).Load(int3(q, 0)));
#else
    q = clamp(q, int2(0, 0), g.size - int2(1, 1));
#if defined(SMUDGE_DEST) && defined(SEAMLESS)
    q = skirtSource(uSkirtTile, q, g.size);
#endif
    return transferColor(tStack.Load(int3(q, 0)));
#endif
}

// The stack texel a model UV lies in, straight alpha; (0, 0, 0, 0) where no texture lies.
vec4 stackNearest(vec2 uv)
{
    StackGrid g;
    if (!stackGrid(uv, g))
        return vec4(0.0, 0.0, 0.0, 0.0);
    return stackTexel(g, int2(floor((uv - g.origin) * g.texels)));
}

// Where the surface at model UV `uv` lies, seen from the source sticker: the model UV of
// the sticker's surface there (`found`), followed from `place` (a place of the source
// map whose model UV is `from`, `jac` its d place / d model UV) along the surface, with
// that place and its jacobian. False when the place lies off the sticker or the map
// cannot tell (a triangle flat in the UVs).
bool surfaceAt(vec2 uv, vec2 place, vec2 from, vec4 jac, out vec2 found, out vec2 to, out vec4 toJac)
{
    found = uv;
    to = place;
    toJac = jac;
    if (dot(jac, jac) <= 0.0)
        return false;
    vec2 d = uv - from;
    to = place + vec2(jac.x * d.x + jac.y * d.y, jac.z * d.x + jac.w * d.y);
    uint mw, mh;
    tSourceMap.GetDimensions(mw, mh);
    vec2 mapSize = vec2((float)mw, (float)mh);
    // (Written so that a place that is no number fails too.)
    if (!(to.x >= 0.0 && to.y >= 0.0 && to.x < 1.0 && to.y < 1.0))
        return false;
    int2 at = min(int2(floor(to * mapSize)), int2((int)mw - 1, (int)mh - 1));
    vec4 there = sourceMapAt(at);
    toJac = tSourceJacobian.Load(int3(at, 0));
    float det = toJac.x * toJac.w - toJac.y * toJac.z;
    if (there.b < 0.5 || abs(det) < 1e-20)
        return false;
    // The map holds the model UV at its texel's centre; the rest of the way by the
    // triangle there (d model UV / d place, the inverse of its jacobian).
    vec2 e = to - (vec2(at) + 0.5) / mapSize;
    found = there.rg + vec2(toJac.w * e.x - toJac.y * e.y, toJac.x * e.y - toJac.z * e.x) / det;
    return true;
}

// Whether texel `centre` of the grid lies beside the surface rather than on it (beside
// an island's edge, where a UV seam parts the surface from the texels beyond), and where
// the surface at that place then lies.
bool acrossSeam(StackGrid g, vec2 centre, vec2 place, vec2 from, vec4 jac, out vec2 across, out vec2 to,
                out vec4 toJac)
{
    // (Nested: HLSL evaluates both sides of && and of ?:.)
    if (!surfaceAt(centre, place, from, jac, across, to, toJac))
        return false;
    return any(abs(across - centre) * g.texels > vec2(0.5, 0.5));
}

// The bilinear weight of tap o at fraction f.
float tapWeight(int2 o, vec2 f)
{
    return (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y);
}

// As stackAt, one seam further: a texel beside the surface there takes the texel the
// surface lies in.
vec4 stackAcross(vec2 uv, vec2 place, vec4 jac)
{
    StackGrid g;
    if (!stackGrid(uv, g))
        return vec4(0.0, 0.0, 0.0, 0.0);
    vec2 x = (uv - g.origin) * g.texels - 0.5;
    vec2 f = x - floor(x);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 4; ++k) {
        int2 o = int2(k & 1, k >> 1);
        int2 q = int2(floor(x)) + o;
        vec2 across, to;
        vec4 toJac;
        vec4 t;
        if (acrossSeam(g, g.origin + (vec2(q) + 0.5) / g.texels, place, uv, jac, across, to, toJac))
            t = stackNearest(across);
        else
            t = stackTexel(g, q);
        sum += vec4(t.rgb * t.a, t.a) * tapWeight(o, f);
    }
    return sum;
}

// The premultiplied stack at a model UV, between the four texels round it (texel
// centres at (i + 0.5) / size), clamped to the texture; (0, 0, 0, 0) where no texture
// lies. A texel whose centre the surface does not reach there (beside an island's edge,
// where a UV seam parts the surface from the texels beyond it) takes the surface's paint
// at that place on the far side of the seam instead, as the source sticker finds it from
// `place` (the read's place in the sticker, `jac` the map's jacobian there), read as
// here once more: the paint runs on over a seam as it does within an island, on one
// tile or from one to another.
vec4 stackAt(vec2 uv, vec2 place, vec4 jac)
{
    StackGrid g;
    if (!stackGrid(uv, g))
        return vec4(0.0, 0.0, 0.0, 0.0);
    vec2 x = (uv - g.origin) * g.texels - 0.5;
    vec2 f = x - floor(x);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 4; ++k) {
        int2 o = int2(k & 1, k >> 1);
        int2 q = int2(floor(x)) + o;
#ifdef SRC_BORDERS
        vec2 across, to;
        vec4 toJac;
        if (acrossSeam(g, g.origin + (vec2(q) + 0.5) / g.texels, place, uv, jac, across, to, toJac)) {
            sum += stackAcross(across, to, toJac) * tapWeight(o, f);
            continue;
        }
#endif
        vec4 t = stackTexel(g, q);
        sum += vec4(t.rgb * t.a, t.a) * tapWeight(o, f);
    }
    return sum;
}

#ifdef NEED_UVUP
// 1 when the channel's green runs against v (a left-handed Normal channel).
float uGreenAgainstV;

// d place / d model UV over a sticker's triangle from the screen derivatives of both
// (rows: place u, place v), as the source jacobian map holds it.
vec4 placeJacobian(vec2 mx, vec2 my, vec2 px, vec2 py)
{
    float det = mx.x * my.y - my.x * mx.y;
    if (abs(det) < 1e-20)
        return vec4(0.0, 0.0, 0.0, 0.0);
    return vec4(px.x * my.y - py.x * mx.y, py.x * mx.x - px.x * my.x, px.y * my.y - py.y * mx.y,
                py.y * mx.x - px.y * my.x) / det;
}

#ifdef CLONE_STAMP_DEST
#include "transferup.h"
// The clone's third source map: the stroke's up at each place of the source sticker
// (transferpainttoolsrc.frag, SOURCE_UP); uSourceUps 0 when there is none.
USE_TEXTURE2D_NOSAMPLER(tSourceUp);
int uSourceUps;

// The source's d place / d UV (`fromSource`) turned in the sticker's square by the angle
// from the source's up there to the destination's (`destUp`, both unit directions in
// place): a direction keeps its angle to the stroke's up on both sides, however the
// sticker's unwrap turns against the up it carries. Where either side has no up, as it is.
vec4 turnByUps(vec4 fromSource, vec2 destUp, int2 at)
{
    vec4 s = tSourceUp.Load(int3(at, 0));
    if (uSourceUps == 0 || !(dot(destUp, destUp) > 0.0) || s.b < 0.5)
        return fromSource;
    vec2 su = s.rg * 2.0 - 1.0;
    float l = length(su);
    if (!(l > 1e-6))
        return fromSource;
    su /= l;
    float c = destUp.x * su.x + destUp.y * su.y;
    float sn = destUp.y * su.x - destUp.x * su.y;
    return vec4(c * fromSource.x - sn * fromSource.z, c * fromSource.y - sn * fromSource.w,
                sn * fromSource.x + c * fromSource.z, sn * fromSource.y + c * fromSource.w);
}
#endif

// A direction `taken` from the stack (premultiplied, red along the source's u, green
// along its v or against it, 0.5 for 0) as the destination's UV axes see the same
// direction on the surface: turned (or mirrored) by the nearest rotation or reflection of
// d destination UV / d source UV (`toDest` = the destination's d place / d UV, `fromSource`
// the source's). Blue stays. A place where either is flat keeps the value.
vec4 turnTakenDirection(vec4 taken, vec4 toDest, vec4 fromSource)
{
    float detDest = toDest.x * toDest.w - toDest.y * toDest.z;
    if (!(taken.a > 0.0) || abs(detDest) < 1e-20 || dot(fromSource, fromSource) <= 0.0)
        return taken;
    // M = toDest^-1 fromSource.
    vec4 inv = vec4(toDest.w, -toDest.y, -toDest.z, toDest.x) / detDest;
    float a = inv.x * fromSource.x + inv.y * fromSource.z, b = inv.x * fromSource.y + inv.y * fromSource.w;
    float c = inv.z * fromSource.x + inv.w * fromSource.z, d = inv.z * fromSource.y + inv.w * fromSource.w;
    vec2 n = taken.rg / taken.a * 2.0 - 1.0;
    if (uGreenAgainstV > 0.5)
        n.y = -n.y;
    vec2 turned;
    if (a * d - b * c >= 0.0) {
        vec2 r = vec2(a + d, c - b);
        float l = length(r);
        r = l > 0.0 ? r / l : vec2(1.0, 0.0);
        turned = vec2(r.x * n.x - r.y * n.y, r.y * n.x + r.x * n.y);
    } else {
        vec2 r = vec2(a - d, c + b);
        float l = length(r);
        r = l > 0.0 ? r / l : vec2(1.0, 0.0);
        turned = vec2(r.x * n.x + r.y * n.y, r.y * n.x - r.x * n.y);
    }
    if (uGreenAgainstV > 0.5)
        turned.y = -turned.y;
    return vec4((turned * 0.5 + 0.5) * taken.a, taken.b, taken.a);
}
#endif

// The model UV the source sticker holds at `sourcePlace` (`nearest`: its map texel,
// `at`), not at that texel's centre: a place on a texel boundary, as evenly spaced
// strokes on an even grid give, must not round one way every time. Where the sticker
// crosses a UV seam, by the jacobian of the texel's triangle (the model UV runs on
// linearly over it); elsewhere between the four map texels round the place where all
// four lie on the sticker (the model UV runs on over the whole sticker); beside its edge
// the texel's own.
vec2 sourceModelUV(vec4 nearest, int2 at, vec2 sourcePlace, int2 mapSize)
{
    vec2 size = vec2((float)mapSize.x, (float)mapSize.y);
    if (nearest.b < 0.5)
        return nearest.rg;
#ifdef SRC_BORDERS
    vec4 jac = tSourceJacobian.Load(int3(at, 0));
    float det = jac.x * jac.w - jac.y * jac.z;
    if (abs(det) < 1e-20)
        return nearest.rg;
    vec2 e = sourcePlace - (vec2(at) + 0.5) / size;
    return nearest.rg + vec2(jac.w * e.x - jac.y * e.y, jac.x * e.y - jac.z * e.x) / det;
#else
    vec2 x = sourcePlace * size - 0.5;
    int2 base = int2(floor(x));
    vec2 f = x - floor(x);
    vec2 sum = vec2(0.0, 0.0);
    for (int k = 0; k < 4; ++k) {
        int2 o = int2(k & 1, k >> 1);
        vec4 t = sourceMapAt(clamp(base + o, int2(0, 0), mapSize - int2(1, 1)));
        if (t.b < 0.5)
            return nearest.rg;
        sum += t.rg * tapWeight(o, f);
    }
    return sum;
#endif
}

#ifdef SMUDGE_DEST
#include "transferkeepisland.h"
#endif
#include "transferlayersource.h"

BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
#ifdef SMUDGE_DEST
    INPUT2(float, vIsland)
#endif
#if defined(NEED_UVUP) && defined(CLONE_STAMP_DEST)
    INPUT3(vec3, vPosition)
    INPUT4(vec3, vUp)
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = clamp(int2(IN_POSITION.xy), int2(0, 0), uOutputSize - int2(1, 1));
#ifdef DEST_MAP
    vec2 destPlace = tDestMap.Load(int3(texel, 0)).xy;
#else
    vec2 destPlace = vStickerUV;
#endif
#ifdef NEED_UVUP
#ifdef DEST_MAP
    vec4 toDest = tDestDirection.Load(int3(texel, 0));
#else
    // (Taken before any branch: derivatives need every pixel of the quad.)
    vec4 toDest = placeJacobian(ddx(vMeshUV), ddy(vMeshUV), ddx(vStickerUV), ddy(vStickerUV));
#endif
#ifdef CLONE_STAMP_DEST
    vec2 destUp = transferUpInPlace(vPosition, destPlace, vUp);
#endif
#endif
#ifdef SMUDGE_DEST
    if (!onKeptIsland(vIsland))
        discard;
#endif
    vec4 stored = tTargetBefore.Load(int3(texel, 0));
    vec4 before = transferColor(stored);
    uint mw, mh;
    tSourceMap.GetDimensions(mw, mh);
    int2 mapSize = int2((int)mw, (int)mh);
    // The same place of the source sticker, which may be the wider one.
    vec2 offset = (destPlace - vec2(0.5, 0.5)) * uSourceScale;
#ifdef SMUDGE_DEST
    float turnCos = cos(uUAxisAngle), turnSin = sin(uUAxisAngle);
    offset = vec2(turnCos * offset.x - turnSin * offset.y, turnSin * offset.x + turnCos * offset.y);
#endif
    vec2 sourcePlace = vec2(0.5, 0.5) + offset;
    int2 at = clamp(int2(floor(sourcePlace * vec2((float)mapSize.x, (float)mapSize.y))), int2(0, 0),
                    mapSize - int2(1, 1));
    vec4 source = sourceMapAt(at);
#ifdef UDIM_STACK
    sSourceSet = uSourceSets != 0 && source.a > 0.05 ? (int)floor(source.a) : -1;
#endif
    vec2 sourceUV = sourceModelUV(source, at, sourcePlace, mapSize);
    float r = length((destPlace - vec2(0.5, 0.5)) * 2.0);
    float fall = saturate((1.0 - r) / max(1.0 - saturate(uHardness), 1e-4));
    float fold = saturate(texture2DLod(tSourceFold, sourcePlace, 0.0).r) *
                 saturate(texture2DLod(tDestinationFold, destPlace, 0.0).r);
    float k = source.b > 0.5 ? fall * saturate(uOpacity) * selectedAt(texel) * fold : 0.0;
#ifdef CLONE_STAMP_DEST
    k *= saturate(tSourceTexture.Load(int3(at, 0)).r);
#endif
    vec2 place = (vec2(at) + 0.5) / vec2((float)mapSize.x, (float)mapSize.y);
    vec4 taken = stackAt(sourceUV, place, tSourceJacobian.Load(int3(at, 0)));
#ifdef NEED_UVUP
    // The source's place moves uSourceScale as far as the destination's: no turn.
    vec4 fromSource = tSourceJacobian.Load(int3(at, 0));
#ifdef SMUDGE_DEST
    // Back into this dab's places (the taken sticker's turned by -uUAxisAngle).
    fromSource = vec4(turnCos * fromSource.x + turnSin * fromSource.z, turnCos * fromSource.y + turnSin * fromSource.w,
                      turnCos * fromSource.z - turnSin * fromSource.x, turnCos * fromSource.w - turnSin * fromSource.y);
#endif
#ifdef CLONE_STAMP_DEST
    fromSource = turnByUps(fromSource, destUp, at);
#endif
    taken = turnTakenDirection(taken, toDest, fromSource);
#endif
    float kept = transferKeptShare(k, taken.a);
    float alpha = before.a * kept + taken.a * k;
    vec3 colour = alpha > 0.0 ? (before.rgb * before.a * kept + taken.rgb * k) / alpha : before.rgb;
    if (uValueAlpha != 0)
        OUT_COLOR0 = k > 0.0 ? vec4(colour.r, alpha, 0.0, 1.0) : stored;
    else
        OUT_COLOR0 = vec4(colour, alpha);
}
