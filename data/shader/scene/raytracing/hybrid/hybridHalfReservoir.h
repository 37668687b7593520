#ifndef HYBRID_HALF_RESERVOIR_H
#define HYBRID_HALF_RESERVOIR_H

// The bounce light's reservoir of a half-resolution texel, at its representative's hit
// (hybridLowResGI.h), in a pair of two-layer targets (an RGBA32UI one, U, and an RGBA32F
// one, F), the same for the downsample (reservoirDownsample.comp), the temporal result
// and its history (giTemporalResampling.comp with HALF_RESOLUTION):
//   U layer 0  the representative's pixel index, its geometry (0xFFFFFFFF: its camera
//              ray left the scene), the kept sample's radiance (r, g as float bits)
//   U layer 1  the count M, the contribution weight W, the radiance's b, the sample
//              point's normal (packed)
//   F layer 0  the illumination the write turns into radiance (rgb) and how much it
//              stands for (a; 0: none, the write takes the texels around it)
//   F layer 1  the kept sample: a point (w 1) or the sky's direction (w 2)
// The spatial iterations at half resolution (giSpatialResampling.comp with
// HALF_RESOLUTION) read and write the same form.
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"
#include "data/shader/scene/raytracing/hybrid/hybridGIReservoir.h"

struct HybridHalfTexel {
    uint pixel;
    uint geometry;
    HybridGIReservoir r;
    float4 light;
};

HybridHalfTexel hybridHalfUnpack(uint4 u0, uint4 u1, float4 f0, float4 f1)
{
    HybridHalfTexel t;
    t.pixel = u0.x;
    t.geometry = u0.y;
    t.r = hybridGIEmpty();
    t.r.radiance = float3(asfloat(u0.z), asfloat(u0.w), asfloat(u1.z));
    t.r.count = asfloat(u1.x);
    t.r.weight = asfloat(u1.y);
    t.r.normal = u1.w;
    t.r.sample = f1;
    t.light = f0;
    return t;
}

// The U target's two layers of a texel's record.
void hybridHalfPack(uint p, uint geometry, HybridGIReservoir r, out uint4 u0, out uint4 u1)
{
    u0 = uint4(p, geometry, asuint(r.radiance.r), asuint(r.radiance.g));
    u1 = uint4(asuint(r.count), asuint(r.weight), asuint(r.radiance.b), r.normal);
}

// The representative p's lobe at its hit (its GGX lobe for the reflections, else the
// diffuse one) and the scale of its neighbourhood (how far off its plane another hit may
// lie and still count as its surface).
HybridResampledLobe hybridHalfLobe(uint p, bool specular, out float scale)
{
    float3 position = bPathHits[2u * p].xyz;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    scale = 0.02 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) +
            0.05 * max(max(abs(position.x), abs(position.y)), max(abs(position.z), 1.0));
    return hybridLobeAt(p, specular, position, n, g);
}

// The illumination a resampled reservoir gives the representative p (its lobe): the kept
// sample's light there, weighted by W; the diffuse lobe's over the diffuse albedo (what
// the write turns into radiance), the reflections' as it stands.
float3 hybridHalfIllumination(uint p, HybridResampledLobe lobe, HybridGIReservoir r)
{
    float3 light = hybridLobeLight(lobe, r.sample, r.radiance) * r.weight;
    if (!lobe.specular) {
        TracePathSurface surface = tracePathLoadSurface(p);
        float3 diffuse = uLightingLobe != 2 ? surface.diffuse : float3(0.0, 0.0, 0.0);
        light *= diffuse / hybridGIAlbedo(surface);
    }
    return tracePathSanitize(light);
}

// A texel's record from a pair of textures (U, F) in this form.
#define HYBRID_HALF_LOAD(u, f, texel)                                                                        \
    hybridHalfUnpack(u.Load(int4(texel, 0, 0)), u.Load(int4(texel, 1, 0)), f.Load(int4(texel, 0, 0)), \
                     f.Load(int4(texel, 1, 0)))

// The passes that write a pair (HYBRID_HALF_OUTPUT: the temporal pass and the spatial
// iterations) write it at slots 5 and 6.
#ifdef HYBRID_HALF_OUTPUT
USE_LOADSTORE_TEXTURE2DARRAY(uint, uHalfOut0, 5);
USE_LOADSTORE_TEXTURE2DARRAY(float, uHalfOut1, 6);

void hybridHalfStore(int2 texel, uint p, uint geometry, HybridGIReservoir r, float4 light)
{
    uint4 u0, u1;
    hybridHalfPack(p, geometry, r, u0, u1);
    uHalfOut0[int3(texel, 0)] = u0;
    uHalfOut0[int3(texel, 1)] = u1;
    uHalfOut1[int3(texel, 0)] = light;
    uHalfOut1[int3(texel, 1)] = r.sample;
}
#endif

// Whether a reservoir can stand in a merge (a finite history with a weight).
bool hybridHalfUsable(HybridGIReservoir r)
{
    return r.count > 0.0 && r.weight > 0.0 && !isinf(r.weight) && !isnan(r.weight) && !isinf(r.count);
}

#endif
