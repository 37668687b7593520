// A Tube stroke laid straight into a channel target: the tile's meshes are drawn flat in
// UV (layerpaint3d.vert) and every texel takes the coverage of the tube, the union of
// the stroke's segment records around its world position (each record's half width is
// uSplineHalfWidth times its ends' weights, narrowed toward the stroke's ends by the
// profile's tapers in uSplineDeformation), then lays the tube's colour over the
// texel's state from before the tube (tTargetCopy), so a stroke drawn again as a whole
// tube on every run never lays itself twice: over it in straight alpha, so a transparent
// texel takes the colour itself. Erasing takes the coverage off the alpha. A target of
// two channels (uTubeTwoChannels) holds a grey (the colour's red) with its alpha.
// With SPARSE_QUADS (a surface fitted to the brush) the tile is drawn as one quad per
// block of a grid over the target (sparsequads.vert, every block) instead of the meshes,
// each texel's world position read from the tile's surface (tGBufferPosition); texels no
// mesh covers are left as they are.
// With USE_STENCIL the brush stencil holds the tube back where its image is dark.
// With PER_SPLOT_STENCIL each symmetric copy of the stroke reads the stencil through its
// own view (the stroke's view with the copy's transform undone), so a copy lets paint
// through where the stencil lies over the brush itself: uSymmetryRecordRanges holds copy
// c's (first, count) among the tile's records, uSymmetryCopies how many copies there are
// (at most SYMMETRY_COUNT, the arrays' size: one program serves every count).
// Into a target of 8 bits a component the laid colour is dithered by one step
// (uTubeDitherStep; 0 for wider targets), so a soft edge or a colour between two steps
// does not band: the seed (uLayerDitherSeed) is new for every draw. Texels the tube does
// not reach keep their value exactly (after a call's first draw, with uTubeKeepUncovered,
// they are not written: cells and meshes drawn over the same texels keep each other's
// paint). With uTubeDitherSRGB the target encodes on store,
// so the step is taken in the encoded values. The project's pixel selection holds the
// tube to its selected texels (uTubeSelectionMode 1: uSelectionMask's first channel over
// the tile; 2: the selection lies on other tiles, none of this one is painted).
//
// What the tube lays at a point of a record (tubeLaid): the colour, or the content
// (uTubeContentMode 1 over the tile, 2 along the tube: one repeat per uTubeContentAspect
// tube widths, v across; with SPLINE_MATERIAL_UV_PROJECTION, a surface in its UV layout,
// always over the tile). With SPLINE_TILE_STRIP the content along the tube is a sheet of
// uTubeTileStripGrid (columns, rows) cells: each tile of the strip (the stroke's length
// split evenly among its shape's codes in uTileStripBuffer, per shape an offset and a
// count, then the codes: bits 0-7 the column, 8-15 the row counted from the sheet's top)
// shows its cell, u along the tile and v across the tube. The stroke profile
// (SPLINE_CONTOUR, uContourTexture's red over its columns across the tube) lifts or lowers
// the laid value by (height - 0.5) x uContourAmplitude (0 for a channel it does not shape);
// the flat profile at 0.5 changes nothing. The alpha mask (USE_ALPHA_FOR_LOOKUP: along the
// tube, one repeat over uTubeMaskRepeat of its length and its width across; with
// USE_PROJECTED_MASK over the tile's UV square; red times alpha, repeated, through
// uMaskTransform) cuts what is laid.
// The segment lookup (bSplineRecordGrid, SplineRecordGrid, "Segment Lookup") bins the
// tile's records by cell around the stroke, in the records' order: a texel walks only the
// records its cell lists, every one that can cover it, so it finds what a walk over all of
// them finds. A texel whose footprint reaches past the lookup's reach, or a lookup of no
// cells, walks every record.
// With SPLINE_OVERLAP_COMPOSITE a stroke crossing itself lays its later stretch over the
// earlier one: the front is the stretch of the last record reaching the texel's cell of
// the pipe overlap cache (uOverlapCache, uOverlapCacheSize cells a side over the tile,
// filled by tubeoverlapcache.frag: per cell the lowest and highest record reaching it and
// their count), records within kTubeStretchWidths tube widths of it along the stroke, and
// what it does not cover shows the best covering record of the stretches beneath, all in
// one walk over the cell's records. Without it the record nearest to its centre line (the
// most covering, the first of equals) takes the texel. Either way each texel is laid once:
// a crossing never lays the stroke over itself.
#include "layer/layerdither.h"
#include "layer/splines/splinesample.h"
#include "layer/splines/splinesegments.h"
#include "layer/splines/splinerecordgrid.h"
#ifdef USE_STENCIL
// The brush stencil laid over the view the stroke was painted from: the view-projection
// takes the texel's world position into that view.
#include "stencil.h"
#ifdef PER_SPLOT_STENCIL
mat4 uStencilViewProjection[SYMMETRY_COUNT];
int4 uSymmetryRecordRanges[SYMMETRY_COUNT];
int uSymmetryCopies;
#else
mat4 uStencilViewProjection[1];
#endif
float tubeStencil(int copy, vec3 world)
{
    vec4 sc = mul(uStencilViewProjection[copy], vec4(world, 1.0));
    // Behind the view's camera the stencil covers nothing.
    return sc.w > 0.0 ? stencilAt(sc.xy / sc.w) : 0.0;
}
#endif

#ifdef PER_SPLOT_STENCIL
#define SYMMETRY_COUNT_OR_ONE SYMMETRY_COUNT
#else
#define SYMMETRY_COUNT_OR_ONE 1
#endif

USE_TEXTURE2D_NOSAMPLER(tTargetCopy);
int2 uOutputSize;
// Straight colour; alpha the stroke's opacity.
vec4 uTubeColor;
float uTubeErase;
float uTubeDitherStep;
float uTubeDitherSRGB;
USE_TEXTURE2D_NOSAMPLER(uSelectionMask);
int uTubeSelectionMode;
USE_TEXTURE2D(tTubeContent);
int uTubeContentMode;
float uTubeContentAspect;
#ifdef SPLINE_TILE_STRIP
USE_RAWBUFFER(uTileStripBuffer);
int uTubeTileSequenceWords;
int2 uTubeTileStripGrid;
#endif
#ifdef SPLINE_CONTOUR
USE_TEXTURE2D_NOSAMPLER(uContourTexture);
float uContourAmplitude;
#endif
#ifdef USE_ALPHA_FOR_LOOKUP
USE_TEXTURE2D_NOSAMPLER(uAlphaLookup);
mat4 uMaskTransform;
float uTubeMaskRepeat;
#endif
#ifdef SPLINE_OVERLAP_COMPOSITE
USE_RAWBUFFER(uOverlapCache);
int uOverlapCacheSize;
#endif
int uTubeTwoChannels;
int uTubeKeepUncovered;

// How far along the stroke, in tube widths, records still belong to one stretch.
static const float kTubeStretchWidths = 2.0;

// Where p lies on record r: (distance along the stroke, across the record's local width
// from 0 to 1).
vec2 tubeFrame(uint r, vec3 p, bool flat)
{
    SplineSpan s = splineSpan(r, flat);
    vec3 d = s.b - s.a;
    float dd = dot(d, d);
    float t = dd > 0.0 ? saturate(dot(p - s.a, d) / dd) : 0.0;
    float along = splineLoad1(r, 24u) - splineLoad1(r, 27u) * (1.0 - t);
    vec3 side = lerp(splineLoad3(r, 6u), splineLoad3(r, 9u), t);
    if (flat)
        side.z = 0.0;
    float sideLength = length(side);
    float h = uSplineHalfWidth * lerp(s.wa, s.wb, t) * splineTaper(r, t);
    float across = sideLength > 0.0 && h > 0.0 ? dot(p - (s.a + d * t), side / sideLength) / h : 0.0;
    return vec2(along, saturate(0.5 + 0.5 * across));
}

// The content's coordinates along the tube at a record's frame: one repeat per
// uTubeContentAspect tube widths (the texture's proportions), or the cell of the tile
// strip's tile there.
vec2 tubeAlongUV(uint r, vec2 frame)
{
    float width = max(2.0 * uSplineHalfWidth, 1e-6);
    vec2 square = vec2(frame.x / (width * max(uTubeContentAspect, 1e-3)), frame.y);
#ifndef SPLINE_TILE_STRIP
    return square;
#else
    uint words = (uint)max(uTubeTileSequenceWords, 0);
    uint shape = rawLoad(bSplineSegments, r * kSplineRecordWords + 28u);
    float total = splineLoad1(r, 33u);
    if (2u * shape + 1u >= words || !(total > 0.0))
        return square;
    uint offset = rawLoad(uTileStripBuffer, 2u * shape);
    uint count = rawLoad(uTileStripBuffer, 2u * shape + 1u);
    if (count == 0u || offset >= words || count > words - offset)
        return square;
    float f = saturate(frame.x / total) * (float)count;
    uint i = min((uint)floor(f), count - 1u);
    float local = saturate(f - (float)i);
    uint code = rawLoad(uTileStripBuffer, offset + i);
    int2 grid = max(uTubeTileStripGrid, int2(1, 1));
    float column = (float)min((int)(code & 255u), grid.x - 1);
    float row = (float)min((int)((code >> 8u) & 255u), grid.y - 1);
    // Kept half a texel inside the cell, so filtering never reads its neighbours.
    uint w, h;
    tTubeContent.GetDimensions(w, h);
    vec2 inset = vec2(0.5 / (float)max(w, 1u), 0.5 / (float)max(h, 1u)) * vec2((float)grid.x, (float)grid.y);
    vec2 inCell = clamp(vec2(local, frame.y), inset, vec2(1.0, 1.0) - inset);
    return vec2((column + inCell.x) / (float)grid.x, ((float)grid.y - 1.0 - row + inCell.y) / (float)grid.y);
#endif
}

#ifdef SPLINE_CONTOUR
float tubeContourHeight(float x)
{
    uint w, h;
    uContourTexture.GetDimensions(w, h);
    float f = saturate(x) * (float)(max(w, 1u) - 1u);
    int i = (int)floor(f);
    int j = min(i + 1, (int)max(w, 1u) - 1);
    return lerp(uContourTexture.Load(int3(i, 0, 0)).r, uContourTexture.Load(int3(j, 0, 0)).r, f - (float)i);
}
#endif

#ifdef USE_ALPHA_FOR_LOOKUP
float tubeMaskAt(vec2 uv)
{
    vec2 q = mul(uMaskTransform, vec4(uv, 0.0, 1.0)).xy;
    vec4 texel;
    SPLINE_SAMPLE_WRAPPED(uAlphaLookup, q, texel)
    return saturate(texel.r * texel.a);
}
#endif

// What record r lays at p (texel `tileUV` of the tile): the colour or content, with the
// profile's lift, and in alpha how much of it the content and the mask let through.
vec4 tubeLaid(uint r, vec3 p, bool flat, vec2 tileUV)
{
    vec2 frame = tubeFrame(r, p, flat);
    vec3 colour = uTubeColor.rgb;
    float a = 1.0;
    if (uTubeContentMode != 0) {
#ifdef SPLINE_MATERIAL_UV_PROJECTION
        // The surface's UV layout lies over the tile, never along the tube.
        vec2 at = tileUV;
#else
        vec2 at = uTubeContentMode == 1 ? tileUV : tubeAlongUV(r, frame);
#endif
        vec4 content = texture2DLod(tTubeContent, at, 0.0);
        // Drawn as the target lies: on two channels a grey with its alpha.
        if (uTubeTwoChannels != 0)
            content = vec4(content.r, content.r, content.r, content.g);
        colour = content.rgb;
        a = saturate(content.a);
    }
#ifdef SPLINE_CONTOUR
    // A channel the profile does not shape gets amplitude 0.
    if (uContourAmplitude != 0.0)
        colour = saturate(colour + (tubeContourHeight(frame.y) - 0.5) * uContourAmplitude);
#endif
#ifdef USE_ALPHA_FOR_LOOKUP
#ifdef USE_PROJECTED_MASK
    a *= tubeMaskAt(tileUV);
#else
    a *= tubeMaskAt(vec2(frame.x / max(uTubeMaskRepeat, 1e-8), frame.y));
#endif
#endif
    return vec4(colour, a);
}

// How much of the target's texel is selected; the selection may be of another size
// than the target.
float tubeSelected(int2 texel)
{
    if (uTubeSelectionMode == 0)
        return 1.0;
    if (uTubeSelectionMode != 1)
        return 0.0;
    uint w, h;
    uSelectionMask.GetDimensions(w, h);
    int2 size = int2((int)w, (int)h);
    int2 s = clamp(texel * size / max(uOutputSize, int2(1, 1)), int2(0, 0), size - int2(1, 1));
    return saturate(uSelectionMask.Load(int3(s, 0)).r);
}

float tubeEncode(float c)
{
    c = saturate(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

float tubeDecode(float c)
{
    c = saturate(c);
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

// v moved by an offset strictly inside half a step either way, so a value already on a
// step stays on it.
vec4 tubeDither(vec4 v, int2 texel)
{
    float n = (layerDitherNoise(texel) + 0.5 / 16777216.0 - 0.5) * uTubeDitherStep;
    if (uTubeDitherSRGB > 0.5)
        return vec4(tubeDecode(tubeEncode(v.r) + n), tubeDecode(tubeEncode(v.g) + n), tubeDecode(tubeEncode(v.b) + n),
                    v.a + n);
    return v + vec4(n, n, n, n);
}

#ifdef SPLINE_OVERLAP_COMPOSITE
// The range of records that reach the texel's cell; false when none does.
bool tubeOverlapCell(vec2 tileUV, out uint lowest, out uint highest)
{
    int size = max(uOverlapCacheSize, 1);
    int2 cell = clamp(int2(floor(tileUV * (float)size)), int2(0, 0), int2(size - 1, size - 1));
    uint3 words = rawLoad3(uOverlapCache, ((uint)cell.y * (uint)size + (uint)cell.x) * 3u);
    lowest = words.x;
    highest = words.y;
    return words.z > 0u && words.x <= words.y;
}
#endif

// The k-th record a walk from `first` meets: the k-th of the cell's list, or of all.
uint tubeRecord(bool listed, uint cellFirst, uint first, uint k)
{
    return listed ? rawLoad(bSplineRecordGrid, cellFirst + k) : first + k;
}

#ifdef SPARSE_QUADS
// The tile's surface: per texel its world position, w 1 where a mesh covers it.
USE_TEXTURE2D_NOSAMPLER(tGBufferPosition);

// The soft edge's width from the surface's steps to the neighbouring texels, leaving out
// a neighbour no mesh covers (its position is none).
float tubeSurfaceFootprint(vec3 p, bool onMesh)
{
    float covered = onMesh ? 1.0 : 0.0;
    vec3 across = abs(ddx(covered)) > 0.0 ? vec3(0.0, 0.0, 0.0) : abs(ddx(p));
    vec3 down = abs(ddy(covered)) > 0.0 ? vec3(0.0, 0.0, 0.0) : abs(ddy(p));
    if (all(across == vec3(0.0, 0.0, 0.0)))
        across = down;
    if (all(down == vec3(0.0, 0.0, 0.0)))
        down = across;
    return length(across + down);
}
#endif

BEGIN_PARAMS
#ifdef SPARSE_QUADS
    INPUT0(vec2, vCorner)
#else
    INPUT0(vec2, vUV)
    INPUT1(vec3, vWorld)
    INPUT2(vec3, vNormal)
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef SPARSE_QUADS
    // Drawn over the whole target, block by block: each texel is the pixel written, its
    // world position the surface's.
    int2 texel = clamp(int2(IN_POSITION.xy), int2(0, 0), uOutputSize - int2(1, 1));
    uint surfaceWidth, surfaceHeight;
    tGBufferPosition.GetDimensions(surfaceWidth, surfaceHeight);
    int2 surfaceSize = max(int2((int)surfaceWidth, (int)surfaceHeight), int2(1, 1));
    int2 at = clamp(texel * surfaceSize / max(uOutputSize, int2(1, 1)), int2(0, 0), surfaceSize - int2(1, 1));
    vec4 surface = tGBufferPosition.Load(int3(at, 0));
    bool onMesh = surface.w > 0.5;
    vec3 vWorld = surface.xyz;
    vec2 vUV = (vec2(texel) + vec2(0.5, 0.5)) / vec2((float)uOutputSize.x, (float)uOutputSize.y);
    bool flat;
    vec3 p = splinePoint(vUV, vWorld, flat);
    float aa = max(tubeSurfaceFootprint(p, onMesh), 1e-6);
    // No mesh: nothing of the tube can lie there.
    if (!onMesh)
        discard;
#else
    // Texel row 0 is v = 0 whatever the context's row order (the vertex stage sees to it).
    int2 texel = clamp(int2(floor(vUV * vec2((float)uOutputSize.x, (float)uOutputSize.y))), int2(0, 0),
                       uOutputSize - int2(1, 1));
    bool flat;
    vec3 p = splinePoint(vUV, vWorld, flat);
    float aa = max(length(fwidth(p)), 1e-6);
#endif
    vec4 before = tTargetCopy.Load(int3(texel, 0));
    vec2 tileUV = (vec2(texel) + vec2(0.5, 0.5)) / vec2((float)uOutputSize.x, (float)uOutputSize.y);
    int copies = 1;
#ifdef PER_SPLOT_STENCIL
    copies = min(uSymmetryCopies, SYMMETRY_COUNT);
#endif
    bool nearTube = splineNearBounds(p, aa);
    uint cellFirst, cellCount;
    float reach;
    bool listed = nearTube && splineGridCell(p, 0.5 * aa, cellFirst, cellCount, reach);
    float held[SYMMETRY_COUNT_OR_ONE];
    for (int c = 0; c < copies; ++c) {
#ifdef PER_SPLOT_STENCIL
        held[c] = uSymmetryRecordRanges[c].y > 0 ? tubeStencil(c, vWorld) : 0.0;
#else
        held[c] = 1.0;
#endif
    }
    vec4 shown = vec4(uTubeColor.rgb, 0.0);
    float a = 0.0;
#ifdef SPLINE_OVERLAP_COMPOSITE
    // The front stretch over the best of what lies beneath it, in one walk over the
    // records the cache says reach the texel's cell.
    uint lowest, highest;
    if (nearTube && tubeOverlapCell(tileUV, lowest, highest)) {
        uint front = highest;
        float frontAlong = tubeFrame(front, p, flat).x;
        uint frontShape = rawLoad(bSplineSegments, front * kSplineRecordWords + 28u);
        float stretch = kTubeStretchWidths * 2.0 * uSplineHalfWidth;
        float frontCover = 0.0, backCover = 0.0;
        uint back = 0u;
        for (int c = 0; c < copies; ++c) {
#ifdef PER_SPLOT_STENCIL
            uint first = (uint)uSymmetryRecordRanges[c].x;
            uint count = (uint)uSymmetryRecordRanges[c].y;
#else
            uint first = (uint)uSplineSegmentRange.x;
            uint count = (uint)uSplineSegmentRange.y;
#endif
            uint walked = listed && count > 0u ? cellCount : count;
            for (uint k = 0u; k < walked; ++k) {
                uint r = tubeRecord(listed, cellFirst, first, k);
                // A listed record of another copy is not this copy's.
                if (r - first >= count || r < lowest || r > highest)
                    continue;
                float covered = splineRecordCoverage(r, p, flat, aa) * held[c];
                if (!(covered > 0.0))
                    continue;
                bool sameStretch = rawLoad(bSplineSegments, r * kSplineRecordWords + 28u) == frontShape &&
                                   abs(tubeFrame(r, p, flat).x - frontAlong) <= stretch;
                if (sameStretch && covered > frontCover) {
                    frontCover = covered;
                    front = r;
                } else if (!sameStretch && covered > backCover) {
                    backCover = covered;
                    back = r;
                }
            }
        }
        if (frontCover > 0.0 || backCover > 0.0) {
            vec4 onTop = tubeLaid(front, p, flat, tileUV);
            float af = frontCover * onTop.a;
            shown = onTop;
            a = af;
            if (backCover > 0.0) {
                vec4 beneath = tubeLaid(back, p, flat, tileUV);
                float ab = backCover * beneath.a * (1.0 - af);
                a = af + ab;
                shown.rgb = a > 0.0 ? (onTop.rgb * af + beneath.rgb * ab) / a : onTop.rgb;
            }
        }
    }
#else
    // The record covering the texel most (held by its copy's stencil) places what is laid.
    float bestCover = 0.0;
    uint best = 0u;
    for (int c = 0; c < copies; ++c) {
#ifdef PER_SPLOT_STENCIL
        uint first = (uint)uSymmetryRecordRanges[c].x;
        uint count = nearTube ? (uint)uSymmetryRecordRanges[c].y : 0u;
#else
        uint first = (uint)uSplineSegmentRange.x;
        uint count = nearTube ? (uint)uSplineSegmentRange.y : 0u;
#endif
        uint walked = listed && count > 0u ? cellCount : count;
        for (uint k = 0u; k < walked; ++k) {
            uint r = tubeRecord(listed, cellFirst, first, k);
            // A listed record of another copy is not this copy's.
            if (r - first >= count)
                continue;
            float covered = splineRecordCoverage(r, p, flat, aa) * held[c];
            if (covered > bestCover) {
                bestCover = covered;
                best = r;
            }
        }
    }
    if (bestCover > 0.0) {
        shown = tubeLaid(best, p, flat, tileUV);
        a = bestCover * shown.a;
    }
#endif
    a *= saturate(uTubeColor.a);
#if defined(USE_STENCIL) && !defined(PER_SPLOT_STENCIL)
    a *= tubeStencil(0, vWorld);
#endif
    a *= tubeSelected(texel);
    // A later draw of the same target (another UV cell, another mesh) leaves what it does
    // not cover to the draws before it.
    if (uTubeKeepUncovered != 0 && !(a > 0.0))
        discard;
    vec3 colour = shown.rgb;
    // A target of two channels holds a grey with its alpha.
    if (uTubeTwoChannels != 0)
        before = vec4(before.r, before.r, before.r, before.g);
    vec4 laid = before;
    if (uTubeErase > 0.5) {
        laid.a = before.a * (1.0 - a);
    } else if (a > 0.0) {
        // Over, in straight alpha: a transparent texel takes the colour, not a darker one.
        float kept = before.a * (1.0 - a);
        float alpha = a + kept;
        laid = vec4((colour * a + before.rgb * kept) / alpha, alpha);
    }
    if (a > 0.0 && uTubeDitherStep > 0.0)
        laid = tubeDither(laid, texel);
    if (uTubeTwoChannels != 0)
        laid = vec4(laid.r, laid.a, 0.0, 1.0);
    OUT_COLOR0 = laid;
}
