// The filled shapes of a spline plane: every shape's inside test at the pixel, combined
// by the spline's hierarchy and boolean modes (ALL_SHAPES_EQUATION over val[0] to
// val[SHAPE_COUNT - 1]).
//
// bSplineLines holds one record of 8 floats per Bezier segment: start, start + its
// outgoing handle, end + its incoming handle, end (x, y each), in the spline's own
// coordinates, which uSplineViewMatrix takes into plane coordinates (USE_PLANE).
// bSplineShapeLines holds per shape its first segment and its segment count. A segment
// is followed as 16 straight pieces and the inside is counted by the crossings of a ray
// toward +x, so pixels near an edge may differ from the exact curve by the flattening.

// Alone (a check of every stage file), one shape filled as it is.
#ifndef SHAPE_COUNT
#define SHAPE_COUNT 1
#endif
#ifndef ALL_SHAPES_EQUATION
#define ALL_SHAPES_EQUATION val[0]
#endif

USE_RAWBUFFER(bSplineLines);
USE_RAWBUFFER(bSplineShapeLines);
mat4 uSplineViewMatrix;

static const vec4 kSplineFillColor = vec4(0.7, 0.7, 0.7, 0.5);

vec2 splineFillLoad(uint word)
{
    vec2 p = asfloat(uint2(rawLoad(bSplineLines, word), rawLoad(bSplineLines, word + 1u)));
#ifdef USE_PLANE
    p = mul(uSplineViewMatrix, vec4(p, 0.0, 1.0)).xy;
#endif
    return p;
}

float splineFillInside(uint shape, vec2 p)
{
    uint first = rawLoad(bSplineShapeLines, shape * 2u);
    uint count = rawLoad(bSplineShapeLines, shape * 2u + 1u);
    bool inside = false;
    for (uint s = 0u; s < count; ++s) {
        uint base = (first + s) * 8u;
        vec2 p0 = splineFillLoad(base);
        vec2 c0 = splineFillLoad(base + 2u);
        vec2 c1 = splineFillLoad(base + 4u);
        vec2 p1 = splineFillLoad(base + 6u);
        vec2 a = p0;
        for (int k = 1; k <= 16; ++k) {
            float t = (float)k / 16.0;
            float u = 1.0 - t;
            vec2 b = u * u * u * p0 + 3.0 * u * u * t * c0 + 3.0 * u * t * t * c1 + t * t * t * p1;
            if ((a.y > p.y) != (b.y > p.y)) {
                float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (p.x < x)
                    inside = !inside;
            }
            a = b;
        }
    }
    return inside ? 1.0 : 0.0;
}

BEGIN_PARAMS
    INPUT0(vec2, vPlane)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float val[SHAPE_COUNT];
    for (uint i = 0u; i < (uint)SHAPE_COUNT; ++i)
        val[i] = splineFillInside(i, vPlane);
    float coverage = saturate(ALL_SHAPES_EQUATION);
    OUT_COLOR0 = vec4(kSplineFillColor.rgb, kSplineFillColor.a * coverage);
}
