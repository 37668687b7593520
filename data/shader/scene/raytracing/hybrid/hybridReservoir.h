// The direct light's reservoirs at the first hits (restirDirect.comp makes them, "LightSample"
// and "Temporal"; traceHybridShadow.comp merges neighbours, "Spatial"): the record, its
// target and the merge. The includer declares bHybridReservoirs (load-store slot 2).
#ifndef HYBRID_RESERVOIR_H
#define HYBRID_RESERVOIR_H

// A pixel's reservoir of this frame (bHybridReservoirs[4p + ...]), which the light
// samples' passes make; the history the next frame's temporal pass reads lies in a
// buffer of its own (two records a pixel), which "Copy Direct Reservoir" fills from this
// frame's once its passes are done.
#define HYBRID_DIRECT_CURRENT 0u

struct HybridReservoir {
    uint light;
    float weightSum;
    float count;
    float target;
    float weight;  // W
};

// What light `light` sends to the camera off first hit p (at `position`, facing
// `normal`) through both its lobes, as luminance, shadows not looked at: the direct
// light every resampling step draws lights by, so a glossy surface draws the light of
// its highlight more often than a brighter one its lobe turns away.
float hybridTarget(uint light, uint p, float3 position, float3 normal)
{
    float3 direction;
    float distance;
    bool shadows;
    float3 unshadowed = hybridLightUnshadowed(int(light), position, normal, direction, distance, shadows);
    if (max(unshadowed.r, max(unshadowed.g, unshadowed.b)) <= 0.0)
        return 0.0;
    return hybridLuminance(unshadowed * hybridReflectance(p, normal, direction));
}

// Merges `other` (its target recomputed at this surface) into `r`; true when it won.
bool hybridMerge(inout HybridReservoir r, HybridReservoir other, float target, float u)
{
    float w = target * other.weight * other.count;
    r.weightSum += w;
    r.count += other.count;
    if (w > 0.0 && u * r.weightSum < w) {
        r.light = other.light;
        r.target = target;
        return true;
    }
    return false;
}

void hybridFinish(inout HybridReservoir r)
{
    r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
}

HybridReservoir hybridUnpack(float4 a, float4 b)
{
    HybridReservoir r;
    r.light = asuint(a.x);
    r.weightSum = a.y;
    r.count = a.z;
    r.target = a.w;
    r.weight = b.x;
    return r;
}

HybridReservoir hybridLoad(uint index)
{
    return hybridUnpack(bHybridReservoirs[index], bHybridReservoirs[index + 1u]);
}

void hybridStore(uint index, HybridReservoir r)
{
    bHybridReservoirs[index] = float4(asfloat(r.light), r.weightSum, r.count, r.target);
    bHybridReservoirs[index + 1u] = float4(r.weight, 0.0, 0.0, 0.0);
}

HybridReservoir hybridEmpty()
{
    HybridReservoir r;
    r.light = 0u;
    r.weightSum = 0.0;
    r.count = 0.0;
    r.target = 0.0;
    r.weight = 0.0;
    return r;
}

// Whether two first hits are one surface for reuse.
bool hybridSimilar(float3 position, float3 normal, float4 otherHit, float3 otherNormal, float scale)
{
    return asuint(otherHit.w) != HYBRID_NO_HIT && dot(normal, otherNormal) > 0.9 &&
           length(otherHit.xyz - position) < scale;
}

#endif
