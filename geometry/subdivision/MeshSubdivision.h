#pragma once
// Stateless functions that turn a mesh object's subdivision settings into the
// subdivided mesh ("Catmull-Clark" and "Regular" modes) or the tessellated one
// ("PN Triangles", at `pnTessellation`; the mesh must have normals).

#include "geometry/Mesh.h"

#include <cstdint>

namespace qorv {

class MeshSubdivisionDescriptor;

class MeshSubdivision {
public:
    // Builds `fullSubdivisionMesh` from `originalMesh` at `requestedLevel` and
    // fills the polygon groups, origin triangles and `subdividedRanges` (one per
    // entry of `originalRanges`, or one for the whole mesh when that is empty).
    // The original mesh comes from a file, so it is checked first (indices,
    // polygon groups, material ranges, finite positions). On any failure a
    // warning is logged, false returned and the previous results are kept.
    static bool generateMesh(MeshSubdivisionDescriptor& descriptor);

    // The mesh to show: the full mesh for PN triangles and for "Geometry
    // Reduction" "None"; otherwise a mesh whose flat regions use fewer triangles,
    // built from the grids of the last `generateMesh` without subdividing again
    // (its polygon groups, origin triangles and `reducedRanges` replace the
    // descriptor's). Null with a log line when there is nothing to reduce.
    static SmartReference<Mesh> createReducedMesh(MeshSubdivisionDescriptor& descriptor);

    // A "Regular" subdivision brought to the original mesh's current positions (moved
    // by blend shapes or a vertex cache) without subdividing again: the full mesh's
    // positions and normals, in place. False, nothing changed, for another mode or
    // results that do not match the original mesh.
    static bool refreshRegularMesh(MeshSubdivisionDescriptor& descriptor);
    // A "Catmull-Clark" subdivision refined again from the original mesh's current
    // positions (a pose, blend shapes or a vertex cache moved them) through the steps
    // kept when it was built: the full mesh's positions and normals, in place, as a
    // fresh subdivision of the moved mesh gives them. False, nothing changed, for
    // another mode or results that do not match the original mesh.
    static bool refreshCatmullClarkMesh(MeshSubdivisionDescriptor& descriptor);
    // "PN Triangles" sampled again from the original mesh's current positions and
    // normals (a pose moved them) into the full mesh, in place, without building the
    // triangles' topology again. False, nothing changed, for another mode or results
    // that do not match the original mesh.
    static bool refreshPNMesh(MeshSubdivisionDescriptor& descriptor);

    // How many "Geometry Reduction" settings the last generateMesh offers ("None"
    // included): 4, or 1 for a mesh with too few edges; 0 without one.
    static uint32_t reductionLevelCount(const MeshSubdivisionDescriptor& descriptor);

    // Whether a result of `indexCount` triangle indices over `vertexCount`
    // vertices may be built: its indices must fit 32 bits and its estimated
    // memory a quarter of the machine's. Counts are 64-bit so no product wraps.
    static bool checkFeasible(uint64_t indexCount, uint64_t vertexCount);

    // The first triangle, in the original mesh, of the polygon that `triangle` of the
    // shown mesh belongs to, for tools that pick faces on the subdivided mesh. False
    // (logged) when no level is applied or no polygon holds the triangle.
    static bool polyGroupOriginStartTriangle(const MeshSubdivisionDescriptor& descriptor, uint32_t triangle,
                                             uint32_t& origin);

    // The polygon group of the shown mesh holding `triangle`, or {3 × triangle, 1}.
    static Mesh::PolyGroup findLargePolygonGrouping(const MeshSubdivisionDescriptor& descriptor, uint32_t triangle);
};

}  // namespace qorv
