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
#include "tubecoverage.h"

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
