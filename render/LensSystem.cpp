/*
 * Turns a fixed lens prescription into the data a ghost-tracing shader reads. The constructor
 * derives the surface records and the list of reflection pairs once, and the descriptor methods
 * then expose those arrays, or just a size, for buffer creation. The index list is independent of
 * any instance and depends only on the grid constants.
 */
#include "render/LensSystem.h"

#include <cstring>

namespace qorv {

namespace {

// Front surface (facing the scene) first; rows 14 (the stop) and 28 (the sensor) are flat.
constexpr LensSystem::Prescription kTable[LensSystem::kSurfaces] = {
    {72.747f, 2.3f, 1.603f, 0, 29.0f, 530.0f},       {37.0f, 13.0f, 1.0f, 0, 29.0f, 600.0f},
    {-172.809f, 2.1f, 1.58913f, 0, 26.2f, 570.0f},   {39.894f, 1.0f, 1.0f, 0, 26.2f, 660.0f},
    {49.82f, 4.4f, 1.86074f, 0, 20.0f, 330.0f},      {74.75f, 53.142f, 1.0f, 0, 20.0f, 544.0f},
    {63.402f, 1.6f, 1.86074f, 0, 16.1f, 740.0f},     {37.53f, 8.6f, 1.5168f, 0, 16.1f, 411.0f},
    {-75.887f, 1.6f, 1.80458f, 0, 16.0f, 580.0f},    {-97.792f, 7.063f, 1.0f, 0, 16.5f, 730.0f},
    {96.034f, 3.6f, 1.62041f, 0, 18.0f, 700.0f},     {261.743f, 0.1f, 1.0f, 0, 18.0f, 440.0f},
    {54.262f, 6.0f, 1.6968f, 0, 18.0f, 800.0f},      {-5995.277f, 1.532f, 1.0f, 0, 18.0f, 300.0f},
    {3.0f, 2.8f, 1.0f, 1, 7.0f, 440.0f},             {-74.414f, 2.2f, 1.90265f, 0, 13.0f, 500.0f},
    {-62.929f, 1.45f, 1.5168f, 0, 13.0f, 770.0f},    {121.38f, 2.5f, 1.0f, 0, 13.1f, 820.0f},
    {-85.723f, 1.4f, 1.49782f, 0, 13.0f, 200.0f},    {31.093f, 2.6f, 1.80458f, 0, 13.1f, 540.0f},
    {84.758f, 16.889f, 1.0f, 0, 13.0f, 580.0f},      {459.69f, 1.4f, 1.86074f, 0, 15.0f, 533.0f},
    {40.24f, 7.3f, 1.49782f, 0, 15.0f, 666.0f},      {-49.771f, 0.1f, 1.0f, 0, 15.2f, 500.0f},
    {62.369f, 7.0f, 1.67025f, 0, 16.0f, 487.0f},     {-76.454f, 5.2f, 1.0f, 0, 16.0f, 671.0f},
    {-32.524f, 2.0f, 1.80454f, 0, 17.0f, 487.0f},    {-50.194f, 39.683f, 1.0f, 0, 17.0f, 732.0f},
    {0.0f, 5.0f, 1.0f, 1, 10.0f, 500.0f},
};

}  // namespace

// Positions in the bounce list, in ascending order, not surface numbers: 12 is the pair (1, 14)
// and 349 is (25, 27). Changing the order in which the constructor emits pairs would silently
// select other ghosts.
const int32_t LensSystem::importantGhosts[kImportantGhostCount] = {
    12, 13, 14, 61, 62, 63, 84, 85, 106, 109, 121, 122, 127, 143, 145,
    187, 210, 231, 241, 246, 247, 253, 260, 261, 262, 266, 269, 271, 323, 349};

LensSystem::LensSystem()
{
    std::memcpy(mRows, kTable, sizeof(mRows));
    // Centres are measured from the lens frame's origin behind the sensor, so the sum of
    // thicknesses runs from the last surface forward.
    float sum = 0.0f;
    // Walks from the sensor to the front so that sum is the surface's own position on the axis.
    // The centre of curvature lies one radius behind it: for row 0, 203.559 - 72.747 = 130.812.
    for (int i = kSurfaces - 1; i >= 0; --i) {
        const Prescription& row = mRows[i];
        sum += row.thickness;
        LensInterface& li = mInterfaces[i];
        li.center[0] = li.center[1] = 0.0f;
        li.center[2] = sum - row.radius;
        li.indexBehind = row.index;
        // Light enters surface i from the medium that follows the previous surface; the first
        // surface has air before it.
        li.indexInFront = i > 0 ? mRows[i - 1].index : 1.0f;
        li.radius = row.radius;
        li.semiAperture = row.semiAperture;
        li.coating = row.coating * 0.0000001f;
        li.flat = row.flat;
    }
    // Surfaces 1 to 27 give 26 x 27 / 2 = 351 ordered pairs, and the extra pair (27, 28) fills the
    // array to exactly kBounces. The smaller surface number sits in the low 16 bits, the larger in
    // the high 16.
    int n = 0;
    for (uint32_t a = 1; a <= 26; ++a)
        for (uint32_t b = a + 1; b <= 27; ++b)
            mBounces[n++] = a | b << 16;
    mBounces[n++] = 27u | 28u << 16;
}

rux::BufferDesc LensSystem::getVertexBufferDesc() const
{
    // No initial data is given, only room for 352 x 256 vertices of 48 bytes that shaders can
    // write.
    rux::BufferDesc d;
    d.size = (uint64_t)kBounces * kGhostVertices * kGhostVertexSize;
    d.shaderStride = kGhostVertexSize;
    d.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    return d;
}

rux::BufferDesc LensSystem::getLensInterfacesBufferDesc() const
{
    rux::BufferDesc d;
    // Points into this object, so the LensSystem must outlive the use of the description.
    d.data = mInterfaces;
    d.size = sizeof(mInterfaces);
    d.shaderStride = sizeof(LensInterface);
    d.type = rux::BUFFER_SHADER;
    return d;
}

rux::BufferDesc LensSystem::getLensBouncesBufferDesc() const
{
    rux::BufferDesc d;
    d.data = mBounces;
    d.size = sizeof(mBounces);
    d.shaderStride = 4;
    d.type = rux::BUFFER_SHADER;
    return d;
}

std::vector<uint32_t> LensSystem::getPrecomputedIndices()
{
    std::vector<uint32_t> indices;
    indices.reserve((size_t)kBounces * kIndicesPerGhost);
    for (int g = 0; g < kBounces; ++g)
        for (uint32_t j = 0; j + 1 < kGhostGrid; ++j)
            for (uint32_t c = 0; c + 1 < kGhostGrid; ++c) {
                // v is the cell's first corner and v + 16 the vertex one row on, so the literals
                // 16 and 17 are tied to kGhostGrid. The two triangles share the edge from v + 1 to
                // v + 16. No ghost offset is added, which keeps indices below 256.
                const uint32_t v = kGhostGrid * j + c;
                for (uint32_t i : {v + 16, v, v + 1, v + 1, v + 17, v + 16})
                    indices.push_back(i);
            }
    return indices;
}

}  // namespace qorv
