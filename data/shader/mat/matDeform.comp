// Mesh deformation: each vertex of a mesh object (or of one sub-mesh's vertex list) goes
// through the material's displacement from its bind pose and its deformed position is
// written into the drawn mesh buffer's position stream (3 floats a vertex). The model
// transform and its inverse let displacement work in world units.
//
// Inputs, n = uTotalVertices: bufferPositionsIN 3n floats; bufferTangentsNormalsIN 2n
// words (tangent with bit 30 the handedness, then normal; 10 bits per axis, 0 for none);
// bufferTexCoords0IN/1IN one word per vertex as 16-bit fractions from their offsets, or
// 2 floats when the offsets hold a NaN; bufferColorIN 4n floats. Entry e = (GROUP_ID.y *
// 65535 + GROUP_ID.x) * DEFORM_GROUP_SIZE + the thread names vertex e, or
// vertexIndicesIN[e] with uUseVertexIndices; entries past uNumPositions and vertices past
// the mesh return.
//
// A mesh past the device's binding range runs in ranges: the per-vertex streams (the
// inputs and bPositionsOUT) are bound from vertex uFirstVertex for uTotalVertices
// vertices and the list from the range's first entry, so a listed vertex counts from
// uFirstVertex (0 for one range over the whole mesh).
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/matVertex.h"

USE_LOADSTORE_BUFFER(float, bPositionsOUT, 0);
USE_STRUCTUREDBUFFER(uint, vertexIndicesIN);
USE_STRUCTUREDBUFFER(float, bufferPositionsIN);
USE_STRUCTUREDBUFFER(uint, bufferTangentsNormalsIN);
USE_STRUCTUREDBUFFER(uint, bufferTexCoords0IN);
USE_STRUCTUREDBUFFER(uint, bufferTexCoords1IN);
USE_STRUCTUREDBUFFER(float, bufferColorIN);
float4x4 uModelTransform;
float4x4 uModelTransformInverse;
int uUseVertexIndices;
int uNumPositions;
int uTotalVertices;
int uFirstVertex;
float2 uTexCoord0Offsets;
float2 uTexCoord1Offsets;
float2 uMeshTexCoordOffsets;

// Displacement runs in world space; the texture slot's projection starts from the object.
#define MAT_VERTEX_OBJECT_POINT(p) mul(uModelTransformInverse, float4(p, 1.0)).xyz
#define MAT_VERTEX_OBJECT_DIRECTION(d) normalize(mul(uModelTransformInverse, float4(d, 0.0)).xyz + float3(0.0, 0.0, 1e-7))
#include "data/shader/mat/matDeformRecord.h"

#define DEFORM_GROUP_SIZE 64

float3 deformDecodeDirection(uint w)
{
    return float3(float(w & 1023u), float((w >> 10u) & 1023u), float((w >> 20u) & 1023u)) * (2.0 / 1022.0) - 1.0;
}

// A packed coordinate q reads as offset + 2 q / 65535 (the mesh buffer's encoding).
float2 deformTexCoord(uint v, float2 offsets, bool second)
{
    if (isnan(offsets.x) || isnan(offsets.y)) {
        uint a = second ? bufferTexCoords1IN[v * 2u] : bufferTexCoords0IN[v * 2u];
        uint b = second ? bufferTexCoords1IN[v * 2u + 1u] : bufferTexCoords0IN[v * 2u + 1u];
        return float2(asfloat(a), asfloat(b));
    }
    uint w = second ? bufferTexCoords1IN[v] : bufferTexCoords0IN[v];
    return float2(float(w & 65535u), float(w >> 16u)) * (2.0 / 65535.0) + offsets;
}

COMPUTE(DEFORM_GROUP_SIZE, 1, 1)
{
    uint entry = (GROUP_ID.y * 65535u + GROUP_ID.x) * (uint)DEFORM_GROUP_SIZE + GROUP_THREAD_ID.x;
    if (entry >= (uint)uNumPositions)
        return;
    uint i = uUseVertexIndices != 0 ? vertexIndicesIN[entry] - (uint)uFirstVertex : entry;
    if (i >= (uint)uTotalVertices)
        return;
    MaterialVertex v;
    v.position = float3(bufferPositionsIN[i * 3u], bufferPositionsIN[i * 3u + 1u], bufferPositionsIN[i * 3u + 2u]);
    uint frame = bufferTangentsNormalsIN[i * 2u];
    v.normal = deformDecodeDirection(bufferTangentsNormalsIN[i * 2u + 1u]);
    v.tangent = frame != 0u ? deformDecodeDirection(frame) : float3(0.0, 0.0, 0.0);
    v.bitangent = cross(v.normal, v.tangent) * ((frame & (1u << 30u)) != 0u ? 1.0 : -1.0);
    v.texCoord = float4(deformTexCoord(i, uTexCoord0Offsets, false), deformTexCoord(i, uTexCoord1Offsets, true));
    v.color = float4(bufferColorIN[i * 4u], bufferColorIN[i * 4u + 1u], bufferColorIN[i * 4u + 2u],
                     bufferColorIN[i * 4u + 3u]);
    // Displace in world space, then return to object space.
    v.position = mul(uModelTransform, float4(v.position, 1.0)).xyz;
    v.normal = normalize(mul(uModelTransform, float4(v.normal, 0.0)).xyz + float3(0.0, 0.0, 1e-7));
#ifdef MAT_HAS_DISPLACEMENT
    matDisplaceVertex(v, uMaterialRecord);
#endif
    v.position = mul(uModelTransformInverse, float4(v.position, 1.0)).xyz;
    bPositionsOUT[i * 3u] = v.position.x;
    bPositionsOUT[i * 3u + 1u] = v.position.y;
    bPositionsOUT[i * 3u + 2u] = v.position.z;
}
