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
#include "splinesegments.h"

float uSplineLookupScale;
#ifdef READ_PIPE_CACHE
USE_TEXTURE2D_NOSAMPLER(tSplinePipeCache);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    bool flat;
    vec3 p = splinePoint(vTexCoord, vWorldPosition, flat);
    float aa = max(length(fwidth(p)), 1e-6);
    float value = 0.0;
    if (splineNearBounds(p, aa)) {
#ifdef SPLINE_FILL
        value = splineFillCoverage(p, aa);
#else
        uint first = (uint)uSplineSegmentRange.x;
        uint count = (uint)uSplineSegmentRange.y;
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
        for (uint k = 0u; k < count; ++k) {
            float c = splineRecordCoverage(first + k, p, flat, aa);
            if (c > best) {
                best = c;
                chosen = first + k + 1u;
            }
        }
        value = (float)chosen / uSplineLookupScale;
#endif
    }
    OUT_COLOR0 = vec4(value, value, value, value);
}
