// The vector layer's composite: how much of the layer's colour lies on each texel, from
// the stroke's segment records (splines/splinesegments.h has their layout and spaces).
//
// With USE_SEGMENT_ID_CACHE the tile's lookup (tSplineLookup, drawn by
// splines/segmentindex.frag at the tile's own size) names per texel the record that
// covers it most (index + 1 over uSplineLookupScale, 0 for none): tubes evaluate that
// record and its two neighbours, fills (SPLINE_FILL) read their coverage from it.
// Without it every record is evaluated here. SPLINE_OVERLAP_COMPOSITE (overlapping
// tubes): the lookup's green names the record of a later stretch, which with its
// neighbours is laid over the first.
//
// PROJECTED_SPLINE: the plane's reach (splines/splineplane.h) weighs what is laid.
//
// SPLINE_CONTOUR: the stroke profile (tSplineContour, its height in red over 512
// columns across the stroke) lifts or lowers the laid value by (height - 0.5) times the
// amount (uSplineContour x) where uSplineContour y is set (the height channels): the
// flat default profile at 0.5 changes nothing; a fill (SPLINE_FILL) takes the profile's
// outer half across one stroke width in from its outline, and its middle further in.
// Where uSplineContour z is set (the normal channel) the laid tangent-space normal
// (0.5 n + 0.5, x along u, y along v) tilts away from the profile's rise: the relief
// stands the amount times the stroke's width tall at a profile height of 1, so its slope
// across the stroke is the amount times the profile's slope, whatever the width.
// uSplineContour w is 1 where the profile's height changes across the stroke; a fill then
// needs each texel's distance in from its outline, which its lookup holds (SPLINE_FILL_BEVEL:
// green the depth over one stroke width, blue and alpha the inward direction in UV), found
// in the lookup's own walk over the outline records, once per change of the records,
// rather than by a walk in each channel's composite.
// USE_ALPHA_FOR_LOOKUP: the alpha mask (tSplineMask, red times alpha, repeated) cuts the
// coverage. Aligned (without USE_PROJECTED_MASK) it runs along a Tube, one repeat over
// uSplineMaskRepeat of the stroke's length and the stroke's width across; otherwise,
// and for fills, it lies over the tile's UV square. uSplineMaskTransform turns it.
// SPLINE_MATERIAL_TEXTURE: the layer's texture or material for the channel, drawn over
// the tile's UV square (tSplineMaterial), is laid instead of uSplineColor: along a Tube
// (uSplineMaterialAlong 1, one repeat over uSplineMaterialRepeat, the width across) or
// at the texel's UV, or as the sheet of a tile strip (SPLINE_TILE_STRIP,
// uSplineMaterialAlong 2: the shape's tile codes of bSplineTileSequence along the stroke,
// uSplineTileSheet columns and rows); its alpha takes from the coverage. With
// SPLINE_MATERIAL_POSITIONAL tSplineMaterial is the channel's texture itself, laid by
// position (splines/splinematerial.h).
#include "layerblend.h"
#include "splines/splinesample.h"
#include "splines/splinesegments.h"

#ifdef SPLINE_CONTOUR
USE_TEXTURE2D_NOSAMPLER(tSplineContour);
vec4 uSplineContour;

float splineContourHeight(float x)
{
    uint w, h;
    tSplineContour.GetDimensions(w, h);
    float f = saturate(x) * (float)(max(w, 1u) - 1u);
    int i = (int)floor(f);
    int j = min(i + 1, (int)w - 1);
    return lerp(tSplineContour.Load(int3(i, 0, 0)).r, tSplineContour.Load(int3(j, 0, 0)).r, f - (float)i);
}

// The profile's slope at x (height per unit of x), over one column either side.
float splineContourSlope(float x)
{
    uint w, h;
    tSplineContour.GetDimensions(w, h);
    float e = 1.0 / (float)(max(w, 2u) - 1u);
    float a = max(x - e, 0.0);
    float b = min(x + e, 1.0);
    return b > a ? (splineContourHeight(b) - splineContourHeight(a)) / (b - a) : 0.0;
}
#endif

#ifdef SPLINE_MATERIAL_TEXTURE
USE_TEXTURE2D(tSplineMaterial);
int uSplineMaterialAlong;
float uSplineMaterialRepeat;
#include "splines/splinematerial.h"
#ifdef SPLINE_TILE_STRIP
// Per shape (first word, count) of its tile codes, then the codes (bits 0-7 the sheet's
// column, 8-15 its row).
USE_RAWBUFFER(bSplineTileSequence);
int2 uSplineTileSheet;

// Where a tile strip reads the sheet: the stroke's length is cut into the shape's tiles
// in order, each showing the cell its code names, its length across the cell and the
// stroke's width down it.
vec2 splineTileStripUV(uint record, vec2 frame)
{
    uint shape = rawLoad(uSegmentBuffer, record * kSplineRecordWords + 28u);
    uint first = rawLoad(bSplineTileSequence, shape * 2u);
    uint count = rawLoad(bSplineTileSequence, shape * 2u + 1u);
    float total = splineLoad1(record, 33u);
    if (count == 0u || !(total > 0.0))
        return vec2(-1.0, -1.0);
    float a = max(frame.y, 0.0) * (float)count / total;
    float i = min(floor(a), (float)(count - 1u));
    float f = saturate(a - i);
    uint code = rawLoad(bSplineTileSequence, first + (uint)i);
    vec2 cell = vec2((float)(code & 255u), (float)((code >> 8u) & 255u));
    vec2 sheet = vec2((float)max(uSplineTileSheet.x, 1), (float)max(uSplineTileSheet.y, 1));
    return (cell + vec2(f, frame.x)) / sheet;
}
#endif
#endif

#ifdef USE_ALPHA_FOR_LOOKUP
USE_TEXTURE2D_NOSAMPLER(tSplineMask);
mat4 uSplineMaskTransform;
float uSplineMaskRepeat;

// The mask (red times alpha) at uv, through its transform.
float splineMaskAt(vec2 uv)
{
    vec2 q = mul(uSplineMaskTransform, vec4(uv, 0.0, 1.0)).xy;
    vec4 texel;
    SPLINE_SAMPLE_WRAPPED(tSplineMask, q, texel)
    return texel.r * texel.a;
}
#endif

vec4 uSplineColor;
vec4 uSplineDecalDepth;
#ifdef PROJECTED_SPLINE
#include "splines/splineplane.h"
#endif
float uSplineLookupScale;
#ifdef USE_SEGMENT_ID_CACHE
USE_TEXTURE2D_NOSAMPLER(tSplineLookup);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = int2(IN_POSITION.xy);
    bool flat;
    vec3 p = splinePoint(vTexCoord, vWorldPosition, flat);
    float weight = 1.0;
#ifdef PROJECTED_SPLINE
    weight = splinePlaneWeight(uSplineViewMatrix, vWorldPosition, vWorldNormal);
#endif
    // About one texel in the stroke's space, for the soft edge.
    float aa = max(length(fwidth(p)), 1e-6);
#ifdef SPLINE_CONTOUR
    // The screen steps of the stroke's point and of the UV, taken where every texel of a
    // quad runs alike, for the normal's tilt.
    vec3 dpx = ddx(p), dpy = ddy(p);
    vec2 duvx = ddx(vTexCoord), duvy = ddy(vTexCoord);
#endif
    float coverage = 0.0;
    // The record that covers the texel most, for the profile and the aligned mask.
    int best = -1;
    // SPLINE_OVERLAP_COMPOSITE: the record of a later stretch laid over it.
    float overCoverage = 0.0;
    int overBest = -1;
#ifdef USE_SEGMENT_ID_CACHE
    uint w, h;
    tSplineLookup.GetDimensions(w, h);
    int2 at = clamp(int2(vTexCoord * vec2((float)w, (float)h)), int2(0, 0), int2((int)w - 1, (int)h - 1));
    vec4 lookedTexel = tSplineLookup.Load(int3(at, 0));
    float looked = lookedTexel.r;
#ifdef SPLINE_FILL
    coverage = looked;
#else
    int chosen = (int)(looked * uSplineLookupScale + 0.5) - 1;
    int first = uSegmentOffset;
    int last = uSegmentOffset + uSegmentCount - 1;
    if (chosen >= first) {
        for (int k = max(chosen - 1, first); k <= min(chosen + 1, last); ++k) {
            float c = splineRecordCoverage((uint)k, p, flat, aa);
            if (c > coverage) {
                coverage = c;
                best = k;
            }
        }
    }
#ifdef SPLINE_OVERLAP_COMPOSITE
    // The later stretch the lookup names in green, with its neighbours of the same shape
    // (not the record it lies over), lies over it.
    int overChosen = (int)(lookedTexel.g * uSplineLookupScale + 0.5) - 1;
    if (overChosen >= first) {
        uint overShape = rawLoad(uSegmentBuffer, (uint)overChosen * kSplineRecordWords + 28u);
        for (int k = max(overChosen - 1, first); k <= min(overChosen + 1, last); ++k) {
            if (k == chosen || rawLoad(uSegmentBuffer, (uint)k * kSplineRecordWords + 28u) != overShape)
                continue;
            float c = splineRecordCoverage((uint)k, p, flat, aa);
            if (c > overCoverage) {
                overCoverage = c;
                overBest = k;
            }
        }
    }
#endif
#endif
#else
    if (splineNearBounds(p, aa)) {
#ifdef SPLINE_FILL
        coverage = splineFillCoverage(p, aa);
#else
        uint first = (uint)uSegmentOffset;
        uint count = (uint)uSegmentCount;
        for (uint k = 0u; k < count; ++k) {
            float c = splineRecordCoverage(first + k, p, flat, aa);
            if (c > coverage) {
                coverage = c;
                best = (int)(first + k);
            }
        }
#endif
    }
#endif
    // Each stretch's colour and coverage (the under one, then one laid over it), the upper
    // laid over what lies below it.
    int layerBest[2] = {best, overBest};
    float layerCoverage[2] = {coverage, overCoverage};
    vec4 content = vec4(uSplineColor.rgb, 0.0);
    for (int layer = 0; layer < 2; ++layer) {
        if (layer > 0 && layerBest[layer] < 0)
            break;
        best = layerBest[layer];
        coverage = layerCoverage[layer];
        vec3 laid = uSplineColor.rgb;
        float contourLift = 0.0;
        vec2 contourTilt = vec2(0.0, 0.0);
#if defined(USE_ALPHA_FOR_LOOKUP)
        vec2 maskUV = vTexCoord;
#endif
#ifdef SPLINE_MATERIAL_TEXTURE
        vec2 materialUV = vTexCoord;
        bool tiled = false;
#endif
#if defined(SPLINE_CONTOUR) || (defined(USE_ALPHA_FOR_LOOKUP) && !defined(USE_PROJECTED_MASK)) || \
        defined(SPLINE_MATERIAL_TEXTURE)
        if (best >= 0 && coverage > 0.0) {
            vec2 frame = splineRecordFrame((uint)best, p, flat);
#ifdef SPLINE_MATERIAL_TEXTURE
            if (uSplineMaterialAlong == 1)
                materialUV = vec2(frame.y / max(uSplineMaterialRepeat, 1e-8), frame.x);
#ifdef SPLINE_TILE_STRIP
            if (uSplineMaterialAlong == 2) {
                materialUV = splineTileStripUV((uint)best, frame);
                tiled = true;
            }
#endif
#endif
#ifdef SPLINE_CONTOUR
            if (uSplineContour.y != 0.0)
                contourLift = (splineContourHeight(frame.x) - 0.5) * uSplineContour.x;
            if (uSplineContour.z != 0.0)
                contourTilt = splineUVDirection(splineRecordAcross((uint)best, p, flat), dpx, dpy, duvx, duvy) *
                              (splineContourSlope(frame.x) * uSplineContour.x);
#endif
#if defined(USE_ALPHA_FOR_LOOKUP) && !defined(USE_PROJECTED_MASK)
            maskUV = vec2(frame.y / max(uSplineMaskRepeat, 1e-8), frame.x);
#endif
        }
#endif
#if defined(SPLINE_FILL) && defined(SPLINE_CONTOUR)
        // A fill's edge takes the profile's outer half over one stroke width inwards: from
        // the profile's edge on the outline to its middle at that depth and beyond.
        // A profile of one height (uSplineContour w 0) needs no distance.
        if (coverage > 0.0 && (uSplineContour.y != 0.0 || uSplineContour.z != 0.0)) {
            vec2 inward = vec2(0.0, 0.0);
            float width = max(2.0 * uSplineHalfWidth, 1e-8);
            float depth = width;
            if (uSplineContour.w != 0.0) {
#ifdef USE_SEGMENT_ID_CACHE
#ifdef SPLINE_FILL_BEVEL
                // The lookup holds the depth and the inward direction beside the coverage.
                depth = lookedTexel.g * width;
                inward = lookedTexel.ba * 2.0 - 1.0;
                float l = length(inward);
                inward = l > 0.5 ? inward / l : vec2(0.0, 0.0);
#endif
#else
                vec3 away;
                depth = splineOutlineDistance(p, flat, away);
                inward = splineUVDirection(away, dpx, dpy, duvx, duvy);
#endif
            }
            float x = 0.5 * saturate(depth / width);
            if (uSplineContour.y != 0.0)
                contourLift = (splineContourHeight(x) - 0.5) * uSplineContour.x;
            if (uSplineContour.z != 0.0 && depth < width)
                contourTilt = inward * (0.5 * splineContourSlope(x) * uSplineContour.x);
        }
#endif
#ifdef SPLINE_MATERIAL_TEXTURE
        if (coverage > 0.0) {
            vec4 material;
#ifdef SPLINE_MATERIAL_POSITIONAL
            material =
                splineMaterialPlaced(tSplineMaterial, tSplineMaterial__samp, vTexCoord, vWorldPosition, vWorldNormal);
#else
            if (tiled) {
                // A cell is read within itself: its edges do not blend into the next.
                uint mw, mh;
                tSplineMaterial.GetDimensions(mw, mh);
                int2 cellTexel = clamp(int2(floor(materialUV * vec2((float)mw, (float)mh))), int2(0, 0),
                                       int2((int)mw - 1, (int)mh - 1));
                material = materialUV.x < 0.0 ? vec4(laid, 1.0) : tSplineMaterial.Load(int3(cellTexel, 0));
            } else {
                SPLINE_SAMPLE_WRAPPED(tSplineMaterial, materialUV, material)
            }
#endif
            laid = material.rgb;
            coverage *= saturate(material.a);
        }
#endif
#ifdef SPLINE_CONTOUR
        if (contourLift != 0.0)
            laid = saturate(laid + contourLift);
        if (contourTilt.x != 0.0 || contourTilt.y != 0.0) {
            vec3 base = laid * 2.0 - 1.0;
            vec3 n = normalize(vec3(base.xy - contourTilt, max(base.z, 0.0)));
            laid = n * 0.5 + 0.5;
        }
#endif
#ifdef USE_ALPHA_FOR_LOOKUP
        if (coverage > 0.0)
            coverage *= splineMaskAt(maskUV);
#endif
        float under = content.a * (1.0 - coverage);
        float total = coverage + under;
        content.rgb = total > 0.0 ? (laid * coverage + content.rgb * under) / total : laid;
        content.a = total;
    }
    content.a *= weight;
    LAYER_STORE(texel, layerBlend(LAYER_BLEND, layerBacking(texel), content, layerWeight(texel)));
}
