// The bounce light of each 2 x 2 block at half resolution (hybridLowResGI.h,
// hybridHalfReservoir.h): "Downsample Reservoir" over every pixel of the block, or, with
// HYBRID_TRACED_ONLY ("Downscale Checkerboard Reservoir", reservoirResolveCheckerboard.comp),
// over the pixels that traced a path this frame alone (hybridCheckerboard.h). Of the
// block's pixels on the representative's surface it keeps two things: the mean of their
// resampled illumination (F layer 0, the write's input where the half-resolution
// resampling does not run: the lighting views), and this frame's bounce samples merged
// into one reservoir by their targets at the representative's hit (each a reservoir of
// one, W = 1 / its density at its own pixel), which the half-resolution temporal pass
// merges with the last frame's.
// With RESERVOIR_SPECULAR the same for the reflections ("Downscale Checkerboard
// Reservoir" of the reflection rays, traced on the checkerboard): the block's reflection
// samples (bHybridGISample bound to the reflections'), each W = 1 / the GGX lobe's
// visible-normal density it was drawn with at its own pixel, weighted by the
// representative's lobe; F layer 0 the mean of their resampled reflected light. A
// representative whose lobe is not glossy, or too narrow to share samples
// (hybridLobeShares), keeps an empty reservoir.
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#include "data/shader/scene/raytracing/hybrid/hybridHalfReservoir.h"

USE_LOADSTORE_TEXTURE2DARRAY(uint, uDownsample0, 5);
USE_LOADSTORE_TEXTURE2DARRAY(float, uDownsample1, 6);
USE_BUFFER(float4, bHybridGISample);
#ifdef RESERVOIR_SPECULAR
#define HYBRID_HALF_SPECULAR true
#else
#define HYBRID_HALF_SPECULAR false
#endif
int2 uLowResSize;

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    uint p = hybridPixelIndex(hybridRepresentative(texel));
    float4 hit = bPathHits[2u * p];
    uint geometry = asuint(hit.w);
    float3 sum = float3(0.0, 0.0, 0.0);
    uint count = 0u;
    HybridGIReservoir r = hybridGIEmpty();
    if (geometry != HYBRID_NO_HIT) {
        float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
        float3 rn, rg;
        tracePathHitFrame(p, rn, rg);
        HybridResampledLobe lobe = hybridLobeAt(p, HYBRID_HALF_SPECULAR, hit.xyz, rn, rg);
        bool merges = !lobe.specular || (hybridGlossy(lobe.f0) && dot(rn, lobe.v) > 0.0 && hybridLobeShares(lobe));
        for (int k = 0; k < 4; ++k) {
            int2 q = texel * 2 + int2(k & 1, k >> 1);
            if (q.x >= uTraceSize.x || q.y >= uTraceSize.y)
                continue;
#ifdef HYBRID_TRACED_ONLY
            if (HYBRID_HALF_SPECULAR ? hybridCheckerSkipped(uint2(q)) : hybridGISkipped(uint2(q)))
                continue;
#endif
            uint kq = hybridPixelIndex(q);
            if (!hybridSameSurfaceAs(kq, geometry, n))
                continue;
            sum += HYBRID_HALF_SPECULAR ? bHybridLightingRead[4u * kq + 2u].rgb : hybridGIIllumination(kq);
            count += 1u;
            if (!merges)
                continue;
            HybridGIReservoir own = hybridGIEmpty();
            own.sample = bHybridGISample[2u * kq];
            own.radiance = tracePathSanitize(bHybridGISample[2u * kq + 1u].rgb);
            own.normal = asuint(bHybridGISample[2u * kq + 1u].w);
            float3 kn, kg;
            tracePathHitFrame(kq, kn, kg);
            float3 from = bPathHits[2u * kq].xyz;
            float3 towards = own.sample.w > 1.5 ? own.sample.xyz
                                                : normalize(own.sample.xyz - from + float3(0.0, 0.0, 1e-12));
            HybridResampledLobe drawn = hybridLobeAt(kq, lobe.specular, from, kn, kg);
            float density = lobe.specular ? hybridGGXVisibleDensity(kn, drawn.v, towards, drawn.roughness)
                                          : max(dot(kn, towards), 0.0) / 3.14159265;
            own.count = 1.0;
            own.weight = own.sample.w > 0.5 && density > 0.0 ? 1.0 / density : 0.0;
            hybridGIMerge(r, own, hybridLobeTarget(lobe, own.sample, own.radiance),
                          tracePathRandom(p, (lobe.specular ? 0x540u : 0x530u) + uint(k)));
        }
    }
    r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
    uDownsample0[int3(texel, 0)] = uint4(p, geometry, asuint(r.radiance.r), asuint(r.radiance.g));
    uDownsample0[int3(texel, 1)] = uint4(asuint(r.count), asuint(r.weight), asuint(r.radiance.b), r.normal);
    uDownsample1[int3(texel, 0)] = float4(count > 0u ? sum / float(count) : sum, float(count));
    uDownsample1[int3(texel, 1)] = r.sample;
}
