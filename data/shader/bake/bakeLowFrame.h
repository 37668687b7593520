#ifndef BAKE_LOW_FRAME_H
#define BAKE_LOW_FRAME_H

// The low surface's shading frame at the texel, set before bakeHitValue runs.
static float3 gBakeLowNormal;
static float3 gBakeLowTangent;
static float3 gBakeLowBitangent;
// A direction in the low surface's tangent frame at the texel: the interpolated frame
// made orthonormal about the normal, a missing tangent falling back to any
// perpendicular, the bitangent on the side the mesh's own one points to.
float3 bakeToLowTangentFrame(float3 v)
{
    float3 N = normalize(gBakeLowNormal);
    float3 T = gBakeLowTangent - N * dot(gBakeLowTangent, N);
    T = dot(T, T) > 1e-12 ? normalize(T) : normalize(abs(N.x) < 0.9 ? cross(N, float3(1.0, 0.0, 0.0)) : cross(N, float3(0.0, 1.0, 0.0)));
    float3 B = cross(N, T);
    if (dot(B, gBakeLowBitangent) < 0.0)
        B = -B;
    return float3(dot(v, T), dot(v, B), dot(v, N));
}

#endif
