// Bezier strands of any degree (control point count - 1, at most 63), by de Casteljau
// over a local copy of the curve's points and colours. The program sends longer curves
// to the CPU.

#include "hairStrandCommon.h"

#define HAIR_MAX_BEZIER_POINTS 64

int uCurveDegree;  // the curve type's degree; each curve's own comes from its point count

COMPUTE(HAIR_STRANDS_PER_GROUP, 1, 1)
{
    uint strand = hairStrandIndex(GROUP_ID, GROUP_THREAD_ID.x);
    if (strand >= (uint)uNumSegments)
        return;
    uint firstVertex = bStrandsBuffer[strand * 5u];
    uint vertexCount = bStrandsBuffer[strand * 5u + 1u];
    uint first = bSegmentsBuffer[strand].x;
    uint count = min(bSegmentsBuffer[strand].y, (uint)HAIR_MAX_BEZIER_POINTS);
    if (count == 0u)
        return;
    float4 points[HAIR_MAX_BEZIER_POINTS];
    float3 colors[HAIR_MAX_BEZIER_POINTS];
    for (uint k = 0u; k < vertexCount; ++k) {
        float s = hairVertexParameter(k, vertexCount);
        for (uint i = 0u; i < count; ++i) {
            points[i] = bPointsBuffer[first + i];
            colors[i] = hairPointColor(first + i);
        }
        for (uint n = count - 1u; n > 0u; --n) {
            for (uint j = 0u; j < n; ++j) {
                points[j] = lerp(points[j], points[j + 1u], s);
                colors[j] = lerp(colors[j], colors[j + 1u], s);
            }
        }
        hairWriteVertex(firstVertex + k, points[0], s, colors[0]);
    }
}
