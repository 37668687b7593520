#ifndef BAKE_MAT_NORMALS_H
#define BAKE_MAT_NORMALS_H

// The source materials' shading normals of this sample iteration (normal maps and bumps
// included), drawn in the map's layout by the engine's material-normals pass
// (bake/engine/BakerPassNormalHelper.h): world-space normal in rgb, 1 in alpha where a
// material with normal detail covers the texel, 0 elsewhere. uMatNormals 0 (a pass that
// does not read them, or a bake without normal detail) leaves the hit's own normal.
USE_TEXTURE2D_NOSAMPLER(tMatNormals);
int uMatNormals;

float3 bakeShadingNormal(int2 texel, float3 fallback)
{
    if (uMatNormals == 0)
        return fallback;
    float4 s = tMatNormals.Load(int3(texel, 0));
    float len = dot(s.xyz, s.xyz);
    return s.w > 0.5 && len > 1e-12 ? s.xyz * rsqrt(len) : fallback;
}

#endif
