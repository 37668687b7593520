#pragma once
// Polygon outlines from runs of triangles: a polygon stored as a fan (or any
// chain) of consecutive triangles is turned back into its corner loop.

#include "geometry/Mesh.h"

#include <cstdint>
#include <vector>

namespace qorv {

class WireframeSubdivision {
public:
    // The outline of the polygon made of triangles firstTriangle ..
    // firstTriangle + triangleCount - 1 of `indices` (three per triangle), in the
    // triangles' winding, starting at the start of the run's first outline edge.
    // Corners are compared by index, so pass fused indices to outline across UV
    // seams. Returns the corner count written to `corners` (triangleCount + 2 for a
    // chained run), or 0, with `corners` empty, when the triangles do not form one
    // simple loop (a gap, a bowtie, an edge used twice in one direction, a
    // degenerate triangle). With `verbose` a failure is logged.
    static uint32_t getPolygonIndices(std::vector<uint32_t>& corners, const uint32_t* indices, uint32_t firstTriangle,
                                      uint32_t triangleCount, bool verbose);

    // Polygon groups rebuilt from a mesh's wireframe, for meshes stored without
    // them: consecutive triangles join while the edge they share is not a
    // wireframe line (a drawn-over diagonal is no polygon edge). Runs of one
    // triangle get no group. Empty without a wireframe.
    static std::vector<Mesh::PolyGroup> groupsFromWireframe(const Mesh& mesh);

    // Welds vertices whose positions are equal bit for bit: each vertex maps to
    // the lowest-numbered vertex at its position.
    static std::vector<uint32_t> getFusedVertices(const float* positions, uint32_t count);
};

}  // namespace qorv
