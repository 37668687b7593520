// Screen-space ambient occlusion: visibility (1 unoccluded) from the frame's depth and
// view-space normals. Sixteen points in the hemisphere around the normal, within a
// radius of uRadius times the pixel's depth, pick the screen texels to look at; the
// surface stored there occludes when it rises above the pixel's tangent plane and lies
// within two radii (a distant foreground casts no contact shadow). Comparing against the
// tangent plane, not the sample point, keeps tilted surfaces free of self-occlusion
// from the texel grid.
#include "occlusionCommon.h"

USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_TEXTURE2D_NOSAMPLER(tNormal);
float uStrength;
float uRadius;
float uRandomSeed;

#define OCC_SAMPLES 16

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 pixel = int2(IN_POSITION.xy);
    float depth = tDepth.Load(int3(pixel, 0)).r;
    if (!(depth > 0.0)) {
        OUT_COLOR0 = vec4(1.0, 1.0, 1.0, 1.0);
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) * uInvScreenSize;
    vec3 p = occViewPosition(uv, depth);
    vec3 n = occNormal(tNormal.Load(int3(pixel, 0)).xyz);
    vec3 t, b;
    occFrame(n, t, b);
    float radius = uRadius * (uPerspective > 0.5 ? depth : 1.0);
    float bias = 0.05 * radius;
    uint seed = occHash((uint)pixel.x + 4096u * (uint)pixel.y + 16777216u * (uint)uRandomSeed);
    float rotation = (float)(seed & 65535u) / 65536.0 * 6.2831853;

    float occluded = 0.0;
    for (int i = 0; i < OCC_SAMPLES; ++i) {
        float f = ((float)i + 0.5) / (float)OCC_SAMPLES;
        // Directions between 10 and 80 degrees off the surface, spread by the golden angle.
        float cosTheta = 0.17 + 0.81 * f;
        float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
        float phi = (float)i * 2.3999632 + rotation;
        vec3 d = t * (cos(phi) * sinTheta) + b * (sin(phi) * sinTheta) + n * cosTheta;
        vec3 s = p + d * (radius * lerp(0.15, 1.0, f * f));
        vec2 suv = occTexCoord(s);
        if (any(suv < 0.0) || any(suv >= 1.0))
            continue;
        int2 sp = int2(suv * vec2(uScreenSize));
        float stored = tDepth.Load(int3(sp, 0)).r;
        if (!(stored > 0.0))
            continue;
        vec3 v = occViewPosition((vec2(sp) + 0.5) * uInvScreenSize, stored) - p;
        if (dot(v, n) > bias && dot(v, v) < 4.0 * radius * radius)
            occluded += 1.0;
    }
    float visibility = saturate(1.0 - uStrength * occluded / (float)OCC_SAMPLES);
    OUT_COLOR0 = vec4(visibility, visibility, visibility, 1.0);
}
