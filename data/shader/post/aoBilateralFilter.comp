// Cleans traced occlusion: a depth- and normal-aware average of the noisy visibility
// (tInput) over a rank-1 lattice of 16 taps (generator uLatticeGenerator, changing per
// sample so the pattern does not repeat) plus the pixel itself. The kernel shrinks
// with the stored hit distance, keeping contact shadows sharp.
#include "data/shader/scene/occlusionCommon.h"

USE_LOADSTORE_TEXTURE2D(float, uFiltered, 0);
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_TEXTURE2D_NOSAMPLER(tOcclusionDistance);
USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_TEXTURE2D_NOSAMPLER(tNormal);
USE_SAMPLER(sPrepassSampler);
vec4 uProjection;
int uLatticeGenerator;

#define AO_TAPS 16

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uScreenSize.x || pixel.y >= uScreenSize.y)
        return;
    float depth = tDepth.Load(int3(pixel, 0)).r;
    float centre = tInput.Load(int3(pixel, 0)).r;
    if (!(depth > 0.0)) {
        uFiltered[pixel] = vec4(centre, centre, centre, 1.0);
        return;
    }
    vec3 n = occNormal(tNormal.Load(int3(pixel, 0)).xyz);
    vec2 uv = (vec2(pixel) + 0.5) * uInvScreenSize;
    float hitDistance = textureWithSamplerLod(tOcclusionDistance, sPrepassSampler, uv, 0.0).r;
    float radius = lerp(1.5, 4.0, hitDistance);
    float sum = centre;
    float weights = 1.0;
    for (int i = 0; i < AO_TAPS; ++i) {
        vec2 lattice = vec2(((float)i + 0.5) / (float)AO_TAPS, frac(((float)(i * uLatticeGenerator) + 0.5) / (float)AO_TAPS));
        int2 q = pixel + int2(round((lattice * 2.0 - 1.0) * radius));
        if (any(q < 0) || any(q >= uScreenSize) || all(q == pixel))
            continue;
        float qd = tDepth.Load(int3(q, 0)).r;
        if (!(qd > 0.0))
            continue;
        vec3 qn = occNormal(tNormal.Load(int3(q, 0)).xyz);
        float wDepth = exp(-abs(qd - depth) / (0.02 * depth));
        float wNormal = pow(saturate(dot(qn, n)), 8.0);
        float w = wDepth * wNormal;
        sum += w * tInput.Load(int3(q, 0)).r;
        weights += w;
    }
    // Grey and opaque, as the occlusion pass writes it.
    float filtered = sum / weights;
    uFiltered[pixel] = vec4(filtered, filtered, filtered, 1.0);
}
