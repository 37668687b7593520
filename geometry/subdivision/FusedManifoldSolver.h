#pragma once
// Repairs the position topology of a subdivision input level where welding by
// position joined things that are not one surface (parts touching along an edge,
// a surface folded onto itself, duplicated faces): a half-edge then occurs twice
// in one direction. Each welded vertex at such a spot is split again: the
// polygons around it are sorted into locally manifold fans, and each fan takes a
// vertex slot of its own, chosen among the mesh's own vertices at that position
// (the level's UV slots). Everything inconsistent is logged; the solver never
// refuses a mesh, unmatched polygons simply keep their welded slot.

#include <cstdint>
#include <vector>

namespace qorv {

class SubDivLevel;

// The solver's view of the level: the corner tables, the affected-vertex flags
// and the position incidences (polygon, corner number) of every slot.
struct FusedManifoldView {
    SubDivLevel& level;
    std::vector<uint8_t> affected;         // per slot, 1 at a surface intersection
    std::vector<uint32_t> incidenceStart;  // per slot + 1
    std::vector<uint32_t> incidencePolygon;
    std::vector<uint32_t> incidenceCorner;

    uint32_t cornerSlot(uint32_t polygon, uint32_t k) const;
    uint32_t cornerCount(uint32_t polygon) const;
};

// One polygon around an affected vertex.
struct NonManifoldFusedPoly {
    uint32_t polygon = 0;
    uint32_t coplanarCorners = 0;  // corners at affected vertices
    uint32_t firstCorner = 0;
    uint32_t cornerCount = 0;
    bool allAffected = false;
    bool assigned = false;

    void getNumCoPlanarVertices(const FusedManifoldView& view);
};

// One locally manifold fan of polygons around an affected vertex.
struct LocalManifoldGroup {
    uint32_t vertex = 0;
    uint32_t replacement = 0;
    std::vector<uint32_t> polygons;
    std::vector<uint32_t> potentialReplacementVertices;
    std::vector<uint32_t> potentialReplacementSharedUseCount;

    // True when exactly one polygon of the fan has the directed edge d -> a.
    bool findPolyWithFusedAdjacentEdge(const FusedManifoldView& view, uint32_t a, uint32_t d,
                                       uint32_t& position) const;
    // True when some directed edge of `polygon` occurs in the same direction in a
    // polygon of the fan.
    bool polyEdgeConflictsWithGroup(const FusedManifoldView& view, uint32_t polygon) const;
    bool findPotentialReplacements(const FusedManifoldView& view);
};

// All polygons and fans around one affected vertex.
struct LocalNonManifoldGroup {
    uint32_t vertex = 0;
    std::vector<LocalManifoldGroup> groups;
    std::vector<NonManifoldFusedPoly> polys;

    bool createLocalGroupsAroundCoplanarFusedVertex(const FusedManifoldView& view, uint32_t v);
    void assignSurroundingPolysToGroups(const FusedManifoldView& view);
    std::vector<uint32_t> findMatchingGroups(const FusedManifoldView& view, uint32_t polygon);
    bool groupsCanMerge(const FusedManifoldView& view, uint32_t a, uint32_t b) const;
    void mergeGroups(uint32_t destination, uint32_t source);
    void assignPerimeterPolys(const FusedManifoldView& view, bool uniqueOnly);
    std::vector<uint32_t> findMatchingGroupsForPoly(const FusedManifoldView& view, const NonManifoldFusedPoly& p) const;
    void findReplacementVertices(const FusedManifoldView& view);
    void assignOriginalIndices(const FusedManifoldView& view);
};

class FusedManifoldSolver {
public:
    // `intersections` holds the start and end slots of every half-edge found
    // twice in one direction. Rewrites the level's per-corner position slots;
    // the caller builds the topology again afterwards. Always true.
    static bool reAssignCoplanarVertices(SubDivLevel& level, const std::vector<uint32_t>& intersections);

    // The affected slots, sorted without repeats, with their flags set.
    static void getCoplanarFusedVertices(const std::vector<uint32_t>& intersections, std::vector<uint32_t>& vertices,
                                         std::vector<uint8_t>& flags);
};

}  // namespace qorv
