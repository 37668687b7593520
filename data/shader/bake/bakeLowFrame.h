#ifndef BAKE_LOW_FRAME_H
#define BAKE_LOW_FRAME_H

// The low surface's shading frame at the texel, set before bakeHitValue runs.
static float3 gBakeLowNormal;
static float3 gBakeLowTangent;
static float3 gBakeLowBitangent;
// How the renderer builds the frame a tangent-space map is read in, from the mesh's
// tangent method and calculation (TangentGenerator::getShadingFlags): bit 0 takes the
// tangent's part along the normal out, bit 1 normalises tangent and bitangent, bit 2
// rebuilds the bitangent as normal x tangent (on the side of the mesh's own).
int uTangentFlags;

// The frame as the renderer builds it from the interpolated vectors.
void bakeLowFrame(out float3 T, out float3 B, out float3 N)
{
    N = normalize(gBakeLowNormal);
    T = gBakeLowTangent;
    B = gBakeLowBitangent;
    if ((uTangentFlags & 1) != 0)
        T = T - N * dot(N, T);
    if ((uTangentFlags & 4) != 0) {
        float3 b = cross(N, T);
        B = dot(b, B) < 0.0 ? -b : b;
    }
    if ((uTangentFlags & 2) != 0) {
        T = dot(T, T) > 1e-24 ? normalize(T) : T;
        B = dot(B, B) > 1e-24 ? normalize(B) : B;
    }
}

// A direction in the low surface's tangent frame at the texel: the components n that
// the renderer's T * n.x + B * n.y + N * n.z turns back into v's direction (the frame's
// inverse, so maps decode exactly in the frame they were baked for). A frame without
// volume (a missing tangent, UVs without area) falls back to the frame made
// orthonormal about the normal, any perpendicular standing in for the tangent.
float3 bakeToLowTangentFrame(float3 v)
{
    float3 T, B, N;
    bakeLowFrame(T, B, N);
    float3 BxN = cross(B, N), NxT = cross(N, T), TxB = cross(T, B);
    float det = dot(T, BxN);
    float scale = sqrt(max(dot(T, T) * dot(B, B), 1e-30));
    if (abs(det) > 1e-4 * scale)
        return float3(dot(v, BxN), dot(v, NxT), dot(v, TxB)) / det;
    T = gBakeLowTangent - N * dot(gBakeLowTangent, N);
    T = dot(T, T) > 1e-12 ? normalize(T) : normalize(abs(N.x) < 0.9 ? cross(N, float3(1.0, 0.0, 0.0)) : cross(N, float3(0.0, 1.0, 0.0)));
    B = cross(N, T);
    if (dot(B, gBakeLowBitangent) < 0.0)
        B = -B;
    return float3(dot(v, T), dot(v, B), dot(v, N));
}

#endif
