/*
 * Replays the stored steps of a subdivision on new base positions and writes the result into a
 * full mesh. Steps have to be added in refinement order, because refresh feeds the slots written
 * by one step to the next as its source. After the last step, lastQuads rebuilds the quads from
 * that step's tables, smoothNormals derives a normal per slot from them, and positionOf spreads
 * both over the mesh vertices.
 */
#include "geometry/subdivision/CatmullClarkLayout.h"

#include "geometry/Mesh.h"
#include "geometry/subdivision/CatmullClarkSubdivision.h"

#include <cmath>
#include <cstring>

namespace qorv {

void CatmullClarkLayout::addStep(const SubDivLevel& level, uint32_t destinationCount)
{
    Step step;
    SubDivLevel& kept = step.level;
    // UV topology and value arrays stay empty in the copy, so a field that refinePositions or
    // lastQuads comes to read must be copied here too.
    kept.levelNumber = level.levelNumber;
    kept.slotCount = level.slotCount;
    kept.allQuads = level.allQuads;
    kept.polygonFirst = level.polygonFirst;
    kept.polygonSize = level.polygonSize;
    kept.position = level.position;
    step.destinationCount = destinationCount;
    steps.push_back(std::move(step));
}

uint64_t CatmullClarkLayout::memoryUse() const
{
    // Capacity, not size, so reserved but unused room counts as well.
    const auto bytes = [](const auto& v) { return uint64_t(v.capacity()) * sizeof(v[0]); };
    uint64_t total = bytes(positionOf);
    for (const Step& step : steps) {
        const SubDivLevel& l = step.level;
        const SubDivTopology& t = l.position;
        total += bytes(l.polygonFirst) + bytes(l.polygonSize) + bytes(t.cornerSlot) + bytes(t.edgeNeighbor) +
                 bytes(t.neighborCorner) + bytes(t.edgeTarget) + bytes(t.incidenceStart) + bytes(t.incidencePolygon) +
                 bytes(t.incidenceCorner) + bytes(t.incidenceQuadCorner) + bytes(t.pin);
    }
    return total;
}

void CatmullClarkLayout::lastQuads(const SubDivLevel& level, std::vector<uint32_t>& cornerSlot)
{
    const SubDivTopology& t = level.position;
    // Each polygon corner yields one quad: a triangle gives 3 quads, so 12 entries.
    cornerSlot.resize(4 * (size_t)level.cornerCount());
    size_t q = 0;
    for (uint32_t p = 0; p < level.polygonCount(); ++p) {
        const uint32_t first = level.firstCorner(p), size = level.cornersOf(p), face = level.slotCount + p;
        for (uint32_t k = 0; k < size; ++k, ++q) {
            // Adding size - 1 before the modulo keeps the unsigned sum from wrapping below zero:
            // with size 4 and k = 0, the corner before is 3.
            const uint32_t c = first + k, before = first + (k + size - 1) % size;
            const uint32_t quad[4] = {t.cornerSlot[c], t.edgeTarget[c], face, t.edgeTarget[before]};
            std::memcpy(&cornerSlot[4 * q], quad, sizeof quad);
        }
    }
}

void CatmullClarkLayout::smoothNormals(const std::vector<uint32_t>& cornerSlot, uint32_t slotCount,
                                       const float* p, std::vector<float>& normals)
{
    normals.assign((size_t)slotCount * 3, 0.0f);
    const size_t quads = cornerSlot.size() / 4;
    for (size_t q = 0; q < quads; ++q) {
        const uint32_t* s = &cornerSlot[4 * q];
        float a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = p[3 * (size_t)s[2] + k] - p[3 * (size_t)s[0] + k];
            b[k] = p[3 * (size_t)s[3] + k] - p[3 * (size_t)s[1] + k];
        }
        // The cross product of the diagonals is twice the area of a flat quad (length 2 for a unit
        // square), so summing it unnormalized gives the area weighting.
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                normals[3 * (size_t)s[c] + k] += n[k];
    }
    for (uint32_t v = 0; v < slotCount; ++v) {
        float* n = &normals[3 * (size_t)v];
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A slot without quads, or whose normals cancel out, keeps a zero normal instead of
        // dividing by zero.
        if (len > 0.0f)
            for (int k = 0; k < 3; ++k)
                n[k] /= len;
    }
}

bool CatmullClarkLayout::refresh(const float* base, uint32_t stride, uint32_t baseCount, Mesh& full,
                                 std::vector<float>* lastSlots) const
{
    float* positions = full.attrib(Mesh::AttribPosition);
    float* normals = full.attrib(Mesh::AttribNormal);
    const uint32_t pw = full.components(Mesh::AttribPosition), nw = full.components(Mesh::AttribNormal);
    // All checks come before the first write, so a false return leaves the mesh untouched.
    if (steps.empty() || !base || stride < 3 || !positions || pw < 3 || steps.front().level.slotCount != baseCount ||
        positionOf.size() != full.vertexCount)
        return false;
    std::vector<float> source((size_t)baseCount * 3), destination;
    for (uint32_t v = 0; v < baseCount; ++v)
        std::memcpy(&source[3 * (size_t)v], base + (size_t)v * stride, 3 * sizeof(float));
    for (const Step& step : steps) {
        destination.resize((size_t)step.destinationCount * 3);
        CatmullClarkSubdivision::refinePositions(step.level, source.data(), destination.data(),
                                                 step.destinationCount);
        // The swap makes this step's output the next step's source; after the loop, source holds
        // the last level.
        source.swap(destination);
    }
    std::vector<float> smooth;
    if (normals && nw >= 3) {
        std::vector<uint32_t> quads;
        lastQuads(steps.back().level, quads);
        smoothNormals(quads, steps.back().destinationCount, source.data(), smooth);
    }
    for (uint32_t v = 0; v < full.vertexCount; ++v) {
        // Vertices that share a slot, as along a UV seam, get identical positions and normals.
        const size_t s = 3 * (size_t)positionOf[v];
        std::memcpy(positions + (size_t)pw * v, &source[s], 3 * sizeof(float));
        if (!smooth.empty())
            std::memcpy(normals + (size_t)nw * v, &smooth[s], 3 * sizeof(float));
    }
    // Moved out only now, since the loop above still reads source.
    if (lastSlots)
        *lastSlots = std::move(source);
    return true;
}

}  // namespace qorv
