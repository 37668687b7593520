// A Tube stroke laid straight into a channel target: the tile's meshes are drawn flat in
// UV (tubemesh.vert) and every texel takes the coverage of the tube, the union of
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
// through where the stencil lies over the brush itself: uSymmetrySegmentCounts holds per
// copy the running total of the tile's records through its own (copy c's follow copy
// c - 1's), uSymmetryCopies how many copies there are (at most SYMMETRY_COUNT, the
// arrays' size: one program serves every count).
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
// The walk and the compose live in tubecoverage.h (tubeComposite), so a surface's own
// fill program (layer/materialsurfacefill.frag under SPLINE_TUBE) lays the same tube,
// reading its surface where the tube places it instead of uSplineTexture.
// What the tube lays at a point of a record (tubeLaid): the colour, or the content
// (uTubeContentMode 1 over the tile, 2 along the tube: one repeat per uTubeContentAspect
// tube widths, v across; with SPLINE_MATERIAL_UV_PROJECTION, a surface in its UV layout,
// always over the tile). With SPLINE_TILE_STRIP the content along the tube is a sheet of
// uTileStripFeatures columns (its features and three fixed tiles) by uTileStripVariations
// rows of cells: each tile of the strip (the stroke's length
// split evenly among its shape's codes in uTileStripBuffer, per shape an offset and a
// count, then the codes: bits 0-7 the column, 8-15 the row counted from the sheet's top)
// shows its cell, u along the tile and v across the tube. The stroke profile
// (SPLINE_CONTOUR, uContourTexture's red over its columns across the tube) lifts or lowers
// the laid value by (height - 0.5) x uContourAmplitude (0 for a channel it does not shape);
// the flat profile at 0.5 changes nothing. The alpha mask (USE_ALPHA_FOR_LOOKUP: along the
// tube, one repeat over uTubeMaskRepeat of its length and its width across; with
// USE_PROJECTED_MASK over the tile's UV square, read from uAlphaLookupMask; red times
// alpha, repeated, through
// uMaskTransform) cuts what is laid.
// The segment lookup (uSegmentLookup, SplineRecordGrid, "Segment Lookup"; its lists one
// byte a record on a tile of fewer than 255 records, tubelookup.h) bins the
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
    vec4 laid;
#ifdef SPARSE_QUADS
    bool kept = tubeFragment(IN_POSITION, vec2(0.0, 0.0), vec3(0.0, 0.0, 0.0), laid);
#else
    bool kept = tubeFragment(IN_POSITION, vUV, vWorld, laid);
#endif
    if (!kept)
        discard;
    OUT_COLOR0 = laid;
}
