#pragma once
// One level of the subdivision chain: polygons over vertex slots in two
// topologies side by side. The position topology joins every vertex with its
// bit-equal position twins so UV seams and split normals do not open the surface;
// the UV topology keeps vertices apart where their UVs differ, so each side of a
// seam is refined as its own chart. Level 0 is built from a mesh; each later
// level holds the previous level's sub-quads and refined values.
//
// All tables are flat arrays; incidence lists are compact (offsets, not a fixed
// stride), so one vertex of high valence costs only its own entries.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;
class MeshSubdivisionDescriptor;

// The per-topology tables: corner slots and their edges' neighbours, the slots
// of the edges' new vertices, and which polygons meet at each slot.
struct SubDivTopology {
    std::vector<uint32_t> cornerSlot;      // per corner
    std::vector<uint32_t> edgeNeighbor;    // per corner, edge corner -> next: polygon + 1, 0 on a border
    std::vector<uint32_t> neighborCorner;  // per corner, the neighbour's corner of the reverse edge
    std::vector<uint32_t> edgeTarget;      // per corner, destination slot of the edge's new vertex
    std::vector<uint32_t> incidenceStart;  // per slot + 1, compact offsets
    std::vector<uint32_t> incidencePolygon;
    // The corner number inside its polygon: a byte on all-quads levels, else a word.
    std::vector<uint32_t> incidenceCorner;
    std::vector<uint8_t> incidenceQuadCorner;
    std::vector<float> pin;                 // per slot: 1 keeps the slot's value
    uint32_t borderEdges = 0;
};

class SubDivLevel {
public:
    uint32_t levelNumber = 0;
    uint32_t slotCount = 0;  // source slots; both topologies index them

    // Source values per slot. Position slots that are only UV slots (and the
    // reverse) hold values nobody reads.
    std::vector<float> positions;  // 3 per slot
    std::vector<float> uvs;        // 2 per slot, empty without UVs
    std::vector<float> uvs2;       // 2 per slot, empty without a second set
    std::vector<float> colors;     // colorComponents per slot, empty without colours
    uint32_t colorComponents = 0;

    // Polygons: corners polygonFirst[p] .. + polygonSize[p] - 1. Every level after the
    // first holds the previous level's sub-quads, polygon p at corners 4p .. 4p + 3, and
    // keeps neither table (allQuads): a refinement kept for refreshes holds less.
    bool allQuads = false;
    std::vector<uint32_t> polygonFirst;
    std::vector<uint32_t> polygonSize;
    std::vector<uint32_t> polygonBase;      // the input polygon each polygon descends from
    std::vector<uint8_t> cornerIsoline;     // per corner: its edge lies on an input polygon's outline

    SubDivTopology position;
    SubDivTopology uv;

    // Slots kept in place on every level (sharpened corners, sharp hard edges).
    std::vector<uint32_t> pinnedPositionSlots;
    std::vector<uint32_t> pinnedUVSlots;

    // UV slots at the closed end of a seam, where both sides of one seam edge
    // meet; their UVs stay in place. Looked for on level 0 and, when it has any,
    // on every later level (a seam end keeps its slot number).
    std::vector<uint32_t> creaseUVSlots;
    bool findsCreases = true;

    uint32_t polygonCount() const { return allQuads ? cornerCount() / 4 : (uint32_t)polygonSize.size(); }
    uint32_t cornerCount() const { return (uint32_t)position.cornerSlot.size(); }
    uint32_t firstCorner(uint32_t p) const { return allQuads ? 4 * p : polygonFirst[p]; }
    uint32_t cornersOf(uint32_t p) const { return allQuads ? 4u : polygonSize[p]; }
    // Corner number of incidence i of topology t inside its polygon.
    uint32_t incidentCorner(const SubDivTopology& t, std::size_t i) const
    {
        return allQuads ? t.incidenceQuadCorner[i] : t.incidenceCorner[i];
    }

    // Builds the input level from a mesh that MeshSubdivision has validated:
    // polygons from its polygon groups (or single triangles), welded position
    // slots, UV slots that merge twins with equal UVs, and the pins asked by the
    // descriptor. `polygonStartTriangle` receives each polygon's first triangle.
    // False with a log line when no polygon remains.
    static bool setupInput(SubDivLevel& level, const MeshSubdivisionDescriptor& descriptor, const Mesh& mesh,
                           std::vector<uint32_t>& polygonStartTriangle);

    // Edge neighbours, incidence lists and pins of both topologies; with
    // `sharpenCorners` (level 0 only) polygon corners between two border edges
    // are pinned as well. Non-manifold spots of level 0 are split first
    // (FusedManifoldSolver), and seam ends get their UV pins (findCreases).
    void buildTopology(bool sharpenCorners);

    // Pins the UV slots where exactly two incident corners have one UV border
    // edge each and both border edges lead to the same position slot.
    void findCreases();

    // Numbers the destination slots: vertex points keep their slot, face points
    // follow at slotCount + polygon, then one slot per position edge and one per
    // UV edge that is not also a position edge. Returns the destination count;
    // 0 when it would not fit 32 bits.
    uint32_t assignTargets();

    // The next level: one sub-quad per corner, with the values refined into
    // `next`'s source arrays (Catmull-Clark, or bilinear for "Regular").
    void refineInto(SubDivLevel& next, uint32_t destinationCount, const MeshSubdivisionDescriptor& descriptor) const;
};

}  // namespace qorv
