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
// Reservoir" of the reflection rays, traced on the checkerboard), at a representative
// that traced (the block's top-left pixel, else its top-right): the block's reflection
// samples (bHybridGISample bound to the reflections'), each W = 1 / the mean of the GGX
// visible-normal densities the giving pixels' lobes draw it with, weighted by the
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

// Whether pixel q of the block gives its sample this frame.
bool hybridBlockTraced(int2 q)
{
    if (q.x >= uTraceSize.x || q.y >= uTraceSize.y)
        return false;
#ifdef HYBRID_TRACED_ONLY
    if (HYBRID_HALF_SPECULAR ? hybridCheckerSkipped(uint2(q)) : hybridGISkipped(uint2(q)))
        return false;
#endif
    return true;
}

// The density pixel kq drew a reflection towards `towards` with (its lobe's visible
// normals).
float hybridDrawnDensity(uint kq, float3 towards)
{
    float3 kn, kg;
    tracePathHitFrame(kq, kn, kg);
    HybridResampledLobe drawn = hybridLobeAt(kq, true, bPathHits[2u * kq].xyz, kn, kg);
    return hybridGGXVisibleDensity(kn, drawn.v, towards, drawn.roughness);
}

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    int2 first = hybridRepresentative(texel);
    // The reflections' representative is a pixel that traced (the checkerboard's half
    // of the block moves each frame): its own sample is then among those weighed.
    if (HYBRID_HALF_SPECULAR && !hybridBlockTraced(first))
        first = min(texel * 2 + int2(1, 0), uTraceSize.xy - 1);
    uint p = hybridPixelIndex(first);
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
        // The block's pixels that give their samples.
        uint given[4], slot[4];
        uint givenCount = 0u;
        for (int k = 0; k < 4; ++k) {
            int2 q = texel * 2 + int2(k & 1, k >> 1);
            if (hybridBlockTraced(q) && hybridSameSurfaceAs(hybridPixelIndex(q), geometry, n)) {
                given[givenCount] = hybridPixelIndex(q);
                slot[givenCount++] = uint(k);
            }
        }
        for (uint k = 0u; k < givenCount; ++k) {
            uint kq = given[k];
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
            float density = max(dot(kn, towards), 0.0) / 3.14159265;
            if (lobe.specular) {
                // Each reflection was drawn from its own pixel's lobe, which the
                // representative's does not match: weighed by the mean of the densities
                // every giving pixel would have drawn it with (the balance heuristic), a
                // sample that its own lobe seldom draws but the representative's often
                // would is no firefly. Towards a point, from each pixel's own hit.
                density = 0.0;
                for (uint j = 0u; j < givenCount; ++j) {
                    float3 at = bPathHits[2u * given[j]].xyz;
                    float3 l = own.sample.w > 1.5 ? own.sample.xyz
                                                  : normalize(own.sample.xyz - at + float3(0.0, 0.0, 1e-12));
                    density += hybridDrawnDensity(given[j], l);
                }
                density /= float(givenCount);
            }
            own.count = 1.0;
            own.weight = own.sample.w > 0.5 && density > 0.0 ? 1.0 / density : 0.0;
            hybridGIMerge(r, own, hybridLobeTarget(lobe, own.sample, own.radiance),
                          tracePathRandom(p, (lobe.specular ? 0x540u : 0x530u) + slot[k]));
        }
    }
    r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
    uDownsample0[int3(texel, 0)] = uint4(p, geometry, asuint(r.radiance.r), asuint(r.radiance.g));
    uDownsample0[int3(texel, 1)] = uint4(asuint(r.count), asuint(r.weight), asuint(r.radiance.b), r.normal);
    uDownsample1[int3(texel, 0)] = float4(count > 0u ? sum / float(count) : sum, float(count));
    uDownsample1[int3(texel, 1)] = r.sample;
}
