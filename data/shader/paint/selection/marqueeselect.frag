// Selects the texels whose surface point, seen through the camera (uViewProjection,
// clip space with y up), falls inside the marquee: uRect holds its corners as
// fractions of the viewport from the lower left, uSize the viewport in pixels, and the
// feather is measured in those pixels. Points behind the camera are not selected, nor,
// with viewport shadowing, points hidden behind the meshes' front.
#include "marqueeshape.h"
#include "shadowtest.h"

mat4 uViewProjection;
vec4 uRect;
int2 uSize;
int uFeather;
float uEllipse;

BEGIN_PARAMS
    INPUT0(vec3, vWorld)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 clip = mul(uViewProjection, vec4(vWorld, 1.0));
    float v = 0.0;
    if (clip.w > 1e-6) {
        vec2 screen = clip.xy / clip.w * 0.5 + vec2(0.5, 0.5);
        int2 p = int2(floor(screen * vec2((float)uSize.x, (float)uSize.y)));
        p = clamp(p, int2(0, 0), uSize - int2(1, 1));
        if (!selectionPointHidden(vWorld, p))
            v = marqueeCoverage(screen, uRect, vec2((float)uSize.x, (float)uSize.y), (float)uFeather, uEllipse);
    }
    OUT_COLOR0 = vec4(v, v, v, v);
}
