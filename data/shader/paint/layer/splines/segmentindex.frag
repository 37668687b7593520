// The lookup of a tile of a vector layer, drawn over the tile's meshes laid out in UV
// space (splinesdf.vert): per texel, for tubes, the record that covers it most, stored
// as its index + 1 over uSplineLookupScale (0 where no record reaches; an 8-bit lookup
// holds up to 254 records, a 16-bit one up to 65534); for fills (SPLINE_FILL), the
// coverage of the combined shapes. The composite then reads one record (and its
// neighbours) per texel instead of all of them.
//
// READ_PIPE_CACHE: while some shapes are edited, the other shapes' records were drawn
// once into the pipe cache (the same kind of lookup); this pass draws only the edited
// shapes' records, each against the record the cache names for the texel.
//
// SPLINE_FILL_BEVEL (with SPLINE_FILL, for a stroke profile that bevels the fill's edge):
// beside the coverage in red, green holds the texel's distance in from the nearest outline
// record over one stroke width (1 at that depth and beyond) and blue and alpha the unit
// direction in UV away from that record (x and y, 0.5 + 0.5 v), so the composite of each
// channel the profile shapes reads them instead of walking every record. The nearest
// record is found in the same walk over the shapes' outlines as the coverage (a surface
// fill's inside triangles are known without it: there the depth is found apart, from the
// grid of nearest records).
//
// A flat fill (SPLINE_FILL without SURFACE_FILL) reads its records binned by cell
// (bSplineFillGrid): the inside comes from the cell's state and the few records the texel
// crosses on the way to the cell's reference point, the distance from the records near
// the cell, so the inside of a large shape costs no walk. A texel whose footprint (or the
// bevel's width) reaches past what the cells list walks every record.
//
// SPLINE_OVERLAP (tubes): green names, the same way, the record of a later stretch (a
// later shape's, or the same shape's past the red record's neighbours) that covers the
// texel most, which the composite lays over the red one (0 where none does).
//
// A tube reads its records binned by cell (uSegmentLookup, SplineRecordGrid): each cell
// lists, in the order of the records, those whose stroke comes within the grid's reach of
// it, so a texel walks only the records that can cover it and picks the same one a walk
// over all of them picks. A texel whose footprint reaches past the grid's reach walks
// every record.
//
// SURFACE_FILL (with SPLINE_FILL, for shapes on the meshes): bSplineSurfaceFill names per
// shape (first entry, entry count, mesh slot, inward side) and its (tri, code)
// pairs by tri: code 1 for a tri inside the shape, 2 for one the outline
// crosses, where the side of the nearest outline record decides (found among the nearest
// candidates uSegmentLookup lists for the texel's cell; the inward side, +1
// or -1, says which side of the records' side vectors is inside; the side is taken
// square to the record in the surface, the side vectors only say which way). Triangles not listed
// are outside. uSplineFillMeshSlot is the slot of the mesh object drawn (-2 for one no
// shape lies on, -1 when the triangles are not known: every texel is judged by its side).
#include "splinesegments.h"

#if !defined(SPLINE_FILL) || defined(SURFACE_FILL)
#include "splinerecordgrid.h"
#endif

#ifdef SURFACE_FILL
USE_RAWBUFFER(bSplineSurfaceFill);
int uSplineFillMeshSlot;

// The code of the tri among a shape's entries: 0 when it is not listed.
uint splineSurfaceCode(uint first, uint count, uint tri)
{
    uint lo = 0u, hi = count;
    while (lo < hi) {
        uint mid = (lo + hi) / 2u;
        if (rawLoad(bSplineSurfaceFill, first + mid * 2u) < tri)
            lo = mid + 1u;
        else
            hi = mid;
    }
    if (lo < count && rawLoad(bSplineSurfaceFill, first + lo * 2u) == tri)
        return rawLoad(bSplineSurfaceFill, first + lo * 2u + 1u);
    return 0u;
}

// One record's turn in the search for a shape's nearest outline record and its side.
void splineSurfaceSideStep(uint r, vec3 p, vec3 n, inout float nearest, inout float upright, inout float side)
{
    SplineSpan s = splineClippedSpan(r, false);
    vec3 a = s.a, b = s.b;
    vec3 e = b - a;
    float ee = dot(e, e);
    if (ee <= 0.0)
        return;
    float t = saturate(dot(p - a, e) / ee);
    vec3 off = p - (a + e * t);
    float d = length(off);
    // Across the record in the surface (its direction turned about the normal), the
    // way its side vectors point.
    vec3 across = cross(n, e);
    vec3 stored = splineLoad3(r, 6u) + splineLoad3(r, 9u);
    if (dot(across, stored) < 0.0)
        across = -across;
    float l = length(across);
    float along = l > 0.0 ? dot(off, across) / l : 0.0;
    // Where two records meet the nearer wins; at a shared end, the one the point
    // lies more squarely beside.
    float square = d > 0.0 ? abs(along) / d : 1.0;
    if (d < nearest - 1e-4 * (nearest + d) || (d <= nearest + 1e-4 * (nearest + d) && square > upright)) {
        nearest = min(nearest, d);
        upright = square;
        side = along >= 0.0 ? 1.0 : -1.0;
    }
}

// Inside by the side of the nearest of the shape's outline records, softened across it.
float splineSurfaceSide(uint shape, vec3 p, vec3 n, float inward, float aa)
{
    uint first = rawLoad(bSplineShapeRanges, shape * 2u);
    uint count = rawLoad(bSplineShapeRanges, shape * 2u + 1u);
    if (count == 0u)
        return 0.0;
    float nearest = 1e30;
    float upright = -1.0;
    float side = 0.0;
    uint cellFirst, cellCount;
    float reach;
    bool found = false;
    if (splineGridCell(p, 0.0, cellFirst, cellCount, reach)) {
        for (uint k = 0u; k < cellCount; ++k) {
            uint r = rawLoad(uSegmentLookup, cellFirst + k);
            if (r - first < count)
                splineSurfaceSideStep(r, p, n, nearest, upright, side);
        }
        // The list holds the cell's nearest candidates (or every record within a reach:
        // beyond it a record may be missing, and those near the nearest's distance
        // decide between equals).
        found = nearest < 1e29 && nearest < 0.999 * reach;
    }
    if (!found) {
        nearest = 1e30;
        upright = -1.0;
        side = 0.0;
        for (uint k = 0u; k < count; ++k)
            splineSurfaceSideStep(first + k, p, n, nearest, upright, side);
    }
    return saturate(0.5 + side * inward * nearest / aa);
}

float splineSurfaceShapeCoverage(uint shape, float tri, vec3 p, vec3 n, float aa)
{
    uint first = rawLoad(bSplineSurfaceFill, shape * 4u);
    uint count = rawLoad(bSplineSurfaceFill, shape * 4u + 1u);
    int slot = asint(rawLoad(bSplineSurfaceFill, shape * 4u + 2u));
    float inward = asfloat(rawLoad(bSplineSurfaceFill, shape * 4u + 3u));
    if (slot < 0 || uSplineFillMeshSlot == -2)
        return 0.0;
    if (uSplineFillMeshSlot >= 0 && tri >= 0.0) {
        if (slot != uSplineFillMeshSlot)
            return 0.0;
        uint code = splineSurfaceCode(first, count, (uint)(tri + 0.5));
        if (code != 2u)
            return code == 1u ? 1.0 : 0.0;
    }
    return splineSurfaceSide(shape, p, n, inward, aa);
}

float splineSurfaceFillCoverage(float tri, vec3 p, vec3 n, float aa)
{
    float val[SHAPE_COUNT];
    for (uint i = 0u; i < (uint)SHAPE_COUNT; ++i)
        val[i] = splineSurfaceShapeCoverage(i, tri, p, n, aa);
    return saturate(ALL_SHAPES_EQUATION);
}
#endif

#if defined(SPLINE_FILL) && !defined(SURFACE_FILL)
// The fill's records binned by cell (SplineFillGrid): the header (columns, rows, origin,
// cell size, reach), per cell its list (first word, entry count) and its shapes' inside
// bits at the middle of its right edge, then the (record, shape) entries.
USE_RAWBUFFER(bSplineFillGrid);
static const uint kFillGridHeader = 8u;
static const uint kFillShapeWords = ((uint)SHAPE_COUNT + 31u) / 32u;

// Whether a crossing of the record a-b with the ray from p toward +x lies at most at x1.
bool splineCrossesRow(vec3 a, vec3 b, vec3 p, float x1)
{
    if ((a.y > p.y) == (b.y > p.y))
        return false;
    float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    return p.x < x && !(x1 < x);
}

// Whether the record a-b crosses the line x = x1 between the heights y0 and y1.
bool splineCrossesColumn(vec3 a, vec3 b, float x1, float y0, float y1)
{
    if ((a.x > x1) == (b.x > x1))
        return false;
    float y = a.y + (x1 - a.x) * (b.y - a.y) / (b.x - a.x);
    return y > min(y0, y1) && !(y > max(y0, y1));
}

// The fill's coverage at p from its cell's records (false when the grid cannot answer: no
// grid, or p needs the outline farther out than the grid's reach). `nearest` and `away`
// come down to the distance to the nearest outline record within the reach (1e30 where
// none is) and the unit direction from it to p.
bool splineGridFillCoverage(vec3 p, float aa, float need, out float value, out float nearest, out vec3 away)
{
    value = 0.0;
    nearest = 1e30;
    away = vec3(0.0, 0.0, 0.0);
    uint columns = rawLoad(bSplineFillGrid, 0u);
    uint rows = rawLoad(bSplineFillGrid, 1u);
    vec2 origin = asfloat(rawLoad2(bSplineFillGrid, 2u));
    vec2 cellSize = asfloat(rawLoad2(bSplineFillGrid, 4u));
    float reach = asfloat(rawLoad(bSplineFillGrid, 6u));
    if (columns == 0u || rows == 0u || need > reach)
        return false;
    float val[SHAPE_COUNT];
    bool inside[SHAPE_COUNT];
    float own[SHAPE_COUNT];
    for (uint i = 0u; i < (uint)SHAPE_COUNT; ++i) {
        inside[i] = false;
        own[i] = 1e30;
    }
    vec2 f = floor((p.xy - origin) / cellSize);
    if (f.x >= 0.0 && f.y >= 0.0 && f.x < (float)columns && f.y < (float)rows) {
        uint cx = (uint)f.x, cy = (uint)f.y;
        uint cell = cy * columns + cx;
        uint first = rawLoad(bSplineFillGrid, kFillGridHeader + cell * 2u);
        uint count = rawLoad(bSplineFillGrid, kFillGridHeader + cell * 2u + 1u);
        uint bits = kFillGridHeader + columns * rows * 2u + cell * kFillShapeWords;
        for (uint i = 0u; i < (uint)SHAPE_COUNT; ++i)
            inside[i] = ((rawLoad(bSplineFillGrid, bits + i / 32u) >> (i % 32u)) & 1u) != 0u;
        float x1 = origin.x + (float)(cx + 1u) * cellSize.x;
        float yc = origin.y + ((float)cy + 0.5) * cellSize.y;
        for (uint k = 0u; k < count; ++k) {
            uint r = rawLoad(bSplineFillGrid, first + k * 2u);
            uint shape = rawLoad(bSplineFillGrid, first + k * 2u + 1u);
            SplineSpan s = splineClippedSpan(r, true);
            vec3 a = s.a, b = s.b;
            // From p right to the cell's edge, then along it to the reference point.
            if (splineCrossesRow(a, b, p, x1) != splineCrossesColumn(a, b, x1, p.y, yc))
                inside[shape] = !inside[shape];
            vec3 e = b - a;
            float ee = dot(e, e);
            float t = ee > 0.0 ? saturate(dot(p - a, e) / ee) : 0.0;
            vec3 off = p - (a + e * t);
            float d = length(off);
            own[shape] = min(own[shape], d);
            if (d < nearest) {
                nearest = d;
                away = d > 0.0 ? off / d : vec3(0.0, 0.0, 0.0);
            }
        }
    }
    for (uint i = 0u; i < (uint)SHAPE_COUNT; ++i)
        val[i] = saturate(0.5 - (inside[i] ? -own[i] : own[i]) / aa);
    value = saturate(ALL_SHAPES_EQUATION);
    return true;
}
#endif

#if defined(SURFACE_FILL) && defined(SPLINE_FILL_BEVEL)
// The distance from p to the nearest outline record and the unit direction from it to p,
// among the records of p's cell (false when the grid cannot answer: no grid, or a need
// past its reach); 1e30 where no record lies within the reach.
bool splineGridOutlineDistance(vec3 p, float need, out float nearest, out vec3 away)
{
    nearest = 1e30;
    away = vec3(0.0, 0.0, 0.0);
    uint first, count;
    float reach;
    if (!splineGridCell(p, need, first, count, reach))
        return false;
    for (uint k = 0u; k < count; ++k) {
        SplineSpan s = splineClippedSpan(rawLoad(uSegmentLookup, first + k), false);
        vec3 e = s.b - s.a;
        float ee = dot(e, e);
        float t = ee > 0.0 ? saturate(dot(p - s.a, e) / ee) : 0.0;
        vec3 off = p - (s.a + e * t);
        float d = length(off);
        if (d < nearest) {
            nearest = d;
            away = d > 0.0 ? off / d : vec3(0.0, 0.0, 0.0);
        }
    }
    return true;
}
#endif

#ifndef SPLINE_FILL
// Whether record r may lie over record `under` - 1 (any may over 0): a later record of
// another shape, or of the same shape past the under record's neighbours (another
// stretch of the stroke, not the next piece of the same one).
bool splineTubeAbove(uint r, uint under)
{
    if (under == 0u)
        return true;
    uint u = under - 1u;
    if (r <= u)
        return false;
    uint shape = rawLoad(uSegmentBuffer, r * kSplineRecordWords + 28u);
    return shape != rawLoad(uSegmentBuffer, u * kSplineRecordWords + 28u) || r > u + 2u;
}

// The record among first .. first + count - 1 that may lie over `under` and covers p most
// (index + 1 in `chosen`, kept where none covers more than `best`), from p's cell of the
// grid or, when the grid cannot answer, from every record; the first of equals wins.
void splineTubeBest(vec3 p, bool flat, float aa, uint first, uint count, uint under, inout float best, inout uint chosen)
{
    uint cellFirst, cellCount;
    float reach;
    bool listed = splineGridCell(p, 0.5 * aa, cellFirst, cellCount, reach);
    uint n = listed ? cellCount : count;
    for (uint k = 0u; k < n; ++k) {
        uint r = listed ? rawLoad(uSegmentLookup, cellFirst + k) : first + k;
        if (r - first >= count || !splineTubeAbove(r, under))
            continue;
        float c = splineRecordCoverage(r, p, flat, aa);
        if (c > best) {
            best = c;
            chosen = r + 1u;
        }
    }
}
#endif

float uSplineLookupScale;
#ifdef READ_PIPE_CACHE
USE_TEXTURE2D_NOSAMPLER(tSplinePipeCache);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
#ifdef SURFACE_FILL
    INPUT3(float, vTriangle)
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    bool flat;
    vec3 p = splinePoint(vTexCoord, vWorldPosition, flat);
    float aa = max(length(fwidth(p)), 1e-6);
#ifdef SPLINE_FILL_BEVEL
    // Taken where every texel of a quad runs alike.
    vec3 dpx = ddx(p), dpy = ddy(p);
    vec2 duvx = ddx(vTexCoord), duvy = ddy(vTexCoord);
#endif
    float value = 0.0;
    // The record laid over the one named (SPLINE_OVERLAP), + 1.
    uint over = 0u;
#ifdef SPLINE_FILL_BEVEL
    float depth = 1e30;
    vec3 away = vec3(0.0, 0.0, 0.0);
#endif
#ifdef SURFACE_FILL
    // The inside of a large shape lies far from its outline's bounds.
    value = splineSurfaceFillCoverage(vTriangle, p, vWorldNormal, aa);
#ifdef SPLINE_FILL_BEVEL
    // Inside triangles are known without their outline: the depth is found apart, among
    // the nearest candidates of the texel's cell.
    if (value > 0.0 && !splineGridOutlineDistance(p, 2.0 * uSplineHalfWidth, depth, away))
        depth = splineOutlineDistance(p, flat, away);
#endif
#else
    if (splineNearBounds(p, aa)) {
#if defined(SPLINE_FILL) && defined(SPLINE_FILL_BEVEL)
        // The depth counts up to one stroke width in.
        if (!splineGridFillCoverage(p, aa, max(0.5 * aa, 2.0 * uSplineHalfWidth), value, depth, away))
            value = splineFillCoverageAndDepth(p, aa, depth, away);
#elif defined(SPLINE_FILL)
        float depth;
        vec3 away;
        if (!splineGridFillCoverage(p, aa, 0.5 * aa, value, depth, away))
            value = splineFillCoverage(p, aa);
#else
        uint first = (uint)uSegmentOffset;
        uint count = (uint)uSegmentCount;
        float best = 0.0;
        uint chosen = 0u;
#ifdef READ_PIPE_CACHE
        uint w, h;
        tSplinePipeCache.GetDimensions(w, h);
        int2 at = clamp(int2(vTexCoord * vec2((float)w, (float)h)), int2(0, 0), int2((int)w - 1, (int)h - 1));
        uint cached = (uint)(tSplinePipeCache.Load(int3(at, 0)).r * uSplineLookupScale + 0.5);
        if (cached > 0u) {
            chosen = cached;
            best = splineRecordCoverage(cached - 1u, p, flat, aa);
        }
#endif
        splineTubeBest(p, flat, aa, first, count, 0u, best, chosen);
#ifdef SPLINE_OVERLAP
        float overBest = 0.0;
        if (chosen > 0u)
            splineTubeBest(p, flat, aa, first, count, chosen, overBest, over);
#endif
        value = (float)chosen / uSplineLookupScale;
#endif
    }
#endif
#ifdef SPLINE_FILL_BEVEL
    vec4 bevel = vec4(value, 1.0, 0.5, 0.5);
    if (value > 0.0) {
        vec2 inward = splineUVDirection(away, dpx, dpy, duvx, duvy);
        bevel = vec4(value, saturate(depth / max(2.0 * uSplineHalfWidth, 1e-8)), inward * 0.5 + 0.5);
    }
    OUT_COLOR0 = bevel;
#elif defined(SPLINE_OVERLAP) && !defined(SPLINE_FILL)
    OUT_COLOR0 = vec4(value, (float)over / uSplineLookupScale, 0.0, 0.0);
#else
    OUT_COLOR0 = vec4(value, value, value, value);
#endif
}
