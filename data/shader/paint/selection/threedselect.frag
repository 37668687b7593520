// Selects the texels whose surface point, seen through the camera (uViewProjection,
// clip space with y up), falls on the drawn outline's mask: tShape covers the viewport,
// row 0 its bottom row. Points behind the camera or outside the view are not selected,
// nor, with viewport shadowing, points hidden behind the meshes' front.
#include "shadowtest.h"

USE_TEXTURE2D_NOSAMPLER(tShape);
mat4 uViewProjection;
int2 uSize;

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
        if (p.x >= 0 && p.y >= 0 && p.x < uSize.x && p.y < uSize.y && !selectionPointHidden(vWorld, p))
            v = tShape.Load(int3(p, 0)).x;
    }
    OUT_COLOR0 = vec4(v, v, v, v);
}
