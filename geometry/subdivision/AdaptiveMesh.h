#pragma once
// The subdivided mesh kept a second time, as square grids of its vertices over
// the input polygons, so that "Geometry Reduction" can show flat regions with
// fewer triangles without subdividing again. An input quad is one surface whose
// grid holds every subdivided vertex inside it (2^L + 1 points a side); any other
// polygon is a header followed by one sub-quad surface per corner (2^(L-1) + 1
// points a side). Grid points are vertex indices of the full subdivided mesh;
// neighbouring grids share the vertices of their common edges.
//
// The reduction keeps a tree of rectangular patches over each grid: a patch is
// split into four while it bends more than the chosen threshold along both of its
// directions (squared distance between an edge's straight midpoint and the surface
// point there), into two halves across the one direction that bends (a cylinder's
// patches stay long along its straight lines). A patch shown whole is two
// triangles, or, when a finer neighbour put points on its edges, a fan around its
// centre through those points (a strip between its long sides when it is one cell
// thin), so no crack opens.

#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "geometry/SubMeshIndexRange.h"
#include "geometry/subdivision/CatmullClarkLayout.h"
#include "geometry/subdivision/SubdivisionSkin.h"

#include <cstdint>
#include <vector>

namespace qorv {

class AdaptiveMesh : public SmartReferenceObject {
public:
    struct Surface {
        uint32_t basePolygon = 0;
        uint32_t startTriangle = 0;  // the polygon's first triangle in the input mesh
        uint32_t subMesh = 0;
        uint32_t resolution = 0;     // points a side; 0 for a header
        uint32_t gridStart = 0;      // offset into `grid`
        uint32_t sides = 0;          // a header's corner count; its sub-quads follow it
    };

    // The input level's polygons and, per level, the UV slot count and the UV
    // edge-point target of every corner, as the subdivision built them.
    struct LevelTables {
        uint32_t slotCount = 0;
        std::vector<uint32_t> edgeTarget;
    };

    uint32_t levelCount = 0;
    std::vector<Surface> surfaces;
    std::vector<uint32_t> grid;
    std::vector<uint32_t> fused;      // per full-mesh vertex: the first vertex at its position
    std::vector<float> thresholds;    // 0, then the quartiles of the last step's edge bends
    // The input polygons: corners baseFirst[p] .. + baseSize[p] - 1 of baseCorners, each
    // a vertex of the input mesh.
    std::vector<uint32_t> baseFirst, baseSize, baseCorners;
    // Per full-mesh vertex its index in the shown (reduced) mesh, UINT32_MAX when unused;
    // empty when the full mesh itself is shown.
    std::vector<uint32_t> shownIndex;
    // Per surface: never reduced, always shown at full subdivision (flagHighDetailVertices).
    std::vector<uint8_t> fullDetail;
    // The steps of a Catmull-Clark subdivision, for refreshing it from a moved base
    // (empty for "Regular", which refreshes from the grids).
    CatmullClarkLayout smoothLayout;

    // Drops what no reader of this object needs once the level is shown. keepTopology
    // keeps everything (blend shapes and vertex caches refine the moved base again through
    // the kept steps every pose). Otherwise the Catmull-Clark refinement steps (the
    // largest part) and the reduction's scratch go, and without keepVertices the shown
    // numbering a skin writes through goes too. The grids stay either way: a new
    // "Geometry Reduction" is made from them without subdividing again, and a skin's rig
    // carries its influences over them. A moved base then no longer refreshes in place
    // (the refresh refuses, and the level is built again). Always true.
    bool freeDiscardableData(bool keepVertices, bool keepTopology);
    // Bytes the kept tables hold (capacity, as allocated).
    uint64_t memoryUse() const;

    // A "Regular" (bilinear) subdivision made again in place from new input positions
    // (`base`, `stride` floats a vertex, `baseCount` vertices): every grid point the
    // bilinear mix of its polygon's corners (a polygon of other than four sides through
    // its centre and edge midpoints), then the smooth normals over the grid cells as the
    // subdivision makes them. False, nothing written, when the grids do not match `full`
    // or `base` lacks a corner.
    bool refreshBilinear(const float* base, uint32_t stride, uint32_t baseCount, Mesh& full) const;

    // Every surface of an input polygon with a corner among `vertices` (input-mesh
    // vertices, ascending) is shown at full subdivision at any reduction. Whether any
    // polygon was flagged.
    bool flagHighDetailVertices(const std::vector<uint32_t>& vertices);

    // Fills the grids. `vertexOf` maps a last-level UV slot to its full-mesh
    // vertex; `polygonSubMesh` and `startTriangles` are per input polygon.
    void setup(const std::vector<uint32_t>& polygonFirst, const std::vector<uint32_t>& polygonSize,
               const std::vector<uint32_t>& cornerUVSlot, const std::vector<LevelTables>& levels,
               const std::vector<uint32_t>& vertexOf, const std::vector<uint32_t>& polygonSubMesh,
               const std::vector<uint32_t>& startTriangles);

    struct Lists {
        std::vector<uint32_t> triangles;  // full-mesh vertex indices
        std::vector<uint32_t> lines;
        std::vector<Mesh::PolyGroup> quadGroups;
        std::vector<Mesh::PolyGroup> polygonGroups;
        std::vector<uint32_t> polygonKeys;
        std::vector<SubMeshIndexRange> ranges;
    };

    // The index lists of the reduced mesh over `positions` (the full mesh's): a
    // patch is split while an edge pair across it bends by more than `threshold`.
    // Input polygons are written grouped by sub-mesh, in order within each.
    // `polygonLines` draws every shown patch's edges, else the input polygons'
    // outlines through the points in use. False when no triangle results.
    bool generateIndices(const float* positions, float threshold, uint32_t subMeshCount, bool polygonLines,
                         Lists& out);

    // The skin influences of every full-mesh vertex from those of the input mesh's
    // vertices (`base`): a grid point mixes its polygon's corners bilinearly; on a polygon
    // of other than four sides the centre takes the corners' mean and each edge midpoint
    // its two corners' mean, and the sub-quads mix those. False when the grids do not
    // match `fullVertexCount` or `base` lacks a corner's vertex.
    bool interpolateClusterWeights(const SkinInfluences& base, uint32_t fullVertexCount, SkinInfluences& out) const;

private:
    struct Patch {
        uint32_t surface, x, y, spanX, spanY;
    };
    uint32_t at(const Surface& s, uint32_t x, uint32_t y) const { return grid[s.gridStart + x + s.resolution * y]; }
    bool inUse(uint32_t v) const { return mUsed[v] || mUsed[fused[v]]; }
    void mark(uint32_t v) { mUsed[v] = mUsed[fused[v]] = 1; }
    void split(const Patch& p, const float* positions, float t2, std::vector<Patch>& leaves) const;
    bool isFullDetail(uint32_t surface) const { return surface < fullDetail.size() && fullDetail[surface]; }
    std::vector<uint8_t> mUsed;
};

}  // namespace qorv
