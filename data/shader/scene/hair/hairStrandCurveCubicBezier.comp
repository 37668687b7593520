// Cubic Bezier strands: four control points per curve, in Bernstein form.

#include "hairStrandCommon.h"

COMPUTE(HAIR_STRANDS_PER_GROUP, 1, 1)
{
    uint strand = hairStrandIndex(GROUP_ID, GROUP_THREAD_ID.x);
    if (strand >= (uint)uNumSegments)
        return;
    uint firstVertex = bStrandsBuffer[strand * 5u];
    uint vertexCount = bStrandsBuffer[strand * 5u + 1u];
    uint first = bSegmentsBuffer[strand].x;
    float4 p0 = bPointsBuffer[first], p1 = bPointsBuffer[first + 1u];
    float4 p2 = bPointsBuffer[first + 2u], p3 = bPointsBuffer[first + 3u];
    float3 c0 = hairPointColor(first), c1 = hairPointColor(first + 1u);
    float3 c2 = hairPointColor(first + 2u), c3 = hairPointColor(first + 3u);
    for (uint k = 0u; k < vertexCount; ++k) {
        float s = hairVertexParameter(k, vertexCount);
        float r = 1.0 - s;
        float4 w = float4(r * r * r, 3.0 * s * r * r, 3.0 * s * s * r, s * s * s);
        float4 position = p0 * w.x + p1 * w.y + p2 * w.z + p3 * w.w;
        float3 color = c0 * w.x + c1 * w.y + c2 * w.z + c3 * w.w;
        hairWriteVertex(firstVertex + k, position, s, color);
    }
}
