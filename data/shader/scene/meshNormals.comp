// Normals of a deformed mesh: per vertex, the area-weighted sum of the face normals of
// the triangles around it (around its fused vertex with uUseFusedValence, so vertices
// split at seams get one normal), written with the bind pose's tangent made orthogonal
// to it into the vertex's attribute record (direction words as the mesh buffer packs
// them: 10 bits per axis, bit 30 of the tangent the handedness, kept).
//
// With MATERIAL_TEXTURE_MODE_TRIPLANAR the tangent frame follows the material's
// projection instead (its texture's tiling and rotation, the planes blended by the new
// normal as the projection blends them), so maps read through the vertex frame, normal
// maps first, keep the texture's axes on every plane.
//
// fusedVertexValenceMapIN: (triangle count, offset) per vertex, then the triangle lists
// from word 2 * uTotalVertices + offset. Records are 3 words with
// MESHBUFFER_ATTRIBS_PACKED, else 4. Vertex v = (GROUP_ID.y * 65535 + GROUP_ID.x) *
// NORMALS_GROUP_SIZE + the thread; threads past uNumVertices return.
//
// A mesh past the device's binding range runs in ranges: the per-vertex streams
// (bAttribsOUT, bufferTangentsNormalsIN, fusedIndexMapIN) are bound from vertex
// uFirstVertex, so v counts from there; the gathered ones from a base word each:
// the valence records (uValenceRecordBase), the same map's triangle lists bound again
// as fusedVertexValenceListIN (uValenceListBase), triangleIndicesIN (uTriangleBase)
// and bMeshVertexPositions (uPositionBase). Each of these four comes through up to four
// windows (triangleIndicesIN1..3 from uTriangleBase1..3, and the same for the others),
// so vertices whose fused representative, or whose triangles' corners, lie far apart in
// the buffers still fit: a word is read through the last window whose base it reaches
// (an unused window's base is all bits set). One range over the whole mesh has every
// used base 0.

USE_LOADSTORE_BUFFER(uint, bAttribsOUT, 0);
USE_STRUCTUREDBUFFER(float, bMeshVertexPositions);
USE_STRUCTUREDBUFFER(float, bMeshVertexPositions1);
USE_STRUCTUREDBUFFER(float, bMeshVertexPositions2);
USE_STRUCTUREDBUFFER(float, bMeshVertexPositions3);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceMapIN);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceMapIN1);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceMapIN2);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceMapIN3);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceListIN);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceListIN1);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceListIN2);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceListIN3);
USE_STRUCTUREDBUFFER(uint, fusedIndexMapIN);
USE_STRUCTUREDBUFFER(uint, triangleIndicesIN);
USE_STRUCTUREDBUFFER(uint, triangleIndicesIN1);
USE_STRUCTUREDBUFFER(uint, triangleIndicesIN2);
USE_STRUCTUREDBUFFER(uint, triangleIndicesIN3);
USE_STRUCTUREDBUFFER(uint, bufferTangentsNormalsIN);

int uNumVertices;
int uTotalVertices;
int uFirstVertex;
int uValenceRecordBase;
int uValenceRecordBase1;
int uValenceRecordBase2;
int uValenceRecordBase3;
int uValenceListBase;
int uValenceListBase1;
int uValenceListBase2;
int uValenceListBase3;
int uTriangleBase;
int uTriangleBase1;
int uTriangleBase2;
int uTriangleBase3;
int uPositionBase;
int uPositionBase1;
int uPositionBase2;
int uPositionBase3;
int uUseFusedValence;
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
float4 uMaterialUvScaleBias;
float2 uMaterialUvRotation;
float uMaterialTriplanarFade;
#endif

#define NORMALS_GROUP_SIZE 64

#ifdef MESHBUFFER_ATTRIBS_PACKED
#define NORMALS_RECORD_WORDS 3u
#else
#define NORMALS_RECORD_WORDS 4u
#endif

float3 normalsPosition(uint v)
{
    uint w = v * 3u;
    if (w >= (uint)uPositionBase3) {
        w -= (uint)uPositionBase3;
        return float3(bMeshVertexPositions3[w], bMeshVertexPositions3[w + 1u], bMeshVertexPositions3[w + 2u]);
    }
    if (w >= (uint)uPositionBase2) {
        w -= (uint)uPositionBase2;
        return float3(bMeshVertexPositions2[w], bMeshVertexPositions2[w + 1u], bMeshVertexPositions2[w + 2u]);
    }
    if (w >= (uint)uPositionBase1) {
        w -= (uint)uPositionBase1;
        return float3(bMeshVertexPositions1[w], bMeshVertexPositions1[w + 1u], bMeshVertexPositions1[w + 2u]);
    }
    w -= (uint)uPositionBase;
    return float3(bMeshVertexPositions[w], bMeshVertexPositions[w + 1u], bMeshVertexPositions[w + 2u]);
}

uint normalsRecord(uint w)
{
    if (w >= (uint)uValenceRecordBase3)
        return fusedVertexValenceMapIN3[w - (uint)uValenceRecordBase3];
    if (w >= (uint)uValenceRecordBase2)
        return fusedVertexValenceMapIN2[w - (uint)uValenceRecordBase2];
    if (w >= (uint)uValenceRecordBase1)
        return fusedVertexValenceMapIN1[w - (uint)uValenceRecordBase1];
    return fusedVertexValenceMapIN[w - (uint)uValenceRecordBase];
}

uint normalsListEntry(uint w)
{
    if (w >= (uint)uValenceListBase3)
        return fusedVertexValenceListIN3[w - (uint)uValenceListBase3];
    if (w >= (uint)uValenceListBase2)
        return fusedVertexValenceListIN2[w - (uint)uValenceListBase2];
    if (w >= (uint)uValenceListBase1)
        return fusedVertexValenceListIN1[w - (uint)uValenceListBase1];
    return fusedVertexValenceListIN[w - (uint)uValenceListBase];
}

uint normalsCorner(uint w)
{
    if (w >= (uint)uTriangleBase3)
        return triangleIndicesIN3[w - (uint)uTriangleBase3];
    if (w >= (uint)uTriangleBase2)
        return triangleIndicesIN2[w - (uint)uTriangleBase2];
    if (w >= (uint)uTriangleBase1)
        return triangleIndicesIN1[w - (uint)uTriangleBase1];
    return triangleIndicesIN[w - (uint)uTriangleBase];
}

uint normalsEncode(float3 d)
{
    uint3 q = uint3((clamp(d, -1.0, 1.0) * 0.5 + 0.5) * 1022.0 + 0.5);
    return q.x | (q.y << 10u) | (q.z << 20u);
}

float3 normalsDecode(uint w)
{
    return float3(float(w & 1023u), float((w >> 10u) & 1023u), float((w >> 20u) & 1023u)) * (2.0 / 1022.0) - 1.0;
}

#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
// The directions in which the projected U and V grow: a plane with coordinates (a, b)
// maps them through the tiling s and the rotation (cos, sin) to
// (cos s.x a - sin s.y b, sin s.x a + cos s.y b).
void normalsTriplanarFrame(float3 n, out float3 t, out float3 b)
{
    float fade = saturate(uMaterialTriplanarFade);
    float sharpness = 2.0 / (fade * 1.25 + 0.015);
    float3 w = pow(abs(n) + 1e-5, float3(sharpness, sharpness, sharpness));
    w = w / max(w.x + w.y + w.z, 1e-6);
    float2 s = uMaterialUvScaleBias.xy;
    float c = uMaterialUvRotation.x;
    float r = uMaterialUvRotation.y;
    float2 du = float2(c * s.x, -r * s.y);  // dU/da, dU/db
    float2 dv = float2(r * s.x, c * s.y);
    // Planes: x projects (z, y), y projects (x, z), z projects (x, y).
    t = w.x * float3(0.0, du.y, du.x) + w.y * float3(du.x, 0.0, du.y) + w.z * float3(du.x, du.y, 0.0);
    b = w.x * float3(0.0, dv.y, dv.x) + w.y * float3(dv.x, 0.0, dv.y) + w.z * float3(dv.x, dv.y, 0.0);
}
#endif

COMPUTE(NORMALS_GROUP_SIZE, 1, 1)
{
    uint total = (uint)uTotalVertices;
    uint v = (GROUP_ID.y * 65535u + GROUP_ID.x) * (uint)NORMALS_GROUP_SIZE + GROUP_THREAD_ID.x;
    if (v >= (uint)uNumVertices)
        return;
    uint global = (uint)uFirstVertex + v;
    uint key = uUseFusedValence != 0 ? fusedIndexMapIN[v] : global;
    if (key >= total)
        key = global;
    uint count = normalsRecord(key * 2u);
    uint offset = normalsRecord(key * 2u + 1u);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (uint i = 0u; i < count; ++i) {
        uint t = normalsListEntry(total * 2u + offset + i);
        uint corner = t * 3u;
        uint a = normalsCorner(corner);
        uint b = normalsCorner(corner + 1u);
        uint c = normalsCorner(corner + 2u);
        if (a >= total || b >= total || c >= total)
            continue;
        float3 pa = normalsPosition(a);
        sum += cross(normalsPosition(b) - pa, normalsPosition(c) - pa);
    }
    uint attributes = v * NORMALS_RECORD_WORDS;
    float length2 = dot(sum, sum);
    if (!(length2 > 0.0))
        return;  // no area around it: the normal it has stays
    float3 n = sum / sqrt(length2);
    bAttribsOUT[attributes + 1u] = normalsEncode(n);
    uint tangentWord = bufferTangentsNormalsIN[v * 2u];
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
    float3 projectedT, projectedB;
    normalsTriplanarFrame(n, projectedT, projectedB);
    projectedT -= n * dot(n, projectedT);
    if (dot(projectedT, projectedT) > 1e-12) {
        uint handed = dot(n, cross(projectedT, projectedB)) >= 0.0 ? (1u << 30u) : 0u;
        bAttribsOUT[attributes] = normalsEncode(normalize(projectedT)) | handed;
        return;
    }
#endif
    if (tangentWord == 0u)
        return;  // no tangent frame
    float3 t = normalsDecode(tangentWord);
    t -= n * dot(n, t);
    float t2 = dot(t, t);
    if (t2 > 1e-12)
        bAttribsOUT[attributes] = normalsEncode(t / sqrt(t2)) | (tangentWord & (1u << 30u));
}
