// Ray-traced ambient occlusion, compiled as a compute program: one cosine-distributed
// ray per pixel and frame from the surface into the scene through the trace back end.
// Writes visibility (1 unoccluded) to attachment 0; WITH_OCCLUSION_DISTANCE also
// writes the hit distance over the ray length (1 for a miss) to attachment 1 for the
// bilateral filter. OCCLUSION_PREPASS_RTAO reads the ray-traced method's prepass normal:
// layer 1 of the denoiser's feature layers.
#include "occlusionCommon.h"
#include "data/shader/mat/matTrace.h"

USE_LOADSTORE_TEXTURE2D(float, uOcclusionOut, 0);
#ifdef WITH_OCCLUSION_DISTANCE
USE_LOADSTORE_TEXTURE2D(float, uOcclusionDistanceOut, 1);
#endif
USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_TEXTURE2D_NOSAMPLER(tVertexNormal);
#ifdef OCCLUSION_PREPASS_RTAO
USE_TEXTURE2DARRAY_NOSAMPLER(tPrepassNormal);
#else
USE_TEXTURE2D_NOSAMPLER(tNormal);
#endif
USE_TEXTURE2D_NOSAMPLER(tLDSobolTable);
USE_TEXTURE2D_NOSAMPLER(tLDScrambleTile);

mat4 uInvViewMatrix;
vec4 uOcclusionParams;  // strength, maximum distance (0: unlimited), ray offset, frame
int3 uSampleParams;     // 256 once the table is used up, sample index, golden offset bits

// Sample dimension d of this pixel: the table's point, shifted by the pixel's
// scrambling value and, past the table's end, by the golden-ratio offset.
float occSample(int2 pixel, int d)
{
    float u = tLDSobolTable.Load(int3(uSampleParams.y & 255, d, 0)).r;
    vec4 scramble = tLDScrambleTile.Load(int3(pixel & 127, 0));
    u += d == 0 ? scramble.x : scramble.y;
    if (uSampleParams.x != 0)
        u += asfloat(uSampleParams.z);
    return frac(u);
}

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uScreenSize.x || pixel.y >= uScreenSize.y)
        return;
    float depth = tDepth.Load(int3(pixel, 0)).r;
    float visibility = 1.0;
    float hitDist = 1.0;
    if (depth > 0.0) {
        vec2 uv = (vec2(pixel) + 0.5) * uInvScreenSize;
        vec3 p = mul(uInvViewMatrix, vec4(occViewPosition(uv, depth), 1.0)).xyz;
#ifdef OCCLUSION_PREPASS_RTAO
        vec3 nv = occNormal(tPrepassNormal.Load(int4(pixel, 1, 0)).xyz);
#else
        vec3 nv = occNormal(tNormal.Load(int3(pixel, 0)).xyz);
#endif
        vec3 gv = tVertexNormal.Load(int3(pixel, 0)).xyz;
        vec3 n = normalize(mul(uInvViewMatrix, vec4(nv, 0.0)).xyz);
        // Start off the geometric surface where there is one, so bumps do not self-hit.
        vec3 g = occHasNormal(gv) ? normalize(mul(uInvViewMatrix, vec4(occNormal(gv), 0.0)).xyz) : n;
        vec3 t, b;
        occFrame(n, t, b);
        float u0 = occSample(pixel, 0);
        float u1 = occSample(pixel, 1);
        float r = sqrt(u0);
        float phi = 6.2831853 * u1;
        vec3 dir = normalize(t * (r * cos(phi)) + b * (r * sin(phi)) + n * sqrt(max(1.0 - u0, 0.0)));
        MatRay ray;
        ray.origin = p + g * (uOcclusionParams.z + 1e-3 * depth);
        ray.direction = dir;
        ray.tMin = 0.0;
        ray.tMax = uOcclusionParams.y > 0.0 ? uOcclusionParams.y : 1e30;
        MatHit hit;
        if (matTraceRay(ray, hit)) {
            visibility = saturate(1.0 - uOcclusionParams.x);
            float range = uOcclusionParams.y > 0.0 ? uOcclusionParams.y : 100.0;
            hitDist = saturate(hit.t / range);
        }
    }
    // Grey and opaque: a colour target shows it as is, a one-channel one keeps the first.
    uOcclusionOut[pixel] = vec4(visibility, visibility, visibility, 1.0);
#ifdef WITH_OCCLUSION_DISTANCE
    uOcclusionDistanceOut[pixel] = vec4(hitDist, 0.0, 0.0, 0.0);
#endif
}
