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
    // descriptor's). Null with a log line when there is nothing to reduce, or when
    // memory runs out (then the descriptor keeps its previous groups and ranges).
    static SmartReference<Mesh> createReducedMesh(MeshSubdivisionDescriptor& descriptor);

    // Tangent frames of the built level by the `tangentMode` rule, in place, so ranges
    // and groups hold. False with a warning when memory runs out: the level then has no
    // frame slots at all (none named but missing its array). True otherwise, also when
    // the mesh cannot carry frames (no normals or texture coordinates).
    static bool generateTangentFrames(MeshSubdivisionDescriptor& descriptor, int32_t tangentMode);

    // The tangent frames of `mesh` by the `tangentMode` rule over its kept layout: the
    // generator's mesh (possibly `mesh` itself), or null when the mesh cannot carry frames
    // or when memory runs out (`exhausted` is then set). Out of memory, a frame slot of
    // `mesh` left named without its array is dropped whole, so whoever uploads or copies
    // the mesh never reads a missing array; frames already whole stay.
    static SmartReference<Mesh> tangentFramesWithin(const SmartReference<Mesh>& mesh, int32_t tangentMode,
                                                    bool& exhausted);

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

    // Bytes the descriptor holds beside `shown` (the mesh the object draws): the original
    // and the full subdivided mesh where they are not the shown one, the grids and steps,
    // the curved triangles and the skin rig. The mesh memory figure adds it, so a trim
    // of the adaptive data shows there.
    static uint64_t memoryUse(const MeshSubdivisionDescriptor& descriptor, const Mesh* shown);

    // Whether a result of `indexCount` triangle indices over `vertexCount`
    // vertices may be built: its indices must fit 32 bits and its estimated
    // memory (with `refreshTables`, a "Catmull-Clark" result's refinement tables
    // too) the memory budget. Counts are 64-bit so no product wraps.
    static bool checkFeasible(uint64_t indexCount, uint64_t vertexCount, bool refreshTables = false);
    // The estimate checkFeasible compares with the budget, in bytes.
    static uint64_t estimatedBytes(uint64_t indexCount, bool refreshTables);
    // Bytes a result may take: a quarter of the machine's memory, or the override.
    static uint64_t memoryBudget();
    // Tests: when not 0, the budget in bytes in place of the machine's share.
    static inline uint64_t memoryBudgetOverride = 0;
    // What the kept refinement tables of a "Catmull-Clark" result hold per output quad,
    // at most (CatmullClarkLayout: each step's polygons and position topology, and one
    // slot a full-mesh vertex): about 29 bytes for the last step on a large mesh, each
    // step before it a quarter of the next (the steps after the first keep no polygon
    // tables); a small mesh's slots and spare capacity take more (a cube at level 4
    // holds about 38 bytes a quad).
    static constexpr uint64_t kCatmullClarkTableBytesPerQuad = 64;

    // The first triangle, in the original mesh, of the polygon that `triangle` of the
    // shown mesh belongs to, for tools that pick faces on the subdivided mesh. False
    // (logged) when no level is applied or no polygon holds the triangle.
    static bool polyGroupOriginStartTriangle(const MeshSubdivisionDescriptor& descriptor, uint32_t triangle,
                                             uint32_t& origin);

    // The polygon group of the shown mesh holding `triangle`, or {3 × triangle, 1}.
    static Mesh::PolyGroup findLargePolygonGrouping(const MeshSubdivisionDescriptor& descriptor, uint32_t triangle);

private:
    // generateMesh without its guard against running out of memory.
    static bool generateMeshWithin(MeshSubdivisionDescriptor& descriptor);
    // createReducedMesh without that guard.
    static SmartReference<Mesh> createReducedMeshWithin(MeshSubdivisionDescriptor& descriptor);
};

}  // namespace qorv
