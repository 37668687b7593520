#ifndef SPLINESEGMENTS_H
#define SPLINESEGMENTS_H
// The segment records of a tile and the coverage of a texel by them, shared by the
// lookup pass (segmentindex.frag) and the vector layer's composite.
//
// uSegmentBuffer holds the tile's records, 37 words each (start 0, end 3, the sides
// 6 and 9, clip direction 12, clip point 15, tangents 18 and 21, end distance 24, the
// weights 25 and 26, length 27, shape 28, the locks 29-32, total length 33, flags 34,
// course 35 and 36). A record whose end was pushed past an unmitred corner (flags bit
// 10 for its start, bit 11 for its end) covers only the side of the clip line (through
// the clip point, the corner, along the clip direction) where its other end lies, so
// the two segments meeting there end on one mitre line.
//
// The stroke's space: UV (the texel's coordinates within the UDIM grid), the plane of a
// projected spline (PROJECTED_SPLINE: uSplineViewMatrix takes world positions to it),
// or world space (uSplineSpace 2, surface splines). Flat spaces drop z.
//
// Tubes: the width at a point of a record is uSplineHalfWidth times the weights of its
// ends interpolated along it, times the tapers of an open stroke: uSplineDeformation
// holds the stroke profile's fourteen values (warp, its frequency, modulation, its
// frequency, then per end the taper's length as a fraction of the stroke, the share of
// the width it takes away and its falloff (0.5 linear, lower rounder, higher sharper),
// end rounding, two switches and the stretch). Fills (SPLINE_FILL): each shape's records form its
// outline; a texel inside an outline (crossings of a ray toward +x) is covered, softened
// across the outline by the distance to it, and the shapes are combined by
// ALL_SHAPES_EQUATION over val[0 .. SHAPE_COUNT - 1]; bSplineShapeRanges holds each
// shape's (first, count) among the records. The side vectors (words 6 and 9) are of unit
// length; zero where a record has none.

#ifndef SHAPE_COUNT
#define SHAPE_COUNT 1
#endif
#ifndef ALL_SHAPES_EQUATION
#define ALL_SHAPES_EQUATION val[0]
#endif

USE_RAWBUFFER(uSegmentBuffer);
#ifdef SPLINE_FILL
USE_RAWBUFFER(bSplineShapeRanges);
#endif
int2 uTileCoords;
int uSegmentOffset;
int uSegmentCount;
int uSplineSpace;
float uSplineHalfWidth;
vec3 uSegmentBoundsMin;
vec3 uSegmentBoundsMax;
mat4 uSplineViewMatrix;
vec4 uSplineDeformation[4];

static const uint kSplineRecordWords = 37u;
static const uint kSplineStartMoved = 1024u;
static const uint kSplineEndMoved = 2048u;

vec3 splineLoad3(uint record, uint word)
{
    return asfloat(rawLoad3(uSegmentBuffer, record * kSplineRecordWords + word));
}

float splineLoad1(uint record, uint word)
{
    return asfloat(rawLoad(uSegmentBuffer, record * kSplineRecordWords + word));
}

// The part of a record a texel may take: its ends, or the half on the near side of the
// clip line when one end was pushed past a corner.
struct SplineSpan {
    vec3 a;
    vec3 b;
    float wa;
    float wb;
    bool clipped;
    vec3 clipPoint;
    vec3 clipNormal;
    float keptSide;
};

SplineSpan splineSpan(uint r, bool flat)
{
    SplineSpan s;
    s.a = splineLoad3(r, 0u);
    s.b = splineLoad3(r, 3u);
    s.wa = splineLoad1(r, 25u);
    s.wb = splineLoad1(r, 26u);
    if (flat) {
        s.a.z = 0.0;
        s.b.z = 0.0;
    }
    uint flags = rawLoad(uSegmentBuffer, r * kSplineRecordWords + 34u);
    s.clipped = (flags & (kSplineStartMoved | kSplineEndMoved)) != 0u;
    s.clipPoint = splineLoad3(r, 15u);
    s.clipNormal = vec3(0.0, 0.0, 0.0);
    s.keptSide = 0.0;
    if (s.clipped) {
        vec3 along = s.b - s.a;
        vec3 c = splineLoad3(r, 12u);
        if (flat) {
            c.z = 0.0;
            s.clipPoint.z = 0.0;
        }
        vec3 n = along - c * dot(along, c);
        float l = length(n);
        s.clipped = l > 0.0;
        s.clipNormal = l > 0.0 ? n / l : n;
        vec3 kept = (flags & kSplineStartMoved) != 0u ? s.b : s.a;
        s.keptSide = dot(kept - s.clipPoint, s.clipNormal);
    }
    return s;
}

// A record's stretch of an outline: its ends, the end pushed past a corner taken back to
// the clip point (the corner itself), so the outline runs corner to corner.
SplineSpan splineClippedSpan(uint r, bool flat)
{
    SplineSpan s = splineSpan(r, flat);
    if (s.clipped) {
        if (s.keptSide * dot(s.a - s.clipPoint, s.clipNormal) < 0.0)
            s.a = s.clipPoint;
        else
            s.b = s.clipPoint;
        s.clipped = false;
    }
    return s;
}

// A direction of the stroke's space at the texel as a unit direction in the tile's UV:
// the direction is written in the screen steps of the stroke's point (least squares, as
// it lies in the surface) and those steps are taken to UV by the texel's own UV steps.
vec2 splineUVDirection(vec3 dir, vec3 dpx, vec3 dpy, vec2 duvx, vec2 duvy)
{
    float xx = dot(dpx, dpx), xy = dot(dpx, dpy), yy = dot(dpy, dpy);
    float det = xx * yy - xy * xy;
    if (!(abs(det) > 0.0))
        return vec2(0.0, 0.0);
    float bx = dot(dpx, dir), by = dot(dpy, dir);
    float a = (bx * yy - by * xy) / det;
    float b = (by * xx - bx * xy) / det;
    vec2 uv = duvx * a + duvy * b;
    float l = length(uv);
    return l > 0.0 ? uv / l : vec2(0.0, 0.0);
}
// The texel's point in the stroke's space, and whether that space is flat.
vec3 splinePoint(vec2 texCoord, vec3 world, out bool flat)
{
    flat = true;
#ifdef PROJECTED_SPLINE
    return vec3(mul(uSplineViewMatrix, vec4(world, 1.0)).xy, 0.0);
#else
    if (uSplineSpace == 2) {
        flat = false;
        return world;
    }
    return vec3(texCoord + vec2((float)uTileCoords.x, (float)uTileCoords.y), 0.0);
#endif
}

bool splineNearBounds(vec3 p, float aa)
{
    vec3 margin = vec3(uSplineHalfWidth, uSplineHalfWidth, uSplineHalfWidth) * 4.0 + aa;
    return all(p >= uSegmentBoundsMin - margin) && all(p <= uSegmentBoundsMax + margin);
}

// The share of the width left at the fraction s along an open stroke by one end's taper
// (length, amount, falloff); 1 without a taper.
float splineTaperEnd(float s, float taperLength, float amount, float falloff)
{
    if (taperLength <= 0.0)
        return 1.0;
    float f = saturate(s / taperLength);
    return lerp(1.0 - saturate(amount), 1.0, pow(f, max(falloff, 0.01) * 2.0));
}

float splineTaper(uint r, float t)
{
    uint flags = rawLoad(uSegmentBuffer, r * kSplineRecordWords + 34u);
    float total = splineLoad1(r, 33u);
    if ((flags & 32u) != 0u || total <= 0.0)
        return 1.0;
    float along = splineLoad1(r, 24u) - splineLoad1(r, 27u) * (1.0 - t);
    float s = saturate(along / total);
    vec4 start = uSplineDeformation[1];
    vec4 end = uSplineDeformation[2];
    return splineTaperEnd(s, start.x, start.y, start.z) * splineTaperEnd(1.0 - s, start.w, end.x, end.y);
}

// How much of the texel one record covers.
float splineRecordCoverage(uint r, vec3 p, bool flat, float aa)
{
    SplineSpan s = splineSpan(r, flat);
    if (s.clipped && dot(p - s.clipPoint, s.clipNormal) * s.keptSide < 0.0)
        return 0.0;
    vec3 d = s.b - s.a;
    float dd = dot(d, d);
    float t = dd > 0.0 ? saturate(dot(p - s.a, d) / dd) : 0.0;
    float h = uSplineHalfWidth * lerp(s.wa, s.wb, t) * splineTaper(r, t);
    return saturate((h - length(p - (s.a + d * t))) / aa + 0.5);
}

// Where p lies on a record's stretch of the stroke: x the fraction across the stroke (0 on
// one side, 0.5 on the centre line, 1 on the other, by the record's side vectors), y the
// distance along the whole stroke.
vec2 splineRecordFrame(uint r, vec3 p, bool flat)
{
    SplineSpan s = splineSpan(r, flat);
    vec3 d = s.b - s.a;
    float dd = dot(d, d);
    float t = dd > 0.0 ? saturate(dot(p - s.a, d) / dd) : 0.0;
    float h = max(uSplineHalfWidth * lerp(s.wa, s.wb, t) * splineTaper(r, t), 1e-8);
    vec3 side = lerp(splineLoad3(r, 6u), splineLoad3(r, 9u), t);
    if (flat)
        side.z = 0.0;
    vec3 off = p - (s.a + d * t);
    float across;
    float sideLength = length(side);
    if (sideLength > 0.0)
        across = dot(off, side / sideLength);
    else if (flat && dd > 0.0)
        across = dot(off, normalize(vec3(-d.y, d.x, 0.0)));
    else
        across = length(off);
    float along = splineLoad1(r, 24u) - splineLoad1(r, 27u) * (1.0 - t);
    return vec2(saturate(0.5 + 0.5 * across / h), along);
}

// The unit direction in the stroke's space along which splineRecordFrame's across
// fraction grows at p.
vec3 splineRecordAcross(uint r, vec3 p, bool flat)
{
    SplineSpan s = splineSpan(r, flat);
    vec3 d = s.b - s.a;
    float dd = dot(d, d);
    float t = dd > 0.0 ? saturate(dot(p - s.a, d) / dd) : 0.0;
    vec3 side = lerp(splineLoad3(r, 6u), splineLoad3(r, 9u), t);
    if (flat)
        side.z = 0.0;
    float sideLength = length(side);
    if (sideLength > 0.0)
        return side / sideLength;
    if (flat && dd > 0.0)
        return normalize(vec3(-d.y, d.x, 0.0));
    vec3 off = p - (s.a + d * t);
    float l = length(off);
    return l > 0.0 ? off / l : vec3(0.0, 0.0, 0.0);
}

#ifdef SPLINE_FILL
// The distance from p to the nearest outline record of the tile (each record's clipped
// part, as the fill takes it) and the unit direction from that nearest point to p.
float splineOutlineDistance(vec3 p, bool flat, out vec3 away)
{
    float nearest = 1e30;
    away = vec3(0.0, 0.0, 0.0);
    uint first = (uint)uSegmentOffset;
    uint count = (uint)uSegmentCount;
    for (uint k = 0u; k < count; ++k) {
        SplineSpan s = splineClippedSpan(first + k, flat);
        vec3 a = s.a, b = s.b;
        vec3 e = b - a;
        float ee = dot(e, e);
        float t = ee > 0.0 ? saturate(dot(p - a, e) / ee) : 0.0;
        vec3 off = p - (a + e * t);
        float d = length(off);
        if (d < nearest) {
            nearest = d;
            away = d > 0.0 ? off / d : vec3(0.0, 0.0, 0.0);
        }
    }
    return nearest;
}

// Coverage of one shape's outline at p: inside by crossings, softened across the edge.
// `nearest` and `away` come down to the distance to the nearest outline record of this
// shape and those walked before it, and the unit direction from that record to p.
float splineShapeCoverage(uint shape, vec3 p, float aa, inout float nearest, inout vec3 away)
{
    uint first = rawLoad(bSplineShapeRanges, shape * 2u);
    uint count = rawLoad(bSplineShapeRanges, shape * 2u + 1u);
    if (count == 0u)
        return 0.0;
    bool inside = false;
    float own = 1e30;
    for (uint k = 0u; k < count; ++k) {
        SplineSpan s = splineClippedSpan(first + k, true);
        vec3 a = s.a, b = s.b;
        if ((a.y > p.y) != (b.y > p.y)) {
            float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x)
                inside = !inside;
        }
        vec3 e = b - a;
        float ee = dot(e, e);
        float t = ee > 0.0 ? saturate(dot(p - a, e) / ee) : 0.0;
        vec3 off = p - (a + e * t);
        float d = length(off);
        own = min(own, d);
        if (d < nearest) {
            nearest = d;
            away = d > 0.0 ? off / d : vec3(0.0, 0.0, 0.0);
        }
    }
    float signedDistance = inside ? -own : own;
    return saturate(0.5 - signedDistance / aa);
}

// The combined shapes' coverage at p, and the distance to the nearest record of their
// outlines (with the unit direction from it to p).
float splineFillCoverageAndDepth(vec3 p, float aa, out float nearest, out vec3 away)
{
    nearest = 1e30;
    away = vec3(0.0, 0.0, 0.0);
    float val[SHAPE_COUNT];
    for (uint i = 0u; i < (uint)SHAPE_COUNT; ++i)
        val[i] = splineShapeCoverage(i, p, aa, nearest, away);
    return saturate(ALL_SHAPES_EQUATION);
}

float splineFillCoverage(vec3 p, float aa)
{
    float nearest;
    vec3 away;
    return splineFillCoverageAndDepth(p, aa, nearest, away);
}
#endif

#endif
