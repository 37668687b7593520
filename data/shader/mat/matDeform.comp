// Mesh deformation: each vertex of the mesh goes through the material's displacement and
// is written back in object space. Vertices are 20 words (see matVertex.h); the model
// transform and its inverse let displacement work in world units.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/matVertex.h"

USE_RAWBUFFER(bDeformInput);
USE_LOADSTORE_BUFFER(float, bDeformOutput, 0);
float4x4 uModelTransform;
float4x4 uModelTransformInverse;
uint uVertexCount;

COMPUTE(64, 1, 1)
{
    uint i = DISPATCH_THREAD_ID.x;
    if (i >= uVertexCount)
        return;
    uint w = i * uint(MAT_VERTEX_WORDS);
    MaterialVertex v;
    v.position = asfloat(rawLoad3(bDeformInput, w));
    v.normal = asfloat(rawLoad3(bDeformInput, w + 3u));
    v.tangent = asfloat(rawLoad3(bDeformInput, w + 6u));
    v.bitangent = asfloat(rawLoad3(bDeformInput, w + 9u));
    v.texCoord = asfloat(rawLoad4(bDeformInput, w + 12u));
    v.color = asfloat(rawLoad4(bDeformInput, w + 16u));
    // Displace in world space, then return to object space.
    v.position = mul(uModelTransform, float4(v.position, 1.0)).xyz;
    v.normal = normalize(mul(uModelTransform, float4(v.normal, 0.0)).xyz + float3(0.0, 0.0, 1e-7));
#ifdef MAT_HAS_DISPLACEMENT
    matDisplacement(v, uMaterialRecord);
#endif
    v.position = mul(uModelTransformInverse, float4(v.position, 1.0)).xyz;
    v.normal = normalize(mul(uModelTransformInverse, float4(v.normal, 0.0)).xyz + float3(0.0, 0.0, 1e-7));
    float values[20] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                        v.tangent.x, v.tangent.y, v.tangent.z, v.bitangent.x, v.bitangent.y, v.bitangent.z,
                        v.texCoord.x, v.texCoord.y, v.texCoord.z, v.texCoord.w,
                        v.color.x, v.color.y, v.color.z, v.color.w};
    [unroll]
    for (uint k = 0u; k < 20u; ++k)
        bDeformOutput[w + k] = values[k];
}
