// The vector layer's composite: how much of the layer's colour lies on each texel, from
// the stroke's segment records (splines/splinesegments.h has their layout and spaces).
//
// With USE_SEGMENT_ID_CACHE the tile's lookup (tSplineLookup, drawn by
// splines/segmentindex.frag at the tile's own size) names per texel the record that
// covers it most (index + 1 over uSplineLookupScale, 0 for none): tubes evaluate that
// record and its two neighbours, fills (SPLINE_FILL) read their coverage from it.
// Without it every record is evaluated here.
//
// PROJECTED_SPLINE: below the plane the projection keeps full strength down to the depth
// start and fades out over the falloff (uSplineDecalDepth x, y); surfaces turned away
// past the backface angle (cosine in uSplineDecalDepth z) get none; with
// uSplineOcclusion, surfaces behind the nearest one seen from the plane get none
// (tSplineDepth holds that nearest depth through uSplineProjection after the view, its
// first row at clip y = -1).
//
// SPLINE_CONTOUR: the stroke profile (tSplineContour, its height in red over 512
// columns across the stroke) lifts or lowers the laid value by (height - 0.5) times the
// amount (uSplineContour x) where uSplineContour y is set (the height channels): the
// flat default profile at 0.5 changes nothing.
// USE_ALPHA_FOR_LOOKUP: the alpha mask (tSplineMask, red times alpha, repeated) cuts the
// coverage. Aligned (without USE_PROJECTED_MASK) it runs along a Tube, one repeat over
// uSplineMaskRepeat of the stroke's length and the stroke's width across; otherwise,
// and for fills, it lies over the tile's UV square. uSplineMaskTransform turns it.
// SPLINE_MATERIAL_TEXTURE: the layer's texture or material for the channel, drawn over
// the tile's UV square (tSplineMaterial), is laid instead of uSplineColor: along a Tube
// (uSplineMaterialAlong 1, one repeat over uSplineMaterialRepeat, the width across) or
// at the texel's UV; its alpha takes from the coverage.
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
#endif

#ifdef SPLINE_MATERIAL_TEXTURE
USE_TEXTURE2D_NOSAMPLER(tSplineMaterial);
int uSplineMaterialAlong;
float uSplineMaterialRepeat;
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
mat4 uSplineProjection;
int uSplineOcclusion;
USE_TEXTURE2D_NOSAMPLER(tSplineDepth);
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
    float depth = -mul(uSplineViewMatrix, vec4(vWorldPosition, 1.0)).z;
    if (uSplineDecalDepth.y > 0.0)
        weight = depth <= uSplineDecalDepth.x ? 1.0 : saturate(1.0 - (depth - uSplineDecalDepth.x) / uSplineDecalDepth.y);
    vec3 axis = vec3(uSplineViewMatrix[2][0], uSplineViewMatrix[2][1], uSplineViewMatrix[2][2]);
    float n = length(vWorldNormal) * length(axis);
    if (n > 0.0 && dot(vWorldNormal, axis) / n < uSplineDecalDepth.z)
        weight = 0.0;
    if (uSplineOcclusion != 0) {
        vec4 clip = mul(uSplineProjection, mul(uSplineViewMatrix, vec4(vWorldPosition, 1.0)));
        vec3 q = clip.xyz / clip.w;
        uint dw, dh;
        tSplineDepth.GetDimensions(dw, dh);
        int2 at = clamp(int2((q.xy * 0.5 + 0.5) * vec2((float)dw, (float)dh)), int2(0, 0), int2((int)dw - 1, (int)dh - 1));
        if (q.z > tSplineDepth.Load(int3(at, 0)).r + 0.01)
            weight = 0.0;
    }
#endif
    // About one texel in the stroke's space, for the soft edge.
    float aa = max(length(fwidth(p)), 1e-6);
    float coverage = 0.0;
    // The record that covers the texel most, for the profile and the aligned mask.
    int best = -1;
#ifdef USE_SEGMENT_ID_CACHE
    uint w, h;
    tSplineLookup.GetDimensions(w, h);
    int2 at = clamp(int2(vTexCoord * vec2((float)w, (float)h)), int2(0, 0), int2((int)w - 1, (int)h - 1));
    float looked = tSplineLookup.Load(int3(at, 0)).r;
#ifdef SPLINE_FILL
    coverage = looked;
#else
    int chosen = (int)(looked * uSplineLookupScale + 0.5) - 1;
    int first = uSplineSegmentRange.x;
    int last = uSplineSegmentRange.x + uSplineSegmentRange.y - 1;
    if (chosen >= first) {
        for (int k = max(chosen - 1, first); k <= min(chosen + 1, last); ++k) {
            float c = splineRecordCoverage((uint)k, p, flat, aa);
            if (c > coverage) {
                coverage = c;
                best = k;
            }
        }
    }
#endif
#else
    if (splineNearBounds(p, aa)) {
#ifdef SPLINE_FILL
        coverage = splineFillCoverage(p, aa);
#else
        uint first = (uint)uSplineSegmentRange.x;
        uint count = (uint)uSplineSegmentRange.y;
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
    vec3 laid = uSplineColor.rgb;
    float contourLift = 0.0;
#if defined(USE_ALPHA_FOR_LOOKUP)
    vec2 maskUV = vTexCoord;
#endif
#ifdef SPLINE_MATERIAL_TEXTURE
    vec2 materialUV = vTexCoord;
#endif
#if defined(SPLINE_CONTOUR) || (defined(USE_ALPHA_FOR_LOOKUP) && !defined(USE_PROJECTED_MASK)) || \
    defined(SPLINE_MATERIAL_TEXTURE)
    if (best >= 0 && coverage > 0.0) {
        vec2 frame = splineRecordFrame((uint)best, p, flat);
#ifdef SPLINE_MATERIAL_TEXTURE
        if (uSplineMaterialAlong != 0)
            materialUV = vec2(frame.y / max(uSplineMaterialRepeat, 1e-8), frame.x);
#endif
#ifdef SPLINE_CONTOUR
        if (uSplineContour.y != 0.0)
            contourLift = (splineContourHeight(frame.x) - 0.5) * uSplineContour.x;
#endif
#if defined(USE_ALPHA_FOR_LOOKUP) && !defined(USE_PROJECTED_MASK)
        maskUV = vec2(frame.y / max(uSplineMaskRepeat, 1e-8), frame.x);
#endif
    }
#endif
#ifdef SPLINE_MATERIAL_TEXTURE
    if (coverage > 0.0) {
        vec4 material;
        SPLINE_SAMPLE_WRAPPED(tSplineMaterial, materialUV, material)
        laid = material.rgb;
        coverage *= saturate(material.a);
    }
#endif
#ifdef SPLINE_CONTOUR
    if (contourLift != 0.0)
        laid = saturate(laid + contourLift);
#endif
#ifdef USE_ALPHA_FOR_LOOKUP
    if (coverage > 0.0)
        coverage *= splineMaskAt(maskUV);
#endif
    vec4 content = vec4(laid, coverage * weight);
    LAYER_STORE(texel, layerBlend(LAYER_BLEND, layerBacking(texel), content, layerWeight(texel)));
}
