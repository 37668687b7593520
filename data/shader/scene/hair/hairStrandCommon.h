#ifndef HAIR_STRAND_COMMON_H
#define HAIR_STRAND_COMMON_H

// Shared by the hair curve evaluators: one thread per strand writes the strand's
// evenly sampled vertices. Records (all tightly packed):
//   strand (5 words): first vertex, vertex count, first ribbon vertex, first ribbon
//     index twice;
//   curve (4 words): first control point, control point count, first knot, knot count;
//   vertex (8 floats): position, radius (half the width), parameter, colour.
// Groups beyond 65535 continue in y.

USE_LOADSTORE_BUFFER(float, bVertices, 0);
USE_STRUCTUREDBUFFER(float4, bPointsBuffer);
USE_STRUCTUREDBUFFER(float, bVertexColorsBuffer);
USE_STRUCTUREDBUFFER(uint, bStrandsBuffer);
USE_STRUCTUREDBUFFER(uint4, bSegmentsBuffer);

int uNumSegments;

#define HAIR_STRANDS_PER_GROUP 32

uint hairStrandIndex(uint3 groupId, uint threadInGroup)
{
    return (groupId.y * 65535u + groupId.x) * HAIR_STRANDS_PER_GROUP + threadInGroup;
}

float3 hairPointColor(uint index)
{
    return float3(bVertexColorsBuffer[index * 3u], bVertexColorsBuffer[index * 3u + 1u],
                  bVertexColorsBuffer[index * 3u + 2u]);
}

// The parameter of vertex k of count: 0 at the root, 1 at the tip.
float hairVertexParameter(uint k, uint count)
{
    return count > 1u ? (float)k / (float)(count - 1u) : 0.0;
}

void hairWriteVertex(uint vertex, float4 position, float parameter, float3 color)
{
    uint base = vertex * 8u;
    bVertices[base] = position.x;
    bVertices[base + 1u] = position.y;
    bVertices[base + 2u] = position.z;
    bVertices[base + 3u] = position.w * 0.5;
    bVertices[base + 4u] = parameter;
    bVertices[base + 5u] = color.x;
    bVertices[base + 6u] = color.y;
    bVertices[base + 7u] = color.z;
}

#endif
