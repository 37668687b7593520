// Ray-traced and hybrid hits: the layers' surface at a hit, its normal bent towards the
// ray when the material has the adjustment, lit by the directional lights and the sky.
// The hybrid spatial-hash debug view colours the hit's cell instead.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_HAS_RAYTRACE_MERGE 1

float4 matRaytraceShade(inout MaterialState m)
{
    matEvaluateSurface(m);
#ifdef MAT_HAS_NORMAL_ADJUST
    m.normal = matNormalAdjust(m.normal, m.vertexNormal, m.view);
#endif
#ifdef MATERIAL_PASS_HYBRID_SPATIALHASHDEBUG
    uint3 cell = uint3(int3(floor(m.position * 4.0)) + int3(4096, 4096, 4096));
    uint h = (cell.x * 73856093u) ^ (cell.y * 19349663u) ^ (cell.z * 83492791u);
    return float4(float(h & 255u), float((h >> 8) & 255u), float((h >> 16) & 255u), 255.0) / 255.0;
#else
    matShadeAll(m);
    return float4(matShadedColor(m), m.alpha);
#endif
}
