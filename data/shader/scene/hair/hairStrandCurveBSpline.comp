// B-spline strands of the curve type's degree (1 to 3), by de Boor over the degree + 1
// control points of the knot span that holds each sample.

#include "hairStrandCommon.h"

USE_STRUCTUREDBUFFER(float, bKnotsBuffer);

int uCurveDegree;

#define HAIR_MAX_DEGREE 3

COMPUTE(HAIR_STRANDS_PER_GROUP, 1, 1)
{
    uint strand = hairStrandIndex(GROUP_ID, GROUP_THREAD_ID.x);
    if (strand >= (uint)uNumSegments)
        return;
    uint firstVertex = bStrandsBuffer[strand * 5u];
    uint vertexCount = bStrandsBuffer[strand * 5u + 1u];
    uint4 curve = bSegmentsBuffer[strand];
    uint count = curve.y;
    uint p = (uint)clamp(uCurveDegree, 1, HAIR_MAX_DEGREE);
    uint kn = curve.z;
    float lo = bKnotsBuffer[kn + p], hi = bKnotsBuffer[kn + count];
    float4 points[HAIR_MAX_DEGREE + 1];
    float3 colors[HAIR_MAX_DEGREE + 1];
    for (uint k = 0u; k < vertexCount; ++k) {
        float s = hairVertexParameter(k, vertexCount);
        float u = lo + s * (hi - lo);
        uint span = count - 1u;
        for (uint i = p; i < count; ++i) {
            if (bKnotsBuffer[kn + i] <= u && u <= bKnotsBuffer[kn + i + 1u]) {
                span = i;
                break;
            }
        }
        // Entry j holds control point span - p + j.
        for (uint j = 0u; j <= p; ++j) {
            points[j] = bPointsBuffer[curve.x + span - p + j];
            colors[j] = hairPointColor(curve.x + span - p + j);
        }
        for (uint r = 1u; r <= p; ++r) {
            for (uint j = p; j >= r; --j) {
                uint knot = span - p + j;
                float t0 = bKnotsBuffer[kn + knot];
                float denominator = bKnotsBuffer[kn + knot + p - r + 1u] - t0;
                float a = denominator != 0.0 ? (u - t0) / denominator : 0.0;
                points[j] = points[j - 1u] * (1.0 - a) + points[j] * a;
                colors[j] = colors[j - 1u] * (1.0 - a) + colors[j] * a;
            }
        }
        hairWriteVertex(firstVertex + k, points[p], s, colors[p]);
    }
}
