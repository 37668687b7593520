/*
 * Builds the surface state that a texture-space entry hands to matMergeMain; the fallback defined
 * here writes albedo and alpha to o0 and leaves o1 as the caller set it.
 */
#ifndef MAT_TEXTURE_SPACE_H
#define MAT_TEXTURE_SPACE_H

// What the texture-space pixel entries (paint, bake, colour sample) share: the surface
// state from the interpolants of mat.vert, with the world-space eye.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

float4 uEye;

#ifndef MAT_MERGE_OUTPUTS
#define MAT_MERGE_OUTPUTS 1
void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(m.albedo, m.alpha);
}
#endif

MaterialState matTextureSpaceState(float3 position, float3 normal, float3 tangent, float3 bitangent, float4 texCoord,
                                   float4 color, float3 objectPosition, float3 objectNormal, float2 pixel)
{
    MaterialState m;
    m.position = position;
    // With uEye.w above 0.5, uEye.xyz is the eye's position; otherwise it is one direction towards
    // the eye, shared by all points. The tiny z offset keeps a zero vector from normalizing to
    // NaN.
    float3 toEye = uEye.w > 0.5 ? uEye.xyz - position : uEye.xyz;
    m.view = normalize(toEye + float3(0.0, 0.0, 1e-7));
    m.vertexNormal = normalize(normal + float3(0.0, 0.0, 1e-7));
    m.tangent = tangent;
    m.bitangent = bitangent;
    m.texCoord = texCoord;
    m.vertexColor = color;
    m.objectPosition = objectPosition;
    m.objectNormal = objectNormal;
    m.screenPosition = pixel;
    m.frontFacing = true;
    m.layer = 0u;
    return m;
}

#endif
