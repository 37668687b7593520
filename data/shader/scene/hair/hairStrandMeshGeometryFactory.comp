// Turns a groom's evaluated strands into a mesh of thin ribbons, one thread per strand.
//
// Strand vertex k (of v) becomes ribbon vertices 2k (left) and 2k + 1 (right): the
// strand point moved half the ribbon width along the strand's side direction either
// way. Segment k becomes two triangles (2k, 2k+1, 2k+2) and (2k+1, 2k+3, 2k+2) and
// three wireframe edges: both sides and the rung at its far end.
//
// The side direction starts perpendicular to the root's direction, turned about it by
// a per-strand pseudo-random angle of up to uRandomOrientation half turns either way
// (so a groom does not show every ribbon edge-on from one side), and is carried along
// the strand by removing its component along each vertex's direction; a twist-free
// frame keeps the ribbon from flipping where a strand curls.
//
// Width at a vertex: its evaluated radius (half the imported width, 0.5 without widths)
// times uStrandWidth, times the root scale at the root blending to the tip scale at
// the tip.
//
// Outputs per ribbon vertex: position (3 floats), attribute record (tangent word with
// the handedness in bit 30, normal word, u, v as floats), second UV (the strand's root
// UV), colour (RGBA8). Tangent: the side direction; bitangent: along the strand; the
// normal faces the ribbon's front. u is 0 on the left and 1 on the right, v the
// parameter along the strand.
//
// Strand records (5 words): first evaluated vertex, vertex count, first ribbon vertex,
// first triangle index, first wireframe index. Evaluated vertices (8 floats): position,
// radius, parameter, colour.
//
// The program dispatches in runs of at most 65536 groups; uOffset is the number of
// groups dispatched before this run.

USE_LOADSTORE_BUFFER(float, bOutPositions, 0);
USE_LOADSTORE_BUFFER(uint, bOutAttribs, 1);
USE_LOADSTORE_BUFFER(float, bOutTexcoords2, 2);
USE_LOADSTORE_BUFFER(uint, bOutIndices, 3);
USE_LOADSTORE_BUFFER(uint, bOutWireframe, 4);
USE_LOADSTORE_BUFFER(uint, bOutColors, 5);
USE_STRUCTUREDBUFFER(uint, bStrandsBuffer);
USE_STRUCTUREDBUFFER(float, bPositionsBuffer);
USE_STRUCTUREDBUFFER(float, bRootUVsBuffer);

float uRandomOrientation;
float uStrandWidth;
float uHairRootScale;
float uHairTipScale;
int uNumStrands;
int uOffset;

#define STRANDS_PER_GROUP 64
#define HAIR_PI 3.14159265

float3 strandPoint(uint vertex)
{
    return float3(bPositionsBuffer[vertex * 8u], bPositionsBuffer[vertex * 8u + 1u], bPositionsBuffer[vertex * 8u + 2u]);
}

// The direction along the strand at vertex k: central difference inside, one-sided at
// the ends; a strand that does not move there keeps the fallback.
float3 strandDirection(uint first, uint count, uint k, float3 fallback)
{
    uint a = k > 0u ? k - 1u : k;
    uint b = k + 1u < count ? k + 1u : k;
    float3 d = strandPoint(first + b) - strandPoint(first + a);
    float len = length(d);
    return len > 1e-12 ? d / len : fallback;
}

// A well-mixed integer hash (for the per-strand orientation), as a value in [0, 1).
float strandRandom(uint strand)
{
    uint h = strand * 747796405u + 2891336453u;
    h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
    h = (h >> 22u) ^ h;
    return (float)(h >> 8u) * (1.0 / 16777216.0);
}

uint encode10(float c)
{
    return (uint)clamp(floor((c * 0.5 + 0.5) * 1022.0 + 0.5), 0.0, 1023.0);
}

uint encodeDirection(float3 v)
{
    return encode10(v.x) | (encode10(v.y) << 10u) | (encode10(v.z) << 20u);
}

uint encodeColorByte(float c)
{
    return c >= 1.0 ? 255u : (c <= 0.0 ? 0u : (uint)floor(c * 255.0));
}

COMPUTE(STRANDS_PER_GROUP, 1, 1)
{
    uint strand = (GROUP_ID.x + (uint)uOffset) * (uint)STRANDS_PER_GROUP + GROUP_THREAD_ID.x;
    if (strand >= (uint)uNumStrands)
        return;
    uint first = bStrandsBuffer[strand * 5u];
    uint count = bStrandsBuffer[strand * 5u + 1u];
    uint ribbon = bStrandsBuffer[strand * 5u + 2u];
    uint firstIndex = bStrandsBuffer[strand * 5u + 3u];
    uint firstWire = bStrandsBuffer[strand * 5u + 4u];
    float2 rootUV = float2(bRootUVsBuffer[strand * 2u], bRootUVsBuffer[strand * 2u + 1u]);

    float3 direction = strandDirection(first, count, 0u, float3(0.0, 1.0, 0.0));
    float3 reference = abs(direction.y) < 0.99 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 side = normalize(cross(reference, direction));
    float angle = (strandRandom(strand) * 2.0 - 1.0) * uRandomOrientation * HAIR_PI;
    side = side * cos(angle) + cross(direction, side) * sin(angle);

    for (uint k = 0u; k < count; ++k) {
        uint vertex = first + k;
        direction = strandDirection(first, count, k, direction);
        float3 carried = side - direction * dot(side, direction);
        float carriedLength = length(carried);
        if (carriedLength > 1e-6)
            side = carried / carriedLength;
        float3 normal = normalize(cross(side, direction));

        float3 centre = strandPoint(vertex);
        float radius = bPositionsBuffer[vertex * 8u + 3u];
        float t = bPositionsBuffer[vertex * 8u + 4u];
        float3 color = float3(bPositionsBuffer[vertex * 8u + 5u], bPositionsBuffer[vertex * 8u + 6u],
                              bPositionsBuffer[vertex * 8u + 7u]);
        float halfWidth = radius * uStrandWidth * lerp(uHairRootScale, uHairTipScale, t);

        uint tangentWord = encodeDirection(side) | (1u << 30u);
        uint normalWord = encodeDirection(normal);
        uint colorWord = encodeColorByte(color.x) | (encodeColorByte(color.y) << 8u) |
                         (encodeColorByte(color.z) << 16u) | (255u << 24u);
        for (uint s = 0u; s < 2u; ++s) {
            uint target = ribbon + 2u * k + s;
            float3 p = centre + side * (s == 0u ? -halfWidth : halfWidth);
            bOutPositions[target * 3u] = p.x;
            bOutPositions[target * 3u + 1u] = p.y;
            bOutPositions[target * 3u + 2u] = p.z;
            bOutAttribs[target * 4u] = tangentWord;
            bOutAttribs[target * 4u + 1u] = normalWord;
            bOutAttribs[target * 4u + 2u] = asuint((float)s);
            bOutAttribs[target * 4u + 3u] = asuint(t);
            bOutTexcoords2[target * 2u] = rootUV.x;
            bOutTexcoords2[target * 2u + 1u] = rootUV.y;
            bOutColors[target] = colorWord;
        }
        if (k + 1u < count) {
            uint v0 = ribbon + 2u * k;
            uint i = firstIndex + 6u * k;
            bOutIndices[i] = v0;
            bOutIndices[i + 1u] = v0 + 1u;
            bOutIndices[i + 2u] = v0 + 2u;
            bOutIndices[i + 3u] = v0 + 1u;
            bOutIndices[i + 4u] = v0 + 3u;
            bOutIndices[i + 5u] = v0 + 2u;
            uint w = firstWire + 6u * k;
            bOutWireframe[w] = v0;
            bOutWireframe[w + 1u] = v0 + 2u;
            bOutWireframe[w + 2u] = v0 + 1u;
            bOutWireframe[w + 3u] = v0 + 3u;
            bOutWireframe[w + 4u] = v0 + 2u;
            bOutWireframe[w + 5u] = v0 + 3u;
        }
    }
}
