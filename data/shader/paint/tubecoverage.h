#ifndef PAINT_TUBECOVERAGE_H
#define PAINT_TUBECOVERAGE_H
// The tube's coverage and what it lays, for a program drawing a Tube stroke into a
// channel target (tubefill.frag tells the whole story): the records' frame and coverage
// around a point, the stencil, profile, mask, tile strip and overlap cache reads, the
// selection and the dither of the stored value. Kept apart from the program's entry so
// that another fill program can lay the same tube.
#include "layer/layerdither.h"
#include "layer/layerperceptual.h"
#include "layer/splines/splinesample.h"
#include "layer/splines/splinesegments.h"
#include "layer/splines/splinerecordgrid.h"
#include "tubelookup.h"
#ifdef USE_STENCIL
// The brush stencil laid over the view the stroke was painted from: the view-projection
// takes the texel's world position into that view.
#include "stencil.h"
#ifdef PER_SPLOT_STENCIL
mat4 uStencilViewProjection[SYMMETRY_COUNT];
// Per copy the running total of the tile's records up to and including its own: copy c's
// records follow those of the copies before it.
int uSymmetrySegmentCounts[SYMMETRY_COUNT];
int uSymmetryCopies;
void tubeCopyRecords(int c, out uint first, out uint count)
{
    int begin = c > 0 ? uSymmetrySegmentCounts[c - 1] : 0;
    first = (uint)max(begin, 0);
    count = (uint)max(uSymmetrySegmentCounts[c] - begin, 0);
}
#else
mat4 uStencilViewProjection[1];
#endif
// 1 for a tube painted in the 2D canvas: its view shows the tile's UV (the matrices place
// the tile), so the stencil is read at the texel's UV, else at its surface point.
int uPaintingCanvas;
float tubeStencil(int copy, vec3 world, vec2 uv)
{
    vec4 seen = uPaintingCanvas != 0 ? vec4(uv, 0.0, 1.0) : vec4(world, 1.0);
    vec4 sc = mul(uStencilViewProjection[copy], seen);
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
int uTubeContentMode;
float uTubeContentAspect;
#ifdef SPLINE_TILE_STRIP
USE_RAWBUFFER(uTileStripBuffer);
int uTubeTileSequenceWords;
int uTileStripFeatures;
int uTileStripVariations;
#endif
#ifdef SPLINE_CONTOUR
USE_TEXTURE2D_NOSAMPLER(uContourTexture);
float uContourAmplitude;
#endif
#ifdef USE_ALPHA_FOR_LOOKUP
// Along the tube the mask is read from uAlphaLookup; over the tile from uAlphaLookupMask.
#ifdef USE_PROJECTED_MASK
USE_TEXTURE2D_NOSAMPLER(uAlphaLookupMask);
#define TUBE_MASK_TEXTURE uAlphaLookupMask
#else
USE_TEXTURE2D_NOSAMPLER(uAlphaLookup);
#define TUBE_MASK_TEXTURE uAlphaLookup
#endif
mat4 uMaskTransform;
float uTubeMaskRepeat;
#ifdef USE_PROJECTED_MASK
// 1: the stroke's settings turn the projection off, and the mask runs along the tube.
int uProjectedMaskOff;
#endif
#endif
#ifdef SPLINE_OVERLAP_COMPOSITE
USE_RAWBUFFER(uOverlapCache);
int uOverlapCacheSize;
#endif
int uTubeTwoChannels;
int uTubeKeepUncovered;

#ifndef TUBE_OWN_CONTENT
// The content the stroke drew of the channel (over the tile, or one square of it along
// the tube), laid as the target lies: on two channels a grey with its alpha. A program
// that reads the surface itself defines TUBE_OWN_CONTENT and, before this header, its own
// tubeContentAt (the content's colour and alpha at a point of its square, repeating) and
// tubeContentSize (its texels).
USE_TEXTURE2D(uSplineTexture);
vec4 tubeContentAt(vec2 at)
{
    vec4 content = texture2DLod(uSplineTexture, at, 0.0);
    if (uTubeTwoChannels != 0)
        content = vec4(content.r, content.r, content.r, content.g);
    return content;
}
uint2 tubeContentSize()
{
    uint w, h;
    uSplineTexture.GetDimensions(w, h);
    return uint2(w, h);
}
#endif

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
    uint shape = rawLoad(uSegmentBuffer, r * kSplineRecordWords + 28u);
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
    int2 grid = max(int2(uTileStripFeatures, uTileStripVariations), int2(1, 1));
    float column = (float)min((int)(code & 255u), grid.x - 1);
    float row = (float)min((int)((code >> 8u) & 255u), grid.y - 1);
    // Kept half a texel inside the cell, so filtering never reads its neighbours.
    uint2 texels = tubeContentSize();
    vec2 inset = vec2(0.5 / (float)max(texels.x, 1u), 0.5 / (float)max(texels.y, 1u)) * vec2((float)grid.x, (float)grid.y);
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
    SPLINE_SAMPLE_WRAPPED(TUBE_MASK_TEXTURE, q, texel)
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
        vec4 content = tubeContentAt(at);
        colour = content.rgb;
        a = saturate(content.a);
    }
#ifdef SPLINE_CONTOUR
    // A channel the profile does not shape gets amplitude 0.
    if (uContourAmplitude != 0.0)
        colour = saturate(colour + (tubeContourHeight(frame.y) - 0.5) * uContourAmplitude);
#endif
#ifdef USE_ALPHA_FOR_LOOKUP
    vec2 alongMask = vec2(frame.x / max(uTubeMaskRepeat, 1e-8), frame.y);
#ifdef USE_PROJECTED_MASK
    a *= tubeMaskAt(uProjectedMaskOff == 0 ? tileUV : alongMask);
#else
    a *= tubeMaskAt(alongMask);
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

// v moved by an offset strictly inside half a step either way, so a value already on a
// step stays on it.
vec4 tubeDither(vec4 v, int2 texel)
{
    float n = (layerDitherNoise(texel) + 0.5 / 16777216.0 - 0.5) * uTubeDitherStep;
    if (uTubeDitherSRGB > 0.5)
        return vec4(layerFromSRGB3(layerToSRGB3(v.rgb) + vec3(n, n, n)), v.a + n);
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
    return listed ? tubeLookupEntry(cellFirst + k) : first + k;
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


// One texel a draw of the tube may lay: its place in the target, its world position, the
// point the coverage is measured at (splinePoint) and the width of the soft edge there.
struct TubeTexel {
    int2 texel;
    vec3 world;
    vec3 p;
    bool flat;
    float aa;
};

#ifdef SPARSE_QUADS
// The texel of a draw over the whole target, block by block (`position` the fragment's):
// the pixel written, its world position the surface's. False where no mesh covers it:
// nothing of the tube can lie there.
bool tubeSurfaceTexel(vec4 position, out TubeTexel t)
{
    t.texel = clamp(int2(position.xy), int2(0, 0), uOutputSize - int2(1, 1));
    uint surfaceWidth, surfaceHeight;
    tGBufferPosition.GetDimensions(surfaceWidth, surfaceHeight);
    int2 surfaceSize = max(int2((int)surfaceWidth, (int)surfaceHeight), int2(1, 1));
    int2 at = clamp(t.texel * surfaceSize / max(uOutputSize, int2(1, 1)), int2(0, 0), surfaceSize - int2(1, 1));
    vec4 surface = tGBufferPosition.Load(int3(at, 0));
    bool onMesh = surface.w > 0.5;
    t.world = surface.xyz;
    vec2 uv = (vec2(t.texel) + vec2(0.5, 0.5)) / vec2((float)uOutputSize.x, (float)uOutputSize.y);
    t.p = splinePoint(uv, t.world, t.flat);
    t.aa = max(tubeSurfaceFootprint(t.p, onMesh), 1e-6);
    return onMesh;
}
#else
// The texel of a mesh drawn flat in UV at `uv`, `world` its world position. Texel row 0
// is v = 0 whatever the context's row order (the vertex stage sees to it).
TubeTexel tubeMeshTexel(vec2 uv, vec3 world)
{
    TubeTexel t;
    t.texel = clamp(int2(floor(uv * vec2((float)uOutputSize.x, (float)uOutputSize.y))), int2(0, 0),
                    uOutputSize - int2(1, 1));
    t.world = world;
    t.p = splinePoint(uv, world, t.flat);
    t.aa = max(length(fwidth(t.p)), 1e-6);
    return t;
}
#endif

// The content coordinates' steps to the next pixel in x (xy) and y (zw), for a program
// whose content reads need a footprint: the walk that finds the record runs in divergent
// flow, where a pixel stage's own derivatives are undefined. Over the tile one texel of
// the target; along the tube the surface's step `aa` in tube widths (across) and in
// repeats (along).
vec4 tubeContentSteps(float aa)
{
#ifndef SPLINE_MATERIAL_UV_PROJECTION
    if (uTubeContentMode != 1) {
        float width = max(2.0 * uSplineHalfWidth, 1e-6);
        return vec4(aa / (width * max(uTubeContentAspect, 1e-3)), 0.0, 0.0, aa / width);
    }
#endif
    vec2 texel = vec2(1.0, 1.0) / vec2(max(uOutputSize, int2(1, 1)));
    return vec4(texel.x, 0.0, 0.0, texel.y);
}

// What texel t holds once the tube is laid over its state before the stroke (`laid`).
// False when the draw leaves the texel as it is (uTubeKeepUncovered and no coverage).
bool tubeComposite(TubeTexel t, out vec4 laid)
{
    int2 texel = t.texel;
    vec3 p = t.p;
    bool flat = t.flat;
    float aa = t.aa;
    vec3 vWorld = t.world;
    vec4 before = tTargetCopy.Load(int3(t.texel, 0));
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
        uint copyFirst, copyCount;
        tubeCopyRecords(c, copyFirst, copyCount);
        held[c] = copyCount > 0u ? tubeStencil(c, vWorld, tileUV) : 0.0;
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
        uint frontShape = rawLoad(uSegmentBuffer, front * kSplineRecordWords + 28u);
        float stretch = kTubeStretchWidths * 2.0 * uSplineHalfWidth;
        float frontCover = 0.0, backCover = 0.0;
        uint back = 0u;
        for (int c = 0; c < copies; ++c) {
#ifdef PER_SPLOT_STENCIL
            uint first, count;
            tubeCopyRecords(c, first, count);
#else
            uint first = (uint)uSegmentOffset;
            uint count = (uint)uSegmentCount;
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
                bool sameStretch = rawLoad(uSegmentBuffer, r * kSplineRecordWords + 28u) == frontShape &&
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
        uint first, count;
        tubeCopyRecords(c, first, count);
        count = nearTube ? count : 0u;
#else
        uint first = (uint)uSegmentOffset;
        uint count = nearTube ? (uint)uSegmentCount : 0u;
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
    a *= tubeStencil(0, vWorld, tileUV);
#endif
    a *= tubeSelected(texel);
    // A later draw of the same target (another UV cell, another mesh) leaves what it does
    // not cover to the draws before it.
    if (uTubeKeepUncovered != 0 && !(a > 0.0))
        return false;
    vec3 colour = shown.rgb;
    // A target of two channels holds a grey with its alpha.
    if (uTubeTwoChannels != 0)
        before = vec4(before.r, before.r, before.r, before.g);
    vec4 result = before;
    if (uTubeErase > 0.5) {
        result.a = before.a * (1.0 - a);
    } else if (a > 0.0) {
        // Over, in straight alpha: a transparent texel takes the colour, not a darker one.
        float kept = before.a * (1.0 - a);
        float alpha = a + kept;
        result = vec4((colour * a + before.rgb * kept) / alpha, alpha);
    }
    if (a > 0.0 && uTubeDitherStep > 0.0)
        result = tubeDither(result, texel);
    if (uTubeTwoChannels != 0)
        result = vec4(result.r, result.a, 0.0, 1.0);
    laid = result;
    return true;
}

// A tube draw's fragment at `position` (a mesh draw's interpolated `uv` and `world`;
// unused over the tile's surface): what its texel holds once the tube is laid (`laid`),
// false where the draw leaves the texel as it is.
bool tubeFragment(vec4 position, vec2 uv, vec3 world, out vec4 laid)
{
    TubeTexel t;
#ifdef SPARSE_QUADS
    if (!tubeSurfaceTexel(position, t)) {
        laid = vec4(0.0, 0.0, 0.0, 0.0);
        return false;
    }
#else
    t = tubeMeshTexel(uv, world);
#endif
#ifdef TUBE_CONTENT_FOOTPRINT
    tubeContentFootprint(tubeContentSteps(t.aa));
#endif
    return tubeComposite(t, laid);
}

#endif
