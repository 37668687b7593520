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
#include "layerblend.h"
#include "splines/splinesegments.h"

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
        for (int k = max(chosen - 1, first); k <= min(chosen + 1, last); ++k)
            coverage = max(coverage, splineRecordCoverage((uint)k, p, flat, aa));
    }
#endif
#else
    if (splineNearBounds(p, aa)) {
#ifdef SPLINE_FILL
        coverage = splineFillCoverage(p, aa);
#else
        uint first = (uint)uSplineSegmentRange.x;
        uint count = (uint)uSplineSegmentRange.y;
        for (uint k = 0u; k < count; ++k)
            coverage = max(coverage, splineRecordCoverage(first + k, p, flat, aa));
#endif
    }
#endif
    vec4 content = vec4(uSplineColor.rgb, coverage * weight);
    LAYER_STORE(texel, layerBlend(LAYER_BLEND, layerBacking(texel), content, layerWeight(texel)));
}
