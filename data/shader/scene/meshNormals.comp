// Normals of a deformed mesh: per vertex, the area-weighted sum of the face normals of
// the triangles around it (around its fused vertex with uUseFusedValence, so vertices
// split at seams get one normal), written with the bind pose's tangent made orthogonal
// to it into the vertex's attribute record (direction words as the mesh buffer packs
// them: 10 bits per axis, bit 30 of the tangent the handedness, kept).
//
// fusedVertexValenceMapIN: (triangle count, offset) per vertex, then the triangle lists
// from word 2 * uNumVertices + offset. Records are 3 words with
// MESHBUFFER_ATTRIBS_PACKED, else 4. Vertex v = (GROUP_ID.y * 65535 + GROUP_ID.x) *
// NORMALS_GROUP_SIZE + the thread; threads past uNumVertices return.

USE_LOADSTORE_BUFFER(uint, bAttribsOUT, 0);
USE_STRUCTUREDBUFFER(float, bMeshVertexPositions);
USE_STRUCTUREDBUFFER(uint, fusedVertexValenceMapIN);
USE_STRUCTUREDBUFFER(uint, fusedIndexMapIN);
USE_STRUCTUREDBUFFER(uint, triangleIndicesIN);
USE_STRUCTUREDBUFFER(uint, bufferTangentsNormalsIN);

int uNumVertices;
int uUseFusedValence;

#define NORMALS_GROUP_SIZE 64

#ifdef MESHBUFFER_ATTRIBS_PACKED
#define NORMALS_RECORD_WORDS 3u
#else
#define NORMALS_RECORD_WORDS 4u
#endif

float3 normalsPosition(uint v)
{
    return float3(bMeshVertexPositions[v * 3u], bMeshVertexPositions[v * 3u + 1u], bMeshVertexPositions[v * 3u + 2u]);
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

COMPUTE(NORMALS_GROUP_SIZE, 1, 1)
{
    uint total = (uint)uNumVertices;
    uint v = (GROUP_ID.y * 65535u + GROUP_ID.x) * (uint)NORMALS_GROUP_SIZE + GROUP_THREAD_ID.x;
    if (v >= total)
        return;
    uint key = uUseFusedValence != 0 ? fusedIndexMapIN[v] : v;
    if (key >= total)
        key = v;
    uint count = fusedVertexValenceMapIN[key * 2u];
    uint offset = fusedVertexValenceMapIN[key * 2u + 1u];
    float3 sum = float3(0.0, 0.0, 0.0);
    for (uint i = 0u; i < count; ++i) {
        uint t = fusedVertexValenceMapIN[total * 2u + offset + i];
        uint a = triangleIndicesIN[t * 3u];
        uint b = triangleIndicesIN[t * 3u + 1u];
        uint c = triangleIndicesIN[t * 3u + 2u];
        if (a >= total || b >= total || c >= total)
            continue;
        float3 pa = normalsPosition(a);
        sum += cross(normalsPosition(b) - pa, normalsPosition(c) - pa);
    }
    uint record = v * NORMALS_RECORD_WORDS;
    float length2 = dot(sum, sum);
    if (!(length2 > 0.0))
        return;  // no area around it: the normal it has stays
    float3 n = sum / sqrt(length2);
    bAttribsOUT[record + 1u] = normalsEncode(n);
    uint tangentWord = bufferTangentsNormalsIN[v * 2u];
    if (tangentWord == 0u)
        return;  // no tangent frame
    float3 t = normalsDecode(tangentWord);
    t -= n * dot(n, t);
    float t2 = dot(t, t);
    if (t2 > 1e-12)
        bAttribsOUT[record] = normalsEncode(t / sqrt(t2)) | (tangentWord & (1u << 30u));
}
