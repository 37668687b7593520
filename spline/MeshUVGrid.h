#pragma once
// Which triangles of a mesh may hold a texture coordinate: a grid over the mesh's texture
// space with, per cell, the triangles whose texture box touches it. Finding a surface
// point again by its texture coordinate then tests a few triangles instead of every one
// (a shape on a mesh of a million triangles was re-bound in seconds).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qorv {

class Mesh;

class MeshUVGrid {
public:
    // A triangle whose box covers more cells than max(64, four rows of the grid) is kept
    // on one list that every query looks at, so that huge texture triangles cannot fill
    // the grid; a seam triangle running across the map still goes into its cells, while
    // the cells hold no more than 16 entries a triangle in all.
    static constexpr uint32_t kMaxCellsPerTriangle = 64;
    static constexpr uint32_t kEntriesPerTriangle = 16;

    // Triangles without texture coordinates, with non-finite ones or with bad indices
    // are left out: no coordinate lies inside them.
    explicit MeshUVGrid(const Mesh& mesh);

    // The triangles that may hold (u, v), in ascending order (the order a scan of every
    // triangle meets them); false from fn stops the walk.
    template <class Fn>
    void forEachCandidate(float u, float v, Fn&& fn) const
    {
        const std::pair<const uint32_t*, const uint32_t*> cell = cellRange(u, v);
        const uint32_t *a = cell.first, *aEnd = cell.second;
        const uint32_t *b = oversized.data(), *bEnd = oversized.data() + oversized.size();
        while (a != aEnd || b != bEnd) {
            const uint32_t next = (b == bEnd || (a != aEnd && *a < *b)) ? *a++ : *b++;
            if (!fn(next))
                return;
        }
    }
    size_t triangleCount() const { return listed; }
    uint32_t gridSize() const { return size; }

private:
    std::pair<const uint32_t*, const uint32_t*> cellRange(float u, float v) const;

    float minU = 0.0f, minV = 0.0f, cellU = 1.0f, cellV = 1.0f;
    uint32_t size = 0;
    size_t listed = 0;
    std::vector<uint32_t> offsets;    // size * size + 1 starts into `entries`
    std::vector<uint32_t> entries;    // triangle indices per cell, ascending
    std::vector<uint32_t> oversized;  // ascending
};

}  // namespace qorv
